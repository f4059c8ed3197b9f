"""A private Wayland desktop for the end-to-end tests: sway on its headless
backend with XWayland, a session bus and an accessibility bus, a virtual
pointer and wtype for input, swaymsg for window geometry, grim for pixels.

sway refuses to run as root and its XWayland refuses root clients, so the
whole desktop, the program and the test driver run as an unprivileged user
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


def run_as_user(script, args, env=None):
    """Runs this folder's script as the unprivileged user, from a copy it can
    read, with a copy of the program; returns the exit status."""
    check_tools()
    top = tempfile.mkdtemp(prefix="divediz-wayland-")
    os.chmod(top, 0o755)
    here = os.path.dirname(os.path.abspath(__file__))
    scripts = os.path.join(top, "e2e")
    shutil.copytree(here, scripts, ignore=shutil.ignore_patterns("__pycache__"))
    program = os.path.join(top, "divediz")
    shutil.copy(args[0], program)
    os.chmod(program, 0o755)
    work = os.path.join(top, "work")
    os.mkdir(work, 0o700)
    os.chown(work, USER, USER)
    try:
        cmd = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups",
               "/usr/bin/python3", os.path.join(scripts, script), "--inner", work, program,
               *args[1:]]
        # The copy has no source tree to read the version from: hand it on.
        proc = spawn(cmd, dict(env or os.environ, PYTHONDONTWRITEBYTECODE="1",
                               DIVEDIZ_VERSION=forms.VERSION))
        return proc.wait()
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


class SwayDesktop:
    """sway (headless) + XWayland + session bus + accessibility bus, all as
    the current (unprivileged) user inside `work`."""

    def __init__(self, work, xwayland=True, screen="1280x1024"):
        self.tmp = work
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.wm = "sway"
        self.runtime = os.path.join(work, "runtime")
        self.home = os.path.join(work, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home, 0o700)
        self.procs = []
        try:
            self._start(xwayland)
        except BaseException:
            self.close()
            raise

    def _start(self, xwayland):
        base = {k: v for k, v in os.environ.items() if k in ("PATH", "TERM")}
        base.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=self.home, USER="nobody",
                    XDG_RUNTIME_DIR=self.runtime,
                    XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        self.procs += harness.start_buses(base)
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(w=self.screen[0], h=self.screen[1],
                                       xwayland="force" if xwayland else "disable"))
        sway_env = dict(base, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        self.log = os.path.join(self.tmp, "sway.log")
        with open(self.log, "w") as log:
            self.sway = spawn(["sway", "-c", config], sway_env, stdout=log, stderr=log)
        self.procs.append(self.sway)
        sock = wait_for("sway's Wayland socket", lambda: next(
            (n for n in os.listdir(self.runtime) if re.fullmatch(r"wayland-\d+", n)), None),
            timeout=10)
        base["WAYLAND_DISPLAY"] = os.path.join(self.runtime, sock)
        base["XDG_SESSION_TYPE"] = "wayland"  # as a sway session says
        base["SWAYSOCK"] = wait_for("sway's IPC socket", lambda: next(
            (os.path.join(self.runtime, n) for n in os.listdir(self.runtime)
             if n.startswith("sway-ipc.")), None), timeout=10)
        if xwayland:
            base["DISPLAY"] = wait_for("XWayland", self._xwayland_display, timeout=10)
        self.env = base
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"],
                          WAYLAND_DISPLAY=base["WAYLAND_DISPLAY"], SWAYSOCK=base["SWAYSOCK"])
        if xwayland:
            os.environ["DISPLAY"] = base["DISPLAY"]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for("accessibility bus", self._a11y_bus_up)
        wait_for("sway answering", lambda: self.tree())
        self.pointer = VirtualPointer(base["WAYLAND_DISPLAY"], self.screen)

    def _xwayland_display(self):
        """sway's XWayland: the display it was started for, once it listens."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if args and args[0].endswith(b"Xwayland") and self._ours(pid):
                disp = next((a.decode() for a in args if re.fullmatch(rb":\d+", a)), None)
                if disp and os.path.exists(f"/tmp/.X11-unix/X{disp[1:]}"):
                    return disp
        return None

    def _ours(self, pid):
        """Started by this desktop's sway (wlroots forks it off twice)."""
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                return b"XDG_RUNTIME_DIR=" + self.runtime.encode() + b"\0" in f.read()
        except OSError:
            return False

    def _a11y_bus_up(self):
        return harness.a11y_bus_up(self.env)

    def x(self, args, check=True):
        return harness.run(args, self.env, check)

    def tree(self):
        return json.loads(self.x(["swaymsg", "-t", "get_tree", "-r"]))

    def windows(self):
        """Every view sway manages: name, shell, outer rect, client rect."""
        out = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") is not None
                                                             or node.get("shell") == "xwayland"):
                r, w = node["rect"], node["window_rect"]
                out.append({"name": node.get("name") or "", "shell": node.get("shell"),
                            "outer": (r["x"], r["y"], r["width"], r["height"]),
                            "client": (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]),
                            "title_bar": node["deco_rect"]["height"],
                            "border": node.get("border"), "pid": node.get("pid"),
                            "focused": node.get("focused")})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return out

    def window(self, title):
        return next((w for w in self.windows() if w["name"] == title), None)

    def keys(self, *keys):
        """Named keys (Escape, F1, Up) or single characters, one at a time."""
        for k in keys:
            args = ["-k", k] if len(k) > 1 else [k]
            self.x(["wtype", "-s", "200", *args, "-s", "200"])

    def chord(self, mods, key):
        args = []
        for m in mods:
            args += ["-M", m]
        args += ["-s", "100", "-k", key, "-s", "100"]
        for m in reversed(mods):
            args += ["-m", m]
        self.x(["wtype", *args])

    def program_env(self, extra=None):
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.update(extra or {})
        return env

    def ink(self, rect):
        """Dark pixels on screen inside rect (x, y, w, h)."""
        x, y, w, h = rect
        ppm = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {w}x{h}", "-"],
                             env=self.env, capture_output=True, timeout=10, check=True).stdout
        parts = ppm.split(b"\n", 3)
        pixels = parts[3]
        return sum(1 for i in range(0, len(pixels) - 2, 3)
                   if pixels[i] + pixels[i + 1] + pixels[i + 2] < 3 * 128)

    def close(self):
        for proc in reversed(self.procs):
            harness.kill_group(proc)
        self.procs = []
        harness._reap()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()



class FakeInput(VirtualPointer):
    """KWin's org_kde_kwin_fake_input over the Wayland wire protocol: the
    pointer in absolute coordinates, buttons and keys by evdev code."""

    KEYS = {"Escape": 1, "F1": 59, "i": 23, "l": 38, "d": 32, "ctrl": 29, "alt": 56,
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


# Lists KWin's windows on its log: caption, frame and client (buffer)
# rectangles, whether it has a border, whether it is active.
KWIN_WINDOWS_JS = """
workspace.clientList().forEach(function (c) {
  print("DIVEDIZ-WINDOW|" + c.caption + "|" + c.frameGeometry + "|" + c.bufferGeometry + "|"
        + c.noBorder + "|" + c.active);
});
print("DIVEDIZ-END");
"""


class KWinDesktop(SwayDesktop):
    """kwin_wayland --virtual with a session bus and an accessibility bus;
    geometry from KWin scripts run over D-Bus, input through fake input.
    KWin runs as root; its binary is copied (its file capability makes
    exec fail here)."""

    def __init__(self, work, screen="1280x1024"):
        super().__init__(work, xwayland=False, screen=screen)
        self.wm = "kwin_wayland"

    def _start(self, xwayland):
        base = {k: v for k, v in os.environ.items() if k in ("PATH", "TERM")}
        base.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=self.home,
                    XDG_RUNTIME_DIR=self.runtime, XDG_SESSION_TYPE="wayland",
                    XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        self.procs += harness.start_buses(base)
        kwin = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        self.log = os.path.join(self.tmp, "kwin.log")
        w, h = self.screen
        with open(self.log, "w") as log:
            self.procs.append(spawn(
                [kwin, "--virtual", "--socket", "wayland-kwin", "--width", str(w), "--height", str(h)],
                dict(base, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                     QT_LOGGING_RULES="kwin_scripting=true"), stdout=log, stderr=log))
        base["WAYLAND_DISPLAY"] = os.path.join(self.runtime, "wayland-kwin")
        wait_for("KWin's Wayland socket", lambda: os.path.exists(base["WAYLAND_DISPLAY"]),
                 timeout=20)
        self.env = base
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=base["DBUS_SESSION_BUS_ADDRESS"],
                          WAYLAND_DISPLAY=base["WAYLAND_DISPLAY"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for("accessibility bus", self._a11y_bus_up)
        self.script = os.path.join(self.tmp, "windows.js")
        with open(self.script, "w") as f:
            f.write(KWIN_WINDOWS_JS)
        self.runs = 0
        wait_for("KWin scripting", lambda: self.windows() is not None, timeout=20)
        self.pointer = FakeInput(base["WAYLAND_DISPLAY"], self.screen)

    def windows(self):
        self.runs += 1
        name = f"divediz{self.runs}"
        reply = self.x(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                        "/Scripting", "org.kde.kwin.Scripting.loadScript",
                        "string:" + self.script, "string:" + name], check=False)
        m = re.search(r"int32 (-?\d+)", reply)
        if not m or int(m.group(1)) < 0:
            return None
        before = open(self.log, errors="replace").read().count("DIVEDIZ-END")
        self.x(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                "/" + m.group(1), "org.kde.kwin.Script.run"], check=False)
        rect = lambda t: tuple(round(float(v)) for v in re.findall(r"-?[\d.]+", t))  # noqa: E731
        found = None
        for _ in range(250):
            runs = open(self.log, errors="replace").read().split("DIVEDIZ-END")
            if len(runs) > before + 1:  # this run's lines end with its own END
                found = re.findall(r"DIVEDIZ-WINDOW\|(.*)", runs[before])
                break
            time.sleep(0.02)
        self.x(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                "org.kde.kwin.Scripting.unloadScript", "string:" + name], check=False)
        out = []
        for line in found or []:
            caption, frame, client, no_border, active = line.rsplit("|", 4)
            f, c = rect(frame), rect(client)
            out.append({"name": caption, "shell": "xdg_shell", "outer": f, "client": c,
                        "title_bar": c[1] - f[1], "border": no_border, "focused": active == "true"})
        return out

    def window(self, title):
        # KWin drops a caption's leading blank.
        return next((w for w in self.windows() if w["name"] == title.strip()), None)

    def keys(self, *keys):
        for k in keys:
            self.pointer.key(k, True)
            time.sleep(0.05)
            self.pointer.key(k, False)
            time.sleep(0.15)

    def chord(self, mods, key):
        for m in mods:
            self.pointer.key(m, True)
        self.keys(key)
        for m in reversed(mods):
            self.pointer.key(m, False)
