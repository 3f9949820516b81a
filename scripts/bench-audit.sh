#!/usr/bin/env bash
# Times plugin-host audit on a generated text-format project of about 100,000 lines against
# grep -c for the plugin's class names over the same item files, in the same run, best of
# several rounds each; fails when the audit takes more than 3 times as long as grep.
#
#   scripts/bench-audit.sh [BUILD_DIR]      # default build/ci (built when missing)
#   QVZ_AUDIT_LINES=200000 scripts/bench-audit.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/ci}"
lines="${QVZ_AUDIT_LINES:-100000}"
rounds="${QVZ_AUDIT_ROUNDS:-7}"
limit=3

if [[ ! -x "$build/host/plugin-host" ]]; then
  bash "$root/scripts/ensure-packages.sh" --for bench-audit
  cmake --preset ci -S "$root" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target plugin-host QVZURLLoading >/dev/null
fi
host="$build/host/plugin-host"
plugin="$build/QVZURLLoading.so"

# QVZ_AUDIT_KEEP=DIR keeps the generated project there.
if [[ -n "${QVZ_AUDIT_KEEP:-}" ]]; then
  work="$QVZ_AUDIT_KEEP"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

# The names come from the plugin's own records.
mapfile -t classes < <("$host" catalogue "$plugin" --format text | awk '$1 == "class" { print $2 }')
((${#classes[@]} > 0)) || { echo "bench-audit: the plugin registers no class" >&2; exit 1; }

# Items of 40 methods of 27 lines: ordinary code, and in every tenth method a few uses of the
# classes, guarded and not; names of the classes in comments and strings everywhere.
awk -v lines="$lines" -v dir="$work" '
function method(out, m, uses) {
  printf "\t#tag Method, Flags = &h0\n\t\tSub Work%d(%scount As Integer)\n", m, uses ? "r As NSURLRequestQVZ, " : "" > out
  printf "\t\t  Var total As Integer = count * 2 + %d\n", m > out
  printf "\t\t  Var name As String = \"item \" + Str(total) // a comment about NSURLCacheQVZ\n" > out
  printf "\t\t  If total > 10 Then\n\t\t    total = total - 1\n\t\t  Else\n\t\t    total = total + 1\n\t\t  End If\n" > out
  if (uses) {
    printf "\t\t  #If TargetMacOS Then\n\t\t    Var c As New NSURLConnectionQVZ(r)\n\t\t    c.start\n\t\t  #Else\n" > out
    printf "\t\t    Var policy As Integer = r.cachePolicy\n\t\t  #EndIf\n" > out
    printf "\t\t  Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache\n" > out
  } else {
    printf "\t\t  #If TargetWindows Then\n\t\t    total = total + 2\n\t\t  #EndIf\n" > out
    printf "\t\t  Var values() As Integer\n\t\t  values.Add(total)\n\t\t  total = values.LastIndex + 1\n\t\t  name = name.Uppercase\n" > out
  }
  printf "\t\t  For i As Integer = 0 To count\n\t\t    total = total + i\n\t\t  Next\n" > out
  printf "\t\t  name = name + \"NSURLResponseQVZ.statusCode\" + _\n\t\t    Str(total)\n" > out
  printf "\t\t  Select Case total\n\t\t  Case 1\n\t\t    total = 2\n\t\t  End Select\n" > out
  printf "\t\tEnd Sub\n\t#tag EndMethod\n\n" > out
}
BEGIN {
  per = 40 * 27 + 4
  items = int((lines + per - 1) / per)
  project = dir "/Bench.xojo_project"
  print "Type=Desktop" > project
  print "RBProjectVersion=2023.03" > project
  for (i = 1; i <= items; i++) {
    out = sprintf("%s/Item%03d.xojo_code", dir, i)
    printf "Module=Item%03d;Item%03d.xojo_code;&h%016X;&h0000000000000000;false\n", i, i, i > project
    printf "#tag Module\nProtected Module Item%03d\n", i > out
    for (m = 1; m <= 40; m++) method(out, m, m % 10 == 0)
    printf "End Module\n#tag EndModule\n" > out
    close(out)
  }
}'
files=("$work"/*.xojo_code)
count="$(cat "${files[@]}" | wc -l)"

patterns=()
for c in "${classes[@]}"; do patterns+=(-e "$c"); done

# The shell's own clock, read without starting a process (which would count on both sides).
best_grep=0 best_audit=0
for ((round = 0; round < rounds; round++)); do
  t0="${EPOCHREALTIME/[.,]/}"
  grep -c -F "${patterns[@]}" "${files[@]}" >/dev/null
  t1="${EPOCHREALTIME/[.,]/}"
  status=0
  "$host" audit "$plugin" "$work/Bench.xojo_project" >"$work/report.txt" || status=$?
  t2="${EPOCHREALTIME/[.,]/}"
  if ((status != 3)); then
    echo "bench-audit: plugin-host audit exited with $status" >&2
    exit 1
  fi
  g=$(((t1 - t0) * 1000)) a=$(((t2 - t1) * 1000))  # nanoseconds
  ((best_grep == 0 || g < best_grep)) && best_grep=$g
  ((best_audit == 0 || a < best_audit)) && best_audit=$a
done

summary="$(tail -1 "$work/report.txt")"
awk -v g="$best_grep" -v a="$best_audit" -v n="$count" -v f="${#files[@]}" -v k="${#classes[@]}" \
    -v limit="$limit" -v s="$summary" 'BEGIN {
  ratio = a / g
  printf "project: %d lines in %d item files; %s\n", n, f, s
  printf "grep -c -F, %d class names: %.1f ms\n", k, g / 1e6
  printf "plugin-host audit:          %.1f ms\n", a / 1e6
  printf "ratio: %.2f (limit %d)\n", ratio, limit
  exit ratio <= limit ? 0 : 1
}'
