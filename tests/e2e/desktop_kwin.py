"""KWin's Wayland compositor (kwin_wayland --virtual): with the program on
Wayland itself (geometry from KWin scripts over D-Bus), or on KWin's
XWayland standing in for the X server and the window manager; input
through KWin's fake input, pixels from KWin's screenshots where it offers
them."""
import os
import re
import shutil
import subprocess
import time

import harness
from desktop_wayland import KeysInput, PointerInput, WaylandDesktop, grey_rows, session_bus
from desktop_x11 import Desktop
from harness import spawn, wait_for
from registry import skip
from wayland_wire import FakeInput, XDisplaySockets


# KWin as these tests run it: any client may use its fake input and take
# screenshots.
KWIN_ENV = {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"}


def kwin_screenshot(bus, rect):
    """The RGB pixels of a screen rectangle from KWin's screenshot interface
    (KWin started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1): raw 32-bit
    pixels (blue, green, red, alpha) through a pipe."""
    from gi.repository import Gio, GLib
    x, y, w, h = rect
    r, wfd = os.pipe()
    try:
        fds = Gio.UnixFDList.new()
        fds.append(wfd)  # a copy, closed with the list
        os.close(wfd)
        info = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
            "CaptureArea", GLib.Variant("(iiuua{sv}h)", (x, y, w, h, {}, 0)), None,
            Gio.DBusCallFlags.NONE, 10000, fds, None)[0].unpack()[0]
        del fds  # its copy of the pipe's end: the read below ends with KWin's
        data = b""
        while chunk := os.read(r, 1 << 16):
            data += chunk
    finally:
        os.close(r)
    if (info["width"], info["height"]) != (w, h) or info["format"] not in (4, 5, 6):
        raise AssertionError(f"KWin's screenshot of {rect}: {info}")
    stride = info["stride"]
    rgb = bytearray(w * h * 3)
    for row in range(h):
        line, at = data[row * stride:row * stride + w * 4], row * w * 3
        for channel in range(3):
            rgb[at + channel:at + w * 3:3] = line[2 - channel::4]
    return bytes(rgb)


def kwin_shots(env):
    """Whether KWin offers screenshots (its screenshot effect, which KWin 6
    supports only when compositing with OpenGL)."""
    out = harness.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                       "/org/kde/KWin/ScreenShot2", "org.freedesktop.DBus.Introspectable.Introspect"],
                      env, check=False)
    return "org.kde.KWin.ScreenShot2" in out


# Lists KWin's windows on its log: id, the id of the window it belongs to,
# frame and client (buffer) rectangles, whether it is active, whether it is
# a popup (KWin 6 lists popup menus too), caption.
# KWin 6 renamed the script API's clients to windows (windowList(),
# activeWindow); the scripts take whichever this KWin has.
KWIN_WINDOWS_JS = """
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
all.forEach(function (c) {
  print("DIVEDIZ-WINDOW|" + c.internalId + "|" + (c.transientFor ? c.transientFor.internalId : "")
        + "|" + c.frameGeometry + "|" + c.bufferGeometry + "|" + c.active + "|" + c.popupWindow
        + "|" + c.caption);
});
"""
KWIN_ACTIVATE_JS = """
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
all.forEach(function (c) {
  if ("" + c.internalId != "%s") return;
  if (workspace.windowList) workspace.activeWindow = c; else workspace.activeClient = c;
});
"""


class KWinDesktop(KeysInput, WaylandDesktop):
    """kwin_wayland --virtual; geometry from KWin scripts run over D-Bus,
    input through fake input. KWin runs as root; its binary is copied (its
    file capability makes exec fail here). KWin puts info and help over the
    window they belong to."""
    wm = "kwin_wayland"
    dialog_offset = 2

    def _start(self):
        base = self._base_env()
        kwin = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        self.log = os.path.join(self.tmp, "kwin.log")
        w, h = self.screen
        with open(self.log, "w") as log:
            self.procs.append(spawn(
                [kwin, "--virtual", "--socket", "wayland-kwin", "--width", str(w), "--height", str(h)],
                dict(base, QT_LOGGING_RULES="kwin_scripting=true", **KWIN_ENV),
                stdout=log, stderr=log))
        base["WAYLAND_DISPLAY"] = os.path.join(self.runtime, "wayland-kwin")
        wait_for("KWin's Wayland socket", lambda: os.path.exists(base["WAYLAND_DISPLAY"]),
                 timeout=20)
        self.env = base
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"],
                          WAYLAND_DISPLAY=base["WAYLAND_DISPLAY"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for("accessibility bus", self._a11y_bus_up)
        self.runs = 0
        wait_for("KWin scripting", lambda: self._script("") is not None, timeout=20)
        self.pointer = FakeInput(base["WAYLAND_DISPLAY"], self.screen)
        self.bus = session_bus(base["DBUS_SESSION_BUS_ADDRESS"])
        # Without screenshots (KWin 6 here) menus are found in KWin's list
        # of windows and walked by keys.
        self.kwin_shots = kwin_shots(self.env)
        self.menus_by_pointer = self.kwin_shots

    def _script(self, js):
        """Runs js as a KWin script; the lines it printed, or None where
        KWin did not take it."""
        self.runs += 1
        name = f"divediz{self.runs}"
        path = os.path.join(self.tmp, name + ".js")
        with open(path, "w") as f:
            f.write(js + '\nprint("DIVEDIZ-END");\n')
        kwin = ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin"]
        reply = self.x([*kwin, "/Scripting", "org.kde.kwin.Scripting.loadScript",
                        "string:" + path, "string:" + name], check=False)
        m = re.search(r"int32 (-?\d+)", reply)
        if not m or int(m.group(1)) < 0:
            return None
        before = open(self.log, errors="replace").read().count("DIVEDIZ-END")
        # The script's object: /Scripting/Script<n> on KWin 6, /<n> before.
        for obj in ("/Scripting/Script" + m.group(1), "/" + m.group(1)):
            if "method return" in self.x([*kwin, obj, "org.kde.kwin.Script.run"], check=False):
                break
        found = None
        for _ in range(250):
            runs = open(self.log, errors="replace").read().split("DIVEDIZ-END")
            if len(runs) > before + 1:  # this run's lines end with its own END
                found = runs[before].splitlines()
                break
            time.sleep(0.02)
        self.x([*kwin, "/Scripting", "org.kde.kwin.Scripting.unloadScript", "string:" + name],
               check=False)
        return found

    def windows(self):
        rect = lambda t: tuple(round(float(v)) for v in re.findall(r"-?[\d.]+", t))  # noqa: E731
        out = []
        for line in self._script(KWIN_WINDOWS_JS) or []:
            m = re.search(r"DIVEDIZ-WINDOW\|(.*)", line)
            if not m:
                continue
            handle, owner, frame, client, active, popup, caption = m.group(1).split("|", 6)
            f, c = rect(frame), rect(client)
            out.append({"id": handle, "owner": owner or None, "name": caption,
                        "shell": "xdg_shell", "outer": f, "client": c, "title_bar": c[1] - f[1],
                        "focused": active == "true", "popup": popup == "true"})
        return out

    def popups(self):
        if self.menus_by_pointer:
            return super().popups()
        return [w["id"] for w in self.windows() if w["popup"]]

    def shot(self, rect):
        if not self.kwin_shots:
            skip(f"KWin ({self.wm}) gives no screenshots here: its screenshot effect "
                 "needs OpenGL compositing, which its virtual output without a GPU lacks")
        return kwin_screenshot(self.bus, rect)

    def window(self, title):
        # KWin drops a caption's leading blank.
        return super().window(title.strip())

    def transient_for(self, handle):
        return self._listed(handle)["owner"]

    def focus(self, handle):
        if self.active() == handle:
            return True
        self._script(KWIN_ACTIVATE_JS % handle)
        return False


class KWinXWaylandDesktop(PointerInput, Desktop):
    """KWin's Wayland compositor with its XWayland standing in for both the
    X server and the window manager: the program is an X11 client there,
    as in a Plasma session. Geometry and keys through the X tools; the
    pointer through KWin's fake input (XTEST on XWayland reaches X clients
    only, not the title bars KWin draws); pixels from KWin's screenshots
    (XWayland keeps no root window to grab). KWin's binary is copied (its
    file capability makes exec fail here)."""

    def __init__(self, screen="1280x1024"):
        super().__init__(wm="kwin_wayland", screen=screen)

    def _start(self):
        base = self._base_env()
        self.procs += harness.start_buses(base)
        kwin = os.path.join(self.tmp, self.wm)
        shutil.copy(shutil.which(self.wm), kwin)
        w, h = self.screen
        # KWin gets the X display's sockets from here: KWin 6 starts its
        # XWayland only when the first X client connects to them.
        self.x_sockets = XDisplaySockets()
        self.procs.append(spawn(
            [kwin, "--virtual", "--xwayland", *self.x_sockets.kwin_args(),
             "--socket", "wayland-kwin", "--width", str(w), "--height", str(h)],
            dict(base, **KWIN_ENV), pass_fds=self.x_sockets.fds(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        base["DISPLAY"] = self.x_sockets.display
        base["WAYLAND_DISPLAY"] = os.path.join(self.runtime, "wayland-kwin")
        base["XDG_SESSION_TYPE"] = "wayland"  # as a Plasma session says
        self.env = base
        os.environ.update(DISPLAY=base["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for("KWin's Wayland socket", lambda: os.path.exists(base["WAYLAND_DISPLAY"]),
                 timeout=20)
        wait_for(self.wm, self._wm_up, timeout=20)
        wait_for("accessibility bus", self._a11y_bus_up)
        self.pointer = FakeInput(base["WAYLAND_DISPLAY"], self.screen)
        self.bus = session_bus(base["DBUS_SESSION_BUS_ADDRESS"])
        self.kwin_shots = kwin_shots(self.env)

    def close(self):
        super().close()
        if getattr(self, "x_sockets", None):
            self.x_sockets.close()

    def shot(self, rect):
        return kwin_screenshot(self.bus, rect) if self.kwin_shots else self._x_shot(rect)

    def grey(self, rect):
        return grey_rows(self.shot(rect), rect)

    def _x_shot(self, rect):
        """The RGB pixels of rect from the program's X window that holds it
        (a menu first): XWayland keeps each top-level's pixels. KWin 6 takes
        screenshots only when it composites with OpenGL, which its virtual
        output without a GPU does not."""
        x, y, w, h = rect
        for wid in [*self.popups(), *self.x(["xdotool", "search", "--onlyvisible", "--classname",
                                             self.instance], check=False).split()]:
            info = self.x(["xwininfo", "-id", str(wid)], check=False)
            v = {k: int(n) for k, n in re.findall(
                r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
            if len(v) < 4:
                continue
            wx, wy = v["Absolute upper-left X"], v["Absolute upper-left Y"]
            if wx <= x and wy <= y and x + w <= wx + v["Width"] and y + h <= wy + v["Height"]:
                return subprocess.run(
                    ["import", "-window", str(wid), "-crop", f"{w}x{h}+{x - wx}+{y - wy}",
                     "+repage", "-depth", "8", "rgb:-"],
                    env=self.env, capture_output=True, timeout=10, check=True).stdout
        raise AssertionError(f"no window of the program holds {rect}")
