#!/usr/bin/env bash
# A Wine prefix for running the Windows GUI build, made once and kept in the
# cache (Wine's first start takes a quarter of a minute); prints its folder:
#   wine_prefix.sh      -> /var/cache/divediz/wineprefix-<key>
# Users copy it and run in the copy, so the cached one stays as made. The key
# covers this script and the versions of Wine and of its fonts (fonts-wine:
# Tahoma and the other faces Windows programs expect for menus and dialogs).
# "Courier New", which the program asks for, is Liberation Mono here as on
# Linux (Wine would otherwise fall back to a serif face), so sizes and pixels
# match the Linux build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${DIVEDIZ_CACHE:-/var/cache/divediz}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[[ -x $wine ]] || { echo "wine64 not found (package wine64)" >&2; exit 1; }

key=$( { cat "$here/wine_prefix.sh"; dpkg-query -W -f='${Package} ${Version}\n' wine64 fonts-wine; } | sha256sum | cut -c1-12)
prefix=$cache_root/wineprefix-$key
[[ -f $prefix/.complete ]] && { echo "$prefix"; exit 0; }

mkdir -p "$cache_root"
exec 9>"$cache_root/wineprefix.lock"
flock 9
[[ -f $prefix/.complete ]] && { echo "$prefix"; exit 0; }

work=$(mktemp -d "$cache_root/wineprefix-new.XXXXXX")
cleanup() {
  [[ -d $work/prefix ]] && WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer dialogs, no menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
{
  "$wine" wineboot.exe --init
  "$wine" reg.exe add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" /d "Liberation Mono" /f
  # A window manager draws the frames; Wine must not take over the screen.
  "$wine" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f
  "$wine" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d Y /f
  "$wineserver" -w
} >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
grep -q '"Courier New"="Liberation Mono"' "$WINEPREFIX/user.reg" ||
  { cat "$work/log" >&2; echo "font replacement missing in the prefix" >&2; exit 1; }
touch "$WINEPREFIX/.complete"
mv "$WINEPREFIX" "$prefix"
echo "$prefix"
