#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks the layout that
# desktops and software centres look for, and that the installed program
# starts from there.
#   check_install.sh <build dir> <prefix>
set -uo pipefail
build=$1 prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
app_id=io.github.divediz.Divediz
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
expected=(
  bin/divediz
  share/applications/$app_id.desktop
  share/metainfo/$app_id.metainfo.xml
  share/icons/hicolor/scalable/apps/$app_id.svg
  share/man/man1/divediz.1.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
failures=0
for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] && echo "ok   $f" || { echo "FAIL missing $f"; failures=$((failures + 1)); }
done
unexpected=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -vxFf <(printf '%s\n' "${expected[@]}"))
[[ -z $unexpected ]] || { echo "FAIL unexpected files:"; echo "$unexpected"; failures=$((failures + 1)); }
for size in 16 24 32 48 64 128 256; do
  dims=$(file "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -o '[0-9]* x [0-9]*')
  [[ $dims == "$size x $size" ]] || { echo "FAIL ${size}x$size icon is $dims"; failures=$((failures + 1)); }
done
grep -qx "Exec=divediz" "$prefix/share/applications/$app_id.desktop" &&
  grep -qx "Icon=$app_id" "$prefix/share/applications/$app_id.desktop" ||
  { echo "FAIL desktop entry does not start divediz with icon $app_id"; failures=$((failures + 1)); }
appstreamcli validate-tree --no-net "$prefix" || failures=$((failures + 1))
version=$(grep -o 'release version="[^"]*"' "$prefix/share/metainfo/$app_id.metainfo.xml")
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $version == "release version=\"$project_version\"" ]] ||
  { echo "FAIL metainfo $version, project $project_version"; failures=$((failures + 1)); }
bash "$here/run_installed.sh" "$prefix/bin/divediz" || { echo "FAIL installed program"; failures=$((failures + 1)); }
((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "install tree complete"
