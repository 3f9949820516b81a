#!/usr/bin/env bash
# Builds the shipped artefacts twice, from two copies of the tree (its files that git does not
# ignore) at different paths, each with its own build folders, and fails unless the two builds
# give the same bytes: the Windows x86-64 and arm64 DLLs, the Linux x86-64 and arm64 libraries and
# the Xojo plugin package.
#
#   scripts/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh --for test-reproducible
jobs="${QVZ_JOBS:-$(nproc)}"
work="$PWD/build/reproducible"
rm -rf "$work"
# Paths of different lengths, so no offset in a binary stays put by chance.
copies=("$work/a/QVZURLLoading" "$work/second-copy/src/qvz")
artefacts=(
  build/windows-release/QVZURLLoading.dll
  build/winarm64/QVZURLLoading.dll
  build/release/QVZURLLoading.so
  build/arm64/QVZURLLoading.so
  build/release/QVZURLLoading.xojo_plugin)

for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -c | tar -x -C "$copy"
done
# The second build in another time zone and with another umask, as another machine would be.
environments=("" "TZ=Etc/GMT-14")
masks=(0022 0027)
for i in 0 1; do
  copy="${copies[$i]}"
  echo "== reproducible: building in $copy ${environments[$i]} umask ${masks[$i]}"
  (
    cd "$copy"
    umask "${masks[$i]}"
    [[ -z "${environments[$i]}" ]] || export "${environments[$i]}"
    for preset in windows-release arm64 winarm64; do
      cmake --preset "$preset" -DQVZ_BUILD_TESTS=OFF >/dev/null
      cmake --build --preset "$preset" -j"$jobs" --target QVZURLLoading >/dev/null
    done
    cmake --preset release >/dev/null
    cmake --build --preset release -j"$jobs" --target package_plugin >/dev/null
  )
done

failures=0
for artefact in "${artefacts[@]}"; do
  first="${copies[0]}/$artefact"
  second="${copies[1]}/$artefact"
  if cmp -s "$first" "$second"; then
    echo "same bytes: $artefact $(sha256sum <"$first" | cut -c1-16) ($(stat -c %s "$first") bytes)"
  else
    echo "FAIL: $artefact differs between the two builds:" >&2
    cmp -l "$first" "$second" | head -n 8 >&2 || true
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] || exit 1
rm -rf "$work"
echo "== reproducible: the ${#artefacts[@]} artefacts are the same bytes in both builds"
