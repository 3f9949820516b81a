# Sourced by the check-*.sh binary checkers: their argument and tool checks. Each refusal names
# the checker on standard error and exits with status 2.

checker_name="$(basename "${BASH_SOURCE[1]}" .sh)"

# one_file USAGE ARG...: exactly one argument, an existing file.
one_file() {
  local usage="$1"
  shift
  if [[ $# -ne 1 ]]; then
    echo "usage: $usage" >&2
    exit 2
  fi
  [[ -f "$1" ]] || { echo "$checker_name: no such file: $1" >&2; exit 2; }
}

# need_tool TOOL PACKAGE: TOOL on the PATH.
need_tool() {
  command -v "$1" >/dev/null || { echo "$checker_name: $1 not found ($2)" >&2; exit 2; }
}

# find_pe_objdump: sets objdump to an objdump that reads 64-bit PE files, the cross one first.
find_pe_objdump() {
  objdump=""
  local candidate
  for candidate in x86_64-w64-mingw32-objdump objdump; do
    if command -v "$candidate" >/dev/null; then objdump="$candidate"; break; fi
  done
  [[ -n "$objdump" ]] || { echo "$checker_name: x86_64-w64-mingw32-objdump not found (binutils-mingw-w64-x86-64)" >&2; exit 2; }
}
