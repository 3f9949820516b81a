#!/usr/bin/env bash
# Fails naming each C++ source of the project that clang-format (with the project's .clang-format,
# and catalogue/'s own) would change; `-i` formats them instead.
#
#   scripts/check-format.sh [-i]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
command -v clang-format >/dev/null || { echo "check-format: clang-format not found (clang-format)" >&2; exit 2; }

# The tracked sources in a checkout; every source under the project's folders otherwise.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find bridge catalogue plugin host tests fuzz bench examples \
                         -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi
((${#files[@]} > 0)) || { echo "check-format: no sources found under $root" >&2; exit 2; }

if [[ "${1:-}" == "-i" ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 clang-format -i
  exit 0
fi

# One clang-format per file, in parallel; each prints the name of a file it would change.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' sh {} | sort)
if ((${#unformatted[@]} > 0)); then
  echo "check-format: ${#unformatted[@]} of ${#files[@]} sources are not formatted (scripts/check-format.sh -i):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} sources formatted"
