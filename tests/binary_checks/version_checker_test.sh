#!/usr/bin/env bash
# The symbol-version checker accepts a library that needs only old glibc and libstdc++ versions
# and refuses one that needs a newer glibc or libstdc++, naming the symbol.
#
#   version_checker_test.sh CHECKER GOOD NEW_GLIBC NEW_GLIBCXX
set -uo pipefail

[[ $# -eq 4 ]] || { echo "usage: see header" >&2; exit 2; }
checker="$1"
source "$(dirname "${BASH_SOURCE[0]}")/checker_expect.sh"

expect "old versions only" "$2" 0 '^OK: '
expect "highest glibc version listed" "$2" 0 '^  GLIBC_2\.[0-9.]+ \(at most GLIBC_2\.1[47]\)$'
expect "newer glibc refused" "$3" 1 '^FAIL: reallocarray needs GLIBC_2\.26, newer than GLIBC_2\.1[47]$'
expect "newer libstdc++ refused" "$4" 1 '^FAIL: _ZSt24__throw_out_of_range_fmtPKcz needs GLIBCXX_3\.4\.20, newer than GLIBCXX_3\.4$'
expect "not an ELF library refused" "$checker" 1 'is not an x86-64 or AArch64 ELF file'

summary
