#!/usr/bin/env bash
# Runs plugin-host audit over every text-format Xojo project found below the folders given and prints one
# row per project: what it holds, how the audit ended and how long it took next to grep -c -F of the
# plugin's class names over the same item files. For your own runs over real projects; not part of the
# test suite.
#
#   scripts/audit-corpus.sh [--host PATH] [--plugin PATH] [--timeout SECONDS] DIR...
#   PLUGIN_HOST=build/dev/host/plugin-host PLUGIN=build/dev/QVZURLLoading.so scripts/audit-corpus.sh ~/src
#
# A project is any *.xojo_project or *.rbvcp file, or any other file whose first line is a Type= or
# RBProjectVersion= key and that has a RBProjectVersion= line. Columns (tab-separated):
#   project    the project file
#   items      item lines (Key=Name;Path;&h...), folders included
#   lines      lines of the code item files that exist (.xojo_code, .xojo_window, .rbbas, ...)
#   result     clean, findings, incomplete: <the first item it could not read>, error: <first line the audit
#              wrote>, crashed (signal N), timed out
#   seconds    wall time of the audit
#   ratio      audit time / time of grep -c -F over the same code item files
set -euo pipefail

host="${PLUGIN_HOST:-build/ci/host/plugin-host}"
plugin="${PLUGIN:-build/ci/QVZURLLoading.so}"
limit=60

usage() {
  sed -n '7,8p' "${BASH_SOURCE[0]}" | sed 's/^# *//' >&2
  exit 2
}

dirs=()
while (($#)); do
  case "$1" in
    --host) host="${2:?--host needs a path}"; shift 2 ;;
    --plugin) plugin="${2:?--plugin needs a path}"; shift 2 ;;
    --timeout) limit="${2:?--timeout needs seconds}"; shift 2 ;;
    -h | --help) usage ;;
    --) shift; dirs+=("$@"); break ;;
    -*) echo "audit-corpus: unknown option $1" >&2; usage ;;
    *) dirs+=("$1"); shift ;;
  esac
done
((${#dirs[@]})) || usage
[[ "$limit" =~ ^[0-9]+$ && "$limit" -gt 0 ]] || { echo "audit-corpus: --timeout takes whole seconds" >&2; exit 2; }
for f in "$host" "$plugin"; do
  [[ -f "$f" ]] || { echo "audit-corpus: $f not found (set PLUGIN_HOST and PLUGIN, or --host and --plugin)" >&2; exit 2; }
done
for d in "${dirs[@]}"; do
  [[ -d "$d" ]] || { echo "audit-corpus: $d is not a folder" >&2; exit 2; }
done

names=(NSURLRequestQVZ NSMutableURLRequestQVZ NSURLResponseQVZ NSURLDownloadQVZ NSURLConnectionQVZ
  NSURLAuthenticationChallengeQVZ NSURLCredentialStorageQVZ NSURLProtectionSpaceQVZ NSURLCredentialQVZ
  NSURLCacheQVZ NSCachedURLResponseQVZ)
patterns=()
for n in "${names[@]}"; do patterns+=(-e "$n"); done

# Project files: by name, then by content (first line a project key, and a RBProjectVersion= line).
find_projects() {
  find "${dirs[@]}" -type f \( -iname '*.xojo_project' -o -iname '*.rbvcp' \) -print0
  grep -rlIZ -m1 -E $'^(\xEF\xBB\xBF)?RBProjectVersion=' "${dirs[@]}" 2>/dev/null |
    while IFS= read -r -d '' f; do
      case "${f,,}" in *.xojo_project | *.rbvcp) continue ;; esac
      IFS= read -r first <"$f" || true
      first="${first#$'\xEF\xBB\xBF'}"
      [[ "$first" =~ ^(Type|RBProjectVersion)= ]] && printf '%s\0' "$f"
    done
}

# Paths of a project's item lines, one per line, as written (Key=Name;Path;&hID;...).
item_paths() {
  tr -d '\r' <"$1" | awk '{
    eq = index($0, "="); if (eq < 2) next
    n = split(substr($0, eq + 1), f, ";")
    if (n >= 3 && f[3] ~ /^&h[0-9A-Fa-f]+$/) print f[2]
  }'
}

now() { printf '%s' "${EPOCHREALTIME/[,.]/}"; }  # microseconds

printf 'project\titems\tlines\tresult\tseconds\tratio\n'
while IFS= read -r -d '' project; do
  dir="$(dirname "$project")"
  items=0
  files=()
  while IFS= read -r rel; do
    items=$((items + 1))
    [[ -n "$rel" ]] || continue
    rel="${rel//\\//}"
    if [[ "$rel" == *%* ]]; then printf -v rel '%b' "${rel//%/\\x}"; fi
    case "${rel,,}" in
      *.xojo_code | *.xojo_window | *.xojo_menu | *.xojo_toolbar | *.xojo_xml_code | *.xojo_filetypeset | \
        *.rbbas | *.rbfrm | *.rbmnu | *.rbtbar) ;;
      *) continue ;;
    esac
    [[ -f "$dir/$rel" ]] && files+=("$dir/$rel")
  done < <(item_paths "$project")

  lines=0
  if ((${#files[@]})); then
    lines=$(cat -- "${files[@]}" | wc -l)
  fi

  out="$(mktemp)"
  start=$(now)
  set +e
  timeout --kill-after=5 "$limit" "$host" audit "$plugin" "$project" >"$out" 2>&1
  status=$?
  set -e
  audit_us=$(($(now) - start))
  first="$(head -n1 "$out" | cut -c1-200)"
  unread="$( (grep -m1 -A1 '^incomplete:' "$out" || true) | tail -n1 | sed 's/^ *//' | cut -c1-200)"
  rm -f "$out"
  case "$status" in
    0) result=clean ;;
    3) result=findings ;;
    4) result="incomplete: $unread" ;;
    124 | 137) result="timed out" ;;
    1 | 2) result="error: $first" ;;
    *) if ((status > 128)); then result="crashed (signal $((status - 128)))"; else result="exit $status: $first"; fi ;;
  esac

  ratio=-
  if ((${#files[@]})); then
    start=$(now)
    grep -c -F "${patterns[@]}" -- "${files[@]}" >/dev/null || true
    grep_us=$(($(now) - start))
    ((grep_us > 0)) && ratio=$(awk -v a="$audit_us" -v g="$grep_us" 'BEGIN { printf "%.1f", a / g }')
  fi
  seconds=$(awk -v a="$audit_us" 'BEGIN { printf "%.3f", a / 1e6 }')
  printf '%s\t%d\t%d\t%s\t%s\t%s\n' "$project" "$items" "$lines" "$result" "$seconds" "$ratio"
done < <(find_projects | sort -zu)
