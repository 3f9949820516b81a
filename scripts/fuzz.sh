#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang 14) and runs each for a bounded time,
# starting from its committed seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh                      # every target, FUZZ_SECONDS (default 60) each
#   FUZZ_SECONDS=10 scripts/fuzz.sh fuzz_text_bridge
#   build/fuzz/fuzz/fuzz_text_bridge CRASH-FILE    # replays one input
#
# New inputs found during a run go to build/fuzz/corpus/<target>/, not into the committed seeds;
# a crashing input is kept as build/fuzz/artifacts/<target>/crash-*. Prints the executions of each
# target and exits non-zero on the first target that fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_utf32_to_utf16 fuzz_text_bridge fuzz_registration fuzz_host_parsers)

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

summary=()
for target in "${targets[@]}"; do
  binary="build/fuzz/fuzz/$target"
  seeds="fuzz/corpus/$target"
  work="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  log="build/fuzz/$target.log"
  mkdir -p "$work" "$artifacts"
  echo "== $target: ${seconds}s from $(find "$seeds" -type f | wc -l) seeds"
  status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1 || status=$?
  runs="$(awk '/stat::number_of_executed_units:/ { print $2 }' "$log" | tail -1)"
  summary+=("$target: ${runs:-?} executions, exit $status")
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$log"
    echo "FAIL: $target (exit $status); inputs in $artifacts, full log $log" >&2
    printf '%s\n' "${summary[@]}"
    exit 1
  fi
  echo "${summary[-1]}"
done
echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
