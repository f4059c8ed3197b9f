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
#   4. the core and window tests again under AddressSanitizer and
#      UndefinedBehaviorSanitizer.
# Further arguments go to the CTest run of step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
# All of step 1's lists before the build is configured: it registers the
# windows tests only where it finds mingw-w64 and Wine (else they report
# themselves skipped).
bash scripts/deps.sh base tests e2e desktops packaging
bash scripts/build.sh
ctest --preset default --output-on-failure "$@"
bash scripts/test-trixie.sh                              # trixie, inside: the rest but packaging and windows
bash scripts/test-windows.sh                             # base e2e packaging windows

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize --output-on-failure
