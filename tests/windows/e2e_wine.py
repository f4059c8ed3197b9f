#!/usr/bin/python3
"""divediz.exe end to end under Wine, twice: on Wine's own desktop (a
virtual desktop, where Windows' rules decide focus, stacking and frames, as
on Windows) and on the private X desktop of the Linux end-to-end suite with
openbox deciding them; real input through xdotool, reads from outside only.
Usage: e2e_wine.py DIVEDIZ_EXE WINEPREFIX [--desktop=wine|openbox] [SCENARIO...]
Each desktop's run ends with "N passed, N failed, N skipped, N retried";
exits 1 on a failure.

Windows' own view of the windows comes from winview.exe (winview.c,
built here with mingw-w64 and run under Wine beside the program): the
foreground window, each top-level window's styles, owner, window and
client rectangles, the work area and the DPI. On Wine's own desktop it is
the only view: the program's windows are no X windows there.

The scenarios are the suite's own (group "wine": the main window's, help,
Escape; tests/e2e) and the ones below, driven by the one Program. A Windows
program under Wine has no AT-SPI, so the desktop here hands the Program a
reader of pixels and the clipboard (tests/e2e/pixels.py).

Frames: Windows (here Wine) reckons a window's outer corner with its own
frame, while openbox draws another around the client area; the program's
positions are the Windows ones, so the tests compare them with the client
area and the frame Windows reports (client minus the debug window's numbers).

Wine's X side now and then falls out of step with its Windows side: after a
change of border the X window keeps the old outer size while the program
shows the new style. That glitch, recognised by that evidence, is raised as
a Glitch and the scenario is run once more (the summary counts it); any
other failure fails the run."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402
from forms import (DEBUG, DEBUG_SIZE, HELP, INFO, MAIN_TITLE, NORMAL, NORMAL_SIZE,  # noqa: E402
                   PANEL_FREE, STRIP_FREE, STRIP_SIZE, STYLE, TINY, USAGE_WINDOWS, VERSION)
from harness import wait_for  # noqa: E402
from pixels import PixelReader  # noqa: E402
from program import Program  # noqa: E402
from registry import Glitch, check, equal, run_group, scenario  # noqa: E402
import scenarios_main  # noqa: E402,F401  (the shared scenarios of group "wine")
import scenarios_windows  # noqa: E402,F401

WINE_DIR = "/usr/lib/wine"


# Window styles (winuser.h).
WS_THICKFRAME, WS_MAXIMIZEBOX, WS_MINIMIZEBOX = 0x40000, 0x10000, 0x20000
WS_CAPTION, WS_SYSMENU, WS_POPUP, WS_DLGFRAME = 0xC00000, 0x80000, 0x80000000, 0x400000
WS_EX_TOOLWINDOW, WS_EX_TOPMOST = 0x80, 0x8


def build_winview(folder):
    """winview.exe from winview.c, with mingw-w64; its path."""
    exe = os.path.join(folder, "winview.exe")
    cc = shutil.which("x86_64-w64-mingw32-gcc-posix") or shutil.which("x86_64-w64-mingw32-gcc")
    if not cc:
        raise SystemExit("missing x86_64-w64-mingw32-gcc (scripts/packages/packaging.txt)")
    subprocess.run([cc, "-O1", "-Wall", "-o", exe, os.path.join(HERE, "winview.c"), "-lgdi32"],
                   check=True)
    return exe


class Win32View:
    """Windows' own view of the desktop, read by winview.exe in the
    desktop's Wine."""

    def __init__(self, desk, exe):
        self.desk, self.exe = desk, exe

    def read(self):
        out = subprocess.run([self.desk.loader, self.exe], env=self.desk.wine_env,
                             capture_output=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError(f"winview: status {out.returncode}")
        return json.loads(out.stdout.decode("utf-8"))

    def windows(self, title=None):
        return [w for w in self.read()["windows"] if title is None or w["title"] == title]

    def window(self, hwnd):
        return next((w for w in self.read()["windows"] if w["hwnd"] == hwnd), None)

    def popups(self):
        """Qt's popup menus: shown top-level windows of a Qt popup class."""
        return [w for w in self.windows() if w["class"].startswith("Qt") and "Popup" in w["class"]]

    def activate(self, hwnd):
        subprocess.run([self.desk.loader, self.exe, "activate", str(hwnd)], env=self.desk.wine_env,
                       capture_output=True, timeout=30)


class WineDesktop(harness.Desktop):
    """The X desktop with a copy of the cached Wine prefix and its
    wineserver, kept running for all program starts (a cold wineserver
    start costs seconds each time); programs start under Wine."""
    platform = "wine"
    reader = PixelReader
    instance = "divediz.exe"
    start_timeout = 30
    # Wine hands the X focus on to the Windows window a moment after the
    # window manager has made it active; keys sent in between are lost.
    focus_settles_in = 0.3
    menus_take_keys_late = True  # a menu maps before it takes keys
    # Both windows carry the same Windows frame, so their centres meet.
    centre_slack = (1.5, 1.5)

    def __init__(self, cached_prefix, winview, wm="openbox"):
        super().__init__(wm=wm)
        try:
            self.prefix = os.path.join(self.tmp, "wineprefix")
            # A whole copy (under a second): Wine rewrites registry files in
            # place, so hard links would change the cached prefix.
            subprocess.run(["cp", "-a", cached_prefix, self.prefix], check=True)
            self.wine_env = dict(self.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                                 WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
            self.loader = shutil.which("wine64") or os.path.join(WINE_DIR, "wine64")
            self.server = shutil.which("wineserver") or os.path.join(WINE_DIR, "wineserver")
            self.server_proc = harness.spawn([self.server, "-f", "-p"], self.wine_env,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.view = Win32View(self, winview)
            self.prepare()
            # Wine's first commands in the prefix start its own processes
            # (services, the desktop's explorer), which keep the output they
            # were handed: started here with none, so that a later command
            # whose output is read (winview, reg) ends when it ends rather
            # than when those do.
            subprocess.run([self.loader, winview], env=self.wine_env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                           check=True)
        except BaseException:
            self.close()
            raise

    def prepare(self):
        """Settings of the prefix copy before the first program starts."""

    def launch(self, argv, env=None):
        return harness.spawn([self.loader, *argv], dict(self.wine_env, **(env or {})),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def centred(self, prog):
        """What the program centres at the start and in what: Windows'
        window rectangle (frame included, the frame being known before the
        window is shown) in the work area, (x, y, w, h) each."""
        view = self.view.read()
        main = next(w for w in view["windows"] if w["title"] == MAIN_TITLE)
        l, t, r, b = main["rect"]
        wl, wt, wr, wb = view["work_area"]
        return (l, t, r - l, b - t), (wl, wt, wr - wl, wb - wt)

    def set_time_format(self, time_format, separator):
        """The user's time format as Windows' Region settings write it: the
        format and the separator beside it (Wine takes the separator from
        the format)."""
        for name, value in (("sTimeFormat", time_format), ("sTime", separator)):
            subprocess.run([self.loader, "reg", "add", r"HKCU\Control Panel\International", "/v",
                            name, "/d", value, "/f"], env=self.wine_env, capture_output=True,
                           timeout=30, check=True)

    def set_scale(self, dpi):
        """Windows' scale for the programs started next: LogPixels, as the
        Display settings write it (96 at 100 %, 144 at 150 %)."""
        subprocess.run([self.loader, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.wine_env,
                       capture_output=True, timeout=30, check=True)

    def close(self):
        if getattr(self, "server_proc", None):
            subprocess.run([self.server, "-k"], env=self.wine_env, capture_output=True, timeout=20)
            harness.kill_group(self.server_proc)
            self.server_proc = None
        super().close()


class WineOwnDesktop(WineDesktop):
    """Wine's own desktop (explorer /desktop, here the prefix's default): one
    X window covering the X screen, in which Wine itself stacks, frames and
    activates the windows as Windows does; no X window manager. The
    program's windows are no X windows: they are found, measured and
    activated through Windows' own view (winview.exe); input and pixels
    still go through the X screen, whose pixels are the desktop's."""
    platform = "wine_desktop"
    centre_slack = (1.5, 1.5)

    def __init__(self, cached_prefix, winview):
        super().__init__(cached_prefix, winview, wm=None)

    def prepare(self):
        """Every program of the prefix on the desktop "divediz" of the X
        screen's size (one start of Wine's reg for both keys)."""
        w, h = self.screen
        settings = os.path.join(self.tmp, "desktop.reg")
        with open(settings, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"
                    '"Desktop"="divediz"\r\n\r\n'
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"
                    f'"divediz"="{w}x{h}"\r\n')
        # Wine's first start in the copied prefix: setting up, not a check
        # (and no output handed to it, see __init__).
        subprocess.run([self.loader, "reg", "import", settings], env=self.wine_env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)

    @property
    def frames_windows(self):
        return True  # Wine draws the frames

    def window(self, title):
        found = self.view.windows(title)
        return found[0]["hwnd"] if found else None

    def geometry(self, wid):
        w = self.view.window(wid)
        if w is None:
            raise AssertionError(f"no window {wid}")
        l, t, r, b = w["rect"]
        cl, ct, cr, cb = w["client"]
        extents = (cl - l, r - cr, ct - t, b - cb)
        return {"x": cl, "y": ct, "w": cr - cl, "h": cb - ct, "outer": (l, t),
                "extents": extents, "outer_size": (r - l, b - t)}

    def frameless(self, wid):
        return not self.view.window(wid)["style"] & WS_CAPTION

    def transient_for(self, wid):
        return self.view.window(wid)["owner"] or None

    def wm_state(self, wid):
        """Kept above others, in the words of X11's window state."""
        return "_NET_WM_STATE_ABOVE" if self.view.window(wid)["exstyle"] & WS_EX_TOPMOST else ""

    def keeps_above(self):
        return True

    def work_area(self):
        wl, wt, wr, wb = self.view.read()["work_area"]
        return wl, wt, wr - wl, wb - wt

    def active(self):
        return self.view.read()["foreground"]

    def focus(self, wid):
        if self.active() == wid:
            return True
        self.view.activate(wid)
        return False

    def popups(self):
        return [w["hwnd"] for w in self.view.popups()]


def sized(prog, size):
    """The main window's geometry once its client has this size."""
    g = prog.geometry(prog.wid())
    if (g["w"], g["h"]) != size:
        raise AssertionError(f"client {g['w']}x{g['h']} at {g['x']},{g['y']}")
    return g


def switch_style(prog, tiny):
    """Picks Normal or Tiny from the menu and waits for the client's size.
    Under Wine the first resize after a change of border is now and then
    overtaken by the frame change's own: the X window keeps the old style's
    size. That, and nothing else, is raised as the Wine glitch: the client
    keeps the old size, and its pixels are no longer the old style's (the
    corner both styles cover, where nothing ticks while the stopwatch is
    reset), so the program did change its style."""
    old, new = (NORMAL_SIZE, STRIP_SIZE) if tiny else (STRIP_SIZE, NORMAL_SIZE)
    corner = prog.client((0, 0, *STRIP_SIZE))
    old_look = prog.desk.shot(corner)
    prog.menu(prog.point(STRIP_FREE if prog.size() == STRIP_SIZE else PANEL_FREE),
              [STYLE, TINY if tiny else NORMAL])
    try:
        return wait_for("style " + ("tiny" if tiny else "normal"), lambda: sized(prog, new))
    except AssertionError as exc:
        if prog.size() != old:
            raise
        corner = prog.client((0, 0, *STRIP_SIZE))
        if prog.desk.shot(corner) == old_look or prog.reader.dark(corner) == 0:
            raise AssertionError(f"{exc}; the client still shows the old style "
                                 f"{old[0]}x{old[1]} (or nothing) in its corner {corner}") from exc
        shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
        if shots:
            os.makedirs(shots, exist_ok=True)
            prog.desk.x(["import", "-window", "root", os.path.join(shots, "style-switch.png")])
        raise Glitch("Wine's X window kept the old size after a change of border",
                     f"the client stayed {old[0]}x{old[1]} for the new style's "
                     f"{new[0]}x{new[1]}, its corner {corner} changed from the old style's "
                     f"pixels ({exc})") from exc


def placed(prog, where):
    g = prog.geometry(prog.wid())
    if (g["x"], g["y"]) != where:
        raise AssertionError(f"client at {g['x']},{g['y']}")
    return g


# Strip positions whose numbers hold all ten digits, the first a doubled one.
LEARN_AT = [(988, 655), (1037, 244), (123, 210)]


def learn_digits(prog):
    """Opens the debug window (unless it is open) and teaches the reader its
    digits: frameless, the strip's outer corner is its client's, so the
    debug window's numbers are known while the test moves the strip to
    places it chooses. Leaves the strip at LEARN_AT[-1].
    (Under Wine 8 a second Ctrl+Alt+D leaves the shown debug window behind
    the main window and inactive: Wine passes a shown window's raise and
    activation on to no window manager. On X11 the same request of the
    program raises and activates it.)"""
    prog.focus_main()
    if not prog.window(DEBUG):
        prog.open_debug()
        prog.focus_main()
    strip = switch_style(prog, True)
    equal(strip["extents"], (0, 0, 0, 0), "strip frame")
    digits, shown = prog.reader.digits, {"lblX": None, "lblY": None}
    for x, y in LEARN_AT:
        before = {n: prog.reader.debug_label(n) for n in shown}
        prog.x("xdotool", "windowmove", str(prog.wid()), str(x), str(y))
        wait_for(f"strip at {x},{y}", lambda: placed(prog, (x, y)))
        for name, value in (("lblX", str(x)), ("lblY", str(y))):
            if shown[name] != value:  # the new number is painted, not the old one
                wait_for(f"{name} repainted", lambda: prog.reader.debug_label(name) != before[name])
            wait_for(f"{name} = {value} learned",
                     lambda: digits.learn(prog.reader.debug_label(name), value))
            shown[name] = value
    equal(digits.known(), "0123456789", "digits learned")
    return LEARN_AT[-1]


def windows_frame(prog, corner):
    """Back from the strip at corner to the frame: the outer corner stays
    (the debug window's numbers), the client moves in by the Windows frame;
    returns that frame (left, top) and the geometry."""
    g = switch_style(prog, False)
    nums = wait_for("debug numbers", lambda: (lambda n: n if "?" not in n["lblX"] + n["lblY"]
                                              else None)(prog.reader.debug_numbers()))
    equal((nums["lblX"], nums["lblY"]), tuple(map(str, corner)), "outer corner kept (numbers)")
    left, top = g["x"] - corner[0], g["y"] - corner[1]
    check(0 <= left <= 12 and 10 <= top <= 40, f"Windows frame {left},{top}")
    return (left, top), g


# The strip is put at known places by X's own move of its window, which
# Wine's own desktop has none of.
@scenario("wine", platforms=("wine",))
def tiny_style_drag_and_debug(prog):
    framed = prog.geometry(prog.wid())
    prog.focus_main()
    prog.open_debug()
    dbg = prog.geometry(prog.window(DEBUG))
    equal((dbg["w"], dbg["h"]), DEBUG_SIZE, "debug client size")
    corner = learn_digits(prog)
    (left, top), g = windows_frame(prog, corner)
    print(f"Windows frame of the main window: left {left}, top {top}; openbox's: "
          f"{g['extents'][0]}, {g['extents'][2]}; first client at {framed['x']},{framed['y']}")

    strip = switch_style(prog, True)
    equal((strip["x"], strip["y"]), corner, "strip at the framed window's outer corner")

    # A real drag by (100, 50) in steps moves the strip by exactly that. Each
    # step waits for the strip to come along, as a person's hand does.
    def step_done(i):
        step = (corner[0] + 20 * i, corner[1] + 10 * i)
        wait_for(f"strip at step {i}", lambda: placed(prog, step), timeout=3)
    prog.drag(prog.point(STRIP_FREE), (100, 50), step_done=step_done)
    want = (corner[0] + 100, corner[1] + 50)
    placed(prog, want)
    wait_for("debug follows", lambda: (lambda n: (n["lblX"], n["lblY"]))(
        prog.reader.debug_numbers()) == tuple(map(str, want)))
    g = switch_style(prog, False)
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


@scenario("wine", custom_launch=True, platforms=("wine",))
def debug_window_and_key_codes(desk, path):
    """In a first start the digits and the Windows frame are learned; a
    second start opens the debug window the first time, as a user would."""
    learner = Program(desk, path)
    try:
        (left, top), _ = windows_frame(learner, learn_digits(learner))
        digits = learner.reader.digits
    finally:
        learner.close()
    prog = Program(desk, path)
    try:
        prog.reader.digits = digits
        debug_window_read(prog, left, top)
    finally:
        prog.close()


def debug_window_read(prog, left, top):
    prog.focus_main()
    prog.open_debug()
    # Placed in the screen's corner by Qt, which puts the visible frame
    # there: Windows 10 keeps a resizable window's sizing border left, right
    # and below invisible, so Qt leaves it out (Wine, which draws it, has it
    # hang off the screen's edge by that much).
    dbg = view_of(prog, DEBUG)
    border = dbg["client"][0] - dbg["rect"][0]
    equal((dbg["rect"][0] + border, dbg["rect"][1]), (0, 0),
          f"debug window's visible corner (window rectangle {dbg['rect']}, sizing border {border})")
    main = prog.geometry(prog.wid())
    want = {"lblX": str(main["x"] - left), "lblY": str(main["y"] - top), "Label3": "68"}
    wait_for("debug numbers", lambda: prog.reader.debug_numbers() == want)
    # Label3 shows the last key released in the main window, modifiers too.
    got = {}
    for key, code in KEY_CODES:
        prog.focus_main()
        prog.keys(key)
        try:
            got[key] = wait_for(f"Label3 after {key}", lambda: (lambda n: n if n == code else None)(
                prog.reader.debug_numbers()["Label3"]), timeout=2)
        except AssertionError:
            got[key] = prog.reader.debug_numbers()["Label3"]
    equal(got, dict(KEY_CODES), "Label3 codes")
    prog.focus_main()
    prog.x("xdotool", "keydown", "shift", "keydown", "s", "keyup", "s", "keyup", "shift")
    wait_for("Label3 16 after Shift+S", lambda: prog.reader.debug_numbers()["Label3"] == "16")
    prog.open_log()
    equal(scenarios_main.parse_line(prog.wait_log(1)[0])[1], " Start    ", "capital S starts")


# Corners of the framed main window (as Windows reports it) from which the
# debug window's numbers are learned: the first holds a doubled digit, and
# together they hold all ten.
LEARN_FRAMED_AT = [(766, 588), (310, 249)]


@scenario("wine", custom_launch=True, platforms=("wine",))
def scaled_to_150_percent(desk, path):
    """At a Windows scale of 150 % (LogPixels 144) the windows are laid out
    as at 100 %, scaled, and the debug window shows the main window's
    corner in the screen's own pixels: Windows' window rectangle. The
    digits are learned from the rectangles Windows reports as openbox moves
    the framed window about, then read where they were not learned."""
    desk.set_scale(144)
    prog = Program(desk, path)
    try:
        view = desk.view
        equal(view.read()["dpi"], 144, "Windows' DPI")
        main = view_of(prog, MAIN_TITLE)
        client = main["client"]
        equal((client[2] - client[0], client[3] - client[1]), (420, 131), "main client at 150 %")
        prog.focus_main()
        prog.open_debug()
        dbg = view_of(prog, DEBUG)["client"]
        equal((dbg[2] - dbg[0], dbg[3] - dbg[1]), tuple(round(v * 1.5) for v in DEBUG_SIZE),
              "debug client at 150 %")
        reader = prog.reader
        reader.scale = 1.5

        def corner():
            return tuple(view_of(prog, MAIN_TITLE)["rect"][:2])

        def moved(x, y):
            """Moves the X window to x, y; Windows' corner once it holds still."""
            before = corner()
            prog.x("xdotool", "windowmove", str(prog.wid()), str(x), str(y))
            wait_for(f"main window moved to {x},{y}", lambda: corner() != before)
            return wait_for("main window settled", lambda: (lambda a, b: a if a == b else None)(
                corner(), (time.sleep(0.2), corner())[1]))

        # Where openbox's move lands in Windows' numbers, measured once.
        got = moved(300, 300)
        shift = (300 - got[0], 300 - got[1])
        for want in LEARN_FRAMED_AT:
            equal(moved(want[0] + shift[0], want[1] + shift[1]), want, "Windows' corner")
            for name, value in zip(("lblX", "lblY"), map(str, want)):
                wait_for(f"{name} = {value} learned",
                         lambda: reader.digits.learn(reader.debug_label(name), value))
        equal(reader.digits.known(), "0123456789", "digits learned")
        for x, y in ((500, 400), (70, 805)):
            want = tuple(map(str, moved(x, y)))
            wait_for(f"debug numbers {want}", lambda: (lambda n: (n["lblX"], n["lblY"]))(
                reader.debug_numbers()) == want)
    finally:
        prog.close()
        desk.set_scale(96)


@scenario("wine", custom_launch=True)
def regional_time_separator(desk, path):
    """The separator comes from the Windows setting; one that is a letter is
    refused for ":"."""
    try:
        for time_format, separator, want in (("HH.mm.ss", ".", "."), ("H'h'mm", "h", ":")):
            desk.set_time_format(time_format, separator)
            prog = Program(desk, path)
            try:
                prog.focus_main()
                prog.keys("s", "l")
                wait_for("log open", prog.log_open)
                line = prog.wait_log(1)[0]
                s = re.escape(want)
                check(re.fullmatch(rf"00{s}00{s}00\.000 Start    \d\d{s}\d\d{s}\d\d", line),
                      f"time format {time_format!r}: log line {line!r}")
            finally:
                prog.close()
    finally:
        desk.set_time_format("h:mm:ss tt", ":")


# ---- Windows' own view (winview.exe) -------------------------------------------

def view_of(prog, title):
    """The top-level window with this title as Windows sees it."""
    return wait_for(f"{title} in Windows' view", lambda: (prog.desk.view.windows(title) or [None])[0])


@scenario("wine")
def info_window_takes_the_keyboard(prog):
    """The info window is the foreground window as soon as it is shown, by
    the key and by the button, with the main window disabled behind it;
    Escape then closes it and the program goes on."""
    view = prog.desk.view
    for opener in ("key i", "button i"):
        prog.focus_main()
        if opener == "key i":
            prog.keys("i")
        else:
            prog.click_button("i")
        info = view_of(prog, INFO)
        wait_for(f"info the foreground window ({opener})",
                 lambda: view.read()["foreground"] == info["hwnd"], timeout=5)
        main = view_of(prog, MAIN_TITLE)
        equal((main["enabled"], info["owner"]), (False, main["hwnd"]),
              f"main window enabled, info's owner ({opener})")
        prog.keys("Escape")
        wait_for(f"info closed by Escape ({opener})", lambda: not view.windows(INFO))
        wait_for("main window enabled again", lambda: view_of(prog, MAIN_TITLE)["enabled"])
        check(prog.alive(), "Escape in the info window ended the program")


@scenario("wine")
def keyboard_opens_the_menu_once(prog):
    """Shift+F10 and the menu key each open one menu, at the display (its
    centre, in the client area: Panel1 in panNormal's 1 px bevel, lblTime
    at 16, 11, 193 x 32), and an Escape closes it without ending the
    program."""
    view = prog.desk.view
    for keys in (["shift+F10"], ["Menu"]):
        prog.focus_main()
        prog.keys(*keys)
        wait_for(f"menu after {keys}", view.popups, timeout=3)
        time.sleep(0.3)  # a second menu, if any, would be up by now
        menus = view.popups()
        main = view_of(prog, MAIN_TITLE)
        display = (main["client"][0] + 1 + 16 + 193 // 2, main["client"][1] + 1 + 11 + 32 // 2)
        corners = [tuple(w["rect"][:2]) for w in menus]
        check(len(corners) == 1 and all(abs(a - b) <= 2 for a, b in zip(corners[0], display)),
              f"{keys}: menus at {corners}, display centre {display}")
        prog.keys("Escape")
        wait_for(f"menu closed after {keys} and Escape", lambda: not view.popups())
        time.sleep(0.3)
        check(prog.alive(), f"the Escape that closed the menu after {keys} ended the program")


def styles(w):
    """The parts of a window's style and extended style a user meets."""
    return {"sizing frame": bool(w["style"] & WS_THICKFRAME),
            "title bar": w["style"] & WS_CAPTION == WS_CAPTION,
            "system menu": bool(w["style"] & WS_SYSMENU),
            "minimise": bool(w["style"] & WS_MINIMIZEBOX),
            "maximise": bool(w["style"] & WS_MAXIMIZEBOX),
            "tool window": bool(w["exstyle"] & WS_EX_TOOLWINDOW),
            "menu Size": w["sysmenu"]["size"], "menu Maximize": w["sysmenu"]["maximize"]}


FIXED = {"sizing frame": False, "title bar": True, "system menu": True, "minimise": False,
         "maximise": False, "tool window": False, "menu Size": False, "menu Maximize": False}


@scenario("wine")
def fixed_frame(prog):
    """The framed main window has no sizing frame and neither Size nor
    Maximize in its system menu, with title bar, system menu and close
    button (and no minimise button) as before, in Windows' words; the help
    window stays an ordinary resizable window and info a tool window."""
    equal(styles(view_of(prog, MAIN_TITLE)), FIXED, "main window")
    prog.focus_main()
    prog.keys("F1")
    wait_for("help focused", lambda: prog.active() == prog.window(HELP))
    equal({k: v for k, v in styles(view_of(prog, HELP)).items() if k in ("sizing frame", "tool window")},
          {"sizing frame": True, "tool window": False}, "help window")
    prog.keys("Escape")
    wait_for("help hidden", lambda: not prog.window(HELP))
    prog.focus_main()
    prog.keys("i")
    equal(styles(view_of(prog, INFO))["tool window"], True, "info is a tool window")
    wait_for("info focused", lambda: prog.active() == prog.window(INFO))
    prog.keys("Escape")
    wait_for("info closed", lambda: not prog.window(INFO))


@scenario("wine", custom_launch=True)
def help_and_version_without_standard_output(desk, path):
    """Started as Explorer starts it (no standard output), --help and
    --version show their text in a message box; with standard output
    handed to it (a pipe), the text goes there. The usage names no X11
    option."""
    view = desk.view
    for arg, want in (("--help", "Usage: divediz"), ("--version", "Divediz ")):
        windows_path = "Z:" + os.path.abspath(path).replace("/", "\\")
        run = subprocess.Popen([desk.loader, view.exe, "run", windows_path, arg], env=desk.wine_env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        try:
            box = wait_for(f"message box for {arg}", lambda: next(
                (w for w in view.windows("Divediz") if any(want in t for t in w["texts"])), None),
                timeout=15)
            text = "\n".join(box["texts"])
            if arg == "--help":
                check("-display" not in text and "xcb" not in text, f"usage names X11 options: {text!r}")
            wait_for("message box in front", lambda: view.read()["foreground"] == box["hwnd"]
                     or view.activate(box["hwnd"]))
            desk.keys("Return")
            out = run.communicate(timeout=15)[0].decode()
        finally:
            if run.poll() is None:
                harness.kill_group(run)
        equal(out.strip(), "exit code 0", f"divediz {arg} without standard output")
    for arg in ("--help", "--version"):
        out = subprocess.run([desk.loader, path, arg], env=desk.wine_env, capture_output=True,
                             timeout=30)
        text = out.stdout.decode().replace("\r\n", "\n")
        equal((out.returncode, text), (0, USAGE_WINDOWS if arg == "--help" else f"Divediz {VERSION}\n"),
              f"divediz {arg} into a pipe: status, text")
        check("-display" not in text and "xcb" not in text, f"usage names X11 options: {text!r}")
    check(not view.windows("Divediz"), "a message box is left")


def run_one(desk, exe, fn):
    if fn.custom_launch:
        fn(desk, exe)
        return
    prog = Program(desk, exe)
    try:
        fn(prog)
    finally:
        prog.close()


DESKTOPS = {"wine": WineOwnDesktop, "openbox": WineDesktop}


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--desktop=")]
    chosen = [a.split("=", 1)[1] for a in argv[1:] if a.startswith("--desktop=")] or list(DESKTOPS)
    if len(args) < 2 or set(chosen) - set(DESKTOPS):
        raise SystemExit("usage: e2e_wine.py DIVEDIZ_EXE WINEPREFIX [--desktop=wine|openbox] "
                         "[SCENARIO...]")
    exe, cached_prefix, only = args[0], args[1], set(args[2:])
    for tool in ("xclip",):
        if not shutil.which(tool):
            raise SystemExit(f"missing {tool} (scripts/packages/windows.txt)")
    failed = False
    with tempfile.TemporaryDirectory(prefix="divediz-winview-") as folder:
        winview = build_winview(folder)
        for name in chosen:
            t0 = time.monotonic()
            with DESKTOPS[name](cached_prefix, winview) as desk:
                def screen_at_failure(scenario_name):
                    shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
                    if shots:
                        os.makedirs(shots, exist_ok=True)
                        path = os.path.join(shots, f"{name}-{scenario_name}.png")
                        desk.x(["import", "-window", "root", path], check=False)
                        print(f"screen at the failure: {path}")
                print(f"== {name}: desktop and Wine up in {time.monotonic() - t0:.2f} s", flush=True)
                summary = run_group("wine", desk.platform, lambda fn: run_one(desk, exe, fn), only,
                                    after_failure=screen_at_failure)
                failed = failed or summary.exit_code() != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
