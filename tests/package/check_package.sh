#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, then checks it:
# contents, control fields, lintian, the desktop entry and metainfo, and
# that the packaged program starts and quits on Escape.
#   check_package.sh <build dir> <work dir>
set -uo pipefail
build=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
app_id=io.github.divediz.Divediz
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }

rm -rf "$work" && mkdir -p "$work"
echo "== cpack"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL cpack could not build the package"
  exit 1
fi
deb=$(ls "$work"/cpack/*.deb 2>/dev/null | head -n 1)
[[ -f $deb ]] || { cat "$work/cpack.log"; echo "FAIL no .deb produced"; exit 1; }
echo "package: $(basename "$deb")"

echo "== contents"
dpkg-deb --contents "$deb" >"$work/listing"
# One line per entry: type letter and absolute path ("- /usr/bin/divediz").
awk '{print substr($1, 1, 1), substr($6, 2)}' "$work/listing" >"$work/contents"
has() { grep -qxF -- "$1" "$work/contents"; }
check "executable /usr/bin/divediz" has "- /usr/bin/divediz"
check "desktop entry" has "- /usr/share/applications/$app_id.desktop"
check "metainfo" has "- /usr/share/metainfo/$app_id.metainfo.xml"
check "scalable icon" has "- /usr/share/icons/hicolor/scalable/apps/$app_id.svg"
for size in 16 24 32 48 64 128 256; do
  check "icon ${size}x$size" has "- /usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
done
check "man page" has "- /usr/share/man/man1/divediz.1.gz"
check "nothing outside /usr" bash -c "! grep -vE '^. /(usr/.*)?$' '$work/contents'"
check "executable mode 0755, owned by root" grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/divediz$' "$work/listing"
check "Debian changelog" has "- /usr/share/doc/divediz/changelog.Debian.gz"
check "copyright file" has "- /usr/share/doc/divediz/copyright"

echo "== control"
field() { dpkg-deb --field "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
check "Package: divediz" test "$(field Package)" = divediz
check "Architecture: $(dpkg --print-architecture)" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "Section: utils" test "$(field Section)" = utils
check "Maintainer has a mail address" bash -c "[[ '$(field Maintainer)' =~ \<[^@]+@[^@]+\> ]]"
check "Description with an extended part" test "$(field Description | wc -l)" -ge 3
check "Depends found by dpkg-shlibdeps (Qt Widgets, libc)" \
  bash -c "[[ '$depends' == *libqt6widgets6* && '$depends' == *libc6* ]]"
check "Depends on the Qt platform plugins" bash -c "[[ '$depends' == *qt6-qpa-plugins* ]]"

root=$work/root
dpkg-deb -x "$deb" "$root"
check "installed binary is stripped" bash -c "file '$root/usr/bin/divediz' | grep -q ', stripped'"
check "installed binary has no RUNPATH" bash -c "! readelf -d '$root/usr/bin/divediz' | grep -q 'RPATH\|RUNPATH'"
check "copyright is machine-readable, MIT (Expat)" \
  grep -qx 'License: Expat' "$root/usr/share/doc/divediz/copyright"
check "metainfo names the project licence" \
  grep -q '<project_license>MIT</project_license>' "$root/usr/share/metainfo/$app_id.metainfo.xml"
check "desktop entry names the window class" \
  grep -qx 'StartupWMClass=Divediz' "$root/usr/share/applications/$app_id.desktop"

echo "== hardening"
# Debian's hardening=+all: PIE, stack protector, fortified calls, full
# RELRO; stack-clash and CET protection leave no trace hardening-check reads.
hardening-check "$root/usr/bin/divediz" | tee "$work/hardening.log"
for item in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
            "Read-only relocations" "Immediate binding"; do
  check "hardening: $item" bash -c "grep -F '$item:' '$work/hardening.log' | grep -qv ': no'"
done

echo "== desktop-file-validate"
check "desktop entry valid" desktop-file-validate "$root/usr/share/applications/$app_id.desktop"

echo "== appstreamcli"
# Pedantic hints are shown but do not count: the id keeps the usual
# capitalised application name (cid-contains-uppercase-letter).
check "metainfo valid" appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml"
check "installed tree valid (metainfo, desktop entry, icon)" appstreamcli validate-tree --no-net "$root"

echo "== lintian"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' >"$work/lintian.log"
  cat "$work/lintian.log"
  # Errors and warnings fail, except the tags explained in lintian-explained.txt.
  sed 's/#.*//' "$here/lintian-explained.txt" | tr -s ' \t' '\n' | sed '/^$/d' >"$work/explained"
  check "no lintian errors or warnings beyond lintian-explained.txt" \
    bash -c "! grep -E '^[EW]: ' '$work/lintian.log' | awk '{print \$3}' | grep -vxFf '$work/explained'"
else
  fail "lintian not installed"
fi

echo "== start the packaged program"
check "starts, stays up, quits with exit code 0 on Escape" bash "$here/run_installed.sh" "$root/usr/bin/divediz"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "all package checks passed"
