#!/usr/bin/env bash
# Builds and runs every test suite: Linux (warnings are errors; gcc with
# libstdc++, then clang with LLVM's libc++), Windows under
# Wine (the debug build and the shipped release DLL), Linux arm64 under
# qemu-user, Windows arm64 (built with Zig) under an ARM64 Wine in qemu-user
# (scripts/winarm64-run), the Xojo plugin package made from the four and opened again, the
# IDE Help page in headless Chromium, the readiness report built for WebAssembly (Node against
# plugin-host, its page in Chromium), AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, valgrind memcheck and a bounded
# fuzzing run; then the five shipped artefacts built twice and compared byte for
# byte, the release made and run from a copy, and the README's commands on a
# fresh Debian 12 (scripts/fresh.sh, as root). Installs what is missing (as
# root) first.
#
#   scripts/test.sh                  # every stage
#   QVZ_STAGES="linux windows arm64 package" scripts/test.sh
#   QVZ_STAGES=wasm scripts/test.sh  # the WebAssembly build against the native one, and its page
set -euo pipefail
cd "$(dirname "$0")/.."

stages="${QVZ_STAGES:-linux windows arm64 winarm64 package help wasm sanitizers fuzz reproducible release fresh}"
jobs="$(nproc)"

keys=()
for stage in $stages; do keys+=("test-$stage"); done
bash scripts/ensure-packages.sh --for "${keys[@]}"

# A run from empty build folders writes about 10 GB under build/ and the temporary folder; on a
# fuller disk some test fails far from the cause.
free_kb="$(df --output=avail -k . | tail -1)"
if ((free_kb < 12 * 1024 * 1024)); then
  echo "test.sh: warning: $((free_kb / 1024 / 1024)) GB free on the disk of $(pwd); a run from empty build folders needs about 10 GB" >&2
fi

summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT

# CTest's summary line of each run, added up at the end.
record_ctest() {
  tee -a "$summary"
}

run_preset() {
  local preset="$1"
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "== $preset: test"
  local reruns="build/$preset/wineprefix.reruns"
  rm -f "$reruns"
  local status=0
  ctest --preset "$preset" -j"$jobs" | record_ctest || status=$?
  # Programs that Wine ended before they wrote anything, run again by scripts/wine-run.
  if [[ -s "$reruns" ]]; then
    echo "== $preset: Wine ended $(grep -c 'ran it again' "$reruns") program(s) before they ran; they ran again:"
    cat "$reruns"
  fi
  return "$status"
}
export -f record_ctest
export summary

# ctest_must_run LABEL LINE MESSAGE: the ci tests of LABEL, verbose; fails with MESSAGE unless a line
# of their output matches LINE, since CTest counts a skipped test as passed.
ctest_must_run() {
  local log
  log="$(mktemp)"
  ctest --preset ci -L "$1" -V | tee "$log" | record_ctest
  if ! grep -q "$2" "$log"; then
    rm -f "$log"
    echo "$3" >&2
    exit 1
  fi
  rm -f "$log"
}

# The package of the ci build's .so, the windows-release DLL, the arm64 .so and the winarm64 DLL;
# each is built here when an earlier stage has not, and the package test must
# run, not skip.
package() {
  cmake --preset windows-release >/dev/null
  cmake --build --preset windows-release -j"$jobs" --target QVZURLLoading
  cmake --preset arm64 >/dev/null
  cmake --build --preset arm64 -j"$jobs" --target QVZURLLoading
  cmake --preset winarm64 >/dev/null
  cmake --build --preset winarm64 -j"$jobs" --target QVZURLLoading
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j"$jobs"
  echo "== package: build and test"
  ctest_must_run '^plugin_package$' '^[0-9]*: ok: ' "package: the package test did not run"
}

# The Help page in headless Chromium; the check must run, not skip.
help_page() {
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j"$jobs" --target plugin-host QVZURLLoading
  echo "== help: the IDE Help page in Chromium"
  ctest_must_run '^help_page$' '^[0-9]*: ok: help page' "help: the Chromium check did not run"
}

timings=()
for stage in $stages; do
  started=$SECONDS
  case "$stage" in
    linux) run_preset ci; run_preset libcxx ;;
    windows) run_preset windows; run_preset windows-release ;;
    arm64) run_preset arm64 ;;
    # The ARM64 Wine root and prefix are made first (about two minutes the first time): made by
    # the first program run instead, they would outlast the test discovery's time limit.
    winarm64) bash scripts/winarm64-run --prepare; run_preset winarm64 ;;
    package) package ;;
    help) help_page ;;
    sanitizers) bash scripts/sanitize.sh | record_ctest ;;
    fuzz) bash scripts/fuzz.sh ;;
    reproducible) bash scripts/reproducible.sh ;;
    release) bash scripts/release.sh; bash scripts/check-release.sh ;;
    fresh) bash scripts/fresh.sh ;;
    wasm) bash scripts/test-wasm.sh ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
  timings+=("$stage $((SECONDS - started))s")
done
echo "== stages passed: $stages"
echo "Stage times: $(IFS=,; echo "${timings[*]}" | sed 's/,/, /g')"
# "100% tests passed, 0 tests failed out of N" lines, one per CTest run.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "Tests: %d passed, %d failed\n", total - failed, failed }' "$summary"
