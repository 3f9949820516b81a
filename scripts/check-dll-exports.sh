#!/usr/bin/env bash
# Checks a Windows DLL's export and import tables.
#
#   check-dll-exports.sh [--allow DLLNAME]... PLUGIN.dll
#
# An x86-64 DLL is read with binutils' objdump, an ARM64 one with LLVM's readobj.
# Passes when the DLL exports exactly one function, REALPluginMain, by that
# undecorated name, and imports only from Windows system DLLs: KERNEL32.dll,
# msvcrt.dll, ADVAPI32.dll (where the stack protector's runtime gets its
# random guard value) and the api-ms-win-crt-*.dll set of the Universal CRT (names
# compared without regard to case; --allow adds one more). Prints the DLL's
# size, its exports and its imports.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checker_common.sh"

allowed=(kernel32.dll msvcrt.dll advapi32.dll)
while [[ $# -gt 0 ]]; do
  case "$1" in
    --allow) allowed+=("${2,,}"); shift 2 ;;
    --) shift; break ;;
    -*) echo "usage: check-dll-exports.sh [--allow DLLNAME]... PLUGIN.dll" >&2; exit 2 ;;
    *) break ;;
  esac
done
one_file "check-dll-exports.sh [--allow DLLNAME]... PLUGIN.dll" "$@"
dll="$1"
machine="$(pe_machine "$dll")"
if [[ "$machine" == arm64 ]]; then
  # Windows on ARM: LLVM's reader. Each "Export {" block is one entry of the address table.
  find_llvm_readobj
  dump="$("$readobj" --coff-exports --coff-imports "$dll" 2>&1)" || dump=""
  mapfile -t exports < <(awk '
    /^Export \{/ { in_export = 1; next }
    in_export && /^\}/ { in_export = 0 }
    in_export && /^  Name: / { print substr($0, 9) }
  ' <<<"$dump")
  address_count="$(grep -c '^Export {' <<<"$dump" || true)"
  mapfile -t imports < <(awk '/^(Import|DelayImport) \{/ { getline; if ($1 == "Name:") print $2 }' <<<"$dump")
else
  find_pe_objdump

  dump="$("$objdump" -p "$dll" 2>&1)" || dump=""
  if ! grep -q 'file format pei-x86-64' <<<"$dump"; then
    echo "check-dll-exports: $dll is not a 64-bit PE file" >&2
    exit 1
fi
# Named exports: the lines "[   n] NAME" after "[Ordinal/Name Pointer] Table", up to a blank line.
mapfile -t exports < <(awk '
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^[[:space:]]*$/ { names = 0 }
  names && match($0, /^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+/) { print substr($0, RLENGTH + 1) }
' <<<"$dump")
# All exports, named or by ordinal only.
address_hex="$(awk '/^[[:space:]]*Export Address Table[[:space:]]+[0-9a-fA-F]+$/ { print $NF; exit }' <<<"$dump")"
address_count=$(( 16#${address_hex:-0} ))
mapfile -t imports < <(awk -F': ' '/^[[:space:]]*DLL Name: / { print $2 }' <<<"$dump")
fi

size="$(stat -c %s "$dll")"
echo "DLL: $dll"
echo "Size: $size bytes ($(( (size + 1023) / 1024 )) KiB)"
echo "Exports (${#exports[@]}):"
for name in "${exports[@]}"; do echo "  $name"; done
echo "Imports (${#imports[@]}):"
for name in "${imports[@]}"; do echo "  $name"; done

failures=()
if [[ ${#exports[@]} -eq 0 ]]; then
  failures+=("no named export; REALPluginMain is missing")
fi
for name in "${exports[@]}"; do
  if [[ "$name" == "REALPluginMain" ]]; then continue; fi
  if [[ "$name" == *REALPluginMain* ]]; then
    failures+=("export \"$name\" is decorated; it must be exactly REALPluginMain (extern \"C\")")
  else
    failures+=("unexpected export \"$name\"")
  fi
done
if [[ ${#exports[@]} -gt 0 && " ${exports[*]} " != *" REALPluginMain "* ]]; then
  failures+=("REALPluginMain is not exported")
fi
if (( address_count > ${#exports[@]} )); then
  failures+=("$(( address_count - ${#exports[@]} )) export(s) by ordinal only")
fi
for name in "${imports[@]}"; do
  lower="${name,,}"
  ok=0
  for allow in "${allowed[@]}"; do [[ "$lower" == "$allow" ]] && ok=1; done
  [[ "$lower" == api-ms-win-crt-*.dll ]] && ok=1
  if [[ $ok -eq 0 ]]; then
    case "$lower" in
      libgcc_s*|libstdc++*|libwinpthread*) failures+=("imports $name: the GCC runtime must be linked statically") ;;
      *) failures+=("imports $name, which is not a Windows system DLL") ;;
    esac
  fi
done

if [[ ${#failures[@]} -gt 0 ]]; then
  for failure in "${failures[@]}"; do echo "FAIL: $failure"; done
  exit 1
fi
echo "OK: exports REALPluginMain only; imports Windows system DLLs only"
