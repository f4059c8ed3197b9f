#!/usr/bin/env bash
# Starts a program on a private Xvfb, checks that it shows its main window
# and stays up, then presses Escape in that window and expects exit code 0.
# Without Xvfb or xdotool it fails. Leaves neither the program nor the X
# server running.
#   run_installed.sh <program>
set -uo pipefail
program=$1
runtime=$(mktemp -d)
pid="" xvfb=""
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime
unset WAYLAND_DISPLAY

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null ||
    { echo "$tool missing (install scripts/packages/packaging.txt)"; exit 1; }
done

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$runtime/display" 2>"$runtime/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $runtime/display ]] && break
  sleep 0.1
done
[[ -s $runtime/display ]] || { cat "$runtime/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$runtime/display") QT_QPA_PLATFORM=xcb

"$program" &
pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$pid" --name 'Divediz' | head -n 1)
[[ -n $window ]] || { echo "no main window appeared"; exit 1; }
echo "main window: '$(xdotool getwindowname "$window")'"
sleep 1
kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "exited early with $?"; pid=""; exit 1; }

xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && { echo "still running 5 s after Escape"; exit 1; }
wait "$pid"
status=$?
pid=""
echo "exit code $status"
[[ $status -eq 0 ]]
