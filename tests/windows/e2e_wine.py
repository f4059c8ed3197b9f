#!/usr/bin/python3
"""divediz.exe end to end under Wine, on the private X desktop of the Linux
end-to-end suite (Xvfb, openbox): real input through xdotool, reads from
outside only. Usage: e2e_wine.py DIVEDIZ_EXE WINEPREFIX [SCENARIO...]

A Windows program under Wine has no AT-SPI, so the tests read what a user
sees: windows and geometry from the X server, the log's text through the
clipboard (a click into the log, Ctrl+A, Ctrl+C, as a user copies it), and
the debug window's numbers from its pixels, with digit shapes learned from
the position numbers while the test moves the frameless strip to places it
chooses. The displays are read as pixels that change or hold still.

Frames: Windows (here Wine) reckons a window's outer corner with its own
frame, while openbox draws another around the client area; the program's
positions are the Windows ones, so the tests compare them with the client
area and the frame Windows reports (client minus the debug window's numbers).

Wine's X side now and then falls out of step with its Windows side (a size
or a press lost around a change of border); a scenario that fails is run
once more in a fresh start and reported with RETRY, so such a glitch does not
fail the run while a fault of the program, which fails every time, does.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402
from harness import wait_for  # noqa: E402
from program import Program  # noqa: E402
from registry import check, equal, run_scenario  # noqa: E402
from scenarios_main import (blink_captions, PANEL_FREE, STRIP_FREE, PATTERN, STYLE, ON_TOP,  # noqa: E402
                            act, check_continue_and_reset, logged, parse_line, seconds)

WINE_DIR = "/usr/lib/wine"
INFO, HELP, DEBUG = "Divediz - Info", "Divediz - Help", "frmDebug"

# Client rectangles from the forms' designs (x, y, w, h).
MEMO = (1, 86, 278, 255)
BUTTONS = {"Start": (10, 58, 64, 25), "Pause": (82, 58, 64, 25), "Reset": (154, 58, 64, 25)}
TOGGLE = (250, 58, 21, 23)
DISPLAY = (18, 13, 193, 32)
INTERIM = (18, 42, 85, 15)
LEFT_OF_TIME = (8, 13, 10, 29)  # the blink dot's place, left of the time
DEBUG_LABELS = {"lblX": (18, 10), "lblY": (20, 35), "Label3": (72, 128)}
DEBUG_WIDTH, LABEL_HEIGHT = 262, 15

SCENARIOS = []


def scenario(fn):
    SCENARIOS.append((fn.__name__, fn))
    return fn


class Wine:
    """A copy of the cached prefix and its wineserver, kept running for all
    program starts (a cold wineserver start costs seconds each time)."""

    def __init__(self, desk, cached_prefix):
        self.prefix = os.path.join(desk.tmp, "wineprefix")
        # A whole copy (under a second): Wine rewrites registry files in
        # place, so hard links would change the cached prefix.
        subprocess.run(["cp", "-a", cached_prefix, self.prefix], check=True)
        self.env = dict(desk.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
        self.loader = shutil.which("wine64") or os.path.join(WINE_DIR, "wine64")
        self.server = shutil.which("wineserver") or os.path.join(WINE_DIR, "wineserver")
        self.server_proc = harness.spawn([self.server, "-f", "-p"], self.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run([self.server, "-k"], env=self.env, capture_output=True, timeout=20)
        harness.kill_group(self.server_proc)


class WineProgram(Program):
    """The X-side reading and input of the Linux suite's Program; starting,
    menus, texts and labels the Wine way."""
    INSTANCE = "divediz.exe"

    def __init__(self, desk, wine, exe):  # pylint: disable=super-init-not-called
        self.desk, self.path, self.wine = desk, exe, wine
        self.proc = harness.spawn([wine.loader, exe], wine.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.proc.pid
        self.main = wait_for("main window", lambda: self.window(harness.MAIN_TITLE), timeout=30)
        self._settle()

    def _settle(self):
        """Wine hands the X focus on to the Windows window a moment after the
        window manager has made it active; keys sent in between are lost."""
        time.sleep(0.3)

    def focus_main(self):
        if self.active() != self.wid():
            super().focus_main()
            self._settle()

    def wid(self):
        return self.window(harness.MAIN_TITLE)

    def client(self, rect, wid=None):
        """A client rectangle of a window in screen coordinates."""
        g = self.geometry(wid or self.wid())
        return (g["x"] + rect[0], g["y"] + rect[1], rect[2], rect[3])

    def click_rect(self, rect, button=1):
        x, y, w, h = self.client(rect)
        self.click(x + w // 2, y + h // 2, button)

    def menu(self, at, path):
        """Right-clicks at `at` and picks a popup entry by keyboard, path as in
        the Linux suite. Each Down is sent once the menu has drawn the last
        one (under Wine a menu maps before it takes keys)."""
        since = time.monotonic() - getattr(self, "_menu_closed", 0)
        if since < 0.3:
            time.sleep(0.3 - since)
        self.click(*at, button=3)
        wait_for("popup menu", lambda: len(self.popups()) >= 1)
        self.walk_menu(path)

    def menu_down(self, level, steps):
        for _ in range(steps):
            g = self.geometry(self.popups()[level])
            rect = (g["x"], g["y"], g["w"], g["h"])
            before = self.shot(rect)
            self.keys("Down")
            wait_for("Down shown in the menu", lambda: self.shot(rect) != before, timeout=2)

    # ---- pixels --------------------------------------------------------
    def grey(self, rect):
        """Grey levels of a screen rectangle, row by row."""
        x, y, w, h = rect
        out = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "+repage", "-colorspace", "Gray", "-depth", "8", "gray:-"],
                             env=self.desk.env, capture_output=True, timeout=10, check=True).stdout
        check(len(out) == w * h, f"screen grab of {rect}: {len(out)} bytes")
        return [out[r * w:(r + 1) * w] for r in range(h)]

    def dark(self, rect, level=96):
        """Pixels darker than level: black text, not the grey of a disabled caption."""
        return sum(v < level for row in self.grey(rect) for v in row)

    def shot(self, rect):
        return b"".join(self.grey(rect))

    def enabled(self):
        return {name: self.dark(self.client(r)) > 0 for name, r in BUTTONS.items()}

    # ---- the log, through the clipboard ---------------------------------
    def log_open(self):
        return self.geometry(self.wid())["h"] == 342

    def copy_text(self, rect):
        """Copies the text of a text box the way a user does: click, Ctrl+A,
        Ctrl+C. A marker put on the clipboard first tells the copy apart."""
        marker = f"divediz-e2e-{time.monotonic_ns()}"
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=marker.encode(),
                       env=self.desk.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=10, check=True)
        x, y, w, h = rect
        self.click(x + w // 2, y + h // 2)
        self.keys("ctrl+a", "ctrl+c")

        def pasted():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                                 env=self.desk.env, capture_output=True, timeout=10)
            text = out.stdout.decode()
            return text if out.returncode == 0 and text != marker else None
        try:
            return wait_for("text on the clipboard", pasted, timeout=1).replace("\r\n", "\n")
        except AssertionError:
            return None  # nothing to copy (an empty log), or the keys came too early

    def log_lines(self):
        """The log's lines; [] when nothing could be copied (callers wait for
        a number of lines, so a copy that came too early is retried)."""
        check(self.log_open(), "the log must be open to be read")
        return [ln for ln in (self.copy_text(self.client(MEMO)) or "").split("\n") if ln]

    def log_empty(self):
        return self.dark(self.client((MEMO[0] + 3, MEMO[1] + 3, MEMO[2] - 22, MEMO[3] - 22))) == 0

    def wait_log(self, count):
        def enough():
            lines = self.log_lines()
            return lines if len(lines) >= count else None
        return wait_for(f"{count} log lines", enough, timeout=8)

    # ---- the debug window's numbers ---------------------------------------
    def debug_label(self, name):
        g = self.geometry(self.window(DEBUG))
        lx, ly = DEBUG_LABELS[name]
        return self.grey((g["x"] + lx, g["y"] + ly, DEBUG_WIDTH - lx, LABEL_HEIGHT))

    def debug_numbers(self):
        return {name: read_glyphs(self.debug_label(name)) for name in DEBUG_LABELS}


# The debug window's digits, learned from numbers known to the test and kept
# across program starts (same font, same rendering): the labels' font has
# digits of one advance, found where a digit is repeated ("988"), and each
# digit's cell of pixels is the key to it.
SHAPES = {}
ADVANCE = []


def ink_extent(rows):
    """Columns up to the last one with any ink (antialiased glyphs are light)."""
    cols = [c for c in range(len(rows[0])) if any(row[c] < 224 for row in rows)]
    return cols[-1] + 1 if cols else 0


def cells(rows, advance):
    n = -(-ink_extent(rows) // advance)
    return [tuple(bytes(row[i * advance:(i + 1) * advance]) for row in rows) for i in range(n)]


def learn_advance(rows, text):
    """The advance from a number with a doubled digit at i, i+1: the shift
    at which the two cells are the same ink."""
    i = next(k for k in range(len(text) - 1) if text[k] == text[k + 1])
    for adv in range(3, 16):
        a = [row[i * adv:(i + 1) * adv] for row in rows]
        b = [row[(i + 1) * adv:(i + 2) * adv] for row in rows]
        if a == b and any(v < 224 for row in a for v in row) and len(a[0]) == adv:
            return adv
    return None


def learn_glyphs(rows, text):
    if not ADVANCE:
        adv = learn_advance(rows, text)
        if not adv:
            return False
        ADVANCE.append(adv)
    shapes = cells(rows, ADVANCE[0])
    if len(shapes) != len(text):
        return False
    for shape, ch in zip(shapes, text):
        if SHAPES.setdefault(shape, ch) != ch:
            raise AssertionError(f"one digit cell read as both {SHAPES[shape]!r} and {ch!r}")
    return True


def read_glyphs(rows):
    return "".join(SHAPES.get(s, "?") for s in cells(rows, ADVANCE[0])) if ADVANCE else "?"


# ---- scenarios --------------------------------------------------------------

def focus(prog):
    prog.focus_main()


def open_log(prog):
    if not prog.log_open():
        prog.keys("l")
        wait_for("log open", prog.log_open)


@scenario
def startup_state(prog):
    g = prog.geometry(prog.main)
    equal((g["w"], g["h"]), (280, 87), "client size")
    print(f"main window client at {g['x']},{g['y']}, openbox frame {g['extents']}")
    # The client area is centred, as on Linux (the first placement does
    # without the frame).
    check(abs(g["x"] - (1280 - 280) // 2) <= 1 and abs(g["y"] - (1024 - 87) // 2) <= 1,
          f"window not centred: client at {g['x']},{g['y']}")
    equal(prog.enabled(), {"Start": True, "Pause": False, "Reset": False}, "buttons")
    check(prog.dark(prog.client(DISPLAY)) > 0, "no time in the display")
    check(prog.dark(prog.client(LEFT_OF_TIME)) == 0, "blink dot shown at start-up")
    focus(prog)
    open_log(prog)
    check(prog.log_empty(), "log not empty at start-up")


@scenario
def stopwatch_operations(prog):
    focus(prog)
    # Pause and reset do nothing while reset; "l" proves the keys arrived.
    prog.keys("p", "r", "l")
    wait_for("log opened", prog.log_open)
    check(prog.log_empty(), "log after p, r while reset")
    display = lambda: prog.shot(prog.client(DISPLAY))  # noqa: E731

    lines, b0, a0 = act(prog, lambda: prog.keys("s"), 1)
    equal(logged(lines, 0, " Start    ", b0, a0), "00:00:00.000", "start line")
    equal(prog.enabled(), {"Start": True, "Pause": True, "Reset": True}, "buttons while running")
    first = display()
    wait_for("display ticking", lambda: display() != first)

    time.sleep(0.3)
    interim_before = prog.shot(prog.client(INTERIM))
    lines, b1, a1 = act(prog, lambda: prog.click_rect(BUTTONS["Start"]), 2)
    el = logged(lines, 1, " Interim  ", b1, a1)
    check(b1 - a0 - 0.01 <= seconds(el) <= a1 - b0 + 0.01, f"interim {el} vs {b1 - a0:.3f}")
    wait_for("interim display", lambda: prog.shot(prog.client(INTERIM)) != interim_before)

    lines, b2, a2 = act(prog, lambda: prog.keys("p"), 3)
    pel = logged(lines, 2, " Pause    ", b2, a2)
    check(seconds(pel) >= seconds(el), "pause before interim")
    equal(prog.enabled(), {"Start": True, "Pause": False, "Reset": True}, "buttons while paused")
    frozen = display()
    time.sleep(0.4)
    check(display() == frozen, "display moved while paused")

    lines, b3, a3 = act(prog, lambda: prog.click_rect(BUTTONS["Start"]), 4)
    cel = logged(lines, 3, " Continue ", b3, a3)

    lines, b4, a4 = act(prog, lambda: prog.keys("r"), 6)
    rel = logged(lines, 4, " Reset    ", b4, a4)
    check_continue_and_reset(pel, cel, rel, b3, a4)
    equal(lines[5], "---", "separator")
    equal(prog.enabled(), {"Start": True, "Pause": False, "Reset": False}, "buttons after reset")


@scenario
def patterns_and_blink(prog):
    focus(prog)
    open_log(prog)
    at = prog.client(PANEL_FREE + (0, 0))[:2]
    wide = prog.dark(prog.client(DISPLAY))
    prog.menu(at, [PATTERN, 1])
    wait_for("shorter display", lambda: 0 < prog.dark(prog.client(DISPLAY)) < wide)
    prog.keys("s")
    parse_line(prog.wait_log(1)[0], "hh:nn:ss")

    prog.menu(at, [PATTERN, 2])
    # Running in hh:nn: the dot left of the time blinks every second.
    caption = lambda: "." if prog.dark(prog.client(LEFT_OF_TIME)) else "<empty>"  # noqa: E731
    equal(set(blink_captions(caption)), {".", "<empty>"}, "blink dot")
    prog.keys("s")
    parse_line(prog.wait_log(2)[1], "hh:nn")

    prog.menu(at, [PATTERN, 0])
    wait_for("no dot outside hh:nn", lambda: caption() == "<empty>")
    prog.keys("r")
    lines = prog.wait_log(4)
    parse_line(lines[2])
    equal(lines[0][:8], "00:00:00", "earlier lines keep their pattern")


@scenario
def log_toggle(prog):
    focus(prog)
    prog.keys("s", "s", "s")
    prog.click_rect(TOGGLE)
    wait_for("log open", prog.log_open)
    equal((prog.geometry(prog.wid())["w"], prog.geometry(prog.wid())["h"]), (280, 342),
          "client with log")
    lines = prog.wait_log(3)
    equal(len(lines), 3, "lines")
    prog.click_rect(TOGGLE)
    wait_for("log closed", lambda: prog.geometry(prog.wid())["h"] == 87)
    prog.keys("s", "l")
    wait_for("log open by key", prog.log_open)
    now = prog.wait_log(4)
    equal(now[:3], lines, "lines kept across toggles")
    equal(len(now), 4, "line appended while collapsed")


@scenario
def always_on_top(prog):
    focus(prog)
    pos = lambda g: (g["x"], g["y"], g["w"], g["h"])  # noqa: E731
    g0 = prog.geometry(prog.wid())
    at = prog.client(PANEL_FREE + (0, 0))[:2]
    prog.menu(at, [ON_TOP])
    wait_for("_NET_WM_STATE_ABOVE", lambda: "_NET_WM_STATE_ABOVE" in prog.wm_state(prog.wid()))
    equal(pos(prog.geometry(prog.wid())), pos(g0), "geometry after on-top")
    prog.menu(at, [ON_TOP])
    wait_for("not above", lambda: "_NET_WM_STATE_ABOVE" not in prog.wm_state(prog.wid()))
    equal(pos(prog.geometry(prog.wid())), pos(g0), "geometry after on-top off")


def sized(prog, size):
    """The main window's geometry once its client has this size."""
    g = prog.geometry(prog.wid())
    if (g["w"], g["h"]) != size:
        raise AssertionError(f"client {g['w']}x{g['h']} at {g['x']},{g['y']}")
    return g


class WineGlitch(AssertionError):
    """Wine's X window out of step with the Windows window: seen now and then
    after a change of border, when the X window keeps the old outer size
    while the program shows the new style. Not a fault of the program."""


def switch_style(prog, at, tiny):
    """Picks Normal or Tiny from the menu and waits for the client's size.
    Under Wine the first resize after a change of border is now and then
    overtaken by the frame change's own (the client keeps the old outer
    size); picking the same entry again sizes it, and the note says so."""
    size = (184, 25) if tiny else (280, 87)
    prog.menu(at, [STYLE, 1 if tiny else 0])
    try:
        return wait_for("style " + ("tiny" if tiny else "normal"), lambda: sized(prog, size), timeout=3)
    except AssertionError as exc:
        print(f"NOTE (Wine): style switch left {exc}; the entry is picked again")
        shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
        if shots:
            os.makedirs(shots, exist_ok=True)
            prog.desk.x(["import", "-window", "root", os.path.join(shots, "style-switch.png")])
        g = prog.geometry(prog.wid())
        # The strip's own place for the menu (its panel shows at the top left).
        at = (g["x"] + STRIP_FREE[0], g["y"] + STRIP_FREE[1]) if tiny else at
        prog.menu(at, [STYLE, 1 if tiny else 0])
        try:
            return wait_for("style " + ("tiny" if tiny else "normal"), lambda: sized(prog, size))
        except AssertionError as again:
            raise WineGlitch(f"the X window kept the old size: {again}") from again


def placed(prog, where):
    g = prog.geometry(prog.wid())
    if (g["x"], g["y"]) != where:
        raise AssertionError(f"client at {g['x']},{g['y']}")
    return g


FRAME = {}  # the Windows frame of the main window: (left, top)
# Strip positions whose numbers hold all ten digits, the first a doubled one.
LEARN_AT = [(988, 655), (1037, 244), (123, 210)]


@scenario
def tiny_style_drag_and_debug(prog):
    focus(prog)
    framed = prog.geometry(prog.wid())
    prog.chord_ctrl_alt_d()
    dbg = prog.geometry(prog.window(DEBUG))
    equal((dbg["w"], dbg["h"]), (262, 157), "debug client size")
    focus(prog)
    strip = switch_style(prog, prog.client(PANEL_FREE + (0, 0))[:2], True)
    equal(strip["extents"], (0, 0, 0, 0), "strip frame")
    # Frameless, the outer corner is the client's: the debug window's numbers
    # are known now. Moving the strip to chosen places teaches their digits.
    shown = {"lblX": None, "lblY": None}
    for x, y in LEARN_AT:
        before = {n: prog.debug_label(n) for n in shown}
        prog.x("xdotool", "windowmove", str(prog.wid()), str(x), str(y))
        wait_for(f"strip at {x},{y}", lambda: (prog.geometry(prog.wid())["x"],
                                               prog.geometry(prog.wid())["y"]) == (x, y))
        for name, value in (("lblX", str(x)), ("lblY", str(y))):
            if shown[name] != value:  # the new number is painted, not the old one
                wait_for(f"{name} repainted", lambda: prog.debug_label(name) != before[name])
            wait_for(f"{name} = {value} learned",
                     lambda: learn_glyphs(prog.debug_label(name), value))
            shown[name] = value
    equal("".join(sorted(set(SHAPES.values()))), "0123456789", "digits learned")
    corner = LEARN_AT[-1]

    # Back to the frame: the outer corner stays; the client moves in by the frame.
    g = switch_style(prog, prog.client(STRIP_FREE + (0, 0))[:2], False)
    nums = wait_for("debug numbers", lambda: (lambda n: n if "?" not in n["lblX"] + n["lblY"]
                                              else None)(prog.debug_numbers()))
    equal((nums["lblX"], nums["lblY"]), tuple(map(str, corner)), "outer corner kept (numbers)")
    left, top = g["x"] - corner[0], g["y"] - corner[1]
    check(0 <= left <= 12 and 10 <= top <= 40, f"Windows frame {left},{top}")
    FRAME["main"] = (left, top)
    print(f"Windows frame of the main window: left {left}, top {top}; openbox's: "
          f"{g['extents'][0]}, {g['extents'][2]}; first client at {framed['x']},{framed['y']}")

    strip = switch_style(prog, prog.client(PANEL_FREE + (0, 0))[:2], True)
    equal((strip["x"], strip["y"]), corner, "strip at the framed window's outer corner")

    # A real drag by (100, 50) in steps moves the strip by exactly that. Each
    # step waits for the strip to come along, as a person's hand does.
    x0, y0 = prog.client(STRIP_FREE + (0, 0))[:2]
    for attempt in range(2):
        # Qt takes a press that comes right after a menu closed for the menu's.
        since = time.monotonic() - prog._menu_closed
        if since < 0.3:
            time.sleep(0.3 - since)
        prog.x("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
        prog.x("xdotool", "mousemove", str(x0 + 20), str(y0 + 10))
        try:
            wait_for("strip at step 1", lambda: placed(prog, (corner[0] + 20, corner[1] + 10)),
                     timeout=2)
            break
        except AssertionError as exc:
            # Seen under Wine now and then: the first press on the strip
            # starts no drag. A person lets go and takes hold again.
            prog.x("xdotool", "mouseup", "1")
            if attempt:
                raise
            print(f"NOTE (Wine): the press started no drag ({exc}); pressing again")
            placed(prog, corner)
            prog._menu_closed = time.monotonic()
    for i in range(2, 6):
        prog.x("xdotool", "mousemove", str(x0 + 20 * i), str(y0 + 10 * i))
        step = (corner[0] + 20 * i, corner[1] + 10 * i)
        wait_for(f"strip at step {i}", lambda: placed(prog, step), timeout=3)
    want = (corner[0] + 100, corner[1] + 50)
    prog.x("xdotool", "mouseup", "1")
    time.sleep(0.2)
    placed(prog, want)
    wait_for("debug follows", lambda: (lambda n: (n["lblX"], n["lblY"]))(prog.debug_numbers())
             == tuple(map(str, want)))
    g = switch_style(prog, prog.client(STRIP_FREE + (0, 0))[:2], False)
    equal((g["x"] - left, g["y"] - top), want, "framed window at the dragged place")


# Keys and the Windows virtual-key codes the platform reports for them
# (US layout); the last two have no Qt key the program could translate.
KEY_CODES = [
    ("a", "65"), ("x", "88"), ("5", "53"), ("F5", "116"), ("minus", "189"), ("period", "190"),
    ("semicolon", "186"), ("slash", "191"), ("bracketleft", "219"), ("apostrophe", "222"),
    ("grave", "192"), ("backslash", "220"), ("KP_Add", "107"), ("KP_Multiply", "106"),
    ("Home", "36"), ("Left", "37"), ("Delete", "46"), ("ctrl", "17"), ("shift", "16"),
    ("XF86AudioRaiseVolume", "175"), ("XF86AudioMute", "173"),
]


@scenario
def debug_window_and_key_codes(prog):
    check(len(set(SHAPES.values())) == 10, "the digits are learned by tiny_style_drag_and_debug")
    focus(prog)
    prog.chord_ctrl_alt_d()
    dbg = prog.geometry(prog.window(DEBUG))
    left, top = FRAME["main"][:2]
    # Placed with its outer corner (as Windows reckons it) at the screen's corner.
    equal((dbg["x"], dbg["y"]), (left, top), "debug client at the corner plus the frame")
    main = prog.geometry(prog.wid())
    want = {"lblX": str(main["x"] - left), "lblY": str(main["y"] - top), "Label3": "68"}
    wait_for("debug numbers", lambda: prog.debug_numbers() == want)
    # Label3 shows the last key released in the main window, modifiers too.
    got = {}
    for key, code in KEY_CODES:
        focus(prog)
        prog.keys(key)
        try:
            got[key] = wait_for(f"Label3 after {key}", lambda: (lambda n: n if n == code else None)(
                prog.debug_numbers()["Label3"]), timeout=2)
        except AssertionError:
            got[key] = prog.debug_numbers()["Label3"]
    equal(got, dict(KEY_CODES), "Label3 codes")
    focus(prog)
    prog.x("xdotool", "keydown", "shift", "keydown", "s", "keyup", "s", "keyup", "shift")
    wait_for("Label3 16 after Shift+S", lambda: prog.debug_numbers()["Label3"] == "16")
    open_log(prog)
    equal(prog.wait_log(1)[0][12:22], " Start    ", "capital S starts")


def centre(g):
    return g["x"] + g["w"] / 2, g["y"] + g["h"] / 2


@scenario
def info_and_help(prog):
    focus(prog)
    prog.keys("s")
    info_seen = None
    for opener, closer in (("key i", "Escape"), ("button i", "OK")):
        if opener == "key i":
            prog.keys("i")
        else:
            prog.click_rect((250, 10, 21, 26))
        wid = wait_for("info window", lambda: prog.window(INFO))
        info_seen = info_seen if opener == "button i" else time.time()
        # The main window takes no keys meanwhile.
        prog.keys("s", "l")
        time.sleep(0.3)
        equal(prog.geometry(prog.wid())["h"], 87, "log toggled under info")
        check(prog.window(INFO), "info closed by a key meant for the main window")
        if closer == "Escape":
            wait_for("info focused", lambda: prog.active() == wid)
            prog.keys("Escape")
        else:
            g = prog.geometry(wid)
            prog.click(g["x"] + 24 + 32, g["y"] + 130 + 11)
        wait_for(f"info closed by {closer}", lambda: not prog.window(INFO))
        check(prog.alive(), f"program ended by {closer} in the info window")
    focus(prog)
    open_log(prog)
    lines = prog.wait_log(1)
    equal(len(lines), 1, "lines after the info window (keys went nowhere)")
    # The stopwatch ran on behind the info window: it started before the
    # window came up, and the interim taken now covers all that time.
    before = time.time()
    prog.keys("s")
    el, label, _ = parse_line(prog.wait_log(2)[1])
    equal(label, " Interim  ", "main window takes input again")
    check(seconds(el) >= before - info_seen, f"interim {el}, info first seen {before - info_seen:.2f} s before")

    offsets = []
    for _ in range(2):  # centred each time it is shown
        focus(prog)
        prog.keys("F1")
        wid = wait_for("help window", lambda: prog.window(HELP))
        g = prog.geometry(wid)
        equal((g["w"], g["h"]), (319, 271), "help client size")
        mx, my = centre(prog.geometry(prog.wid()))
        hx, hy = centre(g)
        offsets.append((hx - mx, hy - my))
        wait_for("help focused", lambda: prog.active() == wid)
        prog.keys("Escape")
        wait_for("help hidden", lambda: not prog.window(HELP))
    print(f"help client centre minus main client centre: {offsets}")
    # Both windows carry the same Windows frame, so their clients' centres meet.
    for dx, dy in offsets:
        check(abs(dx) <= 1.5 and abs(dy) <= 1.5, f"help not centred: {offsets}")
    focus(prog)
    prog.keys("F1")
    wid = wait_for("help window", lambda: prog.window(HELP))
    wait_for("help focused", lambda: prog.active() == wid)
    g = prog.geometry(wid)
    text = wait_for("help text copied", lambda: prog.copy_text((g["x"] + 20, g["y"] + 20, 200, 100)))
    check("Shortcuts:" in text and "s = Start/Interim" in text, f"help text {text!r}")
    prog.keys("Escape")
    wait_for("help hidden", lambda: not prog.window(HELP))
    check(prog.alive(), "Escape in the help window ended the program")


def set_time_format(wine, time_format, separator):
    """The user's time format as Windows' Region settings write it: the
    format and the separator beside it (Wine takes the separator from the
    format)."""
    for name, value in (("sTimeFormat", time_format), ("sTime", separator)):
        subprocess.run([wine.loader, "reg", "add", r"HKCU\Control Panel\International", "/v", name,
                        "/d", value, "/f"], env=wine.env, capture_output=True, timeout=30,
                       check=True)


@scenario
def regional_time_separator(prog):
    """The separator comes from the Windows setting; one that is a letter is
    refused for ":"."""
    desk, wine, exe = prog.desk, prog.wine, prog.path
    prog.close()
    try:
        for time_format, separator, want in (("HH.mm.ss", ".", "."), ("H'h'mm", "h", ":")):
            set_time_format(wine, time_format, separator)
            p = WineProgram(desk, wine, exe)
            try:
                focus(p)
                p.keys("s", "l")
                wait_for("log open", p.log_open)
                line = p.wait_log(1)[0]
                s = re.escape(want)
                check(re.fullmatch(rf"00{s}00{s}00\.000 Start    \d\d{s}\d\d{s}\d\d", line),
                      f"time format {time_format!r}: log line {line!r}")
            finally:
                p.close()
    finally:
        set_time_format(wine, "h:mm:ss tt", ":")


@scenario
def escape_ends_program(prog):
    focus(prog)
    prog.keys("Escape")
    equal(prog.wait_exit(10), 0, "exit code after Escape")


def _run(desk, wine, exe, fn):
    prog = WineProgram(desk, wine, exe)
    try:
        fn(prog)
    finally:
        prog.close()


def _run_twice(desk, wine, exe, name, fn):
    """Wine's X side now and then falls out of step with the Windows side
    (see WineGlitch); a fault of the program fails again in a fresh start."""
    try:
        _run(desk, wine, exe, fn)
    except Exception as exc:  # noqa: BLE001
        print(f"RETRY {name}: the first run failed: {exc!r}", flush=True)
        traceback.print_exc()
        _run(desk, wine, exe, fn)


def main(argv):
    if len(argv) < 3:
        raise SystemExit("usage: e2e_wine.py DIVEDIZ_EXE WINEPREFIX [SCENARIO...]")
    exe, cached_prefix, only = argv[1], argv[2], set(argv[3:])
    for tool in ("xclip",):
        if not shutil.which(tool):
            raise SystemExit(f"missing {tool} (scripts/packages/windows.txt)")
    failures = []
    t0 = time.monotonic()
    with harness.Desktop() as desk:
        wine = Wine(desk, cached_prefix)
        try:
            print(f"desktop and Wine up in {time.monotonic() - t0:.2f} s", flush=True)
            # The drag scenario learns the debug window's digits and measures
            # the Windows frame that the debug window's scenario uses.
            order = sorted(SCENARIOS, key=lambda s: s[0] != "tiny_style_drag_and_debug")
            for name, fn in order:
                if only and name not in only:
                    continue
                if not run_scenario(name, lambda: _run_twice(desk, wine, exe, name, fn),
                                    failures):
                    shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
                    if shots:
                        os.makedirs(shots, exist_ok=True)
                        path = os.path.join(shots, f"{name}.png")
                        desk.x(["import", "-window", "root", path], check=False)
                        print(f"screen at the failure: {path}")
        finally:
            wine.close()
    print(f"wine: {len(failures)} failed, total {time.monotonic() - t0:.2f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
