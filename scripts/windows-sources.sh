#!/usr/bin/env bash
# Gathers the source a release publishes beside the Windows zip and
# installer, as their README.txt says (Qt is linked into divediz.exe
# statically, so its source goes with it):
#   scripts/windows-sources.sh [folder]     (default: build-windows/sources)
# Divediz's own source of this checkout (divediz-<version>-source.tar.gz,
# with packaging/windows/qt-patches in it) and Debian's qt6-base source
# package that scripts/windows-qt.sh builds Qt from, its three files as
# Debian publishes them (fetched through apt, which checks them against
# Debian's signed index); SHA256SUMS lists them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-windows/sources}")
source "$root/scripts/apt-mirror.sh"
qt_source=$(sed -n 's/^debian_version=//p' "$root/scripts/windows-qt.sh")
version=$(sed -n 's/^project(Divediz VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
rm -rf "$out"
mkdir -p "$out"

git -C "$root" archive --format=tar.gz --prefix="divediz-$version/" -o "$out/divediz-$version-source.tar.gz" HEAD
[[ -z $(git -C "$root" status --porcelain) ]] ||
  echo "note: the checkout has changes that are not committed; the source archive holds HEAD" >&2

# A private apt state, as windows-qt.sh keeps one: the machine's own
# sources and lists stay untouched.
apt_dir=$(mktemp -d)
trap 'rm -rf "$apt_dir"' EXIT
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
mirror=${DIVEDIZ_DEBIAN_MIRROR:-$(apt_mirror debian DIVEDIZ_DEBIAN_MIRROR)} || exit 1
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
  >"$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o APT::Sandbox::User=root -qq)
apt-get "${apt_opts[@]}" update
(cd "$out" && apt-get "${apt_opts[@]}" source --download-only "qt6-base=$qt_source")
for f in "qt6-base_$qt_source.dsc" "qt6-base_${qt_source%-*}.orig.tar.xz" "qt6-base_$qt_source.debian.tar.xz"; do
  [[ -f $out/$f ]] || { echo "$f missing from Debian's qt6-base $qt_source" >&2; exit 1; }
done
(cd "$out" && sha256sum -- * >SHA256SUMS)
ls -l "$out" >&2
echo "$out"
