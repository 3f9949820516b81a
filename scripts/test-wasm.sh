#!/usr/bin/env bash
# The WebAssembly build (preset wasm) against the native one: `node readiness-report.mjs` (the
# module with the plugin's answers built in) and `plugin-host audit --answers` (preset ci) given the
# same answers document run every fixture project of tests/audit/projects in every format, with
# each fixture's arguments and variants as tests/audit/run_audit.cmake runs them, and must print the
# same, byte for byte, on both streams, with the same exit status; so must --output. Then the page
# (build/wasm/readiness-report) in Debian's headless Chromium, driven by playwright-core
# (tests/browser, installed from its lock file): tests/browser/readiness_page.test.mjs.
#
#   scripts/test-wasm.sh            QVZ_WASM_BENCH=1: also the times on the 100k-line benchmark
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${QVZ_JOBS:-8}"
bash scripts/ensure-packages.sh --for test-wasm
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j"$jobs"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs" --target plugin-host
export WASM="$root/build/wasm/readiness/readiness-report.mjs"
export NATIVE="$root/build/ci/host/plugin-host"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export WORK="$work"
# The answers the module holds, handed to plugin-host.
node "$WASM" --built-in-answers >"$work/answers.json"
cmp -s "$work/answers.json" tests/audit/answers/expected.json ||
  { echo "test-wasm: the module's answers are not tests/audit/answers/expected.json" >&2; exit 1; }
export ANSWERS="$work/answers.json"

# compare NAME PROJECT VARIANT FORMAT: the two runs in tests/audit/projects; "ok" or the difference.
compare() {
  local name=$1 project=$2 variant=$3 format=$4 case="$WORK/$1.$3.$4" status extra=()
  [[ -f $name/arguments.txt ]] && mapfile -t extra <"$name/arguments.txt"
  [[ $variant != - ]] && mapfile -t -O "${#extra[@]}" extra <"$name/arguments-$variant.txt"
  [[ $format != - ]] && extra+=(--format "$format")
  status=0
  "$NATIVE" audit --answers "$ANSWERS" "$project" --root "$name" "${extra[@]}" >"$case.native" 2>"$case.native.err" || status=$?
  echo "--- exit status $status" >>"$case.native.err"
  status=0
  node "$WASM" "$project" --root "$name" "${extra[@]}" >"$case.wasm" 2>"$case.wasm.err" || status=$?
  echo "--- exit status $status" >>"$case.wasm.err"
  if cmp -s "$case.native" "$case.wasm" && cmp -s "$case.native.err" "$case.wasm.err"; then
    echo "ok"
  else
    echo "differs: $name (variant $variant, format $format)"
    diff "$case.native" "$case.wasm" | head -20
    diff "$case.native.err" "$case.wasm.err" | head -20
  fi
}
export -f compare

# Every fixture as run_audit.cmake finds its project: NAME.EXT in its folder or one below, or NAME.
cd tests/audit/projects
formats="- text json sarif gcc github"
: >"$work/cases"
for dir in */; do
  name="${dir%/}"
  project="$(find "$name" -maxdepth 2 -type f \( -path "$name/$name.*" -o -path "$name/*/$name.*" -o -path "$name/$name" \) |
    grep -E "(\.(xojo_project|rbvcp|xojo_xml_project|xojo_binary_project|rbp)|/$name)\$" | LC_ALL=C sort | head -1)"
  [[ -n $project ]] || { echo "test-wasm: $name has no project" >&2; exit 1; }
  variants="-"
  for v in "$name"/arguments-*.txt; do
    [[ -e $v ]] && v="${v##*/arguments-}" && variants+=" ${v%.txt}"
  done
  for variant in $variants; do
    for format in $formats; do echo "$name $project $variant $format" >>"$work/cases"; done
  done
done
xargs -P "$jobs" -L 1 bash -c 'compare "$@"' _ <"$work/cases" >"$work/results"
total=$(wc -l <"$work/cases")
ok=$(grep -c '^ok$' "$work/results" || true)
grep -v '^ok$' "$work/results" >&2 || true
echo "test-wasm: $total runs of $(ls -d */ | wc -l) fixture projects (every format, every variant): $ok the same"
((total > 0 && ok == total))

# --output: the same file, the same status, nothing on standard output.
for program in native wasm; do
  status=0
  if [[ $program == native ]]; then
    "$NATIVE" audit --answers "$ANSWERS" guarded/guarded.xojo_project --root guarded --format sarif \
      --output "$work/out.$program.sarif" >"$work/out.$program.stdout" 2>&1 || status=$?
  else
    node "$WASM" guarded/guarded.xojo_project --root guarded --format sarif \
      --output "$work/out.$program.sarif" >"$work/out.$program.stdout" 2>&1 || status=$?
  fi
  echo "$status" >>"$work/out.$program.stdout"
done
cmp "$work/out.native.sarif" "$work/out.wasm.sarif" && cmp "$work/out.native.stdout" "$work/out.wasm.stdout" ||
  { echo "test-wasm: --output differs" >&2; exit 1; }
echo "test-wasm: --output writes the same report"

# A report of a megabyte through a pipe read slowly: whole, as plugin-host writes it (Node makes a
# pipe it has opened a stream on non-blocking, and a full one refused the module's writes).
mkdir "$work/many"
printf 'Type=Desktop\nRBProjectVersion=2023.03\nModule=Many;Many.xojo_code;&h0000000011111FFF;&h0000000000000000;false\n' \
  >"$work/many/Many.xojo_project"
{
  printf '#tag Module\nProtected Module Many\n\t#tag Method, Flags = &h0\n\t\tSub Run()\n'
  for _ in $(seq 1500); do printf '\t\t  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache\n'; done
  printf '\t\tEnd Sub\n\t#tag EndMethod\n\nEnd Module\n#tag EndModule\n'
} >"$work/many/Many.xojo_code"
status=0
"$NATIVE" audit --answers "$ANSWERS" "$work/many/Many.xojo_project" --format sarif >"$work/many.native" || status=$?
((status == 3)) || { echo "test-wasm: the large project exits $status" >&2; exit 1; }
set +e
node "$WASM" "$work/many/Many.xojo_project" --format sarif | (sleep 1; cat >"$work/many.wasm")
status=${PIPESTATUS[0]}
set -e
cmp "$work/many.native" "$work/many.wasm" && ((status == 3)) ||
  { echo "test-wasm: the report through a pipe differs (exit status $status)" >&2; exit 1; }
echo "test-wasm: $(wc -c <"$work/many.wasm") bytes through a slow pipe, as plugin-host writes them"
cd "$root"

# The page in Chromium.
(cd tests/browser && npm ci --no-audit --no-fund --silent)
node tests/browser/readiness_page.test.mjs build/wasm/readiness-report "$NATIVE" "$ANSWERS" tests/audit/projects \
  build/wasm/screenshots

[[ ${QVZ_WASM_BENCH:-} == 1 ]] || exit 0
# The benchmark project (/work/bench-projects/lines-100k, or QVZ_BENCH_PROJECT), best of 7 each.
bench="${QVZ_BENCH_PROJECT:-/work/bench-projects/lines-100k}"
project="$(find "$bench" -maxdepth 1 -name '*.xojo_project' | head -1)"
best() {
  local best_ms=999999 t0 t1 ms
  for _ in 1 2 3 4 5 6 7; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    ((ms < best_ms)) && best_ms=$ms
  done
  echo "$best_ms"
}
echo "test-wasm: $project: plugin-host audit --answers $(best "$NATIVE" audit --answers "$ANSWERS" "$project") ms," \
  "node readiness-report.mjs $(best node "$WASM" "$project") ms, Node alone $(best node -e 0) ms"
