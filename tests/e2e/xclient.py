"""A small X client of the tests' own, for what xdotool and xprop cannot do:
sending the program an event as another client may (X11's SendEvent, which
marks the event as sent). It talks to the X server through libxcb, which
every X11 desktop has."""
import ctypes
import os
import struct

XCB_DESTROY_NOTIFY = 17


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

    def send_destroy_notify(self, wid):
        """A DestroyNotify for wid, as any client can forge one; the window
        itself stays. It goes to the client that made the window only (an
        empty event mask): the window manager would believe it too."""
        event = struct.pack("<BxHII", XCB_DESTROY_NOTIFY, 0, wid, wid).ljust(32, b"\0")
        error = _xcb.xcb_request_check(self.c, _xcb.xcb_send_event_checked(self.c, 0, wid, 0, event))
        if error:
            _libc.free(error)
            raise RuntimeError(f"xclient: SendEvent to {wid:#x} failed")
