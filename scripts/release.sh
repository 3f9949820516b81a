#!/usr/bin/env bash
# Makes the release in dist/: the Xojo plugin package, plugin-host for Linux x86-64, Linux arm64,
# Windows x86-64 and Windows arm64, the plugin's answers (plugin-host answers of the packaged Linux
# x86-64 library, which the other builds answer alike: audit --answers reads it where no plugin-host
# runs), the readiness report without a native build (readiness-report/: the page, and the module
# for Node with readiness-report.mjs, the shipped answers built in; help/: the plugin's Help page,
# which the page's rule ids link to), the user's guide and SHA256SUMS (of every file, folders
# included), each file name at the top with the project's version (CMake's project(VERSION)).
# Builds the presets windows-release, arm64, winarm64 and release first, and wasm (in
# build/wasm-release) with the answers the release ships.
#
#   scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh --for release
jobs="${QVZ_JOBS:-$(nproc)}"
version="$(sed -n 's/^project(QVZURLLoading VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
[[ -n "$version" ]] || { echo "release.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }

for preset in windows-release arm64 winarm64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" --target QVZURLLoading plugin-host
done
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target QVZURLLoading plugin-host package_plugin

# Each program is the version of this tree and needs no newer glibc than the libraries do.
declare -A runner=(
  [build/release/host/plugin-host]=""
  [build/arm64/host/plugin-host]="qemu-aarch64 -L /usr/aarch64-linux-gnu"
  [build/windows-release/host/plugin-host.exe]="bash scripts/wine-run"
  [build/winarm64/host/plugin-host.exe]="bash scripts/winarm64-run")
for program in "${!runner[@]}"; do
  said="$(${runner[$program]} "$program" --version)"
  [[ "$said" == "plugin-host $version" ]] || { echo "release.sh: $program --version says '$said', not $version" >&2; exit 1; }
  [[ "$program" == *.exe ]] || bash scripts/check-so-versions.sh --program "$program" >/dev/null ||
    { bash scripts/check-so-versions.sh --program "$program" >&2; exit 1; }
done

rm -rf dist
mkdir dist
cp build/release/QVZURLLoading.xojo_plugin "dist/QVZURLLoading-$version.xojo_plugin"
cp build/release/host/plugin-host "dist/plugin-host-$version-linux-x86-64"
cp build/arm64/host/plugin-host "dist/plugin-host-$version-linux-arm64"
cp build/windows-release/host/plugin-host.exe "dist/plugin-host-$version-windows-x86-64.exe"
cp build/winarm64/host/plugin-host.exe "dist/plugin-host-$version-windows-arm64.exe"
# The answers of the library the package holds, not of the build tree's.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/build/release/QVZURLLoading.xojo_plugin")
build/release/host/plugin-host answers "$unpacked/QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so" \
  --output "dist/QVZURLLoading-$version-answers.json"
# The readiness report holds the answers the release ships, byte for byte.
cmake --preset wasm -B build/wasm-release -DQVZ_ANSWERS_DOCUMENT="$PWD/dist/QVZURLLoading-$version-answers.json" >/dev/null
cmake --build build/wasm-release -j"$jobs"
mkdir dist/readiness-report dist/help
cp build/wasm-release/readiness-report/index.html build/wasm-release/readiness-report/readiness-report-worker.js \
  build/wasm-release/readiness/readiness-report.mjs build/wasm-release/readiness/readiness-report.js dist/readiness-report/
cp "$unpacked/QVZURLLoading/IDE Resources/Help/index.html" dist/help/index.html
sed "s/@VERSION@/$version/g" docs/release-guide.md >"dist/QVZURLLoading-$version-guide.md"
find dist -type f -exec chmod 0644 {} + && find dist -type d -exec chmod 0755 {} +
chmod 0755 dist/plugin-host-*
(cd dist && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum -- >SHA256SUMS)
find dist -exec touch -d "@${SOURCE_DATE_EPOCH:-946684800}" {} +
echo "== release $version in dist/:"
(cd dist && ls -lR)
