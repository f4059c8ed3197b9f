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
#
# The steps need nothing of each other but the two slow preparations: the
# static Windows Qt (steps 3 and 4) and the Debian 13 root (steps 2 and 4),
# each made once into /var/cache/divediz, keyed by its inputs. So the steps
# run in four lanes side by side, each with its own displays, buses and
# build folder:
#   Debian 12  step 1, then step 5
#   Debian 13  the root, then step 2
#   Windows    the Windows Qt, then step 3
#   Wine 10    the Windows Qt (waiting for the lane above to make it), then
#              step 4 (by then the root is there; were it not, step 4
#              would make it too, and the first one made is used)
# The preparations compile at the lowest priority, so that the lanes'
# end-to-end tests, which wait on real windows, keep the processors they
# need. With fewer than DIVEDIZ_LANE_CORES processors (default 6) the
# preparations still run beside step 1, but steps 2 to 5 follow one
# after another. Each lane's output is shown whole when it ends, then a
# line with its time and status; the run fails if any lane failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# All of step 1's lists before the build is configured: it registers the
# windows tests only where it finds mingw-w64 and Wine (else they report
# themselves skipped); with them those of the two slow preparations.
bash scripts/deps.sh base tests e2e desktops packaging windows trixie

ctest_args=("$@")
lanes=$(mktemp -d)
trap 'rm -rf "$lanes"' EXIT
side_by_side=$(( $(nproc) >= ${DIVEDIZ_LANE_CORES:-6} ))
start=$SECONDS

debian12() {
  bash scripts/build.sh
  ctest --preset default --output-on-failure "${ctest_args[@]}"
}
sanitize() {
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize
  ctest --preset sanitize --output-on-failure
}
trixie_root() { nice -n 19 bash scripts/test-trixie.sh --prepare; }
windows_qt() { nice -n 19 bash scripts/windows-qt.sh >/dev/null; }
trixie_pass() { bash scripts/test-trixie.sh; }            # inside: the rest but packaging and windows
windows_pass() { bash scripts/test-windows.sh; }          # base e2e packaging windows
# Its own build folder: it may build beside step 3.
wine10_pass() { bash scripts/test-wine10.sh build-windows10; }  # base packaging windows; Wine 10 inside

# lane NAME STEP...: runs the steps (functions above) one after another in
# the background, each as under set -e, into the lane's log; stops at the
# first that fails.
declare -A pid
lane() {
  local name=$1
  shift
  ( set +e
    rc=0 t=$SECONDS
    for step in "$@"; do
      ( set -e; "$step" )
      rc=$?
      ((rc == 0)) || break
    done
    echo "== lane $name ($*): $((SECONDS - t)) s, exit $rc"
    exit "$rc"
  ) >"$lanes/$name.log" 2>&1 &
  pid[$name]=$!
}
# finish NAME: waits for the lane and shows its log; records a failure.
failed=()
finish() {
  local rc=0
  wait "${pid[$1]}" || rc=$?
  cat "$lanes/$1.log"
  ((rc == 0)) || failed+=("$1")
}
# An interrupted run (CI giving up, Ctrl+C) takes its lanes' steps along.
trap 'for p in "${pid[@]}"; do pkill -TERM -P "$p"; kill -TERM "$p"; done 2>/dev/null; exit 130' TERM INT

if ((side_by_side)); then
  lane trixie trixie_root trixie_pass
  lane windows windows_qt windows_pass
  lane wine10 windows_qt wine10_pass
  lane debian12 debian12 sanitize
  finish debian12
  finish trixie
  finish windows
  finish wine10
  how="four lanes side by side"
else
  lane trixie-root trixie_root
  lane windows-qt windows_qt
  lane debian12 debian12
  for name in debian12 trixie-root windows-qt; do finish "$name"; done
  for step in trixie_pass windows_pass wine10_pass sanitize; do
    ((${#failed[@]} == 0)) || break
    lane "$step" "$step"
    finish "$step"
  done
  how="one step after another"
fi
echo "== every step: $((SECONDS - start)) s on $(nproc) processors, $how${failed[*]:+; failed: ${failed[*]}}"
((${#failed[@]} == 0))
