#!/usr/bin/env bash
# Writes fuzz_audit's seeds, fuzz/corpus/fuzz_audit/NAME, from the audit's fixture projects
# (tests/audit/projects/NAME): the project file, then each other file of the fixture (at most six,
# the expected reports and arguments left out) as 0xFF, its path below the project's folder, a line
# end and its content.
#
#   fuzz/make_audit_seeds.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/fuzz/corpus/fuzz_audit"
mkdir -p "$out"
for dir in "$root"/tests/audit/projects/*/; do
  name="$(basename "$dir")"
  project="$(find "$dir" -maxdepth 2 -type f -name "$name.*" | sort | head -n 1)"
  [[ -n "$project" ]] || continue
  base="$(dirname "$project")"
  {
    cat "$project"
    find "$dir" -type f ! -name 'expected*.txt' ! -name arguments.txt ! -path "$project" | sort | head -n 6 |
      while read -r file; do
        rel="$(realpath --relative-to="$base" "$file")"
        printf '\xff%s\n' "$rel"
        cat "$file"
      done
  } >"$out/$name"
done
