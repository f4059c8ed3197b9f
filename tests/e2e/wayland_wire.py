"""Clients of the Wayland wire protocol the Wayland desktops drive their
pointer and keys with (wlroots' virtual pointer, KWin's fake input), the
desktops' input through such a client (PointerInput, KeysInput), and the
X displays of a compositor's XWayland: the one it started, or one
reserved here and handed to it."""
import os
import re
import socket
import struct
import time


class PointerDevice:
    """A pointer driven from here (move(), button()): a click is a move,
    then a press and a release a moment apart."""

    BTN = {1: 0x110, 2: 0x112, 3: 0x111}  # linux/input-event-codes.h

    def click(self, x, y, number=1):
        self.move(x, y)
        time.sleep(0.05)
        self.button(number, True)
        time.sleep(0.05)
        self.button(number, False)


class WireClient(PointerDevice):
    """A client speaking the Wayland wire protocol itself: header (object
    id, size << 16 | opcode), then 32-bit arguments; strings are
    length-prefixed and padded to four bytes."""

    def _connect(self, path, size):
        """Connects to the compositor's socket; the registry's id and the
        globals it lists, {interface: name}."""
        self.size = size
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buf, self.ids = b"", 1
        registry = self._new()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        for obj, op, data in self._roundtrip():
            if obj == registry and op == 0:
                name, = struct.unpack_from("<I", data)
                n, = struct.unpack_from("<I", data, 4)
                globals_[data[8:8 + n - 1].decode()] = name
        return registry, globals_

    def _new(self):
        self.ids += 1
        return self.ids

    def _bind(self, registry, name, iface, version):
        new = self._new()
        self._send(registry, 0, struct.pack("<I", name) + _string(iface)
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


class VirtualPointer(WireClient):
    """A zwlr_virtual_pointer_v1 client."""

    def __init__(self, path, size):
        registry, globals_ = self._connect(path, size)
        if "zwlr_virtual_pointer_manager_v1" not in globals_:
            raise RuntimeError("compositor has no zwlr_virtual_pointer_manager_v1")
        seat = self._bind(registry, globals_["wl_seat"], "wl_seat", 1)
        manager = self._bind(registry, globals_["zwlr_virtual_pointer_manager_v1"],
                             "zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self._new()
        self._send(manager, 0, struct.pack("<II", seat, self.pointer))
        list(self._roundtrip())
        self.t0 = time.monotonic()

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


class FakeInput(WireClient):
    """KWin's org_kde_kwin_fake_input over the Wayland wire protocol: the
    pointer in absolute coordinates, buttons and keys by evdev code."""

    KEYS = {"Escape": 1, "F1": 59, "i": 23, "l": 38, "d": 32, "s": 31, "ctrl": 29, "alt": 56,
            "Up": 103, "Down": 108, "Right": 106, "Return": 28}

    def __init__(self, path, size):
        registry, globals_ = self._connect(path, size)
        if "org_kde_kwin_fake_input" not in globals_:
            raise RuntimeError("compositor has no org_kde_kwin_fake_input")
        self.fake = self._bind(registry, globals_["org_kde_kwin_fake_input"],
                               "org_kde_kwin_fake_input", 4)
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
