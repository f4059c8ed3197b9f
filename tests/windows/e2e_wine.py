#!/usr/bin/python3
"""divediz.exe end to end under Wine, on the private X desktop of the Linux
end-to-end suite (Xvfb, openbox): real input through xdotool, reads from
outside only. Usage: e2e_wine.py DIVEDIZ_EXE WINEPREFIX [SCENARIO...]
Ends with "N passed, N failed, N skipped, N retried"; exits 1 on a failure.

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
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402
from forms import (DEBUG, DEBUG_SIZE, NORMAL, NORMAL_SIZE, PANEL_FREE,  # noqa: E402
                   STRIP_FREE, STRIP_SIZE, STYLE, TINY)
from harness import wait_for  # noqa: E402
from pixels import PixelReader  # noqa: E402
from program import Program  # noqa: E402
from registry import Glitch, check, equal, run_group, scenario  # noqa: E402
import scenarios_main  # noqa: E402,F401  (the shared scenarios of group "wine")
import scenarios_windows  # noqa: E402,F401

WINE_DIR = "/usr/lib/wine"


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

    def __init__(self, cached_prefix):
        super().__init__()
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
        except BaseException:
            self.close()
            raise

    def launch(self, argv, env=None):
        return harness.spawn([self.loader, *argv], dict(self.wine_env, **(env or {})),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_time_format(self, time_format, separator):
        """The user's time format as Windows' Region settings write it: the
        format and the separator beside it (Wine takes the separator from
        the format)."""
        for name, value in (("sTimeFormat", time_format), ("sTime", separator)):
            subprocess.run([self.loader, "reg", "add", r"HKCU\Control Panel\International", "/v",
                            name, "/d", value, "/f"], env=self.wine_env, capture_output=True,
                           timeout=30, check=True)

    def close(self):
        if getattr(self, "server_proc", None):
            subprocess.run([self.server, "-k"], env=self.wine_env, capture_output=True, timeout=20)
            harness.kill_group(self.server_proc)
            self.server_proc = None
        super().close()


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
    size. That, and nothing else, is raised as the Wine glitch."""
    old, new = (NORMAL_SIZE, STRIP_SIZE) if tiny else (STRIP_SIZE, NORMAL_SIZE)
    prog.menu(prog.point(STRIP_FREE if prog.size() == STRIP_SIZE else PANEL_FREE),
              [STYLE, TINY if tiny else NORMAL])
    try:
        return wait_for("style " + ("tiny" if tiny else "normal"), lambda: sized(prog, new))
    except AssertionError as exc:
        if prog.size() != old:
            raise
        shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
        if shots:
            os.makedirs(shots, exist_ok=True)
            prog.desk.x(["import", "-window", "root", os.path.join(shots, "style-switch.png")])
        raise Glitch("Wine's X window kept the old size after a change of border",
                     f"the client stayed {old[0]}x{old[1]} for the new style's "
                     f"{new[0]}x{new[1]} ({exc})") from exc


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


@scenario("wine")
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


@scenario("wine", custom_launch=True)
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
    dbg = prog.geometry(prog.window(DEBUG))
    # Placed with its outer corner (as Windows reckons it) at the screen's corner.
    equal((dbg["x"], dbg["y"]), (left, top), "debug client at the corner plus the frame")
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
    equal(prog.wait_log(1)[0][12:22], " Start    ", "capital S starts")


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


def run_one(desk, exe, fn):
    if fn.custom_launch:
        fn(desk, exe)
        return
    prog = Program(desk, exe)
    try:
        fn(prog)
    finally:
        prog.close()


def main(argv):
    if len(argv) < 3:
        raise SystemExit("usage: e2e_wine.py DIVEDIZ_EXE WINEPREFIX [SCENARIO...]")
    exe, cached_prefix, only = argv[1], argv[2], set(argv[3:])
    for tool in ("xclip",):
        if not shutil.which(tool):
            raise SystemExit(f"missing {tool} (scripts/packages/windows.txt)")
    t0 = time.monotonic()

    with WineDesktop(cached_prefix) as desk:
        def screen_at_failure(name):
            shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
            if shots:
                os.makedirs(shots, exist_ok=True)
                path = os.path.join(shots, f"{name}.png")
                desk.x(["import", "-window", "root", path], check=False)
                print(f"screen at the failure: {path}")
        print(f"desktop and Wine up in {time.monotonic() - t0:.2f} s", flush=True)
        summary = run_group("wine", desk.platform, lambda fn: run_one(desk, exe, fn), only,
                            after_failure=screen_at_failure)
    return summary.exit_code()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
