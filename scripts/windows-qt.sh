#!/usr/bin/env bash
# Cross-builds a minimal static Qt for 64-bit Windows from Debian's own
# qt6-base source and prints the folder it is installed in:
#   scripts/windows-qt.sh            -> /var/cache/divediz/qt-win-6.4.2-<key>
# The folder is keyed by the Qt version and a hash of this script, the
# project's Qt patches and the mingw toolchain file, so a change to any of
# them builds a new Qt; when it exists already the script only prints it.
# Only Debian's archive is used: the source comes through apt with a private
# deb-src list naming the archive of the machine's own apt sources
# (scripts/apt-mirror.sh; DIVEDIZ_DEBIAN_MIRROR names another), the host
# tools (moc, rcc, uic) are Debian's native Qt 6.4.2.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/apt-mirror.sh"
qt_version=6.4.2
debian_version=6.4.2+dfsg-10
cache_root=${DIVEDIZ_CACHE:-/var/cache/divediz}
patches=$here/packaging/windows/qt-patches
toolchain=$here/tests/windows/mingw-w64-x86_64.cmake

key=$( { cat "$here/scripts/windows-qt.sh" "$toolchain"
         find "$patches" -type f -name '*.patch' | LC_ALL=C sort | xargs -r cat
       } | sha256sum | cut -c1-12)
prefix=$cache_root/qt-win-$qt_version-$key

if [[ -f $prefix/lib/cmake/Qt6/qt.toolchain.cmake ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
# Two runs at once (a developer and CI) would build the same thing twice.
exec 9>"$cache_root/qt-win.lock"
flock 9
if [[ -f $prefix/lib/cmake/Qt6/qt.toolchain.cmake ]]; then
  echo "$prefix"
  exit 0
fi

host_cmake=/usr/lib/$(gcc -print-multiarch)/cmake
[[ -f $host_cmake/Qt6CoreTools/Qt6CoreToolsConfig.cmake ]] ||
  { echo "No host Qt tools in $host_cmake (qt6-base-dev, qt6-base-dev-tools)" >&2; exit 1; }
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
[[ $host_version == "$qt_version"+* ]] ||
  { echo "Host Qt is $host_version, the Windows Qt must be the same version ($qt_version)" >&2; exit 1; }

work=$(mktemp -d "$cache_root/qt-win-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
fail() { echo "Windows Qt build failed in: $1; last lines of the log:" >&2; tail -n 60 "$log" >&2; exit 1; }
start=$SECONDS

echo "== Debian's qt6-base $debian_version source" >&2
# A private apt state: the machine's own sources and lists stay untouched.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
mirror=${DIVEDIZ_DEBIAN_MIRROR:-$(apt_mirror debian DIVEDIZ_DEBIAN_MIRROR)} || exit 1
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main
EOF
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o APT::Sandbox::User=root -qq)
apt-get "${apt_opts[@]}" update >>"$log" 2>&1 || fail "apt-get update"
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "qt6-base=$debian_version") \
  >>"$log" 2>&1 || fail "apt-get source"
# apt has checked the files against the signed Sources index already.
(cd "$work/src" && dpkg-source --no-check -x qt6-base_*.dsc qtbase) >>"$log" 2>&1 ||
  fail "dpkg-source -x"
rm -f "$work/src"/*.tar.* "$work/src"/*.dsc

if [[ -d $patches ]]; then
  for p in $(find "$patches" -type f -name '*.patch' | LC_ALL=C sort); do
    echo "== patch $(basename "$p")" >&2
    patch -d "$work/src/qtbase" -p1 --forward <"$p" >>"$log" 2>&1 || fail "patch $p"
  done
fi

echo "== configure (static, MinSizeRel, Core/Gui/Widgets for x86_64-w64-mingw32)" >&2
# Switches that matter beyond "off":
#  INPUT_opengl=no      FEATURE_opengl=OFF alone keeps dynamic OpenGL, which
#                       the windows plugin then fails to compile;
#  directwrite3=OFF     the plugin's DirectWrite 3 font engine needs a class
#                       Gui builds only with direct2d;
#  tabletevent=OFF      Debian's source drops src/3rdparty/wintab.
cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DINPUT_opengl=no -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_direct2d=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF \
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_harfbuzz=OFF \
  >>"$log" 2>&1 || fail configure

echo "== build and install (about 15 min on 2 cores)" >&2
cmake --build "$work/build" -j "${DIVEDIZ_JOBS:-$(nproc)}" >>"$log" 2>&1 || fail build
# Staged, then moved into place whole: a half-installed Qt is never found.
DESTDIR=$work/stage cmake --install "$work/build" >>"$log" 2>&1 || fail install
[[ -f $work/stage$prefix/lib/cmake/Qt6/qt.toolchain.cmake ]] || fail "install (no qt.toolchain.cmake)"
cp "$log" "$work/stage$prefix/build.log"
mv "$work/stage$prefix" "$prefix"
echo "== Windows Qt ready in $((SECONDS - start)) s: $prefix" >&2
echo "$prefix"
