#!/usr/bin/env bash
# Runs Windows programs under Wine in a private prefix, leaving no Wine
# process behind:
#   wine.sh init <prefix>            create the prefix (the slow first start)
#   wine.sh run <prefix> <exe> ...   run a program, exit with its exit code
#   wine.sh remove <prefix>          stop its wineserver, delete the prefix
set -uo pipefail
mode=$1 prefix=$2
shift 2
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs only: no display, no window.
unset DISPLAY WAYLAND_DISPLAY

case $mode in
  init)
    "$wineserver" -k 2>/dev/null
    rm -rf "$prefix"
    mkdir -p "$prefix"
    "$wine" wineboot.exe --init >"$prefix.log" 2>&1
    "$wineserver" -w
    # Wine's own chatter (e.g. no 32-bit part installed) only on failure.
    test -f "$prefix/system.reg" || { cat "$prefix.log"; echo "Wine did not create $prefix" >&2; exit 1; }
    ;;
  run)
    "$wine" "$@"
    status=$?
    "$wineserver" -k 2>/dev/null
    exit "$status"
    ;;
  remove)
    [[ -d $prefix ]] && "$wineserver" -k 2>/dev/null
    rm -rf "$prefix"
    ;;
esac
