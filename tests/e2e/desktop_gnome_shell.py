"""GNOME Shell (headless) with the program on Wayland itself: windows from
the shell's Eval, input through mutter's remote desktop interface, pixels
from the shell's screenshot interface."""
import os
import subprocess

from atspi import Atspi, top_levels
from desktop_mutter import MUTTER_EXPORTED, shell_eval, start_mutter
from desktop_wayland import WaylandDesktop
from harness import NotYet
from wayland_wire import KeysInput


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

    def _start(self):
        from gi.repository import Gio, GLib
        base = self._base_env()
        start_mutter(self, base, shell=True)
        self._session_up(base, *MUTTER_EXPORTED)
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
        out = {}
        for frame in top_levels():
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
            raise NotYet(f"screenshot of {rect}: {len(out)} bytes")
        return out

    def grey(self, rect):
        out, w = self.shot(rect), rect[2]
        return [out[r * w:(r + 1) * w] for r in range(rect[3])]
