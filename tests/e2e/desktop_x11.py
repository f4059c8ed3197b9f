"""The X11 desktops: Xvfb (or Xorg's dummy driver with several monitors)
with a window manager (or none), session bus and accessibility bus;
windows, input and pixels through the X tools (xdotool, xwininfo, xprop,
import), the keyboard's layouts and input methods (desktop_input). Also
the X11 program on a Wayland compositor's XWayland (XWaylandDesktop),
where the compositor is the window manager: KWin's and mutter's
(desktop_kwin, desktop_mutter)."""
import copy
import ctypes
import dataclasses
import os
import re
import shutil
import signal
import subprocess

from desktop import Capabilities, Desktop
from desktop_input import X11Keyboard
from harness import HERE, NotYet, _groups, check_tools, spawn, wait_for
from registry import check, not_applicable, retried_inside
from wayland_wire import PointerInput


# How each window manager is started on the private X display. Each gets a
# bare configuration with nothing bound to the keys and clicks the tests
# send; GNOME's and KDE's settings stay in memory.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--config-file", os.path.join(HERE, "openbox-rc.xml")],
    "metacity": ["metacity", "--no-composite"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "kwin_x11": ["kwin_x11", "--no-kactivities"],
}
WM_ENV = {"metacity": {"GSETTINGS_BACKEND": "memory"},
          "kwin_x11": {"KWIN_COMPOSE": "N", "QT_QPA_PLATFORM": "xcb"}}
# Taken from the suite's own environment to the window manager: GTK's
# window managers (metacity) then report X errors synchronously, naming
# the request that failed.
WM_PASSED = ("GDK_SYNCHRONIZE",)


def x_transient_for(x, wid):
    """The X window wid belongs to (WM_TRANSIENT_FOR), or None; x runs an X tool."""
    m = re.search(r"window id # (0x[0-9a-f]+)", x(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"]))
    return int(m.group(1), 16) if m else None


# Window managers that neither list nor answer _NET_REQUEST_FRAME_EXTENTS
# (KWin 5, on X11 and as XWayland's window manager): a window's frame is
# known only once it shows.
FRAME_ONLY_ONCE_SHOWN = ("kwin_x11", "kwin_wayland")


def x_popups(x, instance):
    """Mapped override-redirect top-levels of the program (its menus)."""
    out = []
    for line in x(["xwininfo", "-root", "-children"]).splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+) .*\("%s" "' % re.escape(instance), line, re.I)
        if not m:
            continue
        attrs = x(["xwininfo", "-id", m.group(1)], check=False)
        if "Map State: IsViewable" in attrs and "Override Redirect State: yes" in attrs:
            out.append(int(m.group(1), 16))
    return out


def x_grab(env, window, rect, grey=True):
    """The pixels of rect (x, y, w, h, in the window's own coordinates) of
    an X window ("root" or an id): grey levels row by row, or RGB bytes."""
    x, y, w, h = rect
    colours = ["-colorspace", "Gray", "-depth", "8", "gray:-"] if grey else ["-depth", "8", "rgb:-"]
    out = subprocess.run(["import", "-window", str(window), "-crop", f"{w}x{h}+{x}+{y}",
                          "+repage", *colours],
                         env=env, capture_output=True, timeout=10, check=True).stdout
    if len(out) != w * h * (1 if grey else 3):
        raise NotYet(f"grab of {rect} from {window}: {len(out)} bytes")
    return [out[r * w:(r + 1) * w] for r in range(h)] if grey else out


class X11Desktop(X11Keyboard, Desktop):
    """Xvfb + a window manager (or none) + session bus + accessibility bus.

    wm: a key of WINDOW_MANAGERS, or None for a bare X server.
    screen: the X screen's size, "WIDTHxHEIGHT".
    screens: how many X screens the display has (:N.0, :N.1 ...), each of
    that size; the window manager runs on the first.

    The desktop.Desktop methods, here through the X tools."""
    KEPT_ENV = ("PATH", "LANG", "LC_ALL", "TERM", "USER", "LOGNAME")

    def __init__(self, wm="openbox", screen="1280x1024", screens=1):
        check_tools()
        self.wm = wm
        self.screens = screens
        self.wm_proc = None
        if wm is not None and shutil.which(WINDOW_MANAGERS.get(wm, [wm])[0]) is None:
            raise SystemExit(f"e2e: missing window manager {wm} "
                             "(install scripts/packages/desktops.txt)")
        super().__init__(screen)

    def capabilities(self):
        return Capabilities(platform="x11", frames_windows=self.wm is not None,
                            xwayland="WAYLAND_DISPLAY" in self.env,
                            frame_before_showing=self.wm not in FRAME_ONLY_ONCE_SHOWN)

    def _start(self):
        base = self._base_env()
        self._start_x(base)
        self._start_buses(base)
        self.env = base
        if self.wm == "xfwm4":
            # xfwm4 reads its key bindings from xfconf (started by the bus).
            folder = os.path.join(self.home, ".config/xfce4/xfconf/xfce-perchannel-xml")
            os.makedirs(folder)
            shutil.copy(os.path.join(HERE, "xfwm4-shortcuts.xml"),
                        os.path.join(folder, "xfce4-keyboard-shortcuts.xml"))
        if self.wm is not None:
            self.start_wm()
        self._session_up(base, "DISPLAY")

    def _start_x(self, base):
        """Xvfb with self.screens screens of self.screen; base gets its DISPLAY."""
        screens = [a for n in range(self.screens) for a in ("-screen", str(n), "%dx%dx24" % self.screen)]
        self._spawn_display(["Xvfb", *screens, "-nolisten", "tcp", "-noreset"], base,
                            "Xvfb did not report a display")

    def _spawn_display(self, args, base, failure, **kw):
        """Starts an X server (args, to which -displayfd is added) and waits
        until it reports its display; base gets its DISPLAY."""
        rfd, wfd = os.pipe()
        server = spawn([*args, "-displayfd", str(wfd)], base, pass_fds=(wfd,),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
        self.procs.append(server)
        os.close(wfd)
        with os.fdopen(rfd) as pipe:
            num = pipe.readline().strip()
        if not num:
            raise RuntimeError(failure)
        base["DISPLAY"] = ":" + num

    def start_wm(self):
        """Starts the window manager and waits until it has announced itself."""
        self.log = os.path.join(self.tmp, "wm.log")
        env = dict(self.env, **WM_ENV.get(self.wm, {}))
        env.update({k: os.environ[k] for k in WM_PASSED if k in os.environ})
        with open(self.log, "a") as log:
            self.wm_proc = spawn(WINDOW_MANAGERS[self.wm], env, stdout=log, stderr=log)
        self.procs.append(self.wm_proc)
        wait_for(self.wm, self._wm_up, timeout=20)

    def kill_wm(self):
        """Ends the window manager the hard way (SIGKILL): it leaves its
        announcement on the root window behind."""
        self.procs.remove(self.wm_proc)
        _groups.remove(self.wm_proc)
        os.killpg(self.wm_proc.pid, signal.SIGKILL)
        self.wm_proc.wait(5)
        self.wm_proc = None

    def _wm_up(self):
        """The window manager has announced itself and what it supports: the
        root names its check window, which names itself (a killed window
        manager leaves the root naming a window that is gone)."""
        root = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"],
                      check=False)
        check = re.search(r"_NET_SUPPORTING_WM_CHECK\(WINDOW\): window id # (0x[0-9a-f]+)", root)
        if not check or "_NET_WM_STATE" not in root:
            return False
        own = self.x(["xprop", "-id", check.group(1), "_NET_SUPPORTING_WM_CHECK"], check=False)
        return ("window id # " + check.group(1)) in own

    def keeps_above(self):
        return self.supports("_NET_WM_STATE_ABOVE")

    def work_area(self):
        """The screen less the desktop's panels (_NET_WORKAREA), (x, y, w, h)."""
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                      self.x(["xprop", "-root", "_NET_WORKAREA"], check=False))
        return tuple(map(int, m.groups())) if m else (0, 0, *self.screen)

    def supports(self, atom):
        """Whether the window manager lists atom in _NET_SUPPORTED."""
        if self.wm is None:
            return False
        return re.search(r"\b%s\b" % atom,
                         self.x(["xprop", "-root", "_NET_SUPPORTED"], check=False)) is not None

    def on_screen(self, number):
        """This desktop as seen from its X screen `number`: the programs
        started through the copy, and its X tools, use :N.number."""
        view = copy.copy(self)
        view.env = dict(self.env, DISPLAY="%s.%d" % (self.env["DISPLAY"].split(".")[0], number))
        return view

    def window(self, title):
        """The visible top-level with exactly this title, or None."""
        ids = self.visible_windows(title)
        return ids[0] if ids else None

    def visible_windows(self, title):
        """The visible windows with exactly this title, as xdotool finds them."""
        search = ["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"]
        out = subprocess.run(search, env=self.env, capture_output=True, text=True, timeout=10)
        if "BadWindow" in out.stderr:
            # xdotool walks the window tree and dies on a window destroyed
            # under it (a frame the window manager has just let go) with
            # nothing found: a glitch of the tool, searched once more.
            retried_inside("xdotool search, searched again", out.stderr.strip().splitlines()[0])
            out = subprocess.run(search, env=self.env, capture_output=True, text=True, timeout=10)
        return [int(w) for w in out.stdout.split()]

    def geometry(self, wid):
        """Client rectangle and outer top-left corner (via _NET_FRAME_EXTENTS)."""
        info = self.x(["xwininfo", "-id", str(wid)])
        val = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))  # noqa: E731
        x, y = val("Absolute upper-left X"), val("Absolute upper-left Y")
        ext = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                        self.x(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"]))
        left, right, top, bottom = map(int, ext.groups()) if ext else (0, 0, 0, 0)
        return {"x": x, "y": y, "w": val("Width"), "h": val("Height"),
                "outer": (x - left, y - top), "extents": (left, right, top, bottom),
                "outer_size": (val("Width") + left + right, val("Height") + top + bottom)}

    def frameless(self, wid):
        """Qt asks for no decorations through _MOTIF_WM_HINTS (flags 2, decorations 0)."""
        hints = self.x(["xprop", "-id", str(wid), "_MOTIF_WM_HINTS"])
        m = re.search(r"= (\w+), \w+, (\w+)", hints)
        return bool(m) and int(m.group(1), 0) & 2 and int(m.group(2), 0) == 0

    def outer_rect(self, wid):
        """Outer rectangle (x, y, w, h). A frameless window's is its client
        area: some window managers leave the framed days' _NET_FRAME_EXTENTS
        on it."""
        g = self.geometry(wid)
        if self.frameless(wid):
            return g["x"], g["y"], g["w"], g["h"]
        return (*g["outer"], *g["outer_size"])

    def title_bar(self, wid):
        """The height of the title bar the window manager draws over wid."""
        return 0 if self.frameless(wid) else self.geometry(wid)["extents"][2]

    def transient_for(self, wid):
        """The window wid belongs to (WM_TRANSIENT_FOR), or None."""
        return x_transient_for(self.x, wid)

    def shell(self, wid):
        """How the window reaches the screen: here always as an X11 window."""
        return "x11"

    def active(self):
        """The window with the keyboard focus (without a window manager there
        is no _NET_ACTIVE_WINDOW: the X server's input focus then)."""
        if self.wm is None:
            return int(self.x(["xdotool", "getwindowfocus", "-f"]).strip() or 0)
        # Before the first window is active the root may have no
        # _NET_ACTIVE_WINDOW at all (GNOME Shell).
        m = re.search(r"window id # (0x[0-9a-f]+)",
                      self.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False))
        return int(m.group(1), 16) if m else 0

    def focus(self, wid):
        """Asks for wid to be active (without a window manager, the X
        server's input focus is set directly); returns whether it is."""
        if self.active() == wid:
            return True
        how = "windowactivate" if self.wm is not None else "windowfocus"
        self.x(["xdotool", how, str(wid)], check=False)
        return False

    def minimise(self, wid):
        """Asks the window manager to iconify wid (ICCCM's WM_CHANGE_STATE,
        as a title bar's button or a taskbar does); none without one."""
        if self.wm is None:
            not_applicable("no window manager to iconify a window")
        self.x(["xdotool", "windowminimize", str(wid)])

    def minimised(self, wid):
        """Whether the window manager keeps wid iconified (WM_STATE Iconic)."""
        return "window state: Iconic" in self.x(["xprop", "-id", str(wid), "WM_STATE"], check=False)

    def popups(self):
        """Mapped override-redirect top-levels of the program (its menus)."""
        return x_popups(self.x, self.instance)

    # ---- input ---------------------------------------------------------
    def keys(self, *keys):
        self.x(["xdotool", "key", "--delay", "20", *keys])

    def key_at(self, keycode):
        """Presses and releases the key at an X keycode (XTEST), whatever
        its symbols on the layout in force (xdotool presses the first key
        that gives a symbol, on any level)."""
        xlib, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        display = xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        check(display, f"no X display {self.env['DISPLAY']}")
        try:
            for down in (1, 0):
                xtst.XTestFakeKeyEvent(display, keycode, down, 20)
            xlib.XSync(display, 0)
        finally:
            xlib.XCloseDisplay(display)

    def chord(self, mods, key, held=None):
        """mods held, key pressed and released; then held() (a wait, say) runs
        before the mods are let go."""
        down = [a for m in mods for a in ("keydown", m)]
        self.x(["xdotool", *down, "keydown", key, "keyup", key])
        try:
            if held:
                held()
        finally:
            self.x(["xdotool", *[a for m in reversed(mods) for a in ("keyup", m)]])

    def move(self, x, y):
        self.x(["xdotool", "mousemove", *self._screen_option(), str(x), str(y)])

    def button(self, number, down):
        self.x(["xdotool", "mousedown" if down else "mouseup", str(number)])

    def click(self, x, y, button=1):
        self.x(["xdotool", "mousemove", *self._screen_option(), str(x), str(y), "click", str(button)])

    def _screen_option(self):
        """xdotool moves the pointer on the X screen it is on; a program on
        another screen of the display (DISPLAY=:N.1) is pointed at on its own."""
        screen = self.env["DISPLAY"].partition(".")[2]
        return ["--screen", screen] if screen else []

    # ---- pixels --------------------------------------------------------
    def grey(self, rect):
        """Grey levels of a screen rectangle (x, y, w, h), row by row."""
        return x_grab(self.env, "root", rect)

    def shot(self, rect):
        """The pixels of a screen rectangle, to tell whether they changed."""
        return b"".join(self.grey(rect))


# Xorg's dummy driver: outputs DUMMY0 ... DUMMY15, of which DUMMY0 is on at
# the start and the others once xrandr gives them a mode (the modes of the
# monitor section); the frame buffer grows up to the virtual size.
XORG_DUMMY_CONF = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
  Option "AllowMouseOpenFail" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 5760 1080
  EndSubSection
EndSection
"""


class XorgMonitorsDesktop(X11Desktop):
    """Xorg with the dummy driver in place of Xvfb: one X screen of several
    monitors (RandR outputs DUMMY0, DUMMY1 ...), switched on and off and
    given other modes with xrandr while the program runs, as when a monitor
    is unplugged or a laptop's resolution drops. monitors: how many are on
    at the start, each 1920 x 1080, side by side from DUMMY0. No VT and no
    input devices of its own (xdotool's XTEST devices drive it); its own
    configuration and log file in the desktop's folder (Xorg takes no
    folder of configuration snippets outside its own search path: the
    system's, which adds no device here)."""

    def __init__(self, wm="openbox", monitors=2):
        self.monitor_count = monitors
        super().__init__(wm=wm, screen="%dx1080" % (1920 * monitors))

    def capabilities(self):
        return dataclasses.replace(super().capabilities(), switches_monitors=True)

    def _start_x(self, base):
        conf = os.path.join(self.tmp, "xorg.conf")
        with open(conf, "w") as f:
            f.write(XORG_DUMMY_CONF)
        self.x_log = os.path.join(self.tmp, "xorg.log")
        self._spawn_display(["Xorg", "-noreset", "+extension", "RANDR", "-nolisten", "tcp",
                             "-config", conf, "-logfile", self.x_log], base,
                            f"Xorg did not report a display (its log: {self.x_log})", cwd=self.tmp)
        self.env = base
        for n in range(self.monitor_count):
            self.set_monitor(f"DUMMY{n}", "1920x1080", (1920 * n, 0))

    def monitors(self):
        """The monitors that are on, {name: (x, y, w, h)}, as RandR lists them."""
        out = self.x(["xrandr", "--listmonitors"])
        return {m.group(5): tuple(int(m.group(i)) for i in (3, 4, 1, 2)) for m in re.finditer(
            r"^\s*\d+: \S+ (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)\s+(\S+)$", out, re.M)}

    def set_monitor(self, name, mode=None, at=None):
        if mode is None:
            self.x(["xrandr", "--output", name, "--off"])
            wait_for(f"{name} off", lambda: name not in self.monitors())
            return
        # An output the driver has never lit lists no modes until given one.
        self.x(["xrandr", "--addmode", name, mode], check=False)
        self.x(["xrandr", "--output", name, "--mode", mode, "--pos", "%dx%d" % at])
        w, h = map(int, mode.split("x"))
        wait_for(f"{name} at {mode}", lambda: self.monitors().get(name) == (*at, w, h))


class XWaylandDesktop(PointerInput, X11Desktop):
    """The X11 program on a Wayland compositor's XWayland, the compositor
    standing in for both the X server and the window manager, as in a
    Plasma or GNOME session: geometry and keys through the X tools, the
    pointer through a client of the compositor's own (self.pointer: XTEST
    on XWayland reaches X clients only, not the title bars the compositor
    draws). A subclass starts the compositor (_start_compositor(base):
    base gets DISPLAY and WAYLAND_DISPLAY; self.pointer is set before the
    first input) and names what its X tools need besides DISPLAY
    (EXPORTED)."""
    EXPORTED = ("DISPLAY",)

    def _start(self):
        base = self._base_env()
        self._start_buses(base)
        self._start_compositor(base)
        self.env = base
        wait_for(self.wm, self._wm_up, timeout=20)
        self._session_up(base, *self.EXPORTED)

    def _start_compositor(self, base):
        raise NotImplementedError

    def _x_grab_holding(self, rect, windows, grey):
        """The pixels of rect from the first of the X windows (ids) that
        holds it whole and is shown: XWayland keeps each top-level's
        pixels, but no root window to grab."""
        x, y, w, h = rect
        for wid in windows:
            info = self.x(["xwininfo", "-id", str(wid)], check=False)
            v = {k: int(n) for k, n in re.findall(
                r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
            if len(v) < 4 or "Map State: IsViewable" not in info:
                continue
            wx, wy = v["Absolute upper-left X"], v["Absolute upper-left Y"]
            if wx <= x and wy <= y and x + w <= wx + v["Width"] and y + h <= wy + v["Height"]:
                return x_grab(self.env, wid, (x - wx, y - wy, w, h), grey)
        raise NotYet(f"no X window holds {rect}")
