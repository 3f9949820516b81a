#!/usr/bin/env bash
# Opens the Help page in headless Chromium the way a reader with an 800 px wide window sees it:
# takes a screenshot 800 px wide, and fails when the page is wider than the window or shows
# nothing (no text, or a screenshot without ink).
#
#   check_in_chromium.sh PLUGIN_HOST PLUGIN OUTDIR
#
# Leaves OUTDIR/help-page.png (the screenshot) and OUTDIR/index.html (the page). Exits 77 when
# Chromium is not installed (scripts/test.sh installs it for its help stage).
set -euo pipefail

host="$1" plugin="$2" out="$3"
width=800 height=1200

if ! command -v chromium >/dev/null; then
  echo "skipped: chromium is not installed; scripts/test.sh installs it for the help stage"
  exit 77
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$out"
out="$(cd "$out" && pwd)"
page="$out/index.html"
"$host" catalogue "$plugin" --format help-page >"$page" || fail "plugin-host could not make the page"

profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars)
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi

rm -f "$out/help-page.png"
timeout 120 chromium "${flags[@]}" --window-size="$width,$height" --screenshot="$out/help-page.png" \
  "file://$page" >"$out/screenshot.log" 2>&1 || fail "chromium could not take the screenshot (see $out/screenshot.log)"
[ -s "$out/help-page.png" ] || fail "no screenshot written (see $out/screenshot.log)"

# The shipped page has no script, so a test page measures it: the page in an iframe as wide as
# the window, the screenshot drawn into a canvas. It writes what it found into the DOM, which
# --dump-dom prints.
measure="$out/measure.html"
{
  cat <<EOF
<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0">
<iframe id="page" style="width:${width}px;height:${height}px;border:0" srcdoc="
EOF
  sed -e 's/&/\&amp;/g' -e 's/"/\&quot;/g' "$page"
  printf '"></iframe>\n<img id="shot" src="data:image/png;base64,'
  base64 -w0 "$out/help-page.png"
  cat <<'EOF'
">
<pre id="result">not measured</pre>
<script>
window.onload = function () {
  var doc = document.getElementById('page').contentDocument, root = doc.documentElement;
  var view = root.clientWidth, wide = [];
  var all = doc.body.getElementsByTagName('*');
  for (var i = 0; i < all.length && wide.length < 5; i++) {
    var r = all[i].getBoundingClientRect();
    if (r.right > view + 0.5) wide.push(all[i].tagName.toLowerCase() + ':' + Math.round(r.right));
  }
  var img = document.getElementById('shot'), canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;
  var g = canvas.getContext('2d'); g.drawImage(img, 0, 0);
  var px = g.getImageData(0, 0, canvas.width, canvas.height).data, ink = 0, rows = 0;
  for (var y = 0; y < canvas.height; y++) {
    var inRow = 0;
    for (var x = 0; x < canvas.width; x++) {
      var k = (y * canvas.width + x) * 4;
      if (765 - px[k] - px[k + 1] - px[k + 2] > 90) inRow++;
    }
    ink += inRow; if (inRow > 0) rows++;
  }
  document.getElementById('result').textContent = 'MEASURED scrollWidth=' + root.scrollWidth + ' clientWidth=' +
    view + ' text=' + doc.body.innerText.replace(/\s+/g, ' ').trim().length + ' shot=' + canvas.width + 'x' +
    canvas.height + ' inkPermille=' + Math.round(1000 * ink / (canvas.width * canvas.height)) + ' inkRows=' + rows +
    ' wide=' + (wide.join(',') || 'none');
};
</script>
</body></html>
EOF
} >"$measure"

timeout 120 chromium "${flags[@]}" --window-size=1000,1400 --virtual-time-budget=10000 --dump-dom \
  "file://$measure" >"$out/measure.dom" 2>"$out/measure.log" || fail "chromium could not open $measure"
result="$(grep -o 'MEASURED scrollWidth=[0-9][^<]*' "$out/measure.dom" | head -n 1 || true)"
[ -n "$result" ] || fail "the measuring page gave no result (see $out/measure.dom, $out/measure.log)"
echo "$result"

value() { sed -n "s/.* $1=\\([^ ]*\\).*/\\1/p" <<<" $result"; }
scroll="$(value scrollWidth)" client="$(value clientWidth)" text="$(value text)" shot="$(value shot)"
ink="$(value inkPermille)" rows="$(value inkRows)" wide="$(value wide)"

[ "$shot" = "${width}x${height}" ] || fail "the screenshot is $shot, not ${width}x${height}"
[ "$client" -le "$width" ] && [ "$client" -ge $((width - 20)) ] || fail "the page's window is $client px wide"
[ "$scroll" -le "$client" ] || fail "the page is $scroll px wide in a $client px window; too wide: $wide"
[ "$wide" = none ] || fail "elements reach past the $client px window: $wide"
[ "$text" -ge 2000 ] || fail "the page shows only $text characters of text"
# Text on white covers a few per cent of the pixels, on most rows.
[ "$ink" -ge 10 ] || fail "the screenshot is nearly blank: $ink of 1000 pixels inked"
[ "$rows" -ge $((height / 3)) ] || fail "only $rows of $height screenshot rows hold anything"
echo "ok: help page at ${width} px: ${scroll} px wide, ${text} characters, screenshot $shot ($ink per mille inked," \
  "$rows rows) in $out/help-page.png"
