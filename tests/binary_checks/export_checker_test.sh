#!/usr/bin/env bash
# The export checkers accept a well-formed sample and refuse each faulty one
# for its own reason.
#
#   export_checker_test.sh dll CHECKER GOOD DYNAMIC_RUNTIME EXTRA_EXPORT DECORATED
#   export_checker_test.sh so  CHECKER GOOD EXTRA_EXPORT
set -uo pipefail

kind="$1"
checker="$2"
shift 2
failed=0
ran=0

# expect NAME FILE STATUS PATTERN: the checker exits with STATUS (0 or 1) and prints a line matching PATTERN.
expect() {
  local name="$1" file="$2" status="$3" pattern="$4" output rc
  ran=$((ran + 1))
  output="$(bash "$checker" "$file" 2>&1)"
  rc=$?
  if [[ $rc -ne $status ]] || ! grep -Eq -- "$pattern" <<<"$output"; then
    echo "not ok: $name (exit $rc, wanted $status and a line matching /$pattern/)"
    sed 's/^/    /' <<<"$output"
    failed=$((failed + 1))
  else
    echo "ok: $name"
  fi
}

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
  so)
    [[ $# -eq 2 ]] || { echo "usage: see header" >&2; exit 2; }
    expect "hidden visibility, one symbol" "$1" 0 '^OK: '
    expect "extra symbol refused" "$2" 1 '^FAIL: unexpected symbol "SampleHelper"'
    ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac

echo "$((ran - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
