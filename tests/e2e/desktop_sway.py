"""sway on its headless backend, with the program on Wayland itself or on
sway's XWayland; geometry from swaymsg, the pointer from a client of the
Wayland wire protocol (wayland_wire.VirtualPointer), keys from wtype,
pixels from grim."""
import dataclasses
import json
import os
import re

from desktop import UNKNOWN
from desktop_wayland import WaylandDesktop
from desktop_x11 import x_popups, x_transient_for
from harness import spawn, wait_for
from wayland_wire import VirtualPointer, xwayland_display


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


class SwayDesktop(WaylandDesktop):
    """sway (headless), with XWayland and the program on it or without and
    the program on Wayland; all as the current (unprivileged) user."""
    wm = "sway"

    def __init__(self, xwayland, screen="1280x1024"):
        self.with_xwayland = xwayland
        super().__init__(screen)

    def capabilities(self):
        caps = dataclasses.replace(super().capabilities(), floats_every_window=True)  # SWAY_CONFIG
        if not self.with_xwayland:
            return dataclasses.replace(caps, focuses_blocked_windows=True)
        # The program is an X11 client: it knows where its windows are
        # (sway still puts each where it chooses). Ctrl+Alt+D typed by
        # wtype does not reach an X11 client on XWayland as that chord (no
        # debug window opens, nor does it from xdotool's XTEST). Its menus
        # are X11 windows, listed and walked by keys as on any X server (a
        # click on a submenu's entry under the pointer that opened it
        # closes the menu there without choosing the entry).
        return dataclasses.replace(caps, platform="xwayland", qt_platform="xcb", xwayland=True,
                                   knows_positions=True, chords_reach_program=False,
                                   menus_by_pointer=False)

    def _start(self):
        base = self._base_env()
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(w=self.screen[0], h=self.screen[1],
                                       xwayland="force" if self.with_xwayland else "disable"))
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
        if self.with_xwayland:
            base["DISPLAY"] = wait_for("XWayland", lambda: xwayland_display(self.runtime), timeout=10)
        self._session_up(base, "WAYLAND_DISPLAY", "SWAYSOCK",
                         *(("DISPLAY",) if self.with_xwayland else ()))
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
        owner = x_transient_for(self.x, x11)
        return next((w["id"] for w in self.windows() if owner and w["x11"] == owner), None)

    def popups(self):
        """The program's open menus: on XWayland, as X11 windows."""
        if not self.with_xwayland:
            return super().popups()
        return x_popups(self.x, self.instance)

    def focus(self, handle):
        if self.active() == handle:
            return True
        self.x(["swaymsg", f"[con_id={handle}]", "focus"], check=False)
        return False

    def request_close(self, handle):
        """sway's kill (the binding $mod+Shift+q): a close request to the view."""
        self.x(["swaymsg", f"[con_id={handle}]", "kill"])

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
