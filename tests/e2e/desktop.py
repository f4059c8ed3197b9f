"""What every desktop of the end-to-end tests offers the Program and the
scenarios: the methods of Desktop below, and one record of what the
desktop lets the program do (Capabilities). Each desktop is a module of
its own: desktop_x11 (Xvfb with an X11 window manager or none, Xorg's
dummy driver with monitors that come and go, and the X11 program on a
compositor's XWayland), desktop_sway, desktop_kwin,
desktop_mutter, desktop_gnome_shell (Wayland compositors) and
desktop_wine (the program under Wine). The pieces of a session besides
the window manager (a session manager, the time zone) are the same on
every Linux desktop: session_pieces.

A window's handle is whatever the desktop names it by: an X window id,
a compositor's id, a Windows HWND."""
import dataclasses
import os
import shutil
import tempfile
import time

import harness
import session_pieces
from harness import wait_for
from registry import not_applicable

# A window whose owner the desktop does not tell (transient_for).
UNKNOWN = "unknown"


@dataclasses.dataclass(frozen=True)
class Capabilities:
    """What a desktop lets the program do, and how it is driven there."""
    # How the program reaches the screen: "x11", "xwayland" (an X11 client
    # of a compositor that lists its windows itself), "wayland", "wine"
    # (under an X11 window manager) or "wine_desktop" (Wine's own desktop);
    # a scenario names those it applies to (registry.scenario).
    platform: str
    # Whether the desktop draws title bars.
    frames_windows: bool
    # Whether the X server is a Wayland compositor's XWayland.
    xwayland: bool = False
    # Qt's platform plugin for the program.
    qt_platform: str = "xcb"
    # Whether the program's own moves of its windows take effect (else the
    # desktop puts each new window where it chooses), whether the program
    # can learn where its windows are, and whether info and help are put
    # over the main window: their centres within this many pixels of its
    # (None: the desktop puts them elsewhere).
    moves_own_windows: bool = True
    knows_positions: bool = True
    dialog_offset: int | None = 1
    # How far the help window's centre may be from the main window's
    # (x, y): vertically the program may be off by up to half the title
    # bar when it misjudges the frame.
    centre_slack: tuple = (1.5, 3)
    # Popup menus: listed (popups()) and walked by keys, or seen only as
    # pixels and walked by the pointer.
    # Whether the window manager tells a window's frame before the window
    # first shows (X11: answers _NET_REQUEST_FRAME_EXTENTS): the program
    # centres the whole window at start-up there, else its client area.
    frame_before_showing: bool = True
    menus_by_pointer: bool = False
    menus_take_keys_late: bool = False  # a menu maps before it takes keys (Wine)
    chords_reach_program: bool = True  # Ctrl+Alt+D as sent here opens the debug window
    lists_wayland_windows: bool = False  # window() finds Wayland windows too
    floats_every_window: bool = False  # the desktop's configuration here tiles no window
    # Whether a click on a window that a modal window blocks gives it the
    # keyboard (sway with the program on Wayland).
    focuses_blocked_windows: bool = False
    instance: str = "divediz"  # the first part of the program's X windows' WM_CLASS
    # What reads the windows: None, the accessibility bus (program.AtspiReader).
    reader: type | None = None
    start_timeout: float = 5  # for the main window, once the program is on the accessibility bus
    focus_settles_in: float = 0  # seconds between the desktop's focus and the program's
    # Whether the desktop's monitors can be switched on and off and given
    # other modes while the program runs (monitors(), set_monitor()).
    switches_monitors: bool = False
    # Whether the program's controls can be read through Windows' UI
    # Automation (Wine 10; Wine 8 has none).
    ui_automation: bool = False
    # Whether the window manager moves a new window whose own frame would
    # reach past the screen's edge back onto the screen, and Windows takes
    # that place for the window (Wine 10 under openbox; Wine 8 keeps the
    # place the program asked for, openbox's frame 1 px off the screen).
    moves_new_frames_onto_screen: bool = False


class Desktop:
    """One private desktop: started on construction, ended by close() (or
    as a context manager). Every child runs in its own process group
    (harness.spawn), listed in self.procs; self.env is the environment of
    the desktop's session, self.tmp a folder of its own (with runtime and
    home folders), self.log the log of its window manager or compositor.

    A desktop implements _start() and capabilities(), and the methods
    below that raise NotImplementedError. Beyond these, a desktop may offer
    wm_state(handle) (X11's _NET_WM_STATE in its words), centred(prog)
    (what the program centres in what, where the desktop knows better than
    the window's rectangles) and the X11 desktop's own (supports(),
    on_screen(), start_wm(), kill_wm())."""
    wm = None  # the window manager's or compositor's name
    # Taken from the suite's environment into the desktop's.
    KEPT_ENV = ("PATH", "TERM")
    TMP_PREFIX = "divediz-e2e-"

    def __init__(self, screen="1280x1024"):
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.tmp = tempfile.mkdtemp(prefix=self.TMP_PREFIX)
        self.runtime = os.path.join(self.tmp, "runtime")
        self.home = os.path.join(self.tmp, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home, 0o700)
        self.procs = []
        try:
            self._start()
            self.caps = self.capabilities()
        except BaseException:
            self.close()
            raise

    def _start(self):
        """Starts the desktop's processes; ends with self.env set."""
        raise NotImplementedError

    def capabilities(self):
        """This desktop's Capabilities, once it has started."""
        raise NotImplementedError

    # ---- the session: environment, buses -----------------------------------
    def _base_env(self):
        base = {k: v for k, v in os.environ.items() if k in self.KEPT_ENV}
        base.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=self.home,
                    XDG_RUNTIME_DIR=self.runtime,
                    XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                    XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        return base

    def _start_buses(self, env):
        """The desktop's session bus and accessibility bus; env gets the
        session bus's address."""
        self.procs += harness.start_buses(env)

    def _session_up(self, env, *exported):
        """env becomes the desktop's. The driver's own AT-SPI client and
        tools talk to this desktop: the session bus's address and the
        exported variables go into the driver's environment. Waits for the
        accessibility bus (called once the window manager or compositor
        is up: asked for too early, the session bus starts a launcher of
        its own beside the desktop's, and one of the two ends)."""
        self.env = env
        os.environ.update({k: env[k] for k in ("DBUS_SESSION_BUS_ADDRESS", *exported)})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        wait_for("accessibility bus", lambda: harness.a11y_bus_up(env))

    def x(self, args, check=True):
        """Runs a desktop tool in the desktop's environment; its output."""
        return harness.run(args, self.env, check)

    def program_env(self, extra=None):
        env = dict(self.env, QT_QPA_PLATFORM=self.qt_platform,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.update(extra or {})
        return env

    def launch(self, argv, env=None):
        """Starts the program (argv) on this desktop; env adds to its own
        (a None value takes the variable away)."""
        return harness.spawn(argv, harness.without_none(self.program_env(env)))

    # ---- the session: a session manager, the time zone ----------------------
    def session_manager(self, silent=False):
        """Starts a session manager (XSMP) of the tests' own for this
        desktop's programs (session_pieces.SessionManager: its address for
        SESSION_MANAGER, what its clients did), answering, or with silent
        one that takes connections and never answers; ended by close()."""
        return session_pieces.SessionManager(self.tmp, silent)

    def zone_wrap(self, zone):
        """The command line to put before the program's so that it runs in
        a time zone of its own, this one (a name under /usr/share/zoneinfo),
        with TZ unset; it keeps the program's pid."""
        return self._zones().wrap(zone)

    def change_zone(self, pid, zone):
        """The zone of the program started with zone_wrap becomes this one,
        as when /etc/localtime is replaced while it runs."""
        self._zones().change(pid, zone)

    def _zones(self):
        if not hasattr(self, "_zone_files"):
            self._zone_files = session_pieces.Zones(self.tmp)
        return self._zone_files

    # ---- windows -----------------------------------------------------------
    def window(self, title):
        """The visible top-level with exactly this title, or None."""
        raise NotImplementedError

    def geometry(self, handle):
        """Client rectangle {"x", "y", "w", "h"}, the outer top-left corner
        "outer", frame "extents" (left, right, top, bottom), "outer_size"."""
        raise NotImplementedError

    def outer_rect(self, handle):
        """The outer rectangle (x, y, w, h), frame included."""
        raise NotImplementedError

    def title_bar(self, handle):
        """The height of the title bar the desktop draws over the window."""
        raise NotImplementedError

    def transient_for(self, handle):
        """The window it belongs to, None, or UNKNOWN."""
        raise NotImplementedError

    def shell(self, handle):
        """How the window reaches the screen: "x11" or "wayland"."""
        raise NotImplementedError

    def active(self):
        """The window with the keyboard focus."""
        raise NotImplementedError

    def focus(self, handle):
        """Asks for the window to be active; returns whether it is."""
        raise NotImplementedError

    def popups(self):
        """The program's open popup menus (where menus_by_pointer is False)."""
        raise NotImplementedError

    def request_close(self, handle):
        """Asks the window to close as the desktop's own close does (its
        close button or key binding), without destroying it."""
        raise NotImplementedError

    def work_area(self):
        """The screen less the desktop's panels, (x, y, w, h)."""
        return (0, 0, *self.screen)

    def keeps_above(self):
        """Whether the desktop can keep a window above the others."""
        return False

    def minimise(self, handle):
        """Minimises (iconifies) the window as its title bar's button does;
        a desktop that cannot, or cannot tell it, has the scenario named not
        applicable."""
        not_applicable(f"{self.wm} ({self.platform}): no minimised window the tests can make or see")

    def minimised(self, handle):
        """Whether the window is minimised (iconified)."""
        raise NotImplementedError

    # ---- monitors (where switches_monitors) ------------------------------
    def monitors(self):
        """The monitors that are on, {name: (x, y, w, h)} in screen pixels."""
        return {"screen": (0, 0, *self.screen)}

    def set_monitor(self, name, mode=None, at=None):
        """Monitor `name` switched off (mode None) or on with mode "WxH",
        its top-left corner at `at` (x, y); returns once the desktop says so."""
        raise NotImplementedError

    # ---- input -------------------------------------------------------------
    def keys(self, *keys):
        raise NotImplementedError

    def key_at(self, keycode):
        """Presses and releases the key at an XKB keycode (X11's), whatever
        it gives on the layout in force."""
        raise NotImplementedError

    def chord(self, mods, key, held=None):
        """mods held, key pressed and released; then held() (a wait, say)
        runs, before the mods are let go where the desktop can."""
        raise NotImplementedError

    def move(self, x, y):
        raise NotImplementedError

    def button(self, number, down):
        raise NotImplementedError

    def click(self, x, y, button=1):
        raise NotImplementedError

    # ---- the keyboard: layouts and input methods ----------------------------
    def keyboard_layout(self, layout, options=()):
        """A context manager: the keyboard has the XKB layout ("de") with
        the XKB options ("compose:ralt") for every client of the desktop
        until it ends; then the US layout again."""
        raise NotImplementedError

    def input_method(self, name):
        """A context manager: the input method ("ibus" or "fcitx5") runs on
        the desktop's session with its pinyin engine on for every new text
        field until it ends; it gives what the program's environment needs
        to use it (QT_IM_MODULE). A desktop where the input method does not
        come up calls registry.skip() with the reason."""
        raise NotImplementedError

    def input_method_engine(self, name):
        """The engine the running input method has on ("libpinyin", "pinyin")."""
        raise NotImplementedError

    # ---- pixels ------------------------------------------------------------
    def grey(self, rect):
        """Grey levels of a screen rectangle (x, y, w, h), row by row."""
        raise NotImplementedError

    def shot(self, rect):
        """The pixels of a screen rectangle, to tell whether they changed."""
        raise NotImplementedError

    def ink(self, rect):
        """Dark pixels on screen inside rect (x, y, w, h), as the eye sees them."""
        return sum(v < 128 for row in self.grey(rect) for v in row)

    # ---- ending ------------------------------------------------------------
    def at_failure(self, scenario_name):
        """Keeps what tells of a failure (nothing by default)."""

    def close(self):
        """Ends every process of the desktop; keeps the window manager's or
        compositor's log in $DIVEDIZ_WM_LOGS."""
        ended_before = [os.path.basename(p.args[0]) for p in self.procs if p.poll() is not None]
        for proc in reversed(self.procs):
            harness.kill_group(proc)
        self.procs = []
        keep = os.environ.get("DIVEDIZ_WM_LOGS")
        log = getattr(self, "log", None)
        if keep and log and os.path.exists(log):
            os.makedirs(keep, exist_ok=True)
            shutil.copy(log, os.path.join(keep, "%s-%d-%s%s.log" % (
                self.wm, os.getpid(), time.strftime("%H%M%S"),
                "".join("-" + name + "-ended" for name in ended_before))))
        harness._reap()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _capability(name):
    return property(lambda self: getattr(self.caps, name),
                    doc=f"Capabilities.{name} of this desktop")


# Each capability is read as an attribute of the desktop too (desk.platform).
for _field in dataclasses.fields(Capabilities):
    setattr(Desktop, _field.name, _capability(_field.name))
