#!/usr/bin/env bash
# Checks the release that scripts/release.sh left in dist/, as a user gets it: copied into an
# empty folder, the files match SHA256SUMS; the plugin package unpacked there; each plugin-host
# from there (Windows under Wine, arm64 under qemu-user, Windows arm64 under the ARM64 Wine of
# scripts/winarm64-run) prints the version of the tree, and
# its catalogue of the packaged plugin for its platform and its audit of
# examples/audit/Readiness.xojo_project are the build tree's, output and exit status alike; the
# shipped answers are what each packaged library answers (the Linux x86-64 one byte for byte, the
# others beyond "source", which names the file asked), and its audit with --answers is the same too;
# the readiness report holds the shipped answers and, run by Node from the copy, gives the example's
# report in every format as plugin-host audit --answers does; its page links the Help page beside it.
#
#   scripts/check-release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tree="$PWD"

version="$(sed -n 's/^project(QVZURLLoading VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
fail() {
  echo "check-release: FAIL: $*" >&2
  exit 1
}
[[ -d dist ]] || fail "no dist/; run scripts/release.sh"

answers="QVZURLLoading-$version-answers.json"
expected=("QVZURLLoading-$version.xojo_plugin" "QVZURLLoading-$version-guide.md" "$answers" SHA256SUMS
  "plugin-host-$version-linux-arm64" "plugin-host-$version-linux-x86-64" "plugin-host-$version-windows-x86-64.exe"
  "plugin-host-$version-windows-arm64.exe" help/index.html readiness-report/index.html
  readiness-report/readiness-report-worker.js readiness-report/readiness-report.mjs readiness-report/readiness-report.js)
mapfile -t found < <(cd dist && find . -type f -printf '%P\n' | sort)
mapfile -t want < <(printf '%s\n' "${expected[@]}" | sort)
[[ "${found[*]}" == "${want[*]}" ]] || fail "dist/ holds '${found[*]}', not '${want[*]}'"

user="$(mktemp -d)"
trap 'rm -rf "$user"' EXIT
cp -pr dist/. "$user/"
cd "$user"
sha256sum --quiet -c SHA256SUMS || fail "the files do not match SHA256SUMS"
[[ "$(wc -l <SHA256SUMS)" -eq $((${#expected[@]} - 1)) ]] || fail "SHA256SUMS does not list every other file"
cmake -E tar xf "QVZURLLoading-$version.xojo_plugin" || fail "the plugin package does not unpack"
grep -q "<p class=\"version\">Version $version</p>" "QVZURLLoading/IDE Resources/Help/index.html" ||
  fail "the packaged Help page does not name version $version"
grep -q "QVZURLLoading-$version.xojo_plugin" "QVZURLLoading-$version-guide.md" ||
  fail "the guide does not name the package"

# "program|runner|library in the package|build tree's program|build tree's library"
checks=(
  "plugin-host-$version-linux-x86-64||Linux x86-64/QVZURLLoading.so|build/release/host/plugin-host|build/release/QVZURLLoading.so"
  "plugin-host-$version-linux-arm64|qemu-aarch64 -L /usr/aarch64-linux-gnu|Linux arm64/QVZURLLoading.so|build/arm64/host/plugin-host|build/arm64/QVZURLLoading.so"
  "plugin-host-$version-windows-x86-64.exe|bash $tree/scripts/wine-run --prefix $tree/build/windows-release/wineprefix|Windows x86-64/QVZURLLoading.dll|build/windows-release/host/plugin-host.exe|build/windows-release/QVZURLLoading.dll"
  "plugin-host-$version-windows-arm64.exe|bash $tree/scripts/winarm64-run|Windows arm64/QVZURLLoading.dll|build/winarm64/host/plugin-host.exe|build/winarm64/QVZURLLoading.dll"
)
project="$tree/examples/audit/Readiness.xojo_project"
# The answers without the "source" block, which names the file asked.
behaviour() { sed '/^  "source": {$/,/^  },$/d' "$1"; }
for check in "${checks[@]}"; do
  IFS='|' read -r program runner library built built_library <<<"$check"
  [[ -x "$program" ]] || fail "$program is not executable"
  said="$($runner "./$program" --version)" || fail "$program --version failed"
  [[ "$said" == "plugin-host $version" ]] || fail "$program --version says '$said'"
  rm -f asked.json
  $runner "./$program" answers "QVZURLLoading/Build Resources/$library" --output asked.json ||
    fail "$program answers failed"
  if [[ "$library" == "Linux x86-64/"* ]]; then
    cmp -s asked.json "$answers" || fail "$answers is not what $library answers"
  fi
  [[ "$(behaviour asked.json)" == "$(behaviour "$answers")" && "$(behaviour asked.json)" == *'"classes": ['* ]] ||
    fail "$library answers otherwise than $answers says"
  echo "ok: $program answers: $library answers as $answers says"
  for command in catalogue audit audit-answers; do
    status=0
    if [[ "$command" == audit ]]; then
      $runner "./$program" audit "QVZURLLoading/Build Resources/$library" "$project" >release.out || status=$?
      (cd "$tree" && $runner "$built" audit "$built_library" "$project") >built.out && built_status=0 || built_status=$?
    elif [[ "$command" == audit-answers ]]; then
      $runner "./$program" audit --answers "$answers" "$project" >release.out || status=$?
      (cd "$tree" && $runner "$built" audit "$built_library" "$project") >built.out && built_status=0 || built_status=$?
    else
      $runner "./$program" catalogue "QVZURLLoading/Build Resources/$library" >release.out || status=$?
      (cd "$tree" && $runner "$built" catalogue "$built_library") >built.out && built_status=0 || built_status=$?
    fi
    [[ -s release.out ]] || fail "$program $command printed nothing (exit status $status)"
    [[ $status -eq $built_status ]] || fail "$program $command exits $status, the build tree's $built_status"
    cmp -s release.out built.out || { diff built.out release.out | head -n 20 >&2; fail "$program $command differs from $built"; }
    echo "ok: $program $command: $(wc -l <release.out) lines, exit status $status, as the build tree's"
  done
done
echo "== check-release: dist/ of version $version works from a folder of its own"

# The readiness report in Node, from the copy: the answers it holds are the shipped ones, and its
# report of the example is plugin-host audit --answers's in every format, exit status alike.
node readiness-report/readiness-report.mjs --built-in-answers >built-in.json || fail "readiness-report.mjs failed"
cmp -s built-in.json "$answers" || fail "the readiness report does not hold $answers"
cp -r "$(dirname "$project")" example
for format in text json sarif gcc github; do
  status=0 built_status=0
  node readiness-report/readiness-report.mjs example/Readiness.xojo_project --format "$format" >release.out 2>&1 ||
    status=$?
  "./plugin-host-$version-linux-x86-64" audit --answers "$answers" example/Readiness.xojo_project --format "$format" \
    >built.out 2>&1 || built_status=$?
  [[ -s release.out && $status -eq $built_status ]] ||
    fail "readiness-report.mjs --format $format exits $status, plugin-host $built_status"
  cmp -s release.out built.out || { diff built.out release.out | head -n 20 >&2; fail "readiness-report.mjs --format $format differs"; }
  echo "ok: node readiness-report.mjs --format $format: $(wc -l <release.out) lines, exit status $status, as plugin-host audit --answers"
done
grep -q "const kHelp = '../help/index.html#'" readiness-report/index.html || fail "the page does not link the Help page beside it"
grep -q 'id="QVZ201"' help/index.html || fail "the Help page beside the page has no rule sections"
echo "== check-release: the readiness report runs from the copy"
