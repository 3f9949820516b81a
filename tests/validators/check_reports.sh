#!/usr/bin/env bash
# Checks the audit's reports with the validators their readers use: every fixture's expected SARIF
# and a fresh SARIF report of the example project with the SARIF multitool (its SARIF rules and
# GitHub's), every fixture's expected JSON and a fresh JSON report with ajv against
# docs/audit-report.schema.json. The validators come from the npm registry, pinned by this folder's
# package-lock.json, and are installed once into CACHE.
#
#   check_reports.sh sarif|json PLUGIN_HOST PLUGIN SOURCE_DIR CACHE WORK [STRICT]
#
# sarif: with STRICT 1 no error or warning may be left; otherwise the kinds of errors and warnings
# (level and rule id) must be those in known_sarif_findings.txt, so fixing one or adding one shows.
# Prints the count of each either way. Exits 77 when node or npm is not installed (scripts/test.sh
# installs them, key validators).
set -euo pipefail

what="$1" host="$2" plugin="$3" src="$4" cache="$5" work="$6" strict="${7:-0}"
here="$src/tests/validators"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed; scripts/ensure-packages.sh --for validators installs it"
    exit 77
  fi
done

# The pinned validators, installed again only when the lock file changed; one install at a time.
mkdir -p "$cache"
(
  flock 9
  if ! cmp -s "$here/package-lock.json" "$cache/package-lock.json" || [ ! -d "$cache/node_modules" ]; then
    rm -rf "$cache/node_modules" "$cache/package-lock.json"
    cp "$here/package.json" "$here/package-lock.json" "$cache/"
    echo "installing the validators into $cache"
    (cd "$cache" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >&2 ||
      fail "npm ci of tests/validators failed"
  fi
) 9>"$cache/.lock"

rm -rf "$work"
mkdir -p "$work/reports"
work="$(cd "$work" && pwd)"

# A fixture's expected file holds standard output, then "--- standard error" and "--- exit status"
# parts; the report is standard output, when there is one.
ext="$what"
count=0
for expected in "$src"/tests/audit/projects/*/expected_"$what".txt; do
  name="$(basename "$(dirname "$expected")")"
  awk '/^--- (standard error$|exit status [0-9]+$)/ {exit} {print}' "$expected" >"$work/reports/$name.$ext"
  if [ -s "$work/reports/$name.$ext" ]; then count=$((count + 1)); else rm "$work/reports/$name.$ext"; fi
done
[ "$count" -ge 20 ] || fail "only $count fixtures with a $what report"
status=0
"$host" audit "$plugin" "$src/examples/audit/Readiness.xojo_project" --format "$what" \
  >"$work/reports/example_readiness.$ext" || status=$?
[ "$status" -eq 3 ] || fail "plugin-host audit of the example project exited $status, not 3"
count=$((count + 1))

if [ "$what" = json ]; then
  schema="$src/docs/audit-report.schema.json"
  validate=(env QVZ_VALIDATORS="$cache" node "$here/validate_json.cjs" "$schema")
  "${validate[@]}" "$work"/reports/*.json >"$work/ajv.log" 2>&1 || {
    grep -v ' valid$' "$work/ajv.log" | head -n 60 >&2
    fail "$(grep -c ' invalid$' "$work/ajv.log" || true) of $count JSON reports do not match $schema" \
      "(all: $work/ajv.log)"
  }
  # The schema must refuse a report that lost a member or misnames a level.
  node -e '
    const fs = require("fs");
    const doc = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
    const use = doc.items.find((i) => i.uses.length).uses[0];
    fs.writeFileSync(process.argv[2], JSON.stringify({ ...doc, summary: undefined }));
    use.severity = "fatal";
    fs.writeFileSync(process.argv[3], JSON.stringify(doc));
  ' "$work/reports/example_readiness.json" "$work/no-summary.json" "$work/bad-level.json"
  for broken in no-summary bad-level; do
    if "${validate[@]}" "$work/$broken.json" >"$work/$broken.log" 2>&1; then
      fail "the schema accepts $work/$broken.json"
    fi
  done
  echo "ok: $count JSON reports match docs/audit-report.schema.json"
  exit 0
fi

# SARIF2006 fetches each URI of a log to see that it answers; the tests reach no web site.
tool="$cache/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
[ -x "$tool" ] || chmod u+x "$tool"
DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 "$tool" validate --config "$here/sarif-validate.xml" \
  --rule-kind "Sarif;Gh" --level "Error;Warning" --output "$work/validation.sarif" \
  "$work"/reports/*.sarif >"$work/validate.log" 2>&1 || {
  cat "$work/validate.log" >&2
  fail "the SARIF multitool did not run"
}
grep -q "Done. $count files scanned." "$work/validate.log" || {
  cat "$work/validate.log" >&2
  fail "the SARIF multitool did not scan the $count reports"
}
# What it found, one line per level and rule: "error SARIF1002 528 in 33 reports".
node -e '
  const log = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const found = new Map();
  for (const r of log.runs[0].results || []) {
    const key = (r.level || "warning") + " " + r.ruleId;
    const uri = r.locations[0].physicalLocation.artifactLocation.uri;
    if (!found.has(key)) found.set(key, { n: 0, files: new Set() });
    found.get(key).n++;
    found.get(key).files.add(uri);
  }
  for (const key of [...found.keys()].sort()) {
    const f = found.get(key);
    console.log(key + " " + f.n + " in " + f.files.size + " reports");
  }
' "$work/validation.sarif" >"$work/findings.txt"
cut -d' ' -f1,2 "$work/findings.txt" >"$work/kinds.txt"
echo "the SARIF multitool on $count reports:"
if [ -s "$work/findings.txt" ]; then sed 's/^/  /' "$work/findings.txt"; else echo "  no error, no warning"; fi
grep -h ': \(error\|warning\) ' "$work/validate.log" | sed 's/^[^:]*([0-9,]*): //; s/\[[0-9]*\]/[n]/g' | sort |
  uniq -c | sort -rn | head -n 40

if [ "$strict" = 1 ]; then
  [ -s "$work/findings.txt" ] && fail "the SARIF reports have errors or warnings (all: $work/validate.log)"
  echo "ok: $count SARIF reports valid, no error, no warning"
  exit 0
fi
known="$here/known_sarif_findings.txt"
grep -v '^#' "$known" | sed '/^$/d' >"$work/known.txt"
if ! diff "$work/known.txt" "$work/kinds.txt" >"$work/known.diff"; then
  cat "$work/known.diff" >&2
  fail "the SARIF reports' errors and warnings (>) differ from those known (<); bring $known up to date," \
    "or, when none is left, configure with -DQVZ_SARIF_VALIDATE_STRICT=ON"
fi
echo "ok: $count SARIF reports, the known errors and warnings only ($(wc -l <"$work/kinds.txt") kinds," \
  "strict with -DQVZ_SARIF_VALIDATE_STRICT=ON)"
