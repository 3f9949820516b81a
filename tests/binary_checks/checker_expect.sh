# Sourced by the checker tests: runs the checker named in $checker on one sample and keeps count.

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

# summary: prints the counts and fails if any case failed.
summary() {
  echo "$((ran - failed)) passed, $failed failed"
  [[ $failed -eq 0 ]]
}
