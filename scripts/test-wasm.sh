#!/usr/bin/env bash
# The WebAssembly build (preset wasm) against the native one: readiness-report run by Node and the
# same program built natively (preset ci) read every fixture project of tests/audit/projects and
# must print the same, byte for byte, on both streams, with the same exit status; then the page
# (build/wasm/readiness-report) in Debian's headless Chromium, driven by playwright-core
# (tests/browser, installed from its lock file), picks fixture folders through its file chooser
# and must download the same report (screenshots in build/wasm/screenshots). Also times Node and
# native on the generated benchmark project of scripts/bench-audit.sh.
#
#   scripts/test-wasm.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${QVZ_JOBS:-8}"
bash scripts/ensure-packages.sh --for test-wasm
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j"$jobs"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs" --target readiness-report plugin-host QVZURLLoading
wasm="$root/build/wasm/readiness/readiness-report.mjs"
native="$root/build/ci/readiness/readiness-report"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run PROGRAM... : what it printed on both streams and its exit status.
run() {
  local status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out"
  echo "--- standard error"
  cat "$work/err"
  echo "--- exit status $status"
}

failed=0 count=0
cd tests/audit/projects
for dir in */; do
  name="${dir%/}"
  project="$(find "$name" -maxdepth 2 -type f \( -name "$name.xojo_project" -o -name "$name.rbvcp" \
    -o -name "$name.xojo_xml_project" -o -name "$name.xojo_binary_project" \) | sort | head -1)"
  [[ -n "$project" ]] || continue
  count=$((count + 1))
  run "$native" "$project" --root "$name" >"$work/native.txt"
  run node "$wasm" "$project" --root "$name" >"$work/wasm.txt"
  if ! cmp -s "$work/native.txt" "$work/wasm.txt"; then
    echo "test-wasm: $name differs (native, then WebAssembly):" >&2
    diff "$work/native.txt" "$work/wasm.txt" >&2 || true
    failed=$((failed + 1))
  fi
done
cd "$root"
echo "test-wasm: $count fixture projects read, $failed differ"
((count > 0 && failed == 0))

# The page in Chromium.
(cd tests/browser && npm ci --no-audit --no-fund --silent)
node tests/browser/readiness_page.test.mjs build/wasm/readiness-report "$native" tests/audit/projects \
  build/wasm/screenshots

# The benchmark project, best of 7 runs each (Node's start and the module's compile included).
QVZ_AUDIT_KEEP="$work/bench" QVZ_AUDIT_ROUNDS=1 bash scripts/bench-audit.sh build/ci >/dev/null 2>&1 || true
[[ -f "$work/bench/Bench.xojo_project" ]] || { echo "test-wasm: no benchmark project" >&2; exit 1; }
best() {
  local best_ms=999999 t0 t1 ms
  for _ in 1 2 3 4 5 6 7; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    ((ms < best_ms)) && best_ms=$ms
  done
  echo "$best_ms"
}
lines="$("$native" "$work/bench/Bench.xojo_project" | head -1 | sed -n 's/.*, lines \([0-9]*\),.*/\1/p')"
echo "test-wasm: benchmark project ($lines lines): native $(best "$native" \
  "$work/bench/Bench.xojo_project") ms, WebAssembly in Node $(best node "$wasm" "$work/bench/Bench.xojo_project") ms," \
  "Node alone $(best node -e 0) ms"
