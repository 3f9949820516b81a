#!/usr/bin/env bash
# Builds and runs the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer (presets "asan-ubsan" and "tsan", clang 14), then the interface tests once
# under valgrind memcheck against the plain release library (preset "release").
#
#   scripts/sanitize.sh                    # all three
#   scripts/sanitize.sh tsan valgrind      # some of them
#
# Sanitizer errors are fatal (-fno-sanitize-recover=all, halt_on_error=1 in the test presets).
# Reports are written to build/<preset>/sanitizer-logs/ rather than standard error, because the
# host simulator points fd 2 at a capture file while the plugin runs; any report there fails the
# run and is printed.
# Interface tests are the executables in build/release/tests/interface/; each runs under
# valgrind --error-exitcode=1 with definite leaks counted as errors, logs in
# build/release/valgrind-logs/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${SANITIZE_JOBS:-$(nproc)}"
stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(asan-ubsan tsan valgrind)
cd "$root"
bash scripts/ensure-packages.sh --for test-sanitizers

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Prints and fails on any report file in $1.
check_reports() {
  local dir="$1" found=0
  for report in "$dir"/*; do
    [[ -s "$report" ]] || continue
    found=1
    echo "---- $report"
    head -n 80 "$report"
  done
  [[ $found -eq 0 ]] || fail "sanitizer reports in $dir"
}

run_sanitized() {
  local preset="$1"
  local logs="$root/build/$preset/sanitizer-logs"
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  rm -rf "$logs" && mkdir -p "$logs"
  echo "== $preset: tests"
  local status=0
  # The test preset holds the sanitizers' options, reports to $logs included.
  ctest --preset "$preset" -j "$jobs" || status=$?
  check_reports "$logs"
  [[ $status -eq 0 ]] || fail "$preset: ctest exit $status"
}

run_valgrind() {
  command -v valgrind >/dev/null || fail "valgrind not installed"
  local logs="$root/build/release/valgrind-logs"
  echo "== valgrind: build release"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs"
  rm -rf "$logs" && mkdir -p "$logs"
  local count=0
  while IFS= read -r test; do
    count=$((count + 1))
    local name
    name="$(basename "$test")"
    echo "== valgrind memcheck: $name"
    local status=0
    valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
      --track-origins=yes --log-file="$logs/$name.%p.log" "$test" || status=$?
    if [[ $status -ne 0 ]]; then
      cat "$logs/$name".*.log | tail -n 80
      fail "valgrind: $name exit $status"
    fi
  done < <(find build/release/tests/interface -maxdepth 1 -type f -executable | sort)
  [[ $count -gt 0 ]] || fail "no interface test executable in build/release/tests/interface"
  echo "valgrind: $count interface suite(s) clean"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    asan-ubsan | tsan) run_sanitized "$stage" ;;
    valgrind) run_valgrind ;;
    *) fail "unknown stage $stage (asan-ubsan, tsan, valgrind)" ;;
  esac
done
echo "sanitize: ${stages[*]} passed"
