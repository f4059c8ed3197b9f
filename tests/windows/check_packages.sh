#!/usr/bin/env bash
# Checks what a Windows user downloads, as built by scripts/windows-build.sh:
#   check_packages.sh <version> <zip> <msi> <wine prefix>
# The zip: exactly the program and its notes, at its root; divediz.exe's
# resources read with Windows' own calls under Wine (resource_probe.cpp:
# manifest, the icon image Windows picks for each size, version block with
# its copyright); README.txt naming the exact Qt source. The installer: a
# per-user package asking for no elevation, the zip's very files, the
# Start-menu entry and the publisher; under Wine, the next version
# replacing it. (Installing, starting from the Start menu and
# uninstalling under Wine is the end-to-end scenario
# msi_install_start_uninstall.) Prints one line per check; exit code 1 on
# a fault.
set -uo pipefail
version=$1 zip=$(realpath "$2") msi=$(realpath "$3") cached_prefix=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # expect <what> <got> <want>
  if [[ $2 == "$3" ]]; then echo "ok   $1"
  else printf 'FAIL %s\n  got:  %s\n  want: %s\n' "$1" "$2" "$3"; failures=$((failures + 1)); fi
}

files="GPL-3.txt LGPL-3.txt LICENSE.txt Qt-copyright.txt README.txt divediz.exe"
expect "zip holds the files at its root" "$(cmake -E tar tf "$zip" | LC_ALL=C sort | paste -sd ' ')" "$files"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")

# README.txt: the Qt source exactly, every placeholder filled in.
qt_source=$(sed -n 's/^debian_version=//p' "$root/scripts/windows-qt.sh")
readme=$(tr -d '\r' <"$work/zip/README.txt")
for line in "  Debian's source package qt6-base $qt_source, as Debian publishes it" \
            "    qt6-base_$qt_source.dsc" "    qt6-base_${qt_source%-*}.orig.tar.xz" \
            "    qt6-base_$qt_source.debian.tar.xz" \
            "  and, applied after Debian's, the project's own patches to it: none" \
            "  (divediz-$version-source.tar.gz), on the page this zip or installer" \
            "  https://snapshot.debian.org/package/qt6-base/${qt_source//+/%2B}/"; do
  expect "README.txt: ${line#"${line%%[! ]*}"}" "$(grep -Fxc -- "$line" <<<"$readme")" 1
done
[[ -z $(find "$root/packaging/windows/qt-patches" -name '*.patch') ]] ||
  { echo "FAIL README.txt check expects no Qt patch; update it"; failures=$((failures + 1)); }
expect "README.txt: no placeholder left" "$(grep -c @ <<<"$readme")" 0

# divediz.exe's resources, read by Windows' own calls.
mingw=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
copyright=$(grep -m1 '^Copyright ' "$root/LICENSE")
IFS=. read -r major minor patch <<<"$version"
"$mingw" -std=c++20 -O1 -static -o "$work/resource_probe.exe" "$here/resource_probe.cpp" \
  -DDIVEDIZ_VERSION_MAJOR="$major" -DDIVEDIZ_VERSION_MINOR="$minor" -DDIVEDIZ_VERSION_PATCH="$patch" \
  "-DDIVEDIZ_VERSION_TEXT=L\"$version\"" "-DDIVEDIZ_COPYRIGHT=L\"$copyright\"" -lversion ||
  { echo "FAIL resource_probe does not build"; exit 1; }
cp -a "$cached_prefix" "$work/prefix"
probe=$(bash "$here/wine.sh" run "$work/prefix" "$work/resource_probe.exe" \
  "Z:${work//\//\\}\\zip\\divediz.exe" 2>&1 | tr -d '\r')
status=$?
grep -v '^ok' <<<"$probe" | sed 's/^/     probe: /'
expect "divediz.exe's resources as Windows reads them (status, faults)" \
  "$status $(grep -c '^FAIL' <<<"$probe")" "0 0"
for line in "ok   Windows picks the image of each size asked for" \
            "     LegalCopyright: $copyright" "     ProductVersion: $version"; do
  expect "probe: ${line#"${line%%[! ]*}"}" "$(grep -Fxc -- "$line" <<<"$probe")" 1
done

# The installer: per user, no elevation; the zip's files; its entries.
[[ -f $msi ]] || { echo "FAIL no installer $msi"; exit 1; }
suminfo=$(msiinfo suminfo "$msi")
word_count=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$suminfo")
expect "MSI compressed, asks for no elevation (word count bits 2 and 8)" "$((word_count & 10))" 10
table() { msiinfo export "$msi" "$1" | tail -n +4 | tr -d '\r' | LC_ALL=C sort; }
properties=$(table Property)
expect "MSI sets no ALLUSERS (a per-user install)" "$(grep -c '^ALLUSERS' <<<"$properties")" 0
for pair in "ProductName	Divediz" "ProductVersion	$version" "Manufacturer	The Divediz developers"; do
  expect "MSI property ${pair%%	*}" "$(grep -Fx -c -- "$pair" <<<"$properties")" 1
done
expect "MSI installs into LocalAppData\\Programs\\Divediz" \
  "$(table Directory | grep -E '^(INSTALLDIR|UserProgramsFolder)	' | paste -sd '|')" \
  "INSTALLDIR	UserProgramsFolder	Divediz|UserProgramsFolder	LocalAppDataFolder	Programs"
expect "MSI Start-menu entry" "$(table Shortcut | cut -f2-5)" \
  "ProgramMenuFolder	Divediz	StartMenuEntry	[INSTALLDIR]divediz.exe"
expect "MSI key paths only in HKCU (root 1)" "$(table Registry | cut -f2 | sort -u)" 1
mkdir "$work/msi"
(cd "$work/msi" && msiextract "$msi" >/dev/null) || { echo "FAIL msiextract"; exit 1; }
expect "MSI holds the zip's files" \
  "$(cd "$work/msi" && find . -type f -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')" "$files"
same=0
for f in $files; do
  cmp -s "$work/zip/$f" "$(find "$work/msi" -type f -name "$f")" && same=$((same + 1))
done
expect "MSI's files are the zip's byte for byte" "$same" 6

# A newer version replaces this one: the same package built as the next
# patch version, installed over it, leaves one Divediz among the installed
# apps, the newer; its uninstall leaves nothing.
cp "$root/packaging/windows/divediz.ico" "$work/divediz.ico"
next=$major.$minor.$((patch + 1))
(cd "$work" && wixl -a x64 -D Version="$next" -D Files=zip -D Icon=divediz.ico -o next.msi \
  "$root/packaging/windows/divediz.wxs") || { echo "FAIL the next version's installer"; exit 1; }
code_of() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
old_code=$(code_of "$msi") new_code=$(code_of "$work/next.msi")
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
installed() {  # the installed apps' Divediz entries: product code and version
  for code in "$old_code" "$new_code"; do
    WINEPREFIX=$work/prefix WINEDEBUG=-all "$wine" reg query "$uninstall\\$code" /v DisplayVersion 2>/dev/null |
      tr -d '\r' | sed -n "s/.*DisplayVersion *REG_SZ *\(.*\)/$code \1/p"
  done | paste -sd ' '
}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
msiexec() { WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" \
  DISPLAY='' "$wine" msiexec "$@" >/dev/null 2>&1; }
msiexec /i "Z:${msi//\//\\}" /qn
expect "installed: this version" "$(installed)" "$old_code $version"
msiexec /i "Z:${work//\//\\}\\next.msi" /qn
expect "the next version installed over it replaces it" "$(installed)" "$new_code $next"
expect "the program is still there after the replacement" \
  "$(cmp "$work/zip/divediz.exe" "$work"/prefix/drive_c/users/*/AppData/Local/Programs/Divediz/divediz.exe && echo same)" same
msiexec /x "$new_code" /qn
expect "its uninstall leaves no entry" "$(installed)" ""
bash "$here/wine.sh" remove "$work/prefix"

[[ $failures == 0 ]] || { echo "$failures package check(s) failed"; exit 1; }
