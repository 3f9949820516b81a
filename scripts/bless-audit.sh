#!/bin/bash
# Regenerates every expected output of the audit's fixtures (tests/audit/projects/*/expected*.txt and
# tests/audit/other_plugins), the Help page (docs/help/index.html), the help texts (tests/transcripts),
# the example's transcript (examples/audit/readiness.transcript) and the plugin's answers
# (tests/audit/answers/expected.json) with a built plugin-host, then shows what changed.
# For deliberate changes only: read the diff, and say in the commit which outputs changed and why.
#
#   scripts/bless-audit.sh [BUILD_DIR]     (default build/ci; build it first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/ci}" && pwd)
host=$build/host/plugin-host
plugin=$(find "$build" -maxdepth 1 \( -name 'QVZURLLoading.so' -o -name 'QVZURLLoading.dll' \) | head -n 1)
[[ -x $host && -n $plugin ]] || { echo "bless-audit: no built plugin-host and plugin in $build" >&2; exit 1; }
projects=$root/tests/audit/projects
for dir in "$projects"/*/; do
  name=$(basename "$dir")
  for expected in "$dir"expected*.txt; do
    [[ -e $expected ]] || continue
    stem=$(basename "$expected" .txt)
    format=${stem#expected}
    format=${format#_}
    cmake -DPROGRAM="$host" -DPLUGIN="$plugin" -DPROJECTS="$projects" -DNAME="$name" -DFORMAT="$format" \
      -DEXPECTED="$expected" -DBLESS=1 -P "$root/tests/audit/run_audit.cmake"
  done
done
# The fixture of a plugin that registers NSURLCacheQVZ alone (tests/host/cache_plugin.cpp).
cache_plugin=$(find "$build/tests/host" -maxdepth 1 -name 'qvz_fixture_cache.*' ! -name '*.a' | head -n 1)
if [[ -n $cache_plugin ]]; then
  cmake -DPROGRAM="$host" -DPLUGIN="$cache_plugin" -DPROJECTS="$root/tests/audit/other_plugins" -DNAME=cache_only \
    -DFORMAT= -DEXPECTED="$root/tests/audit/other_plugins/cache_only/expected.txt" -DBLESS=1 \
    -P "$root/tests/audit/run_audit.cmake"
fi
# The Help page, whose rule sections come from the rule table (tests/transcripts: help_page_is_current).
"$host" catalogue "$plugin" --format help-page > "$root/docs/help/index.html"
# The help texts, byte for byte (tests/transcripts).
"$host" --help > "$root/tests/transcripts/plugin-host-help.txt"
"$host" help audit > "$root/tests/transcripts/plugin-host-help-audit.txt"
# The answers every build must give (tests/audit/answers.cmake compares all but "source").
cmake -DMODE=document -DPROGRAM="$host" -DPLUGIN="$plugin" -DANSWERS="$build/tests/audit/answers/QVZURLLoading-answers.json" \
  -DEXPECTED="$root/tests/audit/answers/expected.json" -DBLESS=1 -P "$root/tests/audit/answers.cmake"
# The example's transcript, as tests/transcripts runs it (exit status 3: it has findings).
(cd "$root" && { "$host" audit "$plugin" examples/audit/Readiness.xojo_project --root . > examples/audit/readiness.transcript || [[ $? == 3 ]]; })
cd "$root"
git diff --stat -- tests/audit/projects tests/audit/other_plugins tests/audit/answers tests/transcripts examples/audit docs/help
git --no-pager diff -- tests/audit/projects tests/audit/other_plugins tests/audit/answers tests/transcripts examples/audit docs/help
