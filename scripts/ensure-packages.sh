#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
#
#   ensure-packages.sh PACKAGE...
#
# Nothing to do: exits 0 at once. As root: one apt-get update, then one
# apt-get install -y of the missing ones. Otherwise: prints the command to run
# and exits 1.
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: ensure-packages.sh PACKAGE..." >&2
  exit 2
fi

missing=()
for package in "$@"; do
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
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
