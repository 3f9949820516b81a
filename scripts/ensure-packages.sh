#!/usr/bin/env bash
# Installs the Debian packages that the builds named on the command line need and that are
# missing; scripts/packages.txt lists them, by key.
#
#   ensure-packages.sh --for KEY...     # install what is missing
#   ensure-packages.sh --list KEY...    # print the packages, one a line
#
# Nothing to do: exits 0 at once. As root: one apt-get update, then one
# apt-get install -y of the missing ones. Otherwise: prints the command to run
# and exits 1. An unknown key: exit 2.
set -euo pipefail

list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
usage() {
  echo "usage: ensure-packages.sh --for|--list KEY..." >&2
  exit 2
}
[[ $# -ge 2 && ( "$1" == --for || "$1" == --list ) ]] || usage
mode="$1"
shift

declare -A seen=()
packages=()
# add KEY: its packages, the keys it names first, each package once.
add() {
  local line
  line="$(grep -E "^$1:" "$list" || true)"
  if [[ -z "$line" ]]; then
    echo "ensure-packages.sh: no key '$1' in $list" >&2
    exit 2
  fi
  local word
  for word in ${line#*:}; do
    if [[ "$word" == @* ]]; then
      add "${word#@}"
    elif [[ -z "${seen[$word]:-}" ]]; then
      seen[$word]=1
      packages+=("$word")
    fi
  done
}
for key in "$@"; do add "$key"; done

if [[ "$mode" == --list ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# A package counts as there when it is installed or an installed one provides it (some builds of
# nodejs bring npm).
provided=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null | sed -n 's/^ii *|//p' |
  sed 's/ *([^)]*)//g; s/, */ /g' | tr '\n' ' ') "
missing=()
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" || "$provided" == *" $package "* ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ "$(id -u)" -ne 0 ]]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo sh -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}'" >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
