"""What the desktops with the program on Wayland itself share
(WaylandDesktop): each with a session bus and an accessibility bus; window
geometry from the compositor (desktop_sway, desktop_kwin,
desktop_gnome_shell; desktop_mutter tells none), pixels from grim unless
the compositor has its own way.

sway refuses to run as root and its XWayland refuses root clients, so a
sway desktop, the program and the test driver run as an unprivileged user
(see run_as_user); the program and the test scripts are copied to a folder
that user can read.
"""
import os
import shutil
import subprocess
import tempfile

import forms
import harness
from desktop import Capabilities, Desktop
from harness import spawn
from wayland_wire import PointerInput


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


class WaylandDesktop(PointerInput, Desktop):
    """What the Wayland desktops share: the program and the driver on the
    compositor's socket, input through self.pointer (a VirtualPointer or
    FakeInput), pixels from grim, windows as the compositor lists them
    (windows(): id, name, shell, outer and client rectangles, title bar
    height, focus). A window's handle is the compositor's id for it."""
    TMP_PREFIX = "divediz-wayland-"

    def capabilities(self):
        # A compositor puts every new window where it chooses; the
        # program's moves do nothing and it cannot learn where its windows
        # are. Keys from wtype close a Wayland popup: menus are walked by
        # the pointer.
        return Capabilities(platform="wayland", qt_platform="wayland", frames_windows=True,
                            moves_own_windows=False, knows_positions=False, dialog_offset=None,
                            menus_by_pointer=True, lists_wayland_windows=True, start_timeout=10)

    def _base_env(self):
        base = dict(super()._base_env(), XDG_SESSION_TYPE="wayland")
        self._start_buses(base)
        return base

    def launch(self, argv, env=None):
        return spawn(argv, harness.without_none(self.program_env(env)), stderr=subprocess.DEVNULL)

    # ---- windows ---------------------------------------------------------
    def window(self, title):
        return next((w["id"] for w in self.windows() if w["name"] == title), None)

    def _listed(self, handle):
        w = next((w for w in self.windows() if w["id"] == handle), None)
        if w is None:
            raise harness.NotYet(f"no window {handle!r}; windows: {self.windows()}")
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
