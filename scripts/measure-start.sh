#!/usr/bin/env bash
# Times the README's first command as a newcomer meets it: a clean checkout
# of a commit in a fresh Debian 12 minbase root (mmdebstrap), `bash
# scripts/start.sh` run there as root on a private Xvfb, until the main
# window is mapped. Prints the seconds to the window, the size of /usr
# before and after, and the machine's load. As root:
#   bash scripts/measure-start.sh [COMMIT]     (default: HEAD)
# Environment: DIVEDIZ_MEASURE_TIMEOUT (seconds to wait for the window,
# default 1800), DIVEDIZ_MEASURE_KEEP=1 keeps the root and prints its path.
set -euo pipefail
# Read whole before it runs, so that editing this file cannot upset a run.
{
tree=$(cd "$(dirname "$0")/.." && pwd)
[[ $(id -u) -eq 0 ]] || { echo "scripts/measure-start.sh needs root (mmdebstrap, chroot)" >&2; exit 1; }
bash "$tree/scripts/deps.sh" trixie     # mmdebstrap
command -v Xvfb xdotool >/dev/null || bash "$tree/scripts/deps.sh" e2e
commit=${1:-HEAD}
git -C "$tree" rev-parse --verify -q "$commit^{commit}" >/dev/null || { echo "no commit $commit" >&2; exit 2; }
log() { printf '[measure %(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

work=$(mktemp -d /var/tmp/divediz-measure.XXXXXX)
root=$work/root
xvfb=
cleanup() {
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  if [[ ${DIVEDIZ_MEASURE_KEEP:-0} == 1 ]]; then log "kept: $work"; else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT

log "making a Debian 12 minbase root"
mmdebstrap --variant=minbase --mode=root --components=main bookworm "$root" \
  >"$work/mmdebstrap.log" 2>&1 || { tail -n 40 "$work/mmdebstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/root/divediz"
git -C "$tree" archive "$commit" | tar -x -C "$root/root/divediz"
usr_before=$(du -sm "$root/usr" | cut -f1)

# -noreset: the window probes below connect and leave again, and a server
# that resets as its last client leaves can turn the program away.
exec 8< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r -t 30 display <&8
export DISPLAY=:$display

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
log "start.sh in the root on $DISPLAY (load $load_before)"
t0=$(date +%s.%N)
# Private mount and PID namespaces: whatever start.sh leaves running ends
# with the namespace. The X socket is reached through its abstract name.
unshare --mount --pid --fork --kill-child -- bash -c '
  mount --rbind /dev "$1/dev" && mount --rbind /sys "$1/sys" && mount -t proc proc "$1/proc" &&
  mount -t tmpfs tmpfs "$1/tmp" &&
  exec chroot "$1" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME=/root LANG=C.UTF-8 DISPLAY="$2" bash -c "cd /root/divediz && exec bash scripts/start.sh"' \
  - "$root" "$DISPLAY" >"$work/start.log" 2>&1 &
run=$!
shown= compiling=
while kill -0 "$run" 2>/dev/null; do
  # The first compile step ends the packages and the configure.
  [[ -n $compiling ]] || ! grep -qs '^\[1/' "$work/start.log" || compiling=$(date +%s.%N)
  if xdotool search --onlyvisible --name '^ Divediz - v' >/dev/null 2>&1; then
    shown=$(date +%s.%N)
    break
  fi
  if (( $(date +%s) - ${t0%.*} > ${DIVEDIZ_MEASURE_TIMEOUT:-1800} )); then break; fi
  sleep 0.25
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
# unshare holds TERM back while it waits for its child; KILL takes it, and
# with it the namespace.
kill -KILL "$run" 2>/dev/null || true
wait "$run" 2>/dev/null || true
if [[ -z $shown ]]; then
  tail -n 40 "$work/start.log" >&2
  log "no window"
  exit 1
fi
usr_after=$(du -sm "$root/usr" | cut -f1)
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
printf 'window after %s s (packages and configure %s s); /usr %d MB -> %d MB; load %s at the start, %s at the window; %s\n' \
  "$(secs "$t0" "$shown")" "$(secs "$t0" "${compiling:-$shown}")" "$usr_before" "$usr_after" \
  "$load_before" "$load_after" "$(git -C "$tree" rev-parse --short "$commit")"
exit
}
