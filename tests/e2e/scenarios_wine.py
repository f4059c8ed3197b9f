"""Group wine: divediz.exe end to end under Wine (desktop_wine.py), on
Wine's own desktop (a virtual desktop, where Windows' rules decide focus,
stacking and frames, as on Windows) and on the private X desktop of the
Linux end-to-end suite with openbox deciding them; real input through
xdotool, reads from outside only. Run by e2e.py PROGRAM wine
--wine-prefix=PREFIX [--wm=wine|openbox].

Windows' own view of the windows comes from winview.exe (win32view.py:
tests/windows/winview.c, built with mingw-w64 and run under Wine beside
the program): the foreground window, each top-level window's styles,
owner, window and client rectangles, the work area and the DPI. On Wine's own desktop it is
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
shows the new style and Windows has the client at the new size. That
glitch, recognised by that evidence (under openbox only: on Wine's own
desktop Windows' view is the only one), is raised as a Glitch and the
scenario is run once more (the summary counts it). So is
a start that made no window because Wine's desktop process ended under it
(told by the desktop, WineDesktop.start_failed); any other failure fails
the run, among them a resize of the program's that is only late."""
import os
import re
import subprocess
import time

import harness
from forms import (CONTROL_RECTS, DEBUG, DEBUG_SIZE, HELP, INFO, LOG_NAME, MAIN_TITLE, NORMAL,
                   NORMAL_SIZE, PANEL_FREE, STRIP_FREE, STRIP_SIZE, STYLE, TINY, USAGE_WINDOWS,
                   VERSION)
from harness import wait_for
from program import Program
from registry import Glitch, check, equal, not_applicable, part_not_applicable, scenario
from steps import parse_line
from win32view import (UIA_BUTTON, UIA_EDIT, WS_CAPTION, WS_EX_TOOLWINDOW, WS_MAXIMIZEBOX,
                       WS_MINIMIZEBOX, WS_SYSMENU, WS_THICKFRAME)


def sized(prog, size):
    """The main window's geometry once its client has this size."""
    g = prog.geometry(prog.wid())
    if (g["w"], g["h"]) != size:
        raise harness.NotYet(f"client {g['w']}x{g['h']} at {g['x']},{g['y']}")
    return g


def switch_style(prog, tiny):
    """Picks Normal or Tiny from the menu and waits for the client's size.
    Under Wine the first resize after a change of border is now and then
    overtaken by the frame change's own: the X window keeps the old style's
    size. That, and nothing else, is raised as the Wine glitch: the X
    window keeps the old size while Windows' own view of the client has the
    new one (so the program did resize it), and the client's pixels are no
    longer the old style's (the corner both styles cover, where nothing
    ticks while the stopwatch is reset), and the X window still has the old
    size a moment after Windows' view had the new one (Wine's X side follows
    a resize of the program's at once: an X window that comes along then
    was only late, the program's resize coming after the wait). A client
    that Windows too holds at the old size is the program's own fault, and
    so is a late one; on Wine's own desktop, where Windows' view is the only
    one, nothing tells the two apart, and the scenario fails."""
    old, new = (NORMAL_SIZE, STRIP_SIZE) if tiny else (STRIP_SIZE, NORMAL_SIZE)
    corner = prog.client((0, 0, *STRIP_SIZE))
    old_look = prog.desk.shot(corner)
    prog.menu(prog.point(STRIP_FREE if prog.size() == STRIP_SIZE else PANEL_FREE),
              [STYLE, TINY if tiny else NORMAL])
    try:
        return wait_for("style " + ("tiny" if tiny else "normal"), lambda: sized(prog, new))
    except harness.TimedOut as exc:
        if prog.size() != old:
            in_windows = windows_client_size(prog)
            raise AssertionError(f"{exc}; Windows' own view has the client at "
                                 f"{in_windows[0]}x{in_windows[1]}") from exc
        in_windows = windows_client_size(prog)
        if in_windows != new:
            raise AssertionError(f"{exc}; Windows' own view has the client at "
                                 f"{in_windows[0]}x{in_windows[1]} too") from exc
        corner = prog.client((0, 0, *STRIP_SIZE))
        if prog.desk.shot(corner) == old_look or prog.reader.dark(corner) == 0:
            raise AssertionError(f"{exc}; the client still shows the old style "
                                 f"{old[0]}x{old[1]} (or nothing) in its corner {corner}") from exc
        time.sleep(X_FOLLOWS_IN)
        in_windows, in_x = windows_client_size(prog), prog.size()
        if in_windows != new or in_x != old:
            raise AssertionError(f"{exc}; {X_FOLLOWS_IN} s after Windows' own view had the client "
                                 f"at {new[0]}x{new[1]}, it has {in_windows[0]}x{in_windows[1]} "
                                 f"and the X window {in_x[0]}x{in_x[1]}: the program's resize "
                                 "came late (or not for good)") from exc
        shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
        if shots:
            os.makedirs(shots, exist_ok=True)
            prog.desk.x(["import", "-window", "root", os.path.join(shots, "style-switch.png")])
        raise Glitch("Wine's X window kept the old size after a change of border",
                     f"the X window stayed {old[0]}x{old[1]} where Windows has the new style's "
                     f"{new[0]}x{new[1]} (still {X_FOLLOWS_IN} s later), its corner {corner} "
                     f"changed from the old style's pixels ({exc})") from exc


# How long after Windows' view has a window's new size its X window is
# read again: Wine resizes the X window as it resizes Windows' one, and
# openbox answers within milliseconds.
X_FOLLOWS_IN = 1.0


def windows_client_size(prog):
    """The main window's client size in Windows' own view (winview)."""
    w = view_of(prog, MAIN_TITLE)
    left, top, right, bottom = w["client"]
    return right - left, bottom - top


def placed(prog, where):
    g = prog.geometry(prog.wid())
    if (g["x"], g["y"]) != where:
        raise harness.NotYet(f"client at {g['x']},{g['y']}")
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


def settled_corner(prog):
    """The main window's outer corner in Windows' numbers once two reads a
    moment apart agree."""
    def still():
        a = prog.geometry(prog.wid())["outer"]
        time.sleep(0.2)
        return a if prog.geometry(prog.wid())["outer"] == a else None
    return wait_for("main window settled", still)


def scaled_style(prog, tiny, scale):
    """Picks Normal or Tiny from the menu (opened over a free spot of the
    client, scaled) and waits for Windows' frame to follow and the client
    to take the new style's size at that scale; the settled outer corner."""
    free = STRIP_FREE if prog.desk.frameless(prog.wid()) else PANEL_FREE
    size = tuple(int(v * scale + 0.5) for v in (STRIP_SIZE if tiny else NORMAL_SIZE))  # Qt rounds half up
    prog.menu(prog.point(tuple(round(v * scale) for v in free)), [STYLE, TINY if tiny else NORMAL])
    wait_for("style " + ("tiny" if tiny else "normal") + f" at {size[0]}x{size[1]}",
             lambda: prog.desk.frameless(prog.wid()) == tiny and sized(prog, size))
    return settled_corner(prog)


# Windows' scales as LogPixels (100 % to 200 %), and the drags of the strip.
SCALES = (96, 120, 144, 168, 192)
EXACT_DRAGS = ((100, 50), (-50, -30))


@scenario("wine", custom_launch=True)
def exact_pixels_at_every_scale(desk, path):
    """At each of Windows' scales, in Windows' own window rectangles: a
    drag of the strip moves it by exactly the cursor's displacement in the
    screen's pixels; on Wine's own desktop the strip also takes the framed
    window's outer corner to the pixel, and the framed window comes back
    with its outer corner where the strip's was. (Under openbox the window
    manager frames the framed window and puts it by its own frame, a few
    pixels from where Windows' frame would have it: the style switches are
    compared there by the debug window's numbers, in
    tiny_style_drag_and_debug, at 100 %.) The whole table of corners is
    compared at the end, every scale's."""
    own_desktop = desk.platform == "wine_desktop"
    got, want = {}, {}
    try:
        for dpi in SCALES:
            scale = dpi / 96
            desk.set_scale(dpi)
            prog = Program(desk, path)
            try:
                prog.focus_main()
                corner = settled_corner(prog)
                strip = scaled_style(prog, True, scale)
                rows, wants = [], []
                if own_desktop:
                    rows.append(("strip", strip))
                    wants.append(("strip", corner))
                here = strip if not own_desktop else corner
                for by in EXACT_DRAGS:
                    start = prog.point(tuple(round(v * scale) for v in STRIP_FREE))
                    prog.drag(start, by)
                    here = (here[0] + by[0], here[1] + by[1])
                    rows.append((f"dragged by {by}", settled_corner(prog)))
                    wants.append((f"dragged by {by}", here))
                framed = scaled_style(prog, False, scale)
                if own_desktop:
                    rows.append(("framed", framed))
                    wants.append(("framed", here))
                got[f"{dpi * 100 // 96} %"], want[f"{dpi * 100 // 96} %"] = rows, wants
            finally:
                prog.close()
    finally:
        desk.set_scale(96)
    print("outer corners by scale:", got)
    equal(got, want, "outer corners at every scale")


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
    corner = (dbg["rect"][0] + border, dbg["rect"][1])
    what = f"debug window's visible corner (window rectangle {dbg['rect']}, sizing border {border})"
    if prog.desk.capabilities().moves_new_frames_onto_screen:
        # The window manager then moves the window right until its own
        # frame's left edge is on the screen: Windows' left is the window
        # manager's, only the top the program's own.
        outer = prog.geometry(prog.window(DEBUG))["outer"]
        equal((outer[0], corner[1]), (0, 0), f"{what}: the window manager's frame at the "
              "screen's left edge, the visible top")
        part_not_applicable("the debug window's visible left edge to the pixel",
                            f"{prog.desk.wm} keeps its own frame on the screen and Wine takes "
                            f"that place (window manager's outer corner {outer})")
    else:
        equal(corner, (0, 0), what)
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
    equal(parse_line(prog.wait_log(1)[0])[1], " Start    ", "capital S starts")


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
        shown = view.read()
        equal((shown["dpi"], shown["monitor_dpi"]), (144, 144), "Windows' DPI: system, monitor")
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
    """The framed main window and the info window (a tool window) have no
    sizing frame and neither Size nor Maximize in their system menus, with
    title bar, system menu and close button (and no minimise button), in
    Windows' words; the help window stays an ordinary resizable window."""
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
    # The info window keeps one size as well: a tool window without a
    # sizing frame, neither Size nor Maximize in its system menu.
    equal(styles(view_of(prog, INFO)), dict(FIXED, **{"tool window": True}), "info window")
    wait_for("info focused", lambda: prog.active() == prog.window(INFO))
    prog.keys("Escape")
    wait_for("info closed", lambda: not prog.window(INFO))


def ui_automation_view(prog):
    """The main window's buttons and edit boxes on screen as UI Automation
    reads them: name -> (control type, rectangle in the client (x, y, w,
    h)); the hidden strip's controls lie nowhere on the screen. With it,
    name -> description (UI Automation's FullDescription, where Qt puts
    the accessible description) and name -> how uiaview's reads of the
    help text and the full description went."""
    main = view_of(prog, MAIN_TITLE)
    cl, ct, cr, cb = main["client"]
    heard, described, reads = {}, {}, {}
    for e in prog.desk.view.automation(main["hwnd"]):
        left, top, right, bottom = e["rect"]
        if e["control_type"] not in (UIA_BUTTON, UIA_EDIT) or right <= left or bottom <= top:
            continue
        if left < cl or top < ct or right > cr or bottom > cb:
            continue
        heard[e["name"]] = (e["control_type"], (left - cl, top - ct, right - left, bottom - top))
        described[e["name"]] = e["full_description"]
        reads[e["name"]] = e["reads"]
    return heard, described, reads


def heard_by_ui_automation(prog):
    return ui_automation_view(prog)[0]


# The buttons' descriptions, as AT-SPI reads them on Linux (accessible_controls).
UIA_DESCRIPTIONS = {"Start": "Start/Zwischenzeit", "Pause": "", "Reset": "",
                    "Open log": "Opens or closes the log", "Info": "About Divediz"}


@scenario("wine")
def ui_automation_names_the_controls(prog):
    """What a screen reader on Windows hears (UI Automation): each button
    by what it does, the captions being signs ("Open log" / "Close log"
    following the log button's caption, "Info"), the opened log as "Event
    log", each with its control type at its place in the client area; and
    the buttons' descriptions, the Start button's hint among them (Qt's
    accessible description, UI Automation's full description)."""
    if not prog.desk.capabilities().ui_automation:
        not_applicable("no UI Automation in this Wine (Wine 8 has none)")
    named = {"Start": (UIA_BUTTON, CONTROL_RECTS["Start"]),
             "Pause": (UIA_BUTTON, CONTROL_RECTS["Pause"]),
             "Reset": (UIA_BUTTON, CONTROL_RECTS["Reset"]),
             "Open log": (UIA_BUTTON, CONTROL_RECTS["log button"]),
             "Info": (UIA_BUTTON, CONTROL_RECTS["Info"])}
    heard, described, reads = ui_automation_view(prog)
    equal(heard, named, "the controls, log collapsed")
    equal(described, UIA_DESCRIPTIONS,
          f"the buttons' descriptions (uiaview's reads of Start: {reads.get('Start')})")
    prog.focus_main()
    prog.keys("l")
    wait_for("log open", prog.log_open)
    named["Close log"] = named.pop("Open log")
    named[LOG_NAME] = (UIA_EDIT, CONTROL_RECTS["log"])
    try:
        wait_for("the log button's name follows its caption, the log is heard",
                 lambda: heard_by_ui_automation(prog) == named)
    except AssertionError:
        equal(heard_by_ui_automation(prog), named, "the controls, log open")
        raise


@scenario("wine", custom_launch=True)
def help_and_version_without_standard_output(desk, path):
    """Started as Explorer starts it (no standard output), --help and
    --version show their text in a message box; with standard output
    handed to it (a pipe), the text goes there. Both texts are compared
    whole: the usage is Windows' own, with no X11 option."""
    view = desk.view
    for arg, want in (("--help", USAGE_WINDOWS.strip()), ("--version", f"Divediz {VERSION}")):
        windows_path = "Z:" + os.path.abspath(path).replace("/", "\\")
        run = subprocess.Popen([desk.loader, view.exe, "run", windows_path, arg], env=desk.wine_env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        try:
            box = wait_for(f"message box for {arg}", lambda: next(
                (w for w in view.windows("Divediz") if w["texts"]), None), timeout=15)
            equal(box["texts"], ["OK", want], f"message box for {arg}: its texts")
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
    check(not view.windows("Divediz"), "a message box is left")


# ---- the keyboard focus, read in pixels ------------------------------------------

# The main window's panel above the log, in the client: the buttons and the
# display, where nothing ticks while the stopwatch is reset.
PANEL = (0, 0, NORMAL_SIZE[0], NORMAL_SIZE[1] - 1)


def still_look(prog, rect, unlike=None):
    """The pixels of a screen rectangle once two reads a moment apart agree
    and (unless they never do) differ from unlike."""
    def still(other):
        a = prog.desk.shot(rect)
        if a == other:
            return None
        time.sleep(0.15)
        return a if prog.desk.shot(rect) == a else None
    try:
        return wait_for("the focus drawn anew", lambda: still(unlike), timeout=3)
    except harness.TimedOut:
        return wait_for("the panel still", lambda: still(None))


def focused_in_ui_automation(prog):
    """The main window's buttons and edit boxes that UI Automation says
    have the keyboard focus, by name (an unnamed one by its control type),
    and whether the log (the one edit box) can take it."""
    focused, log_focusable = [], []
    for e in prog.desk.view.automation(view_of(prog, MAIN_TITLE)["hwnd"]):
        if e["control_type"] not in (UIA_BUTTON, UIA_EDIT):
            continue
        if e["has_keyboard_focus"]:
            kind = "edit" if e["control_type"] == UIA_EDIT else "button"
            focused.append(e["name"] or f"unnamed {kind}")
        if e["control_type"] == UIA_EDIT:
            log_focusable.append(e["keyboard_focusable"])
    return focused, log_focusable


def tab_looks(prog, tabs, heard=None):
    """Presses Tab that many times; for each press, which look the panel
    then shows: the number of the first press after which it looked the
    same (0, 1, ...), a new number for a look not seen before. With heard
    (a pair of lists), each press's focus in UI Automation goes to the
    first, and whether the log could take the focus to the second once
    for each answer."""
    rect = prog.client(PANEL)
    looks, seen, look = [], [], prog.desk.shot(rect)
    for _ in range(tabs):
        prog.keys("Tab")
        look = still_look(prog, rect, unlike=look)
        if look not in looks:
            looks.append(look)
        seen.append(looks.index(look))
        if heard is not None:
            focused, log_focusable = focused_in_ui_automation(prog)
            heard[0].append(focused)
            heard[1].extend(v for v in log_focusable if v not in heard[1])
    return seen


# The looks after each Tab: the log collapsed, from the log's button (Info,
# Start, the log's button, Info: round in three); opened, from Info (the
# log, where no button shows the focus, Start, the log's button, Info, the
# log: round in four); collapsed again while the log has the focus, which
# goes to the log's button, and round in three from there. The same in UI
# Automation's words, with whether the log could take the focus at each.
TAB_LOOKS = {"collapsed": [0, 1, 2, 0], "open": [0, 1, 2, 3, 0],
             "collapsed again": [0, 1, 2, 0]}
TAB_FOCUS = {"collapsed": ([["Info"], ["Start"], ["Open log"], ["Info"]], [False]),
             "open": ([[LOG_NAME], ["Start"], ["Close log"], ["Info"], [LOG_NAME]], [True]),
             "collapsed again": ([["Info"], ["Start"], ["Open log"], ["Info"]], [False])}


@scenario("wine")
def focus_passes_the_collapsed_log(prog):
    """Read in pixels, as a user sees the focus (Qt's Windows style draws a
    focus rectangle on the focused button): with the log collapsed the
    panel looks as before after as many Tabs as there are buttons to stop
    at (Start, the log's, info; Pause and Reset are disabled at the start),
    and otherwise after each Tab unlike the last, so the collapsed log
    takes no focus; opened, the log is a stop again, after the buttons (a
    look with no focused button among them, then round to Start). The
    window's first Tab lands on the log's button; the log collapsed while
    it has the focus hands it to the log's button. Where there is UI
    Automation (Wine 10), the focused control after each Tab is read there
    too, by name, and whether the log could take the focus."""
    automation = prog.desk.capabilities().ui_automation
    if not automation:
        part_not_applicable("the focus in UI Automation's words", "no UI Automation in this Wine "
                            "(Wine 8 has none)")
    prog.focus_main()
    rect = prog.client(PANEL)
    first = prog.desk.shot(rect)
    prog.keys("Tab")
    still_look(prog, rect, unlike=first)
    got, heard = {}, {}
    for log in TAB_LOOKS:
        heard[log] = ([], [])
        got[log] = tab_looks(prog, len(TAB_LOOKS[log]), heard[log] if automation else None)
        if log != "collapsed again":
            prog.keys("l")
            wait_for("log toggled", lambda: prog.log_open() == (log == "collapsed"))
    have, want = {"looks": got}, {"looks": TAB_LOOKS}
    if automation:
        have["in UI Automation"], want["in UI Automation"] = heard, TAB_FOCUS
    equal(have, want, "the panel's looks after each Tab (the same number: the same look), "
          "and where there is UI Automation the focused control and whether the log could "
          "take the focus")
