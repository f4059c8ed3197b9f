#!/usr/bin/env bash
# The Debian 13 ("trixie", Qt 6.8) pass, beside the Debian 12 build of
# scripts/test.sh: builds the working tree in a Debian 13 root (every
# warning an error) and runs the core tests, the window tests (offscreen)
# and the end-to-end suite (its own Xvfb, window manager and buses) there.
#   bash scripts/test-trixie.sh                 as root
#   bash scripts/test-trixie.sh -R e2e_main     further arguments go to ctest
#   bash scripts/test-trixie.sh --shell [CMD]   a shell (or CMD) in the root
#   bash scripts/test-trixie.sh --prepare       only make the root (if not cached)
#
# The root is made once with mmdebstrap from Debian's archive (the host's
# mirror) and the packages of scripts/packages/*.txt, installed by
# scripts/deps.sh inside it, and is kept in
# /var/cache/divediz/trixie-<hash of this script, deps.sh and the lists>.
# A run mounts it read-only in private mount, PID and network namespaces,
# with the tree read-only at /src and a scratch build directory at /work, so neither
# the cached root nor the clone changes, and nothing stays mounted or
# running however the run ends.
#
# Environment: DIVEDIZ_CACHE (default /var/cache/divediz),
# DIVEDIZ_TRIXIE_MIRROR and DIVEDIZ_TRIXIE_SECURITY (default: the Debian
# archives of the machine's apt sources, scripts/apt-mirror.sh), DIVEDIZ_TRIXIE_TIMEOUT (seconds for the build and the
# tests, default 1800), DIVEDIZ_TRIXIE_KEEP=1 keeps the build directory,
# DIVEDIZ_TRIXIE_WORK=DIR builds in (and keeps) DIR instead of a new one.
set -euo pipefail
self=$(readlink -f "$0")

# Lists for the host only: packaging and the Windows builds (mingw, Wine,
# lintian, Qt's source) are proved on Debian 12; trixie.txt brings mmdebstrap.
HOST_ONLY_LISTS="packaging.txt windows.txt trixie.txt"
LABELS='^(core|ui|e2e)$'
# Tests left out here (a ctest regular expression; empty: none).
EXCLUDE=''
# Tests run first, on their own, in a whole pass (a ctest regular expression).
FIRST='^e2e_desktop_none$'

log() { printf '[trixie %(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

# ---- inside the root: configure, build, test ------------------------------
if [[ ${1:-} == --inside ]]; then
  shift
  log "$(. /etc/os-release && echo "$PRETTY_NAME"); $(dpkg-query -W -f='${Package} ${Version}; ' \
        qt6-base-dev at-spi2-core g++ cmake)"
  cd /src
  cmake --preset default -B /work/build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    >/work/configure.log 2>&1 || { cat /work/configure.log; exit 1; }
  if grep -n -i -A5 'CMake Warning' /work/configure.log; then
    log "CMake warned on configure"; exit 1
  fi
  log "configured; building"
  rc=0
  nice -n 10 cmake --build /work/build -j"$(nproc)" >/work/build.log 2>&1 || rc=$?
  grep -v '^\[[0-9]*/[0-9]*\] ' /work/build.log || true
  ((rc == 0)) || { log "the build failed"; exit 1; }
  # The compiler's warnings already fail the build; this catches the rest
  # (linker, moc, uic).
  if grep -n -i 'warning' /work/build.log; then
    log "the build warned"; exit 1
  fi
  log "built; testing (labels $LABELS)"
  (($#)) && exec ctest --test-dir /work/build -L "$LABELS" ${EXCLUDE:+-E "$EXCLUDE"} --output-on-failure "$@"
  # The bare X server's desktop group runs first, on its own: run after the
  # other groups here, its accessibility bus launcher (at-spi2-core 2.56)
  # ended with status 0 as the desktop came up, in both whole passes of
  # December 2026, while the group passed whenever it ran alone (cause not
  # found; docs/qt-versions.md).
  rc=0
  ctest --test-dir /work/build -L "$LABELS" -R "$FIRST" --output-on-failure || rc=$?
  ctest --test-dir /work/build -L "$LABELS" -E "$FIRST${EXCLUDE:+|$EXCLUDE}" --output-on-failure || rc=$?
  exit "$rc"
fi

if [[ ${1:-} == --in-shell ]]; then
  shift
  cd /work
  exec "$@"
fi

# ---- in private namespaces: mount the root and enter it -------------------
if [[ ${1:-} == --namespace ]]; then
  root=$2 src=$3 work=$4
  shift 4
  mounts=()
  unmount() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
      umount -l "${mounts[i]}" 2>/dev/null || true
    done
  }
  trap unmount EXIT
  trap 'exit 143' TERM INT
  mnt() { mount "$@"; mounts+=("${@: -1}"); }
  mount --make-rprivate /
  # A network namespace of its own (only the loopback, brought up): X
  # servers and buses listen on abstract sockets too, which are shared
  # across a network namespace whatever the mounts. Without it a display
  # number taken here and outside at once (the lanes of scripts/test.sh run
  # side by side) joins clients of one desktop to the other's server.
  ip link set lo up 2>/dev/null || true
  mnt --bind "$root" "$root"
  mount -o remount,bind,ro "$root"
  mnt -t proc proc "$root/proc"
  mnt --rbind /sys "$root/sys"
  mnt --rbind /dev "$root/dev"
  mnt -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  for d in tmp var/tmp run; do
    mnt -t tmpfs -o mode=1777 tmpfs "$root/$d"
  done
  # As a booted system has them (KWin's XWayland insists on the first).
  mkdir -m 1777 "$root/tmp/.X11-unix" "$root/tmp/.ICE-unix"
  mnt --bind "$src" "$root/src"
  mount -o remount,bind,ro "$root/src"
  mnt --bind "$work" "$root/work"
  mkdir -p "$work/home"
  # A booted system has a machine id (made at its first boot); mmdebstrap
  # leaves /etc/machine-id empty, and libdbus ends a client that asks for
  # the id where there is none (Qt's IBus module asks, to find IBus's bus).
  tr -d - </proc/sys/kernel/random/uuid >"$work/machine-id"
  mnt --bind "$work/machine-id" "$root/etc/machine-id"
  rc=0
  chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME=/work/home LANG=C.UTF-8 TERM="${TERM:-dumb}" PYTHONDONTWRITEBYTECODE=1 \
    bash /src/scripts/test-trixie.sh "$@" || rc=$?
  exit "$rc"
fi

# ---- on the host -----------------------------------------------------------
if [[ $(id -u) -ne 0 ]]; then
  echo "scripts/test-trixie.sh needs root (mmdebstrap, chroot, mounts)" >&2
  exit 1
fi
tree=$(cd "$(dirname "$self")/.." && pwd)
scripts=$tree/scripts
t0=$SECONDS

bash "$scripts/deps.sh" trixie

lists=()
for f in "$scripts"/packages/*.txt; do
  [[ " $HOST_ONLY_LISTS " == *" ${f##*/} "* ]] || lists+=("$f")
done

# Makes the root in $1 (an empty directory). The root is read-only when
# used: dbus needs a machine id, and fontconfig's system cache must cover
# the font directories that maintainer scripts filled after fontconfig's
# trigger ran (urw-base35's X11/Type1 links), or every program start would
# write a cache into its HOME.
make_root() {
  local stage
  stage=$(mktemp -d)
  mkdir "$stage/packages"
  cp "$scripts/deps.sh" "$stage/"
  cp "${lists[@]}" "$stage/packages/"
  chmod 755 "$1"
  mmdebstrap --variant=minbase --mode=root --components=main \
    --aptopt='Acquire::Retries "3"' \
    --customize-hook='mkdir -p "$1/opt/divediz-deps" "$1/src" "$1/work"' \
    --customize-hook="copy-in $stage/deps.sh $stage/packages /opt/divediz-deps" \
    --customize-hook='chroot "$1" bash /opt/divediz-deps/deps.sh' \
    --customize-hook='chroot "$1" sh -c "dbus-uuidgen > /etc/machine-id"' \
    --customize-hook='chroot "$1" fc-cache -s' \
    trixie "$1" \
    "deb ${mirror%/} trixie main" "deb ${mirror%/} trixie-updates main" \
    "deb ${security%/} trixie-security main" || { rm -rf "$stage"; return 1; }
  rm -rf "$stage"
}

# The key: how the root is made and what goes into it (not the rest of
# this script, nor the mirror).
key=$( { declare -f make_root; cat "$scripts/deps.sh"; for f in "${lists[@]}"; do
         echo "== ${f##*/}"; cat "$f"; done; } | sha256sum | cut -c1-16)
cache=${DIVEDIZ_CACHE:-/var/cache/divediz}
root=$cache/trixie-$key

source "$scripts/apt-mirror.sh"

if [[ -d $root ]]; then
  log "cached root $root"
else
  mirror=${DIVEDIZ_TRIXIE_MIRROR:-$(apt_mirror debian DIVEDIZ_TRIXIE_MIRROR)} || exit 1
  security=${DIVEDIZ_TRIXIE_SECURITY:-$(apt_mirror debian-security DIVEDIZ_TRIXIE_SECURITY)} || exit 1
  log "making the root $root from $mirror"
  mkdir -p "$cache"
  # Made beside its final place and renamed when complete: a root that
  # exists is whole, and two runs making one at once do not clash.
  tmp=$(mktemp -d "$cache/.trixie-$key.XXXXXX")
  made=$(mktemp)
  trap 'rm -rf --one-file-system "$tmp" "$made"' EXIT
  if ! make_root "$tmp" >"$made" 2>&1; then
    tail -n 60 "$made" >&2
    log "making the root failed"
    exit 1
  fi
  if mv -T "$tmp" "$root" 2>/dev/null; then
    log "root made in $((SECONDS - t0)) s"
  else
    log "another run made $root first; using that"
    rm -rf --one-file-system "$tmp"
  fi
  rm -f "$made"
  trap - EXIT
fi
# Roots made from older lists go once unused for a week.
touch "$root"
find "$cache" -mindepth 1 -maxdepth 1 -name 'trixie-*' -type d -mtime +7 \
  -exec rm -rf --one-file-system {} + 2>/dev/null || true

[[ ${1:-} == --prepare ]] && exit 0

# --shell [COMMAND...]: a shell (or the command) in the root instead.
mode=(--inside)
if [[ ${1:-} == --shell ]]; then
  shift
  mode=(--in-shell)
  (($#)) || set -- bash
fi
if [[ -n ${DIVEDIZ_TRIXIE_WORK:-} ]]; then
  work=$DIVEDIZ_TRIXIE_WORK keep=1
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/divediz-trixie.XXXXXX) keep=${DIVEDIZ_TRIXIE_KEEP:-0}
fi
trap '[[ $keep == 1 ]] && log "build directory kept: $work" || rm -rf --one-file-system "$work"' EXIT
t1=$SECONDS
rc=0
enter=(unshare --mount --pid --net --fork --kill-child -- bash "$self" --namespace "$root" "$tree" "$work"
       "${mode[@]}" "$@")
if [[ ${mode[0]} == --in-shell ]]; then
  "${enter[@]}" || rc=$?
else
  # In the background so that a TERM or INT (CI giving up, Ctrl+C) reaches
  # the namespace, whose end takes every process and mount in it along.
  timeout --kill-after=30 "${DIVEDIZ_TRIXIE_TIMEOUT:-1800}" "${enter[@]}" &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
  while :; do
    wait "$child" && rc=0 || rc=$?
    kill -0 "$child" 2>/dev/null || break
  done
  trap - TERM INT HUP
fi
# A failure keeps its build directory to look into; an interruption not.
((rc == 0 || rc > 128)) || keep=1
log "build and tests $((SECONDS - t1)) s, whole pass $((SECONDS - t0)) s, exit $rc"
exit "$rc"
