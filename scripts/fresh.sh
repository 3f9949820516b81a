#!/usr/bin/env bash
# Runs the README's commands on a fresh Debian 12: a minimal system made by mmdebstrap
# (--variant=apt bookworm), the committed tree (git archive) in /root/qvz, then, as root in a
# chroot with a clean environment, scripts/demo.sh and the test stages named. Fails unless the
# demo prints the end-to-end example and the catalogue and each stage passes.
#
#   scripts/fresh.sh [REVISION]          # HEAD by default
#   FRESH_STAGES="linux" scripts/fresh.sh  # the test stages run inside after the demo ("" for none)
#
# The chroot uses the Debian archive the host's apt uses (its sources, read at run time). The base
# system is cached in build/fresh/ (remade when the sources change or it is a week old), and so
# are the packages the chroot downloads; the system itself is unpacked anew for every run.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir="$PWD"

revision="${1:-HEAD}"
stages="${FRESH_STAGES-linux}"
cache="$root_dir/build/fresh"
system="$cache/root"

[[ "$(id -u)" -eq 0 ]] || { echo "fresh.sh: must run as root (mmdebstrap, chroot)" >&2; exit 2; }
git rev-parse --verify -q "$revision^{commit}" >/dev/null || { echo "fresh.sh: no commit $revision" >&2; exit 2; }
mkdir -p "$cache/apt-archives"

# The host's Debian 12 sources, deb822 stanzas and one-line entries alike, whatever their suite's
# first word is bookworm.
host_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /^(https?|file|cdrom):/) { if ($i ~ /^bookworm/) print; break } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Suites:[ \t]*bookworm/ && /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/' "$file"
  done
}
sources="$cache/sources"
host_sources >"$sources.new"
if [[ ! -s "$sources.new" ]]; then
  echo "fresh.sh: the host's apt sources name no Debian bookworm archive" >&2
  exit 1
fi
grep -q '^Types:' "$sources.new" && ext=sources || ext=list
mv "$sources.new" "$sources.$ext"

base="$cache/bookworm-apt-$(sha256sum "$sources.$ext" | cut -c1-12).tar"
if [[ -z "$(find "$base" -mtime -7 2>/dev/null)" ]]; then
  echo "== fresh: making the base system $base"
  rm -f "$cache"/bookworm-apt-*.tar
  mmdebstrap --quiet --variant=apt --mode=root --format=tar bookworm "$base.part" "$sources.$ext"
  mv "$base.part" "$base"
fi

rm -rf "$system"
mkdir -p "$system"
tar -xf "$base" -C "$system"
cp /etc/resolv.conf "$system/etc/resolv.conf"
# The network's settings travel in as resolv.conf does: the host's certificate authorities, which Node
# (npm, for the validators the tests install) is told to trust too, where a proxy signs what it passes.
node_ca=""
if [[ -s /etc/ssl/certs/ca-certificates.crt ]]; then
  mkdir -p "$system/usr/local/share/qvz"
  cp /etc/ssl/certs/ca-certificates.crt "$system/usr/local/share/qvz/host-ca-certificates.crt"
  node_ca="NODE_EXTRA_CA_CERTS=/usr/local/share/qvz/host-ca-certificates.crt"
fi
mkdir "$system/root/qvz"
git archive "$revision" | tar -x -C "$system/root/qvz"

log="$cache/demo.log"
inner="cd /root/qvz && bash scripts/demo.sh"
[[ -n "$stages" ]] && inner+=" && echo '== fresh: test stages' && QVZ_STAGES='$stages' bash scripts/test.sh"
echo "== fresh: scripts/demo.sh${stages:+, then test stages: $stages} in a fresh bookworm ($(git rev-parse --short "$revision"))"
status=0
# A mount namespace of its own: /proc, /dev and the package cache are mounted for this run only.
unshare --mount --propagation private -- bash -c '
  set -e
  system="$1" archives="$2" inner="$3" node_ca="$4"
  mount -t proc proc "$system/proc"
  mount --rbind /dev "$system/dev"
  mount -t tmpfs tmpfs "$system/tmp"
  mount --bind "$archives" "$system/var/cache/apt/archives"
  exec chroot "$system" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 $node_ca /bin/bash -c "$inner"
' fresh "$system" "$cache/apt-archives" "$inner" "$node_ca" 2>&1 | tee "$log" || status=$?

fail() {
  echo "fresh: FAIL: $*" >&2
  exit 1
}
[[ $status -eq 0 ]] || fail "the run in the fresh system exited with $status (log: $log)"
grep -q '^# End-to-end example' "$log" || fail "scripts/demo.sh printed no end-to-end example"
grep -q '^! exception NilObjectException: NSURLRequestQVZ is nil' "$log" ||
  fail "the end-to-end example did not raise NilObjectException"
grep -q '^references still alive: 0' "$log" || fail "the end-to-end example left references alive"
grep -q '^== plugin-host catalogue ' "$log" || fail "scripts/demo.sh printed no catalogue"
grep -q '^host version .*, 11 classes registered$' "$log" || fail "the catalogue does not register the 11 classes"
grep -q '^class NSURLConnectionQVZ ' "$log" || fail "the catalogue lists no NSURLConnectionQVZ"
rm -rf "$system"
echo "== fresh: ok"
