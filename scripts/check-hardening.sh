#!/usr/bin/env bash
# Checks that a shipped binary carries the hardening its platform's loader and runtime expect.
#
#   check-hardening.sh PLUGIN.so|PLUGIN.dll
#
# An ELF library (x86-64 or AArch64) passes with
#   full RELRO        a GNU_RELRO segment and every symbol bound at load, so that the relocated
#                     tables, the GOT included, are read-only from then on,
#   BIND_NOW          DT_FLAGS BIND_NOW or DT_FLAGS_1 NOW,
#   non-exec stack    a GNU_STACK segment without E,
#   stack protector   __stack_chk_fail among the symbols taken from libc;
# it lists the fortified calls (__*_chk) it finds.
# A PE DLL (x86-64 or ARM64) passes with DllCharacteristics DYNAMIC_BASE and HIGH_ENTROPY_VA (ASLR with
# 64-bit entropy) and NX_COMPAT, and a stack protector linked in: libssp's failure report
# ("stack smashing detected") in the image, with no libssp DLL imported.
# Prints each property with what was found; every missing one is a FAIL line, exit status 1.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/checker_common.sh"
one_file "check-hardening.sh PLUGIN.so|PLUGIN.dll" "$@"
binary="$1"

failures=()
property() { # NAME OK DETAIL
  if [[ "$2" == yes ]]; then
    echo "  $1: yes ($3)"
  else
    echo "  $1: no ($3)"
    failures+=("$1 missing: $3")
  fi
}

magic="$(head -c 4 "$binary" | od -An -tx1 | tr -d ' \n')"
case "$magic" in
  7f454c46)
    need_tool readelf binutils
    segments="$(readelf -lW "$binary")"
    dynamic="$(readelf -dW "$binary")"
    machine="$(readelf -h "$binary" | sed -n 's/^ *Machine: *//p')"
    echo "Library: $binary ($machine)"

    relro=no
    grep -q '^ *GNU_RELRO ' <<<"$segments" && relro=yes
    now=no
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*[[:space:]]NOW([[:space:]]|$)' <<<"$dynamic" && now=yes
    flags="$(grep -E '\((FLAGS|FLAGS_1)\)' <<<"$dynamic" | sed -E 's/.*\((FLAGS|FLAGS_1)\) *(Flags: *)?/\1 /; s/ *$//' |
      paste -sd ',' - | sed 's/,/, /g' || true)"
    full=no
    [[ $relro == yes && $now == yes ]] && full=yes
    property "full RELRO" "$full" "GNU_RELRO segment: $relro, bound at load: $now"
    property "BIND_NOW" "$now" "dynamic flags: ${flags:-none}"

    stack="$(awk '$1 == "GNU_STACK" { print $(NF - 1) }' <<<"$segments")"
    nx=no
    [[ -n "$stack" && "$stack" != *E* ]] && nx=yes
    property "non-exec stack" "$nx" "GNU_STACK ${stack:-absent}"

    protector=no
    readelf -W --dyn-syms "$binary" | awk '$7 == "UND" { print $8 }' | grep -q '^__stack_chk_fail@' && protector=yes
    property "stack protector" "$protector" "$( [[ $protector == yes ]] && echo "calls __stack_chk_fail" || echo "no __stack_chk_fail")"

    fortified="$(readelf -W --dyn-syms "$binary" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' |
      { grep -E '^__.*_chk$' || true; } | sort -u | tr '\n' ' ')"
    echo "  fortified calls: ${fortified:-none}"
    ;;
  4d5a*)
    if [[ "$(pe_machine "$binary")" == arm64 ]]; then
      # Windows on ARM: LLVM's reader for the imports, the header's field read directly.
      find_llvm_readobj
      headers="$("$readobj" --coff-imports "$binary" 2>&1 | awk '/^(Import|DelayImport) \{/ { getline; if ($1 == "Name:") print "DLL Name: " $2 }')"
      characteristics="$(pe_dll_characteristics "$binary")"
    else
      find_pe_objdump
      headers="$("$objdump" -p "$binary" 2>&1)" || headers=""
      grep -q 'file format pei-x86-64' <<<"$headers" || { echo "check-hardening: $binary is not a 64-bit PE file" >&2; exit 1; }
      characteristics="$(awk '/^DllCharacteristics/ { print $2 }' <<<"$headers")"
    fi
    echo "DLL: $binary"
    bits=$(( 16#${characteristics:-0} ))
    has() { (( bits & $1 )) && echo yes || echo no; }
    property "ASLR" "$(has 0x40)" "DllCharacteristics ${characteristics:-absent}, DYNAMIC_BASE is 0x0040"
    property "high-entropy ASLR" "$(has 0x20)" "DllCharacteristics ${characteristics:-absent}, HIGH_ENTROPY_VA is 0x0020"
    property "NX" "$(has 0x100)" "DllCharacteristics ${characteristics:-absent}, NX_COMPAT is 0x0100"

    protector=no detail="no stack protector linked in"
    if LC_ALL=C grep -aq 'stack smashing detected' "$binary"; then
      protector=yes detail="libssp linked in"
    elif [[ "$(pe_machine "$binary")" == arm64 ]] &&
      od -An -v -w8 -tx8 "$binary" | grep -x '[[:space:]]*ff0a000000000000' >/dev/null; then
      # Zig's libssp prints nothing and aborts; its guard is a fixed terminator canary (0, LF, 0xff).
      protector=yes detail="Zig's libssp linked in (fixed canary)"
    fi
    if grep -Eiq '^[[:space:]]*DLL Name: libssp' <<<"$headers"; then
      protector=no detail="imports the libssp DLL: link it statically"
    fi
    property "stack protector" "$protector" "$detail"
    ;;
  *)
    echo "check-hardening: $binary is neither an ELF nor a PE file" >&2
    exit 1
    ;;
esac

if [[ ${#failures[@]} -gt 0 ]]; then
  for failure in "${failures[@]}"; do echo "FAIL: $failure"; done
  exit 1
fi
echo "OK: hardened"
