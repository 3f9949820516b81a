#!/usr/bin/env bash
# Line and branch coverage of the plugin's own code from the Linux suites: builds the "coverage"
# preset (--coverage, no optimisation), runs every test of it, and has gcovr write an HTML report
# to build/coverage/report/index.html. Prints one summary line for bridge/, catalogue/ and plugin/, branches
# that only an exception being thrown takes left out (--exclude-throw-branches).
#
#   scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh --for coverage
jobs="${QVZ_JOBS:-$(nproc)}"
build=build/coverage

cmake --preset coverage >/dev/null
cmake --build --preset coverage -j"$jobs"
# Counts of an earlier run would add up with this one's.
find "$build" -name '*.gcda' -delete
ctest --preset coverage -j"$jobs" >"$build/ctest.log" || {
  cat "$build/ctest.log"
  exit 1
}
grep "tests passed" "$build/ctest.log"

mkdir -p "$build/report"
# Only this build's objects: CMake's compiler probes and other trees (a Wine prefix reaches all of /) stay out.
summary="$(gcovr --root . --object-directory "$build" --filter 'bridge/' --filter 'catalogue/' --filter 'plugin/' \
  --exclude-directories '.*/CMakeFiles/[0-9.]+' --exclude-throw-branches \
  --html-details "$build/report/index.html" --print-summary "$build")"
# gcovr's "lines: 99.4% (328 out of 330)" and "branches: ..." as one line.
echo "$summary" | awk '
  function counted(hit, all) { gsub(/[()]/, "", hit); gsub(/[()]/, "", all); return hit " of " all }
  /^lines:/    { lines = counted($3, $6) " lines (" $2 ")" }
  /^branches:/ { branches = counted($3, $6) " branches (" $2 ")" }
  END { printf "bridge/, catalogue/, plugin/: %s, %s\n", lines, branches }'
echo "report: $build/report/index.html"
