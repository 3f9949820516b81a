#!/usr/bin/env bash
# Builds the plugin and the benchmarks in release (the shipped flags), runs
# them, prints the ratios and the library sizes, and writes docs/performance.md.
#   scripts/bench.sh [extra Google Benchmark flags]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
report="$root/docs/performance.md"
repetitions="${QVZ_BENCH_REPETITIONS:-15}"

bash "$root/scripts/ensure-packages.sh" --for bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQVZ_BUILD_TESTS=OFF -DQVZ_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

table="$(mktemp)"
audit="$(mktemp)"
trap 'rm -f "$table" "$audit"' EXIT
# The audit's section (scripts/bench-audit.sh and the projects measured by hand) is kept as it is.
if [[ -f "$report" ]]; then sed -n '/^## plugin-host audit$/,$p' "$report" >"$audit"; fi
"$build/bench/qvz_bench" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_min_time=0.05 \
  --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --qvz_table="$table" "$@"

# Sizes of the stripped libraries, limit 200 KB each.
size_line() {
  local name="$1" file="$2"
  if [[ -f "$file" ]]; then
    local stripped bytes
    stripped="$(mktemp)"
    cp "$file" "$stripped"
    case "$file" in
      *.dll) x86_64-w64-mingw32-strip "$stripped" 2>/dev/null || strip "$stripped" ;;
      */arm64/*) aarch64-linux-gnu-strip "$stripped" ;;
      *) strip "$stripped" ;;
    esac
    bytes="$(stat -c %s "$stripped")"
    rm -f "$stripped"
    local holds=yes
    ((bytes <= 204800)) || holds="**no**"
    printf '| %s | %d bytes (%.1f KB) | ≤ 200 KB | %s |\n' "$name" "$bytes" "$(awk -v b="$bytes" 'BEGIN { print b / 1024 }')" "$holds"
  else
    printf '| %s | not built (%s missing) | ≤ 200 KB | — |\n' "$name" "${file#"$root"/}"
  fi
}
sizes="$(
  echo '| library | stripped size | target | holds |'
  echo '|---|---:|---:|:---:|'
  size_line 'Linux QVZURLLoading.so' "$build/QVZURLLoading.so"
  size_line 'Windows QVZURLLoading.dll' "$root/build/windows-release/QVZURLLoading.dll"
  size_line 'Linux arm64 QVZURLLoading.so' "$root/build/arm64/QVZURLLoading.so"
)"
echo
echo "$sizes"

cpu="$(lscpu | sed -n 's/^Model name: *//p' | head -1)"
{
  echo '# Performance'
  echo
  echo 'Written by `scripts/bench.sh`. Every ratio divides two medians of the same run'
  echo "($repetitions repetitions, randomly interleaved): absolute times drift on these machines, ratios much less."
  echo
  echo '## Machine'
  echo
  echo "- Processor: ${cpu:-unknown}, $(nproc) cores$(lscpu | grep -q '^Hypervisor vendor' && echo ', virtual machine')"
  echo "- System: $(uname -sr), $(ldd --version | head -1)"
  echo "- Compiler: $(c++ --version | head -1), Release flags of the plugin (-O3, baseline x86-64, no -march)"
  echo "- Commit: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown), $(date -u +%Y-%m-%d)"
  echo
  echo '## Sizes'
  echo
  echo "$sizes"
  echo
  echo '## Ratios'
  echo
  echo 'Floors: an empty routine of the same signature in a library loaded like the plugin (calls into a far'
  echo 'library cost more than calls within the executable on some processors); for the refusal, the same'
  echo 'seven host calls made from that library with the message length known; for start-up, a walk over the'
  echo 'registered records rewriting every flags field; for loading, an empty library, then two steps towards'
  echo 'the plugin (the same needing libstdc++, and a library of as many relocated pointers as the class'
  echo 'tables). Debian builds libbenchmark without NDEBUG, hence its'
  echo '"built as DEBUG" warning: it concerns the harness, not the code measured.'
  cat "$table"
  if [[ -s "$audit" ]]; then
    echo
    cat "$audit"
  fi
} >"$report"
echo "wrote ${report#"$root"/}"
