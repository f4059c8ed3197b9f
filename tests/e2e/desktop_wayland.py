"""Private Wayland desktops for the end-to-end tests, desktops of the same
driver as the X ones (harness.Desktop): sway on its headless backend, with
the program on Wayland itself or on sway's XWayland, and KWin's virtual
compositor with the program on Wayland itself; each with a session bus and
an accessibility bus. Window geometry comes from the compositor (swaymsg,
a KWin script over D-Bus), the pointer from a small client of the Wayland
wire protocol, keys from wtype or KWin's fake input, pixels from grim.

sway refuses to run as root and its XWayland refuses root clients, so a
sway desktop, the program and the test driver run as an unprivileged user
(see run_as_user); the program and the test scripts are copied to a folder
that user can read.
"""
import os
import shutil
import subprocess
import tempfile
import time

import forms
import harness
from harness import spawn


USER = 65534  # nobody
TOOLS = ["sway", "swaymsg", "wtype", "grim", "Xwayland", "setpriv"]


def check_tools(tools=TOOLS):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise SystemExit("e2e: missing tools (install scripts/packages/desktops.txt): "
                         + " ".join(missing))


def run_as_user(argv):
    """Runs e2e.py with argv (the program first) as the unprivileged user,
    from a copy of the scripts and the program it can read; returns the
    exit status."""
    check_tools()
    top = tempfile.mkdtemp(prefix="divediz-wayland-")
    os.chmod(top, 0o755)
    here = os.path.dirname(os.path.abspath(__file__))
    scripts = os.path.join(top, "e2e")
    shutil.copytree(here, scripts, ignore=shutil.ignore_patterns("__pycache__"))
    program = os.path.join(top, "divediz")
    shutil.copy(argv[0], program)
    os.chmod(program, 0o755)
    try:
        cmd = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups",
               "/usr/bin/python3", os.path.join(scripts, "e2e.py"), program, *argv[1:]]
        # The copy has no source tree to read the version from: hand it on.
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", DIVEDIZ_VERSION=forms.VERSION)
        env.pop("DIVEDIZ_SOURCE_DIR", None)
        return spawn(cmd, env).wait()
    finally:
        shutil.rmtree(top, ignore_errors=True)


def grey_rows(rgb, rect):
    """Grey levels, row by row, of the RGB pixels of rect (x, y, w, h)."""
    w = rect[2]
    levels = bytes(sum(rgb[i:i + 3]) // 3 for i in range(0, len(rgb), 3))
    return [levels[r * w:(r + 1) * w] for r in range(rect[3])]


def session_bus(address):
    from gi.repository import Gio
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


class PointerInput:
    """A desktop whose pointer is a client of its own (self.pointer: a
    VirtualPointer, KWin's FakeInput or mutter's remote desktop)."""

    def move(self, x, y):
        self.pointer.move(x, y)

    def button(self, number, down):
        self.pointer.button(number, down)

    def click(self, x, y, button=1):
        self.pointer.click(x, y, button)


class KeysInput:
    """A desktop whose keys go through the same client as its pointer
    (self.pointer: KWin's fake input, mutter's remote desktop)."""

    def keys(self, *keys):
        for k in keys:
            self.pointer.key(k, True)
            time.sleep(0.05)
            self.pointer.key(k, False)
            time.sleep(0.15)

    def chord(self, mods, key, held=None):
        for m in mods:
            self.pointer.key(m, True)
        try:
            self.keys(key)
            if held:
                held()
        finally:
            for m in reversed(mods):
                self.pointer.key(m, False)


class WaylandDesktop(PointerInput):
    """What the Wayland desktops share: the program and the driver on the
    compositor's socket, input through self.pointer (a VirtualPointer or
    FakeInput), pixels from grim, windows as the compositor lists them
    (windows(): id, name, shell, outer and client rectangles, title bar
    height, focus). A window's handle is the compositor's id for it."""
    platform = "wayland"
    reader = None  # the accessibility bus
    start_timeout = 10
    qt_platform = "wayland"
    # A compositor puts every new window where it chooses; the program's
    # moves do nothing and it cannot learn where its windows are.
    moves_own_windows = False
    knows_positions = False
    dialog_offset = None
    frames_windows = True
    xwayland = False
    menus_by_pointer = True  # keys from wtype close a Wayland popup
    chords_reach_program = True
    lists_wayland_windows = True
    instance = "divediz"  # an X11 window's WM_CLASS, on XWayland

    def __init__(self, screen="1280x1024"):
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.tmp = tempfile.mkdtemp(prefix="divediz-wayland-")
        self.runtime = os.path.join(self.tmp, "runtime")
        self.home = os.path.join(self.tmp, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home, 0o700)
        self.procs = []
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _base_env(self):
        base = {k: v for k, v in os.environ.items() if k in ("PATH", "TERM")}
        base.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=self.home,
                    XDG_RUNTIME_DIR=self.runtime, XDG_SESSION_TYPE="wayland",
                    XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        self.procs += harness.start_buses(base)
        return base

    def _a11y_bus_up(self):
        return harness.a11y_bus_up(self.env)

    def x(self, args, check=True):
        return harness.run(args, self.env, check)

    def program_env(self, extra=None):
        env = dict(self.env, QT_QPA_PLATFORM=self.qt_platform, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.update(extra or {})
        return env

    def launch(self, argv, env=None):
        return spawn(argv, harness.without_none(self.program_env(env)), stderr=subprocess.DEVNULL)

    def keeps_above(self):
        return False

    def work_area(self):
        return (0, 0, *self.screen)

    # ---- windows ---------------------------------------------------------
    def window(self, title):
        return next((w["id"] for w in self.windows() if w["name"] == title), None)

    def _listed(self, handle):
        w = next((w for w in self.windows() if w["id"] == handle), None)
        if w is None:
            raise AssertionError(f"no window {handle!r}; windows: {self.windows()}")
        return w

    def geometry(self, handle):
        w = self._listed(handle)
        (ox, oy, ow, oh), (x, y, cw, ch) = w["outer"], w["client"]
        extents = (x - ox, ox + ow - x - cw, y - oy, oy + oh - y - ch)
        return {"x": x, "y": y, "w": cw, "h": ch, "outer": (ox, oy), "extents": extents,
                "outer_size": (ow, oh)}

    def outer_rect(self, handle):
        return self._listed(handle)["outer"]

    def title_bar(self, handle):
        return self._listed(handle)["title_bar"]

    def shell(self, handle):
        return "x11" if self._listed(handle)["shell"] == "xwayland" else "wayland"

    def active(self):
        return next((w["id"] for w in self.windows() if w["focused"]), None)

    def popups(self):
        raise NotImplementedError("the compositor does not list popup menus")

    # ---- pixels ----------------------------------------------------------
    def shot(self, rect):
        """The RGB pixels of a screen rectangle."""
        x, y, w, h = rect
        ppm = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {w}x{h}", "-"],
                             env=self.env, capture_output=True, timeout=10, check=True).stdout
        return ppm.split(b"\n", 3)[3]

    def grey(self, rect):
        """Grey levels of a screen rectangle (x, y, w, h), row by row."""
        return grey_rows(self.shot(rect), rect)

    def ink(self, rect):
        """Dark pixels on screen inside rect (x, y, w, h)."""
        return sum(v < 128 for row in self.grey(rect) for v in row)

    def close(self):
        for proc in reversed(self.procs):
            harness.kill_group(proc)
        self.procs = []
        harness._reap()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# A window whose owner the compositor does not tell.
UNKNOWN = "unknown"
