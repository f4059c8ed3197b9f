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
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time

import forms
import harness
from harness import spawn, wait_for
from registry import skip

USER = 65534  # nobody
TOOLS = ["sway", "swaymsg", "wtype", "grim", "Xwayland", "setpriv"]
SWAY_CONFIG = """
output HEADLESS-1 resolution {w}x{h} position 0 0
xwayland {xwayland}
default_border normal
default_floating_border normal
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
floating_minimum_size 1 x 1
focus_follows_mouse no
seat * hide_cursor 0
"""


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


class VirtualPointer:
    """A zwlr_virtual_pointer_v1 client speaking the Wayland wire protocol
    itself: header (object id, size << 16 | opcode), then 32-bit arguments;
    strings are length-prefixed and padded to four bytes."""

    BTN = {1: 0x110, 2: 0x112, 3: 0x111}  # linux/input-event-codes.h

    def __init__(self, path, size):
        self.size = size
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buf = b""
        self.ids = 1
        registry = self._new()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        for obj, op, data in self._roundtrip():
            if obj == registry and op == 0:
                name, = struct.unpack_from("<I", data)
                n, = struct.unpack_from("<I", data, 4)
                iface = data[8:8 + n - 1].decode()
                globals_[iface] = name
        if "zwlr_virtual_pointer_manager_v1" not in globals_:
            raise RuntimeError("compositor has no zwlr_virtual_pointer_manager_v1")
        seat = self._bind(registry, globals_["wl_seat"], "wl_seat", 1)
        manager = self._bind(registry, globals_["zwlr_virtual_pointer_manager_v1"],
                             "zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self._new()
        self._send(manager, 0, struct.pack("<II", seat, self.pointer))
        list(self._roundtrip())
        self.t0 = time.monotonic()

    def _new(self):
        self.ids += 1
        return self.ids

    def _bind(self, registry, name, iface, version):
        new = self._new()
        s = iface.encode() + b"\0"
        s += b"\0" * (-len(s) % 4)
        self._send(registry, 0, struct.pack("<II", name, len(iface) + 1) + s
                   + struct.pack("<II", version, new))
        return new

    def _send(self, obj, op, payload):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | op) + payload)

    def _roundtrip(self):
        """Events up to the answer of a wl_display.sync."""
        callback = self._new()
        self._send(1, 0, struct.pack("<I", callback))
        while True:
            while len(self.buf) < 8 or len(self.buf) < (struct.unpack_from("<I", self.buf, 4)[0] >> 16):
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("compositor closed the connection")
                self.buf += chunk
            obj, word = struct.unpack_from("<II", self.buf)
            size, op = word >> 16, word & 0xffff
            data, self.buf = self.buf[8:size], self.buf[size:]
            if obj == 1 and op == 0:
                raise RuntimeError(f"Wayland error: {data!r}")
            if obj == callback:
                return
            yield obj, op, data

    def _ms(self):
        return int((time.monotonic() - self.t0) * 1000) & 0xffffffff

    def move(self, x, y):
        w, h = self.size
        self._send(self.pointer, 1, struct.pack("<IIIII", self._ms(), x, y, w, h))
        self._send(self.pointer, 4, b"")  # frame
        list(self._roundtrip())

    def button(self, number, down):
        self._send(self.pointer, 2, struct.pack("<III", self._ms(), self.BTN[number], int(down)))
        self._send(self.pointer, 4, b"")
        list(self._roundtrip())

    def click(self, x, y, number=1):
        self.move(x, y)
        time.sleep(0.05)
        self.button(number, True)
        time.sleep(0.05)
        self.button(number, False)


def xwayland_display(runtime):
    """The display of the XWayland that a compositor with this runtime
    folder started (wlroots forks it off twice), once it listens."""
    mark = b"XDG_RUNTIME_DIR=" + runtime.encode() + b"\0"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
            if not args[0].endswith(b"Xwayland"):
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if mark not in f.read():
                    continue
        except OSError:
            continue
        disp = next((a.decode() for a in args if re.fullmatch(rb":\d+", a)), None)
        if disp and os.path.exists(f"/tmp/.X11-unix/X{disp[1:]}"):
            return disp
    return None


class XDisplaySockets:
    """A free X display reserved the way X servers reserve one (its lock
    file /tmp/.X<n>-lock) with its listening sockets (the file in
    /tmp/.X11-unix and the abstract one), for a compositor to hand to its
    XWayland (as Plasma's kwin_wayland_wrapper does): the display is known
    before XWayland runs, which KWin 6 starts only at the first X client."""

    def __init__(self, first=40, last=400):
        self.display = None
        for n in range(first, last):
            lock = f"/tmp/.X{n}-lock"
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(fd, b"%10d\n" % os.getpid())
            os.close(fd)
            path = f"/tmp/.X11-unix/X{n}"
            socks = []
            try:
                for address in (path, "\0" + path):
                    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    socks.append(sock)
                    sock.bind(address)
                    sock.listen(16)
            except OSError:
                for sock in socks:
                    sock.close()
                if len(socks) > 1:  # the file was ours
                    os.unlink(path)
                os.unlink(lock)
                continue
            self.display, self.lock, self.path, self.socks = f":{n}", lock, path, socks
            return
        raise RuntimeError(f"no free X display in :{first} to :{last - 1}")

    def kwin_args(self):
        """kwin_wayland's arguments that hand it the display."""
        args = ["--xwayland-display", self.display]
        for sock in self.socks:
            args += ["--xwayland-fd", str(sock.fileno())]
        return args

    def fds(self):
        return tuple(sock.fileno() for sock in self.socks)

    def close(self):
        if self.display is None:
            return
        for sock in self.socks:
            sock.close()
        for f in (self.path, self.lock):
            try:
                os.unlink(f)
            except OSError:
                pass
        self.display = None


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


class SwayDesktop(WaylandDesktop):
    """sway (headless), with XWayland and the program on it or without and
    the program on Wayland; all as the current (unprivileged) user."""
    wm = "sway"
    floats_every_window = True  # SWAY_CONFIG: no window is tiled

    def __init__(self, xwayland, screen="1280x1024"):
        self.xwayland = xwayland
        if xwayland:
            # The program is an X11 client: it knows where its windows are
            # (sway still puts each where it chooses). Ctrl+Alt+D typed by
            # wtype does not reach an X11 client on XWayland as that chord
            # (no debug window opens, nor does it from xdotool's XTEST).
            self.platform, self.qt_platform, self.knows_positions = "xwayland", "xcb", True
            self.chords_reach_program = False
            # Its menus are X11 windows, listed and walked by keys as on any
            # X server (a click on a submenu's entry under the pointer that
            # opened it closes the menu there without choosing the entry).
            self.menus_by_pointer = False
        super().__init__(screen)

    def _start(self):
        base = self._base_env()
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(w=self.screen[0], h=self.screen[1],
                                       xwayland="force" if self.xwayland else "disable"))
        sway_env = dict(base, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        self.log = os.path.join(self.tmp, "sway.log")
        with open(self.log, "w") as log:
            self.procs.append(spawn(["sway", "-c", config], sway_env, stdout=log, stderr=log))
        sock = wait_for("sway's Wayland socket", lambda: next(
            (n for n in os.listdir(self.runtime) if re.fullmatch(r"wayland-\d+", n)), None),
            timeout=10)
        base["WAYLAND_DISPLAY"] = os.path.join(self.runtime, sock)
        base["SWAYSOCK"] = wait_for("sway's IPC socket", lambda: next(
            (os.path.join(self.runtime, n) for n in os.listdir(self.runtime)
             if n.startswith("sway-ipc.")), None), timeout=10)
        if self.xwayland:
            base["DISPLAY"] = wait_for("XWayland", lambda: xwayland_display(self.runtime), timeout=10)
        self.env = base
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"],
                          WAYLAND_DISPLAY=base["WAYLAND_DISPLAY"], SWAYSOCK=base["SWAYSOCK"])
        if self.xwayland:
            os.environ["DISPLAY"] = base["DISPLAY"]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for("accessibility bus", self._a11y_bus_up)
        wait_for("sway answering", lambda: self.tree())
        self.pointer = VirtualPointer(base["WAYLAND_DISPLAY"], self.screen)

    def tree(self):
        return json.loads(self.x(["swaymsg", "-t", "get_tree", "-r"]))

    def windows(self):
        """Every view sway manages: name, shell, outer rect, client rect."""
        out = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") is not None
                                                             or node.get("shell") == "xwayland"):
                # A floating view's title bar (deco_rect) is above its rect.
                r, w, bar = node["rect"], node["window_rect"], node["deco_rect"]["height"]
                out.append({"id": node["id"], "x11": node.get("window"),
                            "name": node.get("name") or "", "shell": node.get("shell"),
                            "outer": (r["x"], r["y"] - bar, r["width"], r["height"] + bar),
                            "client": (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]),
                            "title_bar": bar,
                            "focused": node.get("focused")})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return out

    def transient_for(self, handle):
        """The window handle belongs to: X11 windows say it (WM_TRANSIENT_FOR);
        sway does not tell it of Wayland ones (UNKNOWN)."""
        x11 = self._listed(handle)["x11"]
        if x11 is None:
            return UNKNOWN
        m = re.search(r"window id # (0x[0-9a-f]+)",
                      self.x(["xprop", "-id", str(x11), "WM_TRANSIENT_FOR"]))
        owner = m and int(m.group(1), 16)
        return next((w["id"] for w in self.windows() if owner and w["x11"] == owner), None)

    def popups(self):
        """The program's open menus: on XWayland, as X11 windows."""
        if not self.xwayland:
            return super().popups()
        return harness.Desktop.popups(self)

    def focus(self, handle):
        if self.active() == handle:
            return True
        self.x(["swaymsg", f"[con_id={handle}]", "focus"], check=False)
        return False

    def keys(self, *keys):
        """Named keys (Escape, F1, Up) or single characters, one at a time."""
        for k in keys:
            args = ["-k", k] if len(k) > 1 else [k]
            self.x(["wtype", "-s", "200", *args, "-s", "200"])

    def chord(self, mods, key, held=None):
        """mods held while key is pressed; wtype lets them go as it ends,
        before held() runs."""
        args = [a for m in mods for a in ("-M", m)]
        args += ["-s", "100", "-k", key, "-s", "100"]
        args += [a for m in reversed(mods) for a in ("-m", m)]
        self.x(["wtype", *args])
        if held:
            held()


# A window whose owner the compositor does not tell.
UNKNOWN = "unknown"


class FakeInput(VirtualPointer):
    """KWin's org_kde_kwin_fake_input over the Wayland wire protocol: the
    pointer in absolute coordinates, buttons and keys by evdev code."""

    KEYS = {"Escape": 1, "F1": 59, "i": 23, "l": 38, "d": 32, "s": 31, "ctrl": 29, "alt": 56,
            "Up": 103, "Down": 108, "Right": 106, "Return": 28}

    def __init__(self, path, size):  # noqa: super().__init__ binds another global
        self.size = size
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buf, self.ids = b"", 1
        registry = self._new()
        self._send(1, 1, struct.pack("<I", registry))
        name = None
        for obj, op, data in self._roundtrip():
            n, = struct.unpack_from("<I", data, 4)
            if obj == registry and op == 0 and data[8:8 + n - 1] == b"org_kde_kwin_fake_input":
                name, = struct.unpack_from("<I", data)
        if name is None:
            raise RuntimeError("compositor has no org_kde_kwin_fake_input")
        self.fake = self._bind(registry, name, "org_kde_kwin_fake_input", 4)
        self._send(self.fake, 0, _string("divediz-e2e") + _string("end-to-end tests"))
        list(self._roundtrip())

    def move(self, x, y):
        self._send(self.fake, 9, struct.pack("<ii", x * 256, y * 256))
        list(self._roundtrip())

    def button(self, number, down):
        self._send(self.fake, 2, struct.pack("<II", self.BTN[number], int(down)))
        list(self._roundtrip())

    def key(self, name, down):
        self._send(self.fake, 10, struct.pack("<II", self.KEYS[name], int(down)))
        list(self._roundtrip())


def _string(text):
    s = text.encode() + b"\0"
    return struct.pack("<I", len(s)) + s + b"\0" * (-len(s) % 4)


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


class KWinXWaylandDesktop(PointerInput, harness.Desktop):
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


class RemoteDesktop:
    """Input through mutter's RemoteDesktop interface over D-Bus: keys by
    keysym, buttons by evdev code, the pointer by relative motion (absolute
    motion needs a screen cast stream, that is PipeWire). The pointer is
    first pushed into a corner of the screen, where mutter stops it;
    from there on this object knows where it is (mutter does not speed up
    a virtual device's motion)."""

    NAME, PATH = "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"
    KEYSYMS = {"Escape": 0xff1b, "F1": 0xffbe, "Up": 0xff52, "Down": 0xff54, "Right": 0xff53,
               "Return": 0xff0d, "ctrl": 0xffe3, "alt": 0xffe9, "shift": 0xffe1}
    BTN = VirtualPointer.BTN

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

    def click(self, x, y, number=1):
        self.move(x, y)
        time.sleep(0.05)
        self.button(number, True)
        time.sleep(0.05)
        self.button(number, False)

    def key(self, name, down):
        self._session("NotifyKeyboardKeysym", "(ub)", (self.KEYSYMS.get(name, ord(name[0])), down))


def start_mutter(desk, base, shell=False):
    """mutter --headless (or GNOME Shell, mutter with the shell around it)
    with a virtual monitor of the desktop's size on the session bus of base
    (GNOME's settings kept in memory); base gets WAYLAND_DISPLAY, DISPLAY
    and XAUTHORITY (mutter's XWayland)."""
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
    os.environ.update(DISPLAY=base["DISPLAY"], XAUTHORITY=base["XAUTHORITY"],
                      DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"])
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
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


SHELL_EXTENSION = "divediz-e2e@divediz"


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
        raise RuntimeError(f"GNOME Shell's Eval of {js!r}: {out}")
    return json.loads(out) if out else None


class MutterXWaylandDesktop(PointerInput, harness.Desktop):
    """GNOME's compositor, mutter (headless, a virtual monitor), with its
    XWayland as the X server and mutter as its window manager: the program
    is an X11 client there, as in a GNOME session. Geometry and keys
    through the X tools; the pointer through mutter's remote desktop
    interface (mutter draws the title bars and takes their clicks from its
    own input, not from XTEST)."""

    def __init__(self, screen="1280x1024", shell=False):
        self.with_shell = shell
        super().__init__(wm="gnome-shell" if shell else "mutter", screen=screen)

    def _start(self):
        base = self._base_env()
        self.procs += harness.start_buses(base)
        base["XDG_SESSION_TYPE"] = "wayland"  # as a GNOME session says
        start_mutter(self, base, self.with_shell)
        self.env = base
        wait_for(self.wm, self._wm_up, timeout=20)
        wait_for("accessibility bus", self._a11y_bus_up)

    def window(self, title):
        """The visible top-level with exactly this title, or None. From
        GNOME 44 on mutter draws its title bars in a client of its own
        (mutter-x11-frames), whose frame window takes the title of the
        window it holds: frames are left out."""
        out = self.x(["xdotool", "search", "--onlyvisible", "--name",
                      "^" + re.escape(title) + "$"], check=False).split()
        return next((int(w) for w in out if "_MUTTER_FRAME_FOR(WINDOW)" not in self.x(
            ["xprop", "-id", w, "_MUTTER_FRAME_FOR"], check=False)), None)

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
        """XWayland keeps no root window to grab (mutter offers its screen
        only as a PipeWire stream): the pixels of the top-most X window
        that holds the whole rectangle."""
        x, y, w, h = rect
        for line in self.x(["xwininfo", "-root", "-children"]).splitlines():  # top-most first
            m = re.match(r"\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+", line)
            if not m:
                continue
            wx, wy, ww, wh = (int(v) for v in m.group(4, 5, 2, 3))
            if not (wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh):
                continue
            if "Map State: IsViewable" not in self.x(["xwininfo", "-id", m.group(1)], check=False):
                continue
            out = subprocess.run(["import", "-window", m.group(1), "-crop",
                                  f"{w}x{h}+{x - wx}+{y - wy}", "+repage", "-colorspace", "Gray",
                                  "-depth", "8", "gray:-"],
                                 env=self.env, capture_output=True, timeout=10, check=True).stdout
            if len(out) != w * h:
                raise AssertionError(f"grab of {rect} from {m.group(1)}: {len(out)} bytes")
            return [out[r * w:(r + 1) * w] for r in range(h)]
        raise AssertionError(f"no X window holds {rect}")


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
    frames_windows = False
    menus_by_pointer = False

    def _start(self):
        base = self._base_env()
        start_mutter(self, base)
        self.env = base
        os.environ["WAYLAND_DISPLAY"] = base["WAYLAND_DISPLAY"]
        wait_for("accessibility bus", self._a11y_bus_up)

    def windows(self):
        """The program's top-level windows on the accessibility bus: title
        and whether it is active; no rectangles."""
        from gi.repository import Atspi
        Atspi.init()
        out = []
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            for j in range(app.get_child_count() if app else 0):
                frame = app.get_child_at_index(j)
                frame.clear_cache()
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


# GNOME Shell's windows: id, owner's id, frame and buffer rectangles,
# whether focused, title, Wayland or X11 (client type 0 or 1).
SHELL_WINDOWS_JS = """global.get_window_actors().map(a => a.meta_window).map(w => {
  const f = w.get_frame_rect(), t = w.get_transient_for();
  return [w.get_id(), t ? t.get_id() : null, [f.x, f.y, f.width, f.height],
          w.has_focus(), w.get_title() || '', w.get_client_type()];
})"""


class GnomeShellDesktop(KeysInput, WaylandDesktop):
    """GNOME Shell (headless) with the program on Wayland itself. Windows
    from the shell's Eval (in unsafe mode), input through mutter's remote
    desktop interface, pixels from the shell's screenshot interface (for
    the callers it lets: the tests' connection takes the name of GNOME's
    screenshot tool). GNOME Shell draws no frames for Wayland windows: Qt
    draws its own title bar inside the window, whose client area is found
    from the window's size on the accessibility bus (Qt's frame is as wide
    on the left, right and bottom)."""
    wm = "gnome-shell"
    frames_windows = True

    def _start(self):
        from gi.repository import Gio, GLib
        base = self._base_env()
        start_mutter(self, base, shell=True)
        self.env = base
        os.environ["WAYLAND_DISPLAY"] = base["WAYLAND_DISPLAY"]
        wait_for("accessibility bus", self._a11y_bus_up)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", GLib.Variant("(su)", ("org.gnome.Screenshot", 4)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)

    def work_area(self):
        return tuple(shell_eval(self.bus, "(a => [a.x, a.y, a.width, a.height])(global"
                                          ".workspace_manager.get_active_workspace()"
                                          ".get_work_area_for_monitor(0))"))

    def _client_sizes(self):
        """The program's windows' client sizes and whether the program takes
        each as active (it has the keyboard) by title, from the accessibility
        bus."""
        from gi.repository import Atspi
        Atspi.init()
        out = {}
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            for j in range(app.get_child_count() if app else 0):
                frame = app.get_child_at_index(j)
                frame.clear_cache()
                e = frame.get_extents(Atspi.CoordType.SCREEN)
                active = frame.get_state_set().contains(Atspi.StateType.ACTIVE)
                out[(frame.get_name() or "").strip()] = (e.width, e.height, active)
        return out

    def windows(self):
        sizes = self._client_sizes()
        out = []
        for wid, owner, (x, y, w, h), focused, title, kind in shell_eval(self.bus, SHELL_WINDOWS_JS):
            if title.strip() not in sizes:
                continue
            cw, ch, active = sizes[title.strip()]
            side = (w - cw) // 2
            top = h - ch - side
            out.append({"id": wid, "owner": owner, "name": title,
                        "shell": "xwayland" if kind == 1 else "xdg_shell",
                        "outer": (x, y, w, h), "client": (x + side, y + top, cw, ch),
                        "title_bar": top - side, "focused": focused and active})
        return out

    def window(self, title):
        return next((w["id"] for w in self.windows() if w["name"].strip() == title.strip()), None)

    def transient_for(self, handle):
        return self._listed(handle)["owner"]

    def focus(self, handle):
        if self.active() == handle:
            return True
        shell_eval(self.bus, "global.get_window_actors().map(a => a.meta_window).filter("
                             f"w => w.get_id() == {handle}).forEach("
                             "w => w.activate(global.get_current_time()))")
        return False

    def shot(self, rect):
        """The grey levels of a screen rectangle, from a screenshot."""
        from gi.repository import Gio, GLib
        x, y, w, h = rect
        path = os.path.join(self.tmp, "shot.png")
        self.bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                           "org.gnome.Shell.Screenshot", "ScreenshotArea",
                           GLib.Variant("(iiiibs)", (x, y, w, h, False, path)), None,
                           Gio.DBusCallFlags.NONE, 10000, None)
        out = subprocess.run(["convert", path, "-colorspace", "Gray", "-depth", "8", "gray:-"],
                             capture_output=True, timeout=10, check=True).stdout
        if len(out) != w * h:
            raise AssertionError(f"screenshot of {rect}: {len(out)} bytes")
        return out

    def grey(self, rect):
        out, w = self.shot(rect), rect[2]
        return [out[r * w:(r + 1) * w] for r in range(rect[3])]


# KWin as these tests run it: any client may use its fake input and take
# screenshots.
KWIN_ENV = {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"}

# The Wayland desktops by name, and those that must not run as root.
DESKTOPS = {"sway_native": lambda screen: SwayDesktop(False, screen),
            "sway_xwayland": lambda screen: SwayDesktop(True, screen),
            "kwin_wayland_native": lambda screen: KWinDesktop(screen),
            "kwin_wayland": lambda screen: KWinXWaylandDesktop(screen),
            "mutter_xwayland": lambda screen: MutterXWaylandDesktop(screen),
            "mutter_native": lambda screen: MutterDesktop(screen),
            "gnome_shell_xwayland": lambda screen: MutterXWaylandDesktop(screen, shell=True),
            "gnome_shell_native": lambda screen: GnomeShellDesktop(screen)}
UNPRIVILEGED = ("sway_native", "sway_xwayland")
