"""The running program as a user meets it: windows, geometry and input
through its desktop (desktop.py: an X server and its window manager, a
Wayland compositor, Wine), and what the windows show through
a reader the desktop chooses: the accessibility bus,
as a screen reader meets it (AtspiReader, below), or pixels and the
clipboard where the program has no accessibility bus (pixels.PixelReader,
under Wine)."""
import os
import subprocess
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import harness  # noqa: E402
from atspi import applications  # noqa: E402
from forms import CAPTIONS, DEBUG, LOG_OPEN_SIZE, MAIN_TITLE, MENU_ROW, MENU_SIZE, SUBMENU_DX  # noqa: E402
from harness import wait_for  # noqa: E402

TIME_RE = {"hh:nn:ss.zzz": r"\d\d:\d\d:\d\d\.\d\d\d", "hh:nn:ss": r"\d\d:\d\d:\d\d",
           "hh:nn": r"\d\d:\d\d"}

# at-spi2-core renamed some roles (2.56, Debian 13); the scenarios use the
# older names (2.46, Debian 12). The role itself is the same.
ROLE_NAMES = {"button": "push button"}


class Node:
    """One accessible, read property by property (a Qt 6.4 widget crashes
    on a GetAll of its properties)."""

    def __init__(self, acc, parent=None):
        self.acc, self.parent = acc, parent
        acc.clear_cache()
        role = acc.get_role_name()
        self.role = ROLE_NAMES.get(role, role)
        self.name = acc.get_name() or ""
        e = acc.get_extents(Atspi.CoordType.SCREEN)
        self.rect = (e.x, e.y, e.width, e.height)
        st = acc.get_state_set()
        self.enabled = st.contains(Atspi.StateType.ENABLED)
        self.showing = st.contains(Atspi.StateType.SHOWING)
        self.focused = st.contains(Atspi.StateType.FOCUSED)
        self.focusable = st.contains(Atspi.StateType.FOCUSABLE)
        self.description = acc.get_description() or ""
        self.text = None
        if self.role == "text":
            self.text = Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))
        self.children = [Node(acc.get_child_at_index(i), self)
                         for i in range(acc.get_child_count())]

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()

    def find(self, role=None, name=None, showing=True):
        return [n for n in self.walk() if (role is None or n.role == role)
                and (name is None or n.name == name) and (not showing or n.showing)]

    def __repr__(self):
        return f"<{self.role} {self.name!r} {self.rect}>"


class AtspiReader:
    """What the windows show, read through the accessibility bus."""
    reads_text = True  # the displays' texts, not only whether they change

    def __init__(self, prog):
        Atspi.init()  # once per process; later calls do nothing
        self.prog = prog
        self.app = wait_for("program on the accessibility bus", self._find_app, timeout=10)

    def _find_app(self):
        for a in applications():
            try:
                pid = a.get_process_id()
            except Exception:
                continue
            # Under strace the program is a child of the tracer.
            if pid == self.prog.pid or _parent(pid) == self.prog.pid:
                return a
        return None

    def tree(self):
        return Node(self.app)

    def view(self):
        """The normal style's controls as a user sees them."""
        t = self.tree()
        start = wait_for("Start button", lambda: t.find("push button", "Start", showing=False), 0)[0]
        panel = start.parent
        labels = [n for n in panel.children if n.role == "label"]
        # Hidden (tiny style) labels have no extents: then only the log counts.
        display = max(labels, key=lambda n: (n.showing, n.rect[3]))
        interim = [n for n in labels if n.showing and n is not display
                   and n.rect[1] > display.rect[1]]
        dots = [n for n in labels if n is not display and n not in interim]
        memo = t.find("text", showing=False)
        # Keyed by caption, as a user sees them (the reader hears names).
        buttons = {CAPTIONS.get(n.name, n.name): n for n in panel.children if n.role == "push button"}
        return {"display": display, "interim": interim[0] if interim else None,
                "dot": dots[0] if dots else None, "memo": memo[0] if memo else None,
                "buttons": buttons, "tree": t}

    def display(self):
        return self.view()["display"].name

    def interim(self):
        return self.view()["interim"].name

    def dot_shown(self):
        dot = self.view()["dot"]
        return dot is not None and dot.showing

    def display_ink(self):
        return self.prog.ink(self.view()["display"].rect)

    def dot_ink(self):
        """Dark pixels between the blink dot's left edge and the time."""
        v = self.view()
        d, t = v["dot"].rect, v["display"].rect
        return self.prog.ink((d[0], d[1], t[0] - d[0], d[3]))

    def buttons_enabled(self):
        return {k: b.enabled for k, b in self.view()["buttons"].items()}

    def button_rect(self, name):
        """Where the button with this caption is on the screen."""
        return self.view()["buttons"][name].rect

    def readable(self, want):
        """The part of a {button: enabled} expectation this reader can read: all."""
        return want

    def log_lines(self):
        text = self.view()["memo"].text or ""
        return [ln for ln in text.split("\n") if ln]

    def log_is_empty(self):
        return self.view()["memo"].text == ""

    def text_of(self, title):
        """The text boxes' texts of a window."""
        frame = next(n for n in self.tree().children if n.name == title)
        return "\n".join(n.text for n in frame.walk() if n.role == "text")


class Program:
    """The program started on a desktop, with the desktop's reader."""

    def __init__(self, desk, path, env=None, wrap=(), args=()):
        self.desk, self.path = desk, path
        self.proc = desk.launch([*wrap, path, *args], env)
        self.pid = self.proc.pid
        self.reader = (getattr(desk, "reader", None) or AtspiReader)(self)
        try:
            self.main = wait_for("main window", lambda: self.window(MAIN_TITLE),
                                 timeout=getattr(desk, "start_timeout", 5))
        except AssertionError:
            # a desktop that knows a platform's fault by its evidence raises it
            if hasattr(desk, "start_failed"):
                desk.start_failed(self)
            raise
        self._settle()

    def _settle(self):
        """Some platforms hand the X focus on to a window a moment after the
        window manager made it active (Wine); keys sent between are lost."""
        time.sleep(getattr(self.desk, "focus_settles_in", 0))

    def close(self):
        harness.kill_group(self.proc)
        wait_for("main window gone", lambda: not self.window(MAIN_TITLE))

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("program did not end")

    # ---- windows, through the desktop ------------------------------------
    def x(self, *args):
        """An X tool on the desktop's X server."""
        return self.desk.x(list(args))

    def window(self, title):
        """The visible top-level with exactly this title, or None."""
        return self.desk.window(title)

    def wid(self):
        return self.window(MAIN_TITLE)

    def geometry(self, wid):
        """Client rectangle (x, y, w, h) and outer top-left corner, frame
        extents (left, right, top, bottom) and outer size."""
        return self.desk.geometry(wid)

    def client(self, rect, wid=None):
        """A client rectangle (x, y, w, h) of a window (the main one unless
        wid) in screen coordinates."""
        g = self.geometry(wid or self.wid())
        return (g["x"] + rect[0], g["y"] + rect[1], rect[2], rect[3])

    def point(self, pt, wid=None):
        """A client point of a window (the main one unless wid) on the screen."""
        return self.client((*pt, 0, 0), wid)[:2]

    def size(self):
        g = self.geometry(self.wid())
        return g["w"], g["h"]

    def log_open(self):
        return self.size() == LOG_OPEN_SIZE

    def open_log(self):
        if not self.log_open():
            self.keys("l")
            wait_for("log open", self.log_open)

    def wm_state(self, wid):
        """X11's window state; a desktop without X windows says it in those words."""
        if hasattr(self.desk, "wm_state"):
            return self.desk.wm_state(wid)
        return self.x("xprop", "-id", str(wid), "_NET_WM_STATE")

    def active(self):
        """The window with the keyboard focus."""
        return self.desk.active()

    def popups(self):
        """The program's open popup menus (where the desktop lists them)."""
        return self.desk.popups()

    # ---- input ---------------------------------------------------------
    def keys(self, *keys):
        self.desk.keys(*keys)

    def open_debug(self, key="d", active=True):
        """Ctrl+Alt+key. The letter is released first, while Ctrl and Alt are
        held; like a person, the modifiers are let go once the debug window
        is up, and active (unless active=False: some window managers keep
        the focus on the main window)."""
        if active:
            shown = lambda: wait_for("debug window active",  # noqa: E731
                                     lambda: self.active() == self.window(DEBUG))
        else:
            shown = lambda: wait_for("debug window", lambda: self.window(DEBUG))  # noqa: E731
        self.desk.chord(["ctrl", "alt"], key, held=shown)

    def chord_ctrl_alt_d(self):
        self.open_debug()

    def click(self, x, y, button=1):
        self.desk.click(x, y, button)

    def drag(self, start, by, steps=5, step_done=None):
        """A person's drag with the left button: press at start, then a
        moment later move by `by` in steps (after each, step_done(i) if
        given), and release. (A compositor's move of a window starts once
        the program has asked for it on the press; a hand that moves
        before that moment moves the pointer alone.)"""
        self._after_menu()
        x0, y0 = start
        self.desk.move(x0, y0)
        time.sleep(0.1)
        self.desk.button(1, True)
        time.sleep(0.05)
        for i in range(1, steps + 1):
            time.sleep(0.05)
            self.desk.move(x0 + by[0] * i // steps, y0 + by[1] * i // steps)
            if step_done:
                step_done(i)
        time.sleep(0.2)
        self.desk.button(1, False)

    def right_drag(self, start, by, steps=5):
        """A person's drag with the right button, as drag(); returns, for
        the press and each step, whether a popup menu was open then (None
        where the desktop does not list menus)."""
        self._after_menu()
        listed = not self.desk.menus_by_pointer
        seen = []
        x0, y0 = start
        self.desk.move(x0, y0)
        time.sleep(0.1)
        self.desk.button(3, True)
        time.sleep(0.1)
        seen.append(bool(self.popups()) if listed else None)
        for i in range(1, steps + 1):
            time.sleep(0.05)
            self.desk.move(x0 + by[0] * i // steps, y0 + by[1] * i // steps)
            time.sleep(0.05)
            seen.append(bool(self.popups()) if listed else None)
        time.sleep(0.2)
        self.desk.button(3, False)
        return seen

    def click_rect(self, rect, button=1):
        """Clicks the middle of a client rectangle of the main window."""
        x, y, w, h = self.client(rect)
        self.click(x + w // 2, y + h // 2, button)

    def click_button(self, name, avoid=None):
        """Clicks the middle of the main window's button with this caption,
        or with avoid=(x, y, w, h) a point of it outside that rectangle."""
        self.click_on_screen(self.reader.button_rect(name), avoid=avoid)

    def click_node(self, node, button=1, avoid=None):
        """Clicks the middle of node, or with avoid=(x, y, w, h) a point of
        node outside that rectangle (a window covering part of it)."""
        self.click_on_screen(node.rect, button, avoid)

    def click_on_screen(self, rect, button=1, avoid=None):
        """Clicks the middle of a screen rectangle, or with avoid a point of
        it outside that rectangle."""
        x, y, w, h = rect
        points = [(x + w // 2, y + h // 2)]
        if avoid:
            ax, ay, aw, ah = avoid
            points = [(px, py) for px in range(x + 2, x + w - 2) for py in (y + h // 2,)
                      if not (ax <= px < ax + aw and ay <= py < ay + ah)]
            if not points:
                raise AssertionError(f"{rect} is covered by {avoid}")
        self.click(*points[len(points) // 2], button)

    def focus_main(self):
        wid = self.wid()
        if self.desk.focus(wid):
            return
        wait_for("main window active", lambda: self.desk.focus(wid))
        self._settle()

    # ---- the popup menu --------------------------------------------------
    def _after_menu(self):
        """Qt takes a press that comes within ~0.2 s of its last menu closing
        for the menu's; keeps a person's pace after a menu."""
        since = time.monotonic() - getattr(self, "_menu_closed", 0)
        if since < 0.3:
            time.sleep(0.3 - since)

    def open_menu(self, at):
        """Right-clicks at `at` and waits for the popup menu; returns a test
        of whether it has closed. Where the desktop does not list menus,
        the menu is told by its pixels: it opens with its corner at the
        pointer, MENU_ROW pixels a row, the captions of its first two
        entries (Pattern, Style: never greyed) dark in their rows."""
        self._after_menu()
        if not self.desk.menus_by_pointer:
            self.click(*at, button=3)
            wait_for("popup menu", lambda: len(self.popups()) >= 1, timeout=3)
            return lambda: not self.popups()
        area = (*at, MENU_SIZE[0], MENU_SIZE[1])
        self.desk.move(*at)  # the pointer is drawn too
        time.sleep(0.1)
        before = self.desk.shot(area)
        captions = [self.desk.grey(self.menu_caption(at, row)) for row in (0, 1)]
        self.click(*at, button=3)
        wait_for("popup menu shown at the pointer", lambda: self.menu_shown(at, before, captions),
                 timeout=3)
        time.sleep(0.2)  # a menu shows before it takes input
        return lambda: self.desk.shot(area) == before

    def menu_caption(self, at, row):
        """The rectangle of the caption of the row-th entry of the popup menu
        opened at `at`."""
        return at[0] + 24, at[1] + 5 + MENU_ROW * row, 100, 12

    def menu_shown(self, at, before, captions):
        """Whether the popup menu opened at `at` shows there: the pixels under
        it changed from `before`, and where the menu puts the captions of
        its first two entries each place (compared with `captions`, the
        same places before) has changed and shows dark text on the menu's
        light ground: over 20 pixels changed, over 20 dark, most light.
        Else an error that says what is there."""
        if self.desk.shot((*at, MENU_SIZE[0], MENU_SIZE[1])) == before:
            return False
        looks = []
        for row in (0, 1):
            now = [v for line in self.desk.grey(self.menu_caption(at, row)) for v in line]
            was = [v for line in captions[row] for v in line]
            looks.append((sum(a != b for a, b in zip(now, was)), sum(v < 128 for v in now),
                          sum(v >= 128 for v in now), len(now)))
        if not all(changed > 20 and dark > 20 and 2 * light > size
                   for changed, dark, light, size in looks):
            raise AssertionError(f"no menu at {at}: (changed, dark, light, all) pixels {looks} "
                                 "where its first two entries' captions go")
        return True

    def menu_row(self, at, row, column=0):
        """A point in the row-th entry of the popup menu opened at `at`, of
        the menu (column 0) or of the submenu beside that entry (column 1)."""
        return at[0] + 40 + SUBMENU_DX * column, at[1] + MENU_ROW // 2 + MENU_ROW * row

    def menu(self, at, path):
        """Right-clicks at `at` and picks a popup entry: path is a list of
        0-based entry positions, one per menu level (at most two levels
        where the pointer picks them)."""
        self.open_menu(at)
        if self.desk.menus_by_pointer:
            # What the entry does shows (a new style changes the window
            # under the menu): the caller waits for that.
            self._pick_by_pointer(at, path)
            self._menu_closed = time.monotonic()
        else:
            self.walk_menu(path)

    def _pick_by_pointer(self, at, path):
        """Clicks the entry; a submenu's entry after moving along its parent
        row into it (the pointer's way across a menu)."""
        if len(path) == 1:
            self.click(*self.menu_row(at, path[0]))
            return
        row = self.menu_row(at, path[0])
        beside = self.menu_row(at, path[0], 1)
        sub = (beside[0] - 20, beside[1] - MENU_ROW // 2, MENU_SIZE[0], MENU_ROW * (path[1] + 1))
        before = self.desk.shot(sub)
        self.click(*row)
        wait_for("submenu shown", lambda: self.desk.shot(sub) != before, timeout=3)
        time.sleep(0.2)
        self.desk.move(*beside)
        time.sleep(0.2)
        self.click(*self.menu_row(at, path[0] + path[1], 1))

    def walk_menu(self, path):
        """Picks an entry of the open popup menu by keyboard (see menu)."""
        for level, index in enumerate(path):
            # Down selects a menu's first entry; Right opens a submenu with
            # its first entry already selected.
            self.menu_down(level, index + 1 if level == 0 else index)
            if level + 1 < len(path):
                self.keys("Right")
                wait_for("submenu", lambda: len(self.popups()) >= level + 2)
        self.keys("Return")
        wait_for("menu closed", lambda: not self.popups())
        self._menu_closed = time.monotonic()

    def menu_down(self, level, steps):
        """Down, steps times, in the menu at level. Where a menu maps before
        it takes keys (Wine), each Down waits for the last one to show."""
        if not getattr(self.desk, "menus_take_keys_late", False):
            if steps:
                self.keys(*(["Down"] * steps))
            return
        for _ in range(steps):
            g = self.geometry(self.popups()[level])
            rect = (g["x"], g["y"], g["w"], g["h"])
            before = self.desk.shot(rect)
            self.keys("Down")
            wait_for("Down shown in the menu", lambda: self.desk.shot(rect) != before, timeout=2)

    # ---- what the windows show (the reader) -------------------------------
    def tree(self):
        return self.reader.tree()

    def main_frame(self, tree=None):
        tree = tree or self.tree()
        return next(n for n in tree.children if n.name == MAIN_TITLE)

    def view(self):
        return self.reader.view()

    def ink(self, rect):
        """Dark pixels on screen inside rect (x, y, w, h), as the eye sees them."""
        return self.desk.ink(rect)

    def log_lines(self):
        return self.reader.log_lines()

    def wait_log(self, count, timeout=8):
        return wait_for(f"{count} log lines",
                        lambda: (lambda ls: ls if len(ls) >= count else None)(self.log_lines()),
                        timeout=timeout)

    def buttons_enabled(self):
        """{button: enabled} as the reader sees them."""
        return self.reader.buttons_enabled()


def _parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return -1


def screenshot(desk, rect, name):
    """Crops the screen to rect (x, y, w, h) into $DIVEDIZ_SCREENSHOTS/name."""
    folder = os.environ.get("DIVEDIZ_SCREENSHOTS")
    if not folder:
        return None
    # A relative folder is taken from the source tree (ctest runs elsewhere).
    folder = os.path.join(os.environ.get("DIVEDIZ_SOURCE_DIR", "."), folder)
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, name)
    x, y, w, h = rect
    raw = os.path.join(desk.tmp, "screen.png")
    desk.x(["import", "-window", "root", raw])
    desk.x(["convert", raw, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-strip", out])
    return out
