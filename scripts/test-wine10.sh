#!/usr/bin/env bash
# The Windows pass on Wine 10 (Debian 13's; Debian 12 has Wine 8): the
# same divediz.exe and installer as scripts/test-windows.sh, unpacked from
# the same zip, run end to end in the Debian 13 root of
# scripts/test-trixie.sh (its lists include scripts/packages/wine10.txt),
# on Wine's own desktop and with openbox, in a Wine prefix made there.
#   bash scripts/test-wine10.sh [build dir]      as root (default: build-windows)
#   bash scripts/test-wine10.sh [build dir] SCENARIO...
# The zip is built on the host first (scripts/windows-build.sh) where it is
# not there yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
shift || true
start=$SECONDS
bash "$root/scripts/deps.sh" base packaging windows

zip=$(bash "$root/scripts/windows-build.sh" "$build")
msi=${zip%.zip}.msi
# The root sees the tree at /src and this folder at /work.
work=$(mktemp -d /tmp/divediz-wine10.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
cp "$msi" "$work/"
inside=$(cat <<'EOF'
set -euo pipefail
echo "== $(/usr/lib/wine/wine64 --version) in $(. /etc/os-release && echo "$PRETTY_NAME")"
prefix=$(DIVEDIZ_CACHE=/work/cache bash /src/tests/windows/wine_prefix.sh)
PYTHONDONTWRITEBYTECODE=1 timeout 900 python3 /src/tests/e2e/e2e.py /work/unpacked/divediz.exe wine \
  --wine-prefix="$prefix" --msi="/work/$(basename "$1")" "${@:2}"
EOF
)
rc=0
DIVEDIZ_TRIXIE_WORK=$work bash "$root/scripts/test-trixie.sh" --shell bash -c "$inside" wine10 \
  "$msi" "$@" || rc=$?
echo "== Windows pass on Wine 10: $((SECONDS - start)) s, exit $rc"
exit "$rc"
