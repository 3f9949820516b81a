#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang 14) and runs each for a bounded time,
# starting from its committed seed corpus in fuzz/corpus/<target>/. The targets and their
# sanitizer options are those of the build: each fuzzer is a CTest test of the "fuzz" test preset.
#
#   scripts/fuzz.sh                      # every target, FUZZ_SECONDS (default 60) each
#   FUZZ_SECONDS=10 scripts/fuzz.sh fuzz_text_bridge
#   FUZZ_WORKERS=1 scripts/fuzz.sh       # one fuzzing process per target instead of one per core
#   build/fuzz/fuzz/fuzz_text_bridge CRASH-FILE    # replays one input
#
# New inputs found during a run go to build/fuzz/corpus/<target>/, not into the committed seeds;
# a crashing input is kept as build/fuzz/artifacts/<target>/crash-*, sanitizer reports in
# build/fuzz/sanitizer-logs/. Prints the executions of each target and exits non-zero on the first
# target that fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
targets=("$@")

cd "$root"
bash scripts/ensure-packages.sh --for test-fuzz
cmake --preset fuzz >/dev/null
select=()
if [[ ${#targets[@]} -gt 0 ]]; then
  cmake --build --preset fuzz --target "${targets[@]}" -j "$jobs"
  select=(-R "^($(IFS='|'; echo "${targets[*]}"))\$")
else
  cmake --build --preset fuzz --target fuzzers -j "$jobs"
fi

logs="build/fuzz/sanitizer-logs"
rm -rf "$logs" && mkdir -p "$logs"
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
set +e
ctest --preset fuzz "${select[@]}" --stop-on-failure -V 2>&1 | tee "$output" | grep --line-buffered -E '^[0-9]+: -- '
status="${PIPESTATUS[0]}"
set -e
if [[ $status -ne 0 ]] || ! grep -q '100% tests passed' "$output"; then
  grep -vE '^[0-9]+: -- ' "$output" | tail -n 80
  for report in "$logs"/*; do
    [[ -s "$report" ]] || continue
    echo "---- $report"
    head -n 80 "$report"
  done
  echo "FAIL: fuzz (ctest exit $status); inputs in build/fuzz/artifacts/, logs in build/fuzz/" >&2
  exit 1
fi
echo "== fuzz summary"
sed -nE 's/^[0-9]+: -- (fuzz_[a-z0-9_]+: [^ ]+ executions.*)$/\1/p' "$output"
