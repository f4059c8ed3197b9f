#!/usr/bin/env bash
# Runs one end-to-end group (or some of its scenarios) again and again, each
# time on a new desktop, to catch what fails once in many runs:
#   bash scripts/repeat-e2e.sh RUNS PROGRAM GROUP [e2e.py arguments...]
#   bash scripts/repeat-e2e.sh 50 build/app/divediz desktop --wm=metacity
# Every run's summary line is printed; a failing run's whole output is kept
# in $DIVEDIZ_REPEAT_DIR (default: a new folder in /tmp), with the window
# manager's whole log (DIVEDIZ_WM_LOGS) of every run. GDK_SYNCHRONIZE=1 in
# the environment reaches the window manager (X errors then reported at
# the request that caused them). Ends with the count of passing runs; exits
# 1 if any run failed.
set -uo pipefail
(($# >= 3)) || { sed -n '2,12p' "$0" >&2; exit 2; }
runs=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
out=${DIVEDIZ_REPEAT_DIR:-$(mktemp -d /tmp/divediz-repeat.XXXXXX)}
mkdir -p "$out"
export DIVEDIZ_WM_LOGS=$out/wm-logs PYTHONDONTWRITEBYTECODE=1
passed=0
for ((i = 1; i <= runs; i++)); do
  log=$out/run-$i.txt
  timeout 600 /usr/bin/python3 "$here/tests/e2e/e2e.py" "$@" >"$log" 2>&1
  rc=$?
  summary=$(tail -n 1 "$log")
  if ((rc == 0)); then
    passed=$((passed + 1))
    rm -f "$log"
  else
    summary="$summary (output: $log)"
  fi
  printf '%(%H:%M:%S)T run %d of %d: exit %d; %s\n' -1 "$i" "$runs" "$rc" "$summary"
done
echo "$passed of $runs runs passed (window manager logs: $DIVEDIZ_WM_LOGS)"
((passed == runs))
