#!/usr/bin/env bash
# Audits each rule's example on the Help page made from the built plugin: the code shown as
# reported must be reported with that rule, the code shown as fixed must not be, and every rule
# that plugin-host help audit lists has an example (or says why it has none).
#
#   rule_examples.sh PLUGIN_HOST PLUGIN WORK [EMULATOR...]
set -euo pipefail

host="$1" plugin="$2" work="$3"
shift 3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
"$@" "$host" catalogue "$plugin" --format help-page >"$work/page.html" || fail "plugin-host could not make the page"

# Each <pre data-rule=ID data-role=ROLE data-item=ITEM>…</pre> into ID.ROLE (the code) and
# ID.ROLE.item (where it goes).
awk -v dir="$work" '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&#39;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  match($0, /^<pre data-rule="[^"]*" data-role="[^"]*" data-item="[^"]*">/) {
    head = substr($0, 1, RLENGTH); rest = substr($0, RLENGTH + 1)
    split(head, q, "\"")
    file = dir "/" q[2] "." q[4]
    printf "%s", unescape(q[6]) > (file ".item"); close(file ".item")
    inside = 1
    $0 = rest
  }
  inside {
    end = index($0, "</pre>")
    if (end) { line = substr($0, 1, end - 1); inside = 0 } else line = $0
    if (end == 0 || line != "") print unescape(line) > file
    if (!inside) close(file)
  }
' "$work/page.html"

# A project of one item that holds the example.
project() {
  local dir="$1" code="$2" item="$3"
  mkdir -p "$dir"
  local kind=Module
  [[ "$item" == event\ * || "$item" == class\ * ]] && kind=Class
  printf 'Type=Desktop\nRBProjectVersion=2023.03\n%s=Example;Example.xojo_code;&h0000000011111FFF;&h0000000000000000;false\n' \
    "$kind" >"$dir/Example.xojo_project"
  {
    case "$item" in
      "")
        printf '#tag Module\nProtected Module Example\n\t#tag Method, Flags = &h0\n\t\tSub Run()\n'
        sed 's/^/\t\t  /' "$code"
        printf '\t\tEnd Sub\n\t#tag EndMethod\n\nEnd Module\n#tag EndModule\n'
        ;;
      event\ * | class\ *)
        local tag=Event
        [[ "$item" == class\ * ]] && tag=Method
        printf '#tag Class\nProtected Class Example\nInherits %s\n\t#tag %s, Flags = &h0\n' "${item#* }" "$tag"
        sed 's/^/\t\t/' "$code"
        printf '\t#tag End%s\n\n\t#tag Property, Flags = &h0\n\t\tFinished As Boolean\n\t#tag EndProperty\n\n' "$tag"
        printf 'End Class\n#tag EndClass\n'
        ;;
      *) fail "unknown item '$item'" ;;
    esac
  } >"$dir/Example.xojo_code"
}

rules="$("$@" "$host" help audit | sed -n 's/^    \(QVZ[0-9][0-9]*\) .*/\1/p')"
[ "$(wc -w <<<"$rules")" -ge 10 ] || fail "plugin-host help audit lists no rules"
checked=0
for id in $rules; do
  grep -q "<h4 id=\"example-$id\">" "$work/page.html" || fail "the page has no example for $id"
  if [ ! -f "$work/$id.reported" ]; then
    # A rule that no member of this release is reported with says so instead.
    sed -n "/<h4 id=\"example-$id\">/,/<h4 /p" "$work/page.html" | grep -q 'is not reported with it' ||
      fail "$id has no reported example and does not say why"
    continue
  fi
  for role in reported fixed; do
    [ -f "$work/$id.$role" ] || continue
    dir="$work/$id-$role"
    project "$dir" "$work/$id.$role" "$(cat "$work/$id.$role.item")"
    status=0
    "$@" "$host" audit "$plugin" "$dir/Example.xojo_project" --root "$dir" >"$dir/report.txt" 2>&1 || status=$?
    [ "$status" -le 3 ] || fail "the $role example of $id: plugin-host exited $status ($(cat "$dir/report.txt"))"
    if [ "$role" = reported ]; then
      grep -q " $id: " "$dir/report.txt" || fail "the example of $id is not reported with it:
$(cat "$dir/report.txt")"
    elif grep -q " $id: " "$dir/report.txt"; then
      fail "the fixed example of $id is still reported with it:
$(cat "$dir/report.txt")"
    fi
    checked=$((checked + 1))
  done
  # A warning or an error has a fix; a note none.
  level="$("$@" "$host" help audit | sed -n "s/^    $id \([a-z]*\) .*/\1/p")"
  if [ "$level" = note ]; then
    [ ! -f "$work/$id.fixed" ] || fail "the note $id has a fixed example"
  else
    [ -f "$work/$id.fixed" ] || fail "$id ($level) has no fixed example"
  fi
done
echo "ok: $checked examples of the Help page audited, each reported with its rule or fixed"
