"""The X11 desktops: Xvfb with a window manager (or none), session bus and
accessibility bus; windows, input and pixels through the X tools
(xdotool, xwininfo, xprop, import)."""
import copy
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from harness import (HERE, _groups, _reap, a11y_bus_up, check_tools, kill_group, run, spawn,
                     start_buses, wait_for, without_none)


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


class Desktop:
    """Xvfb + a window manager (or none) + session bus + accessibility bus.

    wm: a key of WINDOW_MANAGERS, or None for a bare X server.
    screen: the X screen's size, "WIDTHxHEIGHT".
    screens: how many X screens the display has (:N.0, :N.1 ...), each of
    that size; the window manager runs on the first.

    What a Program asks of its desktop, here through the X tools: launch()
    the program; window() by title, its geometry(), outer_rect(),
    title_bar(), transient_for() and shell(), the active() window, focus()
    and popups(); input by keys(), chord(), move(), button() and click();
    pixels by grey(), shot() and ink(); and the few ways desktops differ
    (below). A desktop that differs is a class of its own with the same
    methods: the program under Wine (tests/windows/e2e_wine.py), Wayland
    compositors (wayland.py)."""
    platform = "x11"
    # Whether the program's own moves of its windows take effect (else the
    # desktop puts each new window where it chooses), whether the program
    # can learn where its windows are, and whether info and help are put
    # over the main window: their centres within this many pixels of its
    # (None: the desktop puts them elsewhere).
    moves_own_windows = True
    knows_positions = True
    dialog_offset = 1
    # Popup menus: listed as override-redirect windows and walked by keys,
    # or (Wayland) seen only as pixels and walked by the pointer.
    menus_by_pointer = False
    chords_reach_program = True  # Ctrl+Alt+D as sent here opens the debug window
    lists_wayland_windows = False  # window() finds X11 windows only
    instance = "divediz"  # the first part of the program's windows' WM_CLASS
    reader = None  # what reads the windows: None, the accessibility bus (program.AtspiReader)
    start_timeout = 5  # for the main window, once the program is on the accessibility bus
    focus_settles_in = 0  # seconds between the window manager's focus and the program's
    menus_take_keys_late = False
    # How far the help window's centre may be from the main window's
    # (x, y): vertically the program may be off by up to half the title bar
    # when it misjudges the frame.
    centre_slack = (1.5, 3)

    def __init__(self, wm="openbox", screen="1280x1024", screens=1):
        check_tools()
        self.wm = wm
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.screens = screens
        self.wm_proc = None
        if wm is not None and shutil.which(WINDOW_MANAGERS.get(wm, [wm])[0]) is None:
            raise SystemExit(f"e2e: missing window manager {wm} "
                             "(install scripts/packages/desktops.txt)")
        self.tmp = tempfile.mkdtemp(prefix="divediz-e2e-")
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
        base = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TERM", "USER", "LOGNAME")}
        base.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=self.home,
                    XDG_RUNTIME_DIR=self.runtime,
                    XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        return base

    def _start(self):
        base = self._base_env()
        rfd, wfd = os.pipe()
        screens = [a for n in range(self.screens) for a in ("-screen", str(n), "%dx%dx24" % self.screen)]
        xvfb = spawn(["Xvfb", "-displayfd", str(wfd), *screens,
                      "-nolisten", "tcp", "-noreset"], base, pass_fds=(wfd,),
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(wfd)
        with os.fdopen(rfd) as pipe:
            num = pipe.readline().strip()
        if not num:
            raise RuntimeError("Xvfb did not report a display")
        base["DISPLAY"] = ":" + num
        self.procs += start_buses(base)
        self.env = base
        if self.wm == "xfwm4":
            # xfwm4 reads its key bindings from xfconf (started by the bus).
            folder = os.path.join(self.home, ".config/xfce4/xfconf/xfce-perchannel-xml")
            os.makedirs(folder)
            shutil.copy(os.path.join(HERE, "xfwm4-shortcuts.xml"),
                        os.path.join(folder, "xfce4-keyboard-shortcuts.xml"))
        # Our own AT-SPI client and X tools talk to this desktop.
        os.environ.update(DISPLAY=base["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        if self.wm is not None:
            self.start_wm()
        wait_for("accessibility bus", self._a11y_bus_up)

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

    @property
    def frames_windows(self):
        """Whether a window manager draws title bars."""
        return self.wm is not None

    @property
    def xwayland(self):
        """Whether the X server is a Wayland compositor's XWayland."""
        return "WAYLAND_DISPLAY" in self.env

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

    def _a11y_bus_up(self):
        return a11y_bus_up(self.env)

    def x(self, args, check=True):
        return run(args, self.env, check)

    def on_screen(self, number):
        """This desktop as seen from its X screen `number`: the programs
        started through the copy, and its X tools, use :N.number."""
        view = copy.copy(self)
        view.env = dict(self.env, DISPLAY="%s.%d" % (self.env["DISPLAY"].split(".")[0], number))
        return view

    def program_env(self, extra=None):
        env = dict(self.env, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.update(extra or {})
        return env

    def window(self, title):
        """The visible top-level with exactly this title, or None."""
        search = ["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"]
        out = subprocess.run(search, env=self.env, capture_output=True, text=True, timeout=10)
        if "BadWindow" in out.stderr:
            # xdotool walks the window tree and dies on a window destroyed
            # under it (a frame the window manager has just let go) with
            # nothing found: a glitch of the tool, searched once more.
            print(f"xdotool glitch, searched again: {out.stderr.strip().splitlines()[0]}", flush=True)
            out = subprocess.run(search, env=self.env, capture_output=True, text=True, timeout=10)
        ids = out.stdout.split()
        return int(ids[0]) if ids else None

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
        m = re.search(r"window id # (0x[0-9a-f]+)",
                      self.x(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"]))
        return int(m.group(1), 16) if m else None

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

    def popups(self):
        """Mapped override-redirect top-levels of the program (its menus)."""
        out = []
        for line in self.x(["xwininfo", "-root", "-children"]).splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) .*\("%s" "' % re.escape(self.instance), line, re.I)
            if not m:
                continue
            attrs = self.x(["xwininfo", "-id", m.group(1)], check=False)
            if "Map State: IsViewable" in attrs and "Override Redirect State: yes" in attrs:
                out.append(int(m.group(1), 16))
        return out

    # ---- input ---------------------------------------------------------
    def keys(self, *keys):
        self.x(["xdotool", "key", "--delay", "20", *keys])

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
    def ink(self, rect):
        """Dark pixels on screen inside rect (x, y, w, h), as the eye sees them."""
        return sum(v < 128 for row in self.grey(rect) for v in row)

    def grey(self, rect):
        """Grey levels of a screen rectangle (x, y, w, h), row by row."""
        x, y, w, h = rect
        out = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "+repage", "-colorspace", "Gray", "-depth", "8", "gray:-"],
                             env=self.env, capture_output=True, timeout=10, check=True).stdout
        if len(out) != w * h:
            raise AssertionError(f"screen grab of {rect}: {len(out)} bytes")
        return [out[r * w:(r + 1) * w] for r in range(h)]

    def shot(self, rect):
        """The pixels of a screen rectangle, to tell whether they changed."""
        return b"".join(self.grey(rect))

    def launch(self, argv, env=None):
        """Starts the program (argv) on this desktop; env adds to its own
        (a None value takes the variable away)."""
        return spawn(argv, without_none(self.program_env(env)))

    def close(self):
        ended_before = [os.path.basename(p.args[0]) for p in self.procs if p.poll() is not None]
        for proc in reversed(self.procs):
            kill_group(proc)
        self.procs = []
        keep = os.environ.get("DIVEDIZ_WM_LOGS")
        log = getattr(self, "log", None)
        if keep and log and os.path.exists(log):
            os.makedirs(keep, exist_ok=True)
            shutil.copy(log, os.path.join(keep, "%s-%d-%s%s.log" % (
                self.wm, os.getpid(), time.strftime("%H%M%S"),
                "".join("-" + name + "-ended" for name in ended_before))))
        _reap()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
