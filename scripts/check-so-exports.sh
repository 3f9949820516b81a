#!/usr/bin/env bash
# Checks a Linux shared library's dynamic symbol table.
#
#   check-so-exports.sh PLUGIN.so
#
# Passes when the only symbol the library defines for the dynamic linker is
# REALPluginMain, a function (nm -D --defined-only). Prints the library's size,
# its defined symbols and the libraries it needs.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/checker_common.sh"
one_file "check-so-exports.sh PLUGIN.so" "$@"
so="$1"
need_tool nm binutils

# "ADDRESS TYPE NAME"; versioned names keep their @VERSION.
mapfile -t symbols < <(nm -D --defined-only "$so" | awk 'NF >= 3 { print $2 " " $3 }')
mapfile -t needed < <(objdump -p "$so" 2>/dev/null | awk '$1 == "NEEDED" { print $2 }')

size="$(stat -c %s "$so")"
echo "Library: $so"
echo "Size: $size bytes ($(( (size + 1023) / 1024 )) KiB)"
echo "Defined dynamic symbols (${#symbols[@]}):"
for entry in "${symbols[@]}"; do echo "  $entry"; done
echo "Needed libraries (${#needed[@]}):"
for name in "${needed[@]}"; do echo "  $name"; done

failures=()
found=0
for entry in "${symbols[@]}"; do
  type="${entry%% *}"
  name="${entry#* }"
  if [[ "$name" == "REALPluginMain" ]]; then
    if [[ "$type" == "T" ]]; then found=1; else failures+=("REALPluginMain has symbol type $type, not a global function (T)"); fi
  elif [[ "$name" == *REALPluginMain* ]]; then
    failures+=("symbol \"$name\" is decorated; it must be exactly REALPluginMain (extern \"C\")")
  else
    failures+=("unexpected symbol \"$name\" (type $type)")
  fi
done
[[ $found -eq 1 ]] || failures+=("REALPluginMain is not exported")

if [[ ${#failures[@]} -gt 0 ]]; then
  for failure in "${failures[@]}"; do echo "FAIL: $failure"; done
  exit 1
fi
echo "OK: defines REALPluginMain only"
