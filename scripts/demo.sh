#!/usr/bin/env bash
# Builds the plugin (release) and shows it at work in the host simulator:
# the end-to-end example, then what a host registers.
#
#   scripts/demo.sh            # Linux
#   scripts/demo.sh windows    # the DLL under Wine
#   scripts/demo.sh arm64      # the Linux arm64 library under qemu-user
#   scripts/demo.sh winarm64   # the Windows arm64 DLL under an ARM64 Wine in qemu-user
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-linux}"
case "$target" in
  linux) preset=release run=() plugin=QVZURLLoading.so host=host/plugin-host ;;
  windows)
    preset=windows-release run=(bash scripts/wine-run) plugin=QVZURLLoading.dll host=host/plugin-host.exe
    ;;
  arm64)
    preset=arm64 run=(qemu-aarch64 -L /usr/aarch64-linux-gnu) plugin=QVZURLLoading.so host=host/plugin-host
    ;;
  winarm64)
    preset=winarm64 run=(bash scripts/winarm64-run) plugin=QVZURLLoading.dll host=host/plugin-host.exe
    ;;
  *) echo "usage: demo.sh [linux|windows|arm64|winarm64]" >&2; exit 2 ;;
esac
bash scripts/ensure-packages.sh --for "demo-$target"

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" --target QVZURLLoading plugin-host
run+=("build/$preset/$host")
plugin="build/$preset/$plugin"

echo "== plugin-host run $plugin"
"${run[@]}" run "$plugin"
echo
echo "== plugin-host catalogue $plugin"
"${run[@]}" catalogue "$plugin"
