#!/usr/bin/env bash
# The export checkers accept a well-formed sample and refuse each faulty one
# for its own reason.
#
#   export_checker_test.sh dll CHECKER GOOD DYNAMIC_RUNTIME EXTRA_EXPORT DECORATED
#   export_checker_test.sh dll-zig CHECKER GOOD UNWINDER_EXPORTS EXTRA_EXPORT DECORATED   (Windows arm64)
#   export_checker_test.sh so  CHECKER GOOD EXTRA_EXPORT
set -uo pipefail

kind="$1"
checker="$2"
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/checker_expect.sh"

case "$kind" in
  dll)
    [[ $# -eq 4 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "static runtime, one export" "$1" 0 '^OK: '
    expect "static runtime, imports listed" "$1" 0 '^  KERNEL32\.dll$'
    expect "dynamic libstdc++ refused" "$2" 1 '^FAIL: imports libstdc\+\+-6\.dll'
    expect "dynamic libgcc refused" "$2" 1 '^FAIL: imports libgcc_s_seh-1\.dll'
    expect "extra export refused" "$3" 1 '^FAIL: unexpected export "SampleHelper"'
    expect "mangled export refused" "$4" 1 '^FAIL: export "_Z14REALPluginMainPKc" is decorated'
    expect "not a DLL refused" "$checker" 1 'not a 64-bit PE file'
    ;;
  dll-zig)
    [[ $# -eq 4 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "static runtime, one export" "$1" 0 '^OK: '
    expect "static runtime, imports listed" "$1" 0 '^  KERNEL32\.dll$'
    expect "libunwind's exports refused" "$2" 1 '^FAIL: unexpected export "_Unwind_RaiseException"'
    expect "libunwind's exports all named" "$2" 1 '^FAIL: unexpected export "unw_step"'
    expect "extra export refused" "$3" 1 '^FAIL: unexpected export "SampleHelper"'
    expect "mangled export refused" "$4" 1 '^FAIL: export "_Z14REALPluginMainPKc" is decorated'
    expect "not a DLL refused" "$checker" 1 'not a 64-bit PE file'
    ;;
  so)
    [[ $# -eq 2 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "hidden visibility, one symbol" "$1" 0 '^OK: '
    expect "extra symbol refused" "$2" 1 '^FAIL: unexpected symbol "SampleHelper"'
    ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac

summary
