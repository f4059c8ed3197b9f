"""A private desktop for the end-to-end tests: X server, window manager,
session bus and accessibility bus, the program under test, real input
(xdotool) and outside reads (X properties, AT-SPI).

The desktops themselves are desktop_*.py (desktop.py: what each offers).

Every child runs in its own process group and is killed on teardown, at
exit and on SIGTERM/SIGINT (ctest's timeout), so a failing test leaves
nothing behind.
"""
import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from forms import MAIN_TITLE  # noqa: F401 (scenarios may take it from here)

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ["Xvfb", "dbus-daemon", "dbus-send", "xdotool", "xwininfo", "xprop",
         "import", "convert", "strace"]
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

_groups = []  # process groups still alive, killed at exit


def _kill_all():
    for proc in reversed(_groups):
        kill_group(proc)


def kill_group(proc, grace=2.0):
    """SIGTERM the whole group, wait, then SIGKILL what is left."""
    if proc in _groups:
        _groups.remove(proc)
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        proc.wait(2)
    except subprocess.TimeoutExpired:
        pass


def _on_signal(signum, _frame):
    _kill_all()
    sys.exit(128 + signum)


def _reap():
    """Waits for orphans handed to us as subreaper (see below)."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass


# Daemons that the bus launcher forks outlive it for a moment; as subreaper
# we inherit and reap them instead of leaving zombies with init.
try:
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
except OSError:
    pass
atexit.register(_reap)
atexit.register(_kill_all)
signal.signal(signal.SIGTERM, _on_signal)
signal.signal(signal.SIGINT, _on_signal)


def spawn(args, env, **kw):
    proc = subprocess.Popen(args, env=env, start_new_session=True, **kw)
    _groups.append(proc)
    return proc


def check_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        missing.append(BUS_LAUNCHER)
    if missing:
        raise SystemExit("e2e: missing tools (install scripts/packages/e2e.txt): "
                         + " ".join(missing))


class ToolFailed(RuntimeError):
    """A desktop tool ended with an error (run): the window or object it
    was asked about may be mid-change."""


class NotYet(AssertionError):
    """What a condition of wait_for looks for is not there yet (a window
    not yet listed, a grab of a window still being mapped)."""


try:
    from gi.repository import GLib
    _GLIB_ERROR = (GLib.Error,)  # an AT-SPI object gone while it was read
except ImportError:
    _GLIB_ERROR = ()

# What a condition may meet while the desktop is mid-change; retried until
# the timeout. Any other exception is a fault of the condition or a failed
# check inside it, and ends the wait at once with its own error.
TRANSIENT = (ToolFailed, NotYet, subprocess.CalledProcessError, subprocess.TimeoutExpired,
             OSError) + _GLIB_ERROR


class TimedOut(AssertionError):
    """wait_for's condition did not come true in time."""


def wait_for(what, fn, timeout=5.0, interval=0.03):
    """Polls fn until it returns something truthy; fails with `what`."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = fn()
        except TRANSIENT as exc:
            last = exc
        if last and not isinstance(last, Exception):
            return last
        if time.monotonic() > deadline:
            raise TimedOut(f"timed out waiting for {what} (last: {last!r})")
        time.sleep(interval)


def start_buses(env):
    """A private session bus and accessibility bus for a desktop; env gets
    the session bus's address. Returns the processes."""
    bus = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    return [bus, spawn([BUS_LAUNCHER, "--launch-immediately"], env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]


def a11y_bus_up(env):
    """Whether the desktop's accessibility bus launcher answers with the
    bus's address. Asked only once the launcher owns its name: a call to
    the name before that makes the session bus start a launcher of its
    own (D-Bus activation), and of the two one ends, at times the
    desktop's (with status 0), most likely where nothing waits between
    the launcher's start and the first call (no window manager to wait for)."""
    owner = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
        env=env, capture_output=True, text=True, timeout=5)
    if owner.returncode != 0 or "boolean true" not in owner.stdout:
        return False
    out = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
        env=env, capture_output=True, text=True, timeout=5)
    return out.returncode == 0 and "unix:" in out.stdout


def without_none(env):
    return {k: v for k, v in env.items() if v is not None}


# The first line of an X error report that ends a client: GDK's (metacity
# and the other GTK window managers) and Xlib's own.
X_ERROR_START = re.compile(r"received an X Window System error|X Error of failed request")
X_ERROR_LINES = 9  # as long as GDK's report; Xlib's takes 5


def log_end(lines, tail=5):
    """What a failing scenario shows of an ended process's log: its last
    `tail` lines and, before them, the whole of the last X error report in
    it, which names the request that failed (GDK ends its report with a
    note of five lines)."""
    first = max(0, len(lines) - tail)
    starts = [i for i, line in enumerate(lines) if X_ERROR_START.search(line)]
    if not starts or starts[-1] >= first:
        return lines[first:]
    end = starts[-1] + X_ERROR_LINES
    return lines[starts[-1]:end] + ["..."] * (end < first) + lines[max(first, end):]


def ended(desk):
    """Which of a desktop's own processes (X server, buses, window manager
    or compositor) have ended, and the end of the log its window manager or
    compositor left, an X error report in it whole: a failing scenario
    names that cause."""
    gone = [f"{os.path.basename(p.args[0])} ended "
            + (f"by signal {-p.returncode}" if p.returncode < 0 else f"with status {p.returncode}")
            for p in desk.procs if p.poll() is not None]
    log = getattr(desk, "log", None)
    if gone and log and os.path.exists(log):
        with open(log, errors="replace") as f:
            lines = [line for line in f.read().splitlines() if line.strip()]
        gone += ["its log ends: " + line for line in log_end(lines)]
    return gone


def run(args, env, check=True):
    """Runs a desktop tool; its standard output."""
    out = subprocess.run(args, env=env, capture_output=True, text=True, timeout=10)
    if check and out.returncode != 0:
        raise ToolFailed(f"{args}: {out.stderr.strip()}")
    return out.stdout
