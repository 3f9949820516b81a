#!/usr/bin/env bash
# Checks the symbol versions a Linux shared library needs from glibc and libstdc++.
#
#   check-so-versions.sh PLUGIN.so
#   check-so-versions.sh --program PROGRAM   # plugin-host, with its static libstdc++: libgcc_s's
#                                            # unwinder may be up to GCC_4.2.0 (GCC 4.2, older
#                                            # than glibc 2.14)
#
# Passes when every versioned symbol the library takes from another library is no newer than
# the floor of the oldest Linux that Xojo builds for: on x86-64 GLIBC_2.14, on AArch64
# GLIBC_2.17 (the first glibc for it); on both the base versions of libstdc++ (GLIBCXX_3.4,
# CXXABI_1.3) and of libgcc_s (GCC_3.0). A version of any other library fails too. Prints the
# highest version of each kind and, on failure, every symbol that raises the floor.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/checker_common.sh"
gcc_floor=3.0
if [[ "${1:-}" == --program ]]; then
  gcc_floor=4.2.0
  shift
fi
one_file "check-so-versions.sh [--program] PLUGIN.so" "$@"
so="$1"
need_tool readelf binutils

machine="$(readelf -h "$so" 2>/dev/null | sed -n 's/^ *Machine: *//p' || true)"
case "$machine" in
  *X86-64*) arch=x86-64 glibc=2.14 ;;
  *AArch64*) arch=AArch64 glibc=2.17 ;;
  *) echo "check-so-versions: $so is not an x86-64 or AArch64 ELF file (machine: ${machine:-none})" >&2; exit 1 ;;
esac
declare -A floor=([GLIBC]="$glibc" [GLIBCXX]=3.4 [CXXABI]=1.3 [GCC]="$gcc_floor")

# Undefined dynamic symbols as "NAME VERSION": readelf prints "name@VERSION (n)".
mapfile -t needed < <(readelf -W --dyn-syms "$so" |
  awk '$7 == "UND" && $8 ~ /@/ { split($8, part, "@"); print part[1], part[2] }' | sort -u)

# Highest version of each kind: "KIND_N.N".
declare -A highest=()
failures=()
for entry in "${needed[@]}"; do
  name="${entry% *}"
  version="${entry#* }"
  kind="${version%%_*}"
  number="${version#*_}"
  if [[ -z "${floor[$kind]:-}" || "$kind" == "$version" ]]; then
    failures+=("$name needs $version, a version of no library this plugin may use")
    continue
  fi
  if [[ -z "${highest[$kind]:-}" ]] ||
    [[ "$(printf '%s\n%s\n' "${highest[$kind]}" "$number" | sort -V | tail -1)" == "$number" ]]; then
    highest[$kind]="$number"
  fi
  if [[ "$(printf '%s\n%s\n' "${floor[$kind]}" "$number" | sort -V | tail -1)" != "${floor[$kind]}" ]]; then
    failures+=("$name needs ${version}, newer than ${kind}_${floor[$kind]}")
  fi
done

echo "Library: $so ($arch)"
echo "Highest symbol versions needed:"
for kind in GLIBC GLIBCXX CXXABI GCC; do
  [[ -n "${highest[$kind]:-}" ]] && echo "  ${kind}_${highest[$kind]} (at most ${kind}_${floor[$kind]})"
done

if [[ ${#failures[@]} -gt 0 ]]; then
  for failure in "${failures[@]}"; do echo "FAIL: $failure"; done
  exit 1
fi
echo "OK: loads with glibc $glibc and the base libstdc++"
