"""A small X client of the tests' own, for what xdotool and xprop cannot do:
sending the program an event as another client may (X11's SendEvent, which
marks the event as sent), and watching a window's events in the order the X
server made them. It talks to the X server through libxcb, which every X11
desktop has."""
import ctypes
import os
import select
import struct
import time

XCB_DESTROY_NOTIFY = 17
XCB_UNMAP_NOTIFY = 18
XCB_REPARENT_NOTIFY = 21
XCB_CONFIGURE_NOTIFY = 22
XCB_PROPERTY_NOTIFY = 28
XCB_CLIENT_MESSAGE = 33
XCB_CW_EVENT_MASK = 0x800
STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY, PROPERTY_CHANGE = 0x20000, 0x80000, 0x400000
SUBSTRUCTURE = SUBSTRUCTURE_NOTIFY | 0x100000  # and SubstructureRedirect


class _Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


_xcb = ctypes.CDLL("libxcb.so.1")
_xcb.xcb_connect.restype = ctypes.c_void_p
_xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
_xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
_xcb.xcb_send_event_checked.restype = _Cookie
_xcb.xcb_send_event_checked.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32,
                                        ctypes.c_uint32, ctypes.c_char_p]
_xcb.xcb_request_check.restype = ctypes.c_void_p
_xcb.xcb_request_check.argtypes = [ctypes.c_void_p, _Cookie]
_xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
_xcb.xcb_change_window_attributes_checked.restype = _Cookie
_xcb.xcb_change_window_attributes_checked.argtypes = [ctypes.c_void_p, ctypes.c_uint32,
                                                      ctypes.c_uint32, ctypes.c_void_p]
_xcb.xcb_intern_atom.restype = _Cookie
_xcb.xcb_intern_atom.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint16, ctypes.c_char_p]
_xcb.xcb_intern_atom_reply.restype = ctypes.c_void_p
_xcb.xcb_intern_atom_reply.argtypes = [ctypes.c_void_p, _Cookie, ctypes.c_void_p]
_xcb.xcb_get_atom_name.restype = _Cookie
_xcb.xcb_get_atom_name.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
_xcb.xcb_get_atom_name_reply.restype = ctypes.c_void_p
_xcb.xcb_get_atom_name_reply.argtypes = [ctypes.c_void_p, _Cookie, ctypes.c_void_p]
_xcb.xcb_poll_for_event.restype = ctypes.c_void_p
_xcb.xcb_poll_for_event.argtypes = [ctypes.c_void_p]
_xcb.xcb_get_file_descriptor.argtypes = [ctypes.c_void_p]
_xcb.xcb_change_property.restype = _Cookie
_xcb.xcb_change_property.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint32,
                                     ctypes.c_uint32, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_void_p]
_xcb.xcb_get_input_focus.restype = _Cookie
_xcb.xcb_get_input_focus.argtypes = [ctypes.c_void_p]
_xcb.xcb_get_input_focus_reply.restype = ctypes.c_void_p
_xcb.xcb_get_input_focus_reply.argtypes = [ctypes.c_void_p, _Cookie, ctypes.c_void_p]
_xcb.xcb_flush.argtypes = [ctypes.c_void_p]
_libc = ctypes.CDLL(None)
_libc.free.argtypes = [ctypes.c_void_p]


class Client:
    """One connection to the display named by env's DISPLAY."""

    def __init__(self, env):
        self.c = _xcb.xcb_connect(env.get("DISPLAY", os.environ.get("DISPLAY", "")).encode(), None)
        if not self.c or _xcb.xcb_connection_has_error(self.c):
            raise RuntimeError("xclient: cannot connect to the X server")

    def close(self):
        _xcb.xcb_disconnect(self.c)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _send(self, destination, mask, event):
        event = event.ljust(32, b"\0")
        error = _xcb.xcb_request_check(
            self.c, _xcb.xcb_send_event_checked(self.c, 0, destination, mask, event))
        if error:
            _libc.free(error)
            raise RuntimeError(f"xclient: SendEvent to {destination:#x} failed")

    def atom(self, name):
        reply = _xcb.xcb_intern_atom_reply(
            self.c, _xcb.xcb_intern_atom(self.c, 0, len(name), name.encode()), None)
        if not reply:
            raise RuntimeError(f"xclient: no atom {name}")
        atom = struct.unpack_from("<I", ctypes.string_at(reply, 12), 8)[0]
        _libc.free(reply)
        return atom

    def atom_name(self, atom):
        reply = _xcb.xcb_get_atom_name_reply(self.c, _xcb.xcb_get_atom_name(self.c, atom), None)
        if not reply:
            return str(atom)
        size = struct.unpack_from("<H", ctypes.string_at(reply, 10), 8)[0]
        name = ctypes.string_at(reply + 32, size).decode(errors="replace")
        _libc.free(reply)
        return name

    def watch(self, wid):
        """From now on, wid's property changes and the ends of wid and of its
        children reach this client (see events)."""
        mask = ctypes.c_uint32(STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY | PROPERTY_CHANGE)
        error = _xcb.xcb_request_check(self.c, _xcb.xcb_change_window_attributes_checked(
            self.c, wid, XCB_CW_EVENT_MASK, ctypes.byref(mask)))
        if error:
            _libc.free(error)
            raise RuntimeError(f"xclient: cannot watch {wid:#x}")

    def events(self, until, timeout):
        """The watched windows' events in the X server's order, until one for
        which until(event) is true or timeout seconds have passed: tuples
        ("property", window, atom, deleted) and ("destroyed", window)."""
        got, deadline = [], time.monotonic() + timeout
        fd = _xcb.xcb_get_file_descriptor(self.c)
        while time.monotonic() < deadline:
            ptr = _xcb.xcb_poll_for_event(self.c)
            if not ptr:
                if _xcb.xcb_connection_has_error(self.c):
                    raise RuntimeError("xclient: the connection broke")
                select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
                continue
            raw = ctypes.string_at(ptr, 32)
            _libc.free(ptr)
            kind = raw[0] & 0x7f
            if kind == XCB_PROPERTY_NOTIFY:
                window, atom, _time, state = struct.unpack_from("<IIIB", raw, 4)
                event = ("property", window, atom, state == 1)
            elif kind == XCB_DESTROY_NOTIFY:
                event = ("destroyed", struct.unpack_from("<I", raw, 8)[0])
            else:
                continue
            got.append(event)
            if until(event):
                break
        return got

    def send_destroy_notify(self, wid, mask=0):
        """A DestroyNotify for wid, as any client can forge one; the window
        itself stays. With an empty event mask it goes to the client that
        made the window only; with STRUCTURE_NOTIFY to every client that
        watches the window, the window manager among them."""
        self._send(wid, mask, struct.pack("<BxHII", XCB_DESTROY_NOTIFY, 0, wid, wid))

    def send_unmap_notify(self, wid, mask=0):
        self._send(wid, mask, struct.pack("<BxHIIB", XCB_UNMAP_NOTIFY, 0, wid, wid, 0))

    def send_reparent_notify(self, wid, parent, mask=0):
        self._send(wid, mask, struct.pack("<BxHIIIhhB", XCB_REPARENT_NOTIFY, 0, wid, wid, parent,
                                          0, 0, 0))

    def send_configure_notify(self, wid, x, y, width, height):
        """A ConfigureNotify telling the window's client of a geometry it
        does not have."""
        self._send(wid, 0, struct.pack("<BxHIIIhhHHHB", XCB_CONFIGURE_NOTIFY, 0, wid, wid, 0,
                                       x, y, width, height, 0, 0))

    def send_wm_state(self, root, wid, action, prop):
        """Asks the window manager, as a pager or its own menu would, to
        add (1) or remove (0) a _NET_WM_STATE property of wid."""
        data = struct.pack("<5I", action, self.atom(prop), 0, 2, 0)
        self._send(root, SUBSTRUCTURE, struct.pack("<BBHII", XCB_CLIENT_MESSAGE, 32, 0, wid,
                                                   self.atom("_NET_WM_STATE")) + data)

    def send_close_window(self, root, wid):
        """Asks the window manager to close wid (_NET_CLOSE_WINDOW), as a
        pager or a click on the title bar's close button does."""
        data = struct.pack("<5I", 0, 2, 0, 0, 0)
        self._send(root, SUBSTRUCTURE, struct.pack("<BBHII", XCB_CLIENT_MESSAGE, 32, 0, wid,
                                                   self.atom("_NET_CLOSE_WINDOW")) + data)

    def property_storm(self, wid, name, count):
        """Sets a property of wid count times over (each a PropertyNotify
        for the window's client), then waits until the server has taken
        them all."""
        atom, cardinal = self.atom(name), 6
        value = ctypes.c_uint32(0)
        for i in range(count):
            value.value = i
            _xcb.xcb_change_property(self.c, 0, wid, atom, cardinal, 32, 1, ctypes.byref(value))
        _libc.free(_xcb.xcb_get_input_focus_reply(self.c, _xcb.xcb_get_input_focus(self.c), None))
