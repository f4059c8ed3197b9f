"""GNOME's compositor, mutter (headless, a virtual monitor), with the
program on its XWayland or on Wayland itself, and how mutter and GNOME
Shell are started; input through mutter's remote desktop interface."""
import dataclasses
import json
import os
import re
import subprocess

from atspi import Atspi, top_levels
from desktop import UNKNOWN
from desktop_wayland import WaylandDesktop, session_bus
from desktop_x11 import XWaylandDesktop
from harness import ToolFailed, spawn, wait_for
from registry import skip
from wayland_wire import KeysInput, PointerDevice, xwayland_display


class RemoteDesktop(PointerDevice):
    """Input through mutter's RemoteDesktop interface over D-Bus: keys by
    keysym, buttons by evdev code, the pointer by relative motion (absolute
    motion needs a screen cast stream, that is PipeWire). The pointer is
    first pushed into a corner of the screen, where mutter stops it;
    from there on this object knows where it is (mutter does not speed up
    a virtual device's motion)."""

    NAME, PATH = "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"
    KEYSYMS = {"Escape": 0xff1b, "F1": 0xffbe, "Up": 0xff52, "Down": 0xff54, "Right": 0xff53,
               "Return": 0xff0d, "ctrl": 0xffe3, "alt": 0xffe9, "shift": 0xffe1}
    def __init__(self, bus, size):
        self.bus = bus
        self.session = self._call(self.PATH, self.NAME, "CreateSession")[0]
        self._session("Start")
        # Into the bottom-right corner (the top-left one is GNOME Shell's
        # hot corner, which opens its overview).
        self._session("NotifyPointerMotionRelative", "(dd)", (100000.0, 100000.0))
        self.at = (size[0] - 1, size[1] - 1)
        # A headless seat has a keyboard from the first key on: a client
        # that binds it then gets that first press as held already (in
        # wl_keyboard.enter), not as a press. A Shift first makes it now.
        self.key("shift", True)
        self.key("shift", False)

    def _call(self, path, iface, method, sig=None, args=None):
        from gi.repository import Gio, GLib
        return self.bus.call_sync(self.NAME, path, iface, method,
                                  GLib.Variant(sig, args) if sig else None, None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def _session(self, method, sig=None, args=None):
        return self._call(self.session, self.NAME + ".Session", method, sig, args)

    def move(self, x, y):
        self._session("NotifyPointerMotionRelative", "(dd)",
                      (float(x - self.at[0]), float(y - self.at[1])))
        self.at = (x, y)

    def button(self, number, down):
        self._session("NotifyPointerButton", "(ib)", (self.BTN[number], down))

    def key(self, name, down):
        self._session("NotifyKeyboardKeysym", "(ub)", (self.KEYSYMS.get(name, ord(name[0])), down))


def start_mutter(desk, base, shell=False):
    """mutter --headless (or GNOME Shell, mutter with the shell around it)
    with a virtual monitor of the desktop's size on the session bus of base
    (GNOME's settings kept in memory); base gets WAYLAND_DISPLAY, DISPLAY
    and XAUTHORITY (mutter's XWayland); desk gets bus and pointer."""
    desk.log = os.path.join(desk.tmp, "mutter.log")
    w, h = desk.screen
    env = dict(base, GSETTINGS_BACKEND="memory")
    if shell:
        # A small extension of GNOME Shell's puts it in its unsafe mode (as
        # its Looking Glass can), where its Eval answers: the tests read
        # where windows are through it. GNOME's settings from a key file.
        folder = os.path.join(desk.home, ".local/share/gnome-shell/extensions", SHELL_EXTENSION)
        os.makedirs(folder)
        for name, text in shell_extension_files().items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        settings = os.path.join(base["XDG_CONFIG_HOME"], "glib-2.0/settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            # No banners (Do Not Disturb): the one telling of unsafe mode
            # would cover windows for a while.
            f.write(f"[org/gnome/shell]\nenabled-extensions=['{SHELL_EXTENSION}']\n"
                    "[org/gnome/desktop/notifications]\nshow-banners=false\n")
        env["GSETTINGS_BACKEND"] = "keyfile"
        # GNOME Shell asks logind on the system bus for its session and
        # gives up without a system bus; an empty bus stands in for it.
        system = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], base,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        desk.procs.append(system)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = system.stdout.readline().strip()
    with open(desk.log, "w") as log:
        desk.procs.append(spawn(
            ["gnome-shell" if shell else "mutter", "--headless", "--wayland",
             "--virtual-monitor", f"{w}x{h}", "--wayland-display", "wayland-mutter"],
            env, stdout=log, stderr=log))
    base["WAYLAND_DISPLAY"] = os.path.join(desk.runtime, "wayland-mutter")
    base["DISPLAY"] = wait_for("XWayland", lambda: xwayland_display(desk.runtime), timeout=20)
    base["XAUTHORITY"] = os.path.join(desk.runtime, wait_for("XWayland's authority", lambda: next(
        (n for n in os.listdir(desk.runtime) if n.startswith(".mutter-Xwaylandauth.")), None)))
    desk.bus = session_bus(base["DBUS_SESSION_BUS_ADDRESS"])
    desk.pointer = wait_for("mutter's remote desktop",
                            lambda: RemoteDesktop(desk.bus, desk.screen), timeout=10)
    if shell:
        # The shell ends its start-up in its overview, where keys go to its
        # search; the overview keeps the keyboard until it has slid away.
        wait_for("GNOME Shell out of its overview", lambda: shell_eval(
            desk.bus, "!Main.layoutManager._startingUp && (Main.overview.hide(),"
                      " !Main.overview.visible && !Main.overview.animationInProgress)"),
                 timeout=20)


# What the driver's X tools and clients take from a mutter desktop (its
# XWayland asks for its authority).
MUTTER_EXPORTED = ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")
SHELL_EXTENSION = "divediz-e2e@divediz"


def mutter_major():
    """The installed mutter's major version (GNOME's)."""
    out = subprocess.run(["mutter", "--version"], capture_output=True, text=True,
                         timeout=10, check=True).stdout
    return int(re.search(r"(\d+)\.", out).group(1))


def shell_extension_files():
    """The extension's files for the installed GNOME Shell: up to 44 a
    script of functions, from 45 on an ES module exporting an Extension."""
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True,
                         timeout=10, check=True).stdout
    major = int(re.search(r"(\d+)\.", out).group(1))
    if major < 45:
        code = ("function init() {}\n"
                "function enable() { global.context.unsafe_mode = true; }\n"
                "function disable() {}\n")
    else:
        code = ("import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';\n"
                "export default class extends Extension {\n"
                "    enable() { global.context.unsafe_mode = true; }\n"
                "    disable() {}\n"
                "}\n")
    return {"metadata.json": json.dumps({"uuid": SHELL_EXTENSION, "name": "divediz e2e",
                                         "description": "unsafe mode",
                                         "shell-version": [str(major)]}),
            "extension.js": code}


def shell_eval(bus, js):
    """The JSON value of a JavaScript expression evaluated in GNOME Shell."""
    from gi.repository import Gio, GLib
    ok, out = bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                            GLib.Variant("(s)", (js,)), None, Gio.DBusCallFlags.NONE, 5000,
                            None).unpack()
    if not ok:
        raise ToolFailed(f"GNOME Shell's Eval of {js!r}: {out}")
    return json.loads(out) if out else None


class MutterXWaylandDesktop(XWaylandDesktop):
    """GNOME's compositor, mutter (headless, a virtual monitor), or GNOME
    Shell, with its XWayland as the X server and mutter as its window
    manager: the program is an X11 client there, as in a GNOME session.
    The pointer through mutter's remote desktop interface."""
    EXPORTED = ("DISPLAY", "XAUTHORITY")

    def __init__(self, screen="1280x1024", shell=False):
        self.with_shell = shell
        super().__init__(wm="gnome-shell" if shell else "mutter", screen=screen)

    def capabilities(self):
        # Up to GNOME 43 mutter answers _NET_REQUEST_FRAME_EXTENTS for a
        # window not yet shown; from 44 on its title bars come from a client
        # of its own (mutter-x11-frames), and no answer comes before the
        # window shows (Debian 13's mutter 48: none within the program's
        # 500 ms), so there the client area is centred.
        return dataclasses.replace(super().capabilities(),
                                   frame_before_showing=mutter_major() < 44)

    def _start_compositor(self, base):
        base["XDG_SESSION_TYPE"] = "wayland"  # as a GNOME session says
        start_mutter(self, base, self.with_shell)

    def window(self, title):
        """The visible top-level with exactly this title, or None. From
        GNOME 44 on mutter draws its title bars in a client of its own
        (mutter-x11-frames), whose frame window takes the title of the
        window it holds: frames are left out."""
        return next((w for w in self.visible_windows(title) if "_MUTTER_FRAME_FOR(WINDOW)" not in self.x(
            ["xprop", "-id", str(w), "_MUTTER_FRAME_FOR"], check=False)), None)

    def title_bar(self, wid):
        """A window given its title bar back keeps its earlier frame's
        _NET_FRAME_EXTENTS while mutter waits for the new frame (from GNOME
        44 on drawn by mutter-x11-frames, a client of its own: seen for
        100-170 ms, the window still where the strip stood): the title bar
        counts once the window sits in its frame."""
        tree = self.x(["xwininfo", "-id", str(wid), "-tree"])
        if re.search(r"Parent window id: \S+ \(the root window\)", tree):
            return 0
        return super().title_bar(wid)

    def focus(self, wid):
        """GNOME Shell takes no activation request without a user's time
        (xdotool sends none): a click on the window's title bar (the
        strip's left edge, where it has none) activates it, as a person's."""
        if not self.with_shell or self.active() == wid:
            return super().focus(wid)
        x, y, w, _ = self.outer_rect(wid)
        self.click(x + w // 2, y + max(self.title_bar(wid) // 2, 2))
        return False

    def grey(self, rect):
        """mutter offers its screen only as a PipeWire stream: the pixels
        of the top-most X window that holds the whole rectangle."""
        x, y, w, h = rect
        holding = []  # top-most first
        for line in self.x(["xwininfo", "-root", "-children"]).splitlines():
            m = re.match(r"\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+", line)
            if m:
                wx, wy, ww, wh = (int(v) for v in m.group(4, 5, 2, 3))
                if wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh:
                    holding.append(m.group(1))
        return self._x_grab_holding(rect, holding, grey=True)


class MutterDesktop(KeysInput, WaylandDesktop):
    """mutter --headless with the program on Wayland itself. mutter tells
    no other client where a Wayland window is (that is gnome-shell's
    introspection, and gnome-shell needs logind's system bus to start) and
    shows its screen only as a PipeWire stream: windows are what the
    program's accessibility tree lists (titles, the active one), and a
    scenario that needs a window's place or the screen's pixels is skipped.
    mutter draws no frames for Wayland windows (Qt draws its own title
    bar). Input through mutter's remote desktop interface."""
    wm = "mutter"

    def capabilities(self):
        return dataclasses.replace(super().capabilities(), frames_windows=False,
                                   menus_by_pointer=False)

    def _start(self):
        base = self._base_env()
        start_mutter(self, base)
        self._session_up(base, *MUTTER_EXPORTED)

    def windows(self):
        """The program's top-level windows on the accessibility bus: title
        and whether it is active; no rectangles."""
        out = []
        for frame in top_levels():
            states = frame.get_state_set()
            if states.contains(Atspi.StateType.SHOWING):
                out.append({"id": frame.get_name(), "name": frame.get_name(),
                            "shell": "xdg_shell",
                            "focused": states.contains(Atspi.StateType.ACTIVE)})
        return out

    def _listed(self, handle):
        skip("mutter tells no other client where a Wayland window is")

    def transient_for(self, handle):
        return UNKNOWN

    def shell(self, handle):
        return "wayland"

    def focus(self, handle):
        return self.active() == handle

    def shot(self, rect):
        skip("bare mutter shows its screen only as a PipeWire stream")
