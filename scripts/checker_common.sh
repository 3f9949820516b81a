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

# pe_machine FILE: "x86-64" or "arm64" for a PE file of that machine, else nothing.
pe_machine() {
  local lfanew machine
  [[ "$(od -An -tx1 -N2 "$1" 2>/dev/null | tr -d ' \n')" == 4d5a ]] || return 0
  lfanew=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' \n')
  [[ -n "$lfanew" && "$(od -An -tx1 -j"$lfanew" -N4 "$1" | tr -d ' \n')" == 50450000 ]] || return 0
  machine="$(od -An -tx2 -j$((lfanew + 4)) -N2 "$1" | tr -d ' \n')"
  case "$machine" in
    8664) echo x86-64 ;;
    aa64) echo arm64 ;;
  esac
}

# pe_dll_characteristics FILE: the optional header's DllCharacteristics, four hex digits.
pe_dll_characteristics() {
  local lfanew
  lfanew=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' \n')
  od -An -tx2 -j$((lfanew + 24 + 70)) -N2 "$1" | tr -d ' \n'
}

# find_llvm_readobj: sets readobj to LLVM's, which reads ARM64 PE files (GNU binutils 2.40 does not).
find_llvm_readobj() {
  readobj=""
  local candidate
  for candidate in llvm-readobj-14 llvm-readobj; do
    if command -v "$candidate" >/dev/null; then readobj="$candidate"; break; fi
  done
  [[ -n "$readobj" ]] || { echo "$checker_name: llvm-readobj-14 not found (llvm-14)" >&2; exit 2; }
}
