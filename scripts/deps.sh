#!/usr/bin/env bash
# Installs the packages of the named lists in scripts/packages/ that are not
# there yet, on Debian 12 (as root):
#   bash scripts/deps.sh base            build and run the program
#   bash scripts/deps.sh base tests e2e  ... and the core, window and end-to-end tests
#   bash scripts/deps.sh                 every list
# Each step of scripts/test.sh names the lists it needs (docs/tests.md).
set -euo pipefail
cd "$(dirname "$0")"

lists=()
for name in "$@"; do
  [[ -f packages/$name.txt ]] || {
    echo "No package list $name (there are: $(cd packages && echo *.txt | sed 's/\.txt//g'))" >&2
    exit 2
  }
  lists+=("packages/$name.txt")
done
(($#)) || lists=(packages/*.txt)

mapfile -t packages < <(sed 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages: ${missing[*]} (run as root, or install them first)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
