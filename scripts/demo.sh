#!/usr/bin/env bash
# Builds the plugin (release) and shows it at work in the host simulator:
# the end-to-end example, then what a host registers.
#
#   scripts/demo.sh            # Linux
#   scripts/demo.sh windows    # the DLL under Wine
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-linux}"
packages=(cmake make g++ libgtest-dev binutils)
[[ "$target" == windows ]] && packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest)
bash scripts/ensure-packages.sh "${packages[@]}"

if [[ "$target" == windows ]]; then
  preset=windows-release
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" --target QVZURLLoading plugin-host
  run=(bash scripts/wine-run "build/$preset/host/plugin-host.exe")
  plugin="build/$preset/QVZURLLoading.dll"
else
  preset=release
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" --target QVZURLLoading plugin-host
  run=("build/$preset/host/plugin-host")
  plugin="build/$preset/QVZURLLoading.so"
fi

echo "== plugin-host run $plugin"
"${run[@]}" run "$plugin"
echo
echo "== plugin-host catalogue $plugin"
"${run[@]}" catalogue "$plugin"
