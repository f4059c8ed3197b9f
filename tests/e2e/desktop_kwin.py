"""KWin's Wayland compositor (kwin_wayland --virtual): with the program on
Wayland itself (geometry from KWin scripts over D-Bus), or on KWin's
XWayland standing in for the X server and the window manager; input
through KWin's fake input, pixels from KWin's screenshots where it offers
them."""
import dataclasses
import os
import re
import shutil
import subprocess
import time

import harness
from desktop_wayland import WaylandDesktop, grey_rows, session_bus
from desktop_x11 import XWaylandDesktop
from harness import spawn, wait_for
from registry import skip
from wayland_wire import FakeInput, KeysInput, XDisplaySockets


# KWin as these tests run it: any client may use its fake input and take
# screenshots.
KWIN_ENV = {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"}


def kwin_binary(folder):
    """A copy of kwin_wayland in folder: KWin runs as root here, and its
    binary's file capability makes exec fail."""
    kwin = os.path.join(folder, "kwin_wayland")
    shutil.copy(shutil.which("kwin_wayland"), kwin)
    return kwin


class KWinClients:
    """What a KWin desktop drives KWin with, once its Wayland socket is
    there: fake input (self.pointer), the session bus (self.bus) and
    whether KWin takes screenshots (self.kwin_shots)."""

    def _kwin_clients(self, env):
        self.pointer = FakeInput(env["WAYLAND_DISPLAY"], self.screen)
        self.bus = session_bus(env["DBUS_SESSION_BUS_ADDRESS"])
        self.kwin_shots = kwin_shots(env)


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
        raise harness.NotYet(f"KWin's screenshot of {rect}: {info}")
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


class KWinDesktop(KWinClients, KeysInput, WaylandDesktop):
    """kwin_wayland --virtual; geometry from KWin scripts run over D-Bus,
    input through fake input. KWin puts info and help over the window they
    belong to."""
    wm = "kwin_wayland"

    def capabilities(self):
        # Without screenshots (KWin 6 here) menus are found in KWin's list
        # of windows and walked by keys.
        return dataclasses.replace(super().capabilities(), dialog_offset=2,
                                   menus_by_pointer=self.kwin_shots)

    def _start(self):
        base = self._base_env()
        kwin = kwin_binary(self.tmp)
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
        self._session_up(base, "WAYLAND_DISPLAY")
        self.runs = 0
        wait_for("KWin scripting", lambda: self._script("") is not None, timeout=20)
        self._kwin_clients(base)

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
        if self.kwin_shots:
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


class KWinXWaylandDesktop(KWinClients, XWaylandDesktop):
    """KWin's Wayland compositor with its XWayland standing in for both the
    X server and the window manager: the program is an X11 client there,
    as in a Plasma session. The pointer through KWin's fake input; pixels
    from KWin's screenshots, or from the program's X windows."""

    def __init__(self, screen="1280x1024"):
        super().__init__(wm="kwin_wayland", screen=screen)

    def _start_compositor(self, base):
        w, h = self.screen
        # KWin gets the X display's sockets from here: KWin 6 starts its
        # XWayland only when the first X client connects to them.
        self.x_sockets = XDisplaySockets()
        self.procs.append(spawn(
            [kwin_binary(self.tmp), "--virtual", "--xwayland", *self.x_sockets.kwin_args(),
             "--socket", "wayland-kwin", "--width", str(w), "--height", str(h)],
            dict(base, **KWIN_ENV), pass_fds=self.x_sockets.fds(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        base["DISPLAY"] = self.x_sockets.display
        base["WAYLAND_DISPLAY"] = os.path.join(self.runtime, "wayland-kwin")
        base["XDG_SESSION_TYPE"] = "wayland"  # as a Plasma session says
        wait_for("KWin's Wayland socket", lambda: os.path.exists(base["WAYLAND_DISPLAY"]),
                 timeout=20)

    def _start(self):
        super()._start()
        self._kwin_clients(self.env)

    def close(self):
        super().close()
        if getattr(self, "x_sockets", None):
            self.x_sockets.close()

    def shot(self, rect):
        """The RGB pixels of rect: from KWin's screenshot, or from the
        program's X window that holds it (a menu first). KWin 6 takes
        screenshots only when it composites with OpenGL, which its virtual
        output without a GPU does not."""
        if self.kwin_shots:
            return kwin_screenshot(self.bus, rect)
        return self._x_grab_holding(rect, [*self.popups(), *self.x(
            ["xdotool", "search", "--onlyvisible", "--classname", self.instance],
            check=False).split()], grey=False)

    def grey(self, rect):
        return grey_rows(self.shot(rect), rect)
