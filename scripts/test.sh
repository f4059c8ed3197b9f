#!/usr/bin/env bash
# Builds everything and runs every test; each step first installs the
# package lists it needs (scripts/deps.sh, scripts/packages/):
#   1. the Debian 12 build and every CTest group: core, ui (the windows,
#      offscreen), e2e, desktops and wayland, package, windows (mingw-w64
#      and Wine), bench;
#   2. the core, window and end-to-end tests again on Debian 13 with Qt 6.8
#      (scripts/test-trixie.sh);
#   3. the Windows pass: divediz.exe against a static Qt, its zip, and the
#      end-to-end scenarios under Wine (scripts/test-windows.sh);
#   4. the same scenarios under Wine 10, in the Debian 13 root
#      (scripts/test-wine10.sh);
#   5. the core and window tests again under AddressSanitizer and
#      UndefinedBehaviorSanitizer.
# Further arguments go to the CTest run of step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
# All of step 1's lists before the build is configured: it registers the
# windows tests only where it finds mingw-w64 and Wine (else they report
# themselves skipped); with them those of the two slow preparations below.
bash scripts/deps.sh base tests e2e desktops packaging windows trixie
# The static Windows Qt (step 3) and the Debian 13 root (step 2) are each
# made once into /var/cache/divediz, keyed by their inputs, and need nothing
# of each other: made side by side, before anything is timed by a test.
prep=$(mktemp -d)
trap 'rm -rf "$prep"' EXIT
bash scripts/windows-qt.sh >"$prep/qt.out" 2>"$prep/qt.log" & qt=$!
bash scripts/test-trixie.sh --prepare >"$prep/trixie.log" 2>&1 & trixie=$!
wait "$qt" || { cat "$prep/qt.log" >&2; echo "the Windows Qt failed" >&2; exit 1; }
wait "$trixie" || { cat "$prep/trixie.log" >&2; echo "the Debian 13 root failed" >&2; exit 1; }
cat "$prep/qt.log" "$prep/trixie.log" >&2
bash scripts/build.sh
ctest --preset default --output-on-failure "$@"
bash scripts/test-trixie.sh                              # trixie, inside: the rest but packaging and windows
bash scripts/test-windows.sh                             # base e2e packaging windows
bash scripts/test-wine10.sh                              # base packaging windows; Wine 10 inside

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize --output-on-failure
