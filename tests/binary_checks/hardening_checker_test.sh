#!/usr/bin/env bash
# The hardening checker accepts a sample built like the plugin and refuses each sample that lacks
# one property, naming it.
#
#   hardening_checker_test.sh so  CHECKER HARDENED LAZY_BINDING NO_RELRO EXEC_STACK NO_PROTECTOR
#   hardening_checker_test.sh dll CHECKER HARDENED NO_PROTECTOR NO_HIGH_ENTROPY NO_NX NO_ASLR SSP_DLL
#   hardening_checker_test.sh dll-zig CHECKER HARDENED NO_PROTECTOR NO_HIGH_ENTROPY NO_NX NO_ASLR   (Windows arm64)
set -uo pipefail

kind="$1"
checker="$2"
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/checker_expect.sh"

case "$kind" in
  so)
    [[ $# -eq 5 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "built like the plugin" "$1" 0 '^OK: hardened$'
    expect "stack protector seen" "$1" 0 '^  stack protector: yes \(calls __stack_chk_fail\)$'
    expect "lazy binding refused" "$2" 1 '^FAIL: BIND_NOW missing'
    expect "lazy binding is partial RELRO" "$2" 1 '^FAIL: full RELRO missing: GNU_RELRO segment: yes, bound at load: no$'
    expect "no RELRO refused" "$3" 1 '^FAIL: full RELRO missing: GNU_RELRO segment: no'
    expect "executable stack refused" "$4" 1 '^FAIL: non-exec stack missing: GNU_STACK RWE$'
    expect "unprotected stack refused" "$5" 1 '^FAIL: stack protector missing: no __stack_chk_fail$'
    ;;
  dll)
    [[ $# -eq 6 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "built like the plugin" "$1" 0 '^OK: hardened$'
    expect "unprotected stack refused" "$2" 1 '^FAIL: stack protector missing: no stack protector linked in$'
    expect "low-entropy ASLR refused" "$3" 1 '^FAIL: high-entropy ASLR missing'
    expect "no NX refused" "$4" 1 '^FAIL: NX missing'
    expect "no ASLR refused" "$5" 1 '^FAIL: ASLR missing'
    expect "libssp DLL refused" "$6" 1 '^FAIL: stack protector missing: imports the libssp DLL: link it statically$'
    ;;
  dll-zig)
    [[ $# -eq 5 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "built like the plugin" "$1" 0 '^OK: hardened$'
    expect "Zig's protector seen" "$1" 0 "^  stack protector: yes \\(Zig's libssp linked in"
    expect "unprotected stack refused" "$2" 1 '^FAIL: stack protector missing: no stack protector linked in$'
    expect "low-entropy ASLR refused" "$3" 1 '^FAIL: high-entropy ASLR missing'
    expect "no NX refused" "$4" 1 '^FAIL: NX missing'
    expect "no ASLR refused" "$5" 1 '^FAIL: ASLR missing'
    ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
expect "not a binary refused" "$checker" 1 'neither an ELF nor a PE file'

summary
