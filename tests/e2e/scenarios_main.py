"""The main window: start-up, stopwatch operations, patterns, log, styles."""
import os
import re
import time

import harness
from harness import wait_for
from program import TIME_RE, screenshot
from registry import check, equal, scenario

# Points inside the upper panel free of controls (client coordinates).
PANEL_FREE = (230, 30)
STRIP_FREE = (107, 12)
PATTERN, STYLE, ON_TOP = 0, 1, 2  # popup menu entries


def client_point(prog, pt):
    g = prog.geometry(prog.window(harness.MAIN_TITLE))
    return g["x"] + pt[0], g["y"] + pt[1]


def seconds(text):
    h, m, s = text.split(":")[:3] if text.count(":") >= 2 else (*text.split(":"), "0")
    return int(h) * 3600 + int(m) * 60 + float(s)


def parse_line(line, pattern="hh:nn:ss.zzz"):
    """Splits a log line into (elapsed text, label, stamp); fails on any other shape."""
    m = re.fullmatch(f"({TIME_RE[pattern]})( Start    | Continue | Interim  | Pause    "
                     r"| Reset    )(\d\d:\d\d:\d\d)", line)
    check(m, f"log line has the wrong shape: {line!r}")
    return m.groups()


def check_stamp(stamp, before, after):
    """The wall-clock stamp lies within the action's time window (+-1 s)."""
    lo, hi = time.localtime(before - 1), time.localtime(after + 1)
    fmt = lambda t: time.strftime("%H:%M:%S", t)  # noqa: E731
    check(fmt(lo) <= stamp <= fmt(hi) or fmt(lo) > fmt(hi),
          f"stamp {stamp} outside {fmt(lo)}..{fmt(hi)}")


def logged(lines, index, label, before, after):
    """The elapsed time of the log line at index, once its label and its
    wall-clock stamp (taken between before and after) are checked."""
    elapsed, got, stamp = parse_line(lines[index])
    equal(got, label, f"{label.strip().lower()} label")
    check_stamp(stamp, before, after)
    return elapsed


def check_continue_and_reset(pel, cel, rel, continued, reset_after):
    """Continue resumes at the paused time; the reset value leaves out the
    paused span: it is at most the pause plus the time from the continue
    (continued, the wall time before it) to the reset (reset_after)."""
    check(abs(seconds(cel) - seconds(pel)) <= 0.02, f"continue {cel} != pause {pel}")
    check(seconds(pel) <= seconds(rel) <= seconds(pel) + (reset_after - continued) + 0.01,
          f"reset {rel} vs pause {pel}")


def act(prog, action, lines_after):
    """Runs action, waits for the log to reach lines_after lines; returns
    (lines, wall time before, wall time after)."""
    before = time.time()
    action()
    lines = prog.wait_log(lines_after)
    return lines, before, time.time()


def blink_captions(caption):
    """Three readings of the blink dot, each waited for until it differs
    from the one before."""
    seen = [caption()]
    for _ in range(2):
        seen.append(wait_for("blink", lambda: (lambda c: c if c != seen[-1] else None)(
            caption()), timeout=3))
    return seen


def buttons_enabled(prog):
    return {k: b.enabled for k, b in prog.view()["buttons"].items()}


@scenario("main")
def startup_state(prog):
    g = prog.geometry(prog.main)
    equal((g["w"], g["h"]), (280, 87), "client size")
    # The program centres its client area (the frame is unknown before the
    # first showing).
    check(abs(g["x"] - (1280 - 280) // 2) <= 1 and abs(g["y"] - (1024 - 87) // 2) <= 1,
          f"window not centred: client at {g['x']},{g['y']}")
    v = prog.view()
    equal(v["display"].name, "00:00:00.000", "display")
    equal(v["interim"].name, "00:00:00.000", "interim display")
    equal({k: b.enabled for k, b in v["buttons"].items()},
          {"Start": True, "Pause": False, "Reset": False, "▼": True, "i": True}, "buttons")
    equal(v["memo"].text, "", "log")
    check(v["dot"] is None or not v["dot"].showing, "blink dot shown at start-up")


@scenario("main")
def stopwatch_operations(prog):
    prog.focus_main()
    v = prog.view()
    # Pause and reset do nothing while reset; "l" proves the keys arrived.
    prog.keys("p", "r", "l")
    wait_for("log opened", lambda: prog.geometry(prog.window(harness.MAIN_TITLE))["h"] == 342)
    equal(prog.log_lines(), [], "log after p, r while reset")

    lines, b0, a0 = act(prog, lambda: prog.keys("s"), 1)
    equal(logged(lines, 0, " Start    ", b0, a0), "00:00:00.000", "start line")
    equal(buttons_enabled(prog), {"Start": True, "Pause": True, "Reset": True,
                                  "▲": True, "i": True}, "buttons while running")
    first = prog.view()["display"].name
    wait_for("display ticking", lambda: prog.view()["display"].name != first)

    time.sleep(0.3)
    lines, b1, a1 = act(prog, lambda: prog.click_node(prog.view()["buttons"]["Start"]), 2)
    el = logged(lines, 1, " Interim  ", b1, a1)
    wait_for("interim display", lambda: prog.view()["interim"].name == el)
    # The program's interval lies within what the test saw from outside.
    check(b1 - a0 - 0.01 <= seconds(el) <= a1 - b0 + 0.01, f"interim {el} vs {b1 - a0:.3f}")

    lines, b2, a2 = act(prog, lambda: prog.keys("p"), 3)
    pel = logged(lines, 2, " Pause    ", b2, a2)
    check(seconds(pel) >= seconds(el), "pause before interim")
    equal(buttons_enabled(prog)["Pause"], False, "Pause enabled while paused")
    equal(buttons_enabled(prog)["Reset"], True, "Reset while paused")
    frozen = prog.view()["display"].name
    # The halted display holds the last tick (at most one tick behind the
    # pause), and a screen reader reads that exact value.
    check(seconds(pel) - 0.1 <= seconds(frozen) <= seconds(pel), f"paused display {frozen} vs {pel}")
    time.sleep(0.4)
    equal(prog.view()["display"].name, frozen, "display while paused")

    lines, b3, a3 = act(prog, lambda: prog.click_node(prog.view()["buttons"]["Start"]), 4)
    cel = logged(lines, 3, " Continue ", b3, a3)

    lines, b4, a4 = act(prog, lambda: prog.keys("r"), 6)
    rel = logged(lines, 4, " Reset    ", b4, a4)
    check_continue_and_reset(pel, cel, rel, b3, a4)
    equal(lines[5], "---", "separator")
    v = prog.view()
    equal((v["display"].name, v["interim"].name), ("00:00:00.000",) * 2, "displays after reset")
    equal(buttons_enabled(prog), {"Start": True, "Pause": False, "Reset": False,
                                  "▲": True, "i": True}, "buttons after reset")


@scenario("main")
def patterns_and_blink(prog):
    prog.focus_main()
    at = client_point(prog, PANEL_FREE)
    prog.menu(at, [PATTERN, 1])
    wait_for("hh:nn:ss display", lambda: prog.view()["display"].name == "00:00:00")
    equal(prog.view()["interim"].name, "00:00:00", "interim in hh:nn:ss")
    prog.keys("s")
    parse_line(prog.wait_log(1)[0], "hh:nn:ss")

    prog.menu(at, [PATTERN, 2])
    wait_for("hh:nn display", lambda: prog.view()["display"].name == "00:00")
    dot = lambda: prog.view()["dot"]  # noqa: E731
    check(dot().showing, "blink dot hidden in hh:nn")
    # Running: the dot toggles between "." and empty every second. Its name
    # stays put for screen readers, so the pixels left of the time tell.
    d, t = dot().rect, prog.view()["display"].rect
    left_of_time = (d[0], d[1], t[0] - d[0], d[3])
    caption = lambda: "." if prog.ink(left_of_time) else "<empty>"  # noqa: E731
    equal(set(blink_captions(caption)), {".", "<empty>"}, "blink dot captions")
    prog.keys("s")
    parse_line(prog.wait_log(2)[1], "hh:nn")
    if os.environ.get("DIVEDIZ_SCREENSHOTS"):
        shot_menu(prog, at)

    prog.menu(at, [PATTERN, 0])
    wait_for("default pattern", lambda: re.fullmatch(TIME_RE["hh:nn:ss.zzz"],
                                                     prog.view()["display"].name))
    check(not dot().showing, "blink dot shown outside hh:nn")
    prog.keys("r")
    lines = prog.wait_log(4)
    parse_line(lines[2])
    equal(lines[:2][0][:8], "00:00:00", "earlier lines keep their pattern")


def shot_menu(prog, at):
    """Screenshot with the popup menu and its pattern submenu open."""
    prog.click(*at, button=3)
    wait_for("popup", prog.popups)
    prog.keys("Down", "Right")
    wait_for("submenu", lambda: len(prog.popups()) >= 2)
    time.sleep(0.2)
    rects = [prog.geometry(w) for w in prog.popups()] + [prog.geometry(prog.main)]
    xs = [min(r["outer"][0] for r in rects), min(r["outer"][1] for r in rects)]
    x2 = max(r["outer"][0] + r["outer_size"][0] for r in rects)
    y2 = max(r["outer"][1] + r["outer_size"][1] for r in rects)
    screenshot(prog.desk, (xs[0], xs[1], x2 - xs[0], y2 - xs[1]), "popup-menu.png")
    prog.keys("Escape", "Escape")
    wait_for("menu closed", lambda: not prog.popups())


@scenario("main")
def log_toggle(prog):
    prog.focus_main()
    prog.keys("s", "s", "s")
    prog.wait_log(3)
    prog.click_node(prog.view()["buttons"]["▼"])
    wid = lambda: prog.window(harness.MAIN_TITLE)  # noqa: E731
    wait_for("log open", lambda: prog.geometry(wid())["h"] == 342)
    g = prog.geometry(wid())
    equal((g["w"], g["h"]), (280, 342), "client with log")
    v = prog.view()
    check("▲" in v["buttons"], f"toggle caption {list(v['buttons'])}")
    check(v["memo"].rect[3] > 200, f"log area height {v['memo'].rect}")
    lines = prog.log_lines()
    equal(len(lines), 3, "lines")
    prog.click_node(v["buttons"]["▲"])
    wait_for("log closed", lambda: prog.geometry(wid())["h"] == 87)
    check("▼" in prog.view()["buttons"], "caption after closing")
    prog.keys("s", "l")
    wait_for("log open by key", lambda: prog.geometry(wid())["h"] == 342)
    equal(prog.log_lines()[:3], lines, "lines kept across toggles")
    equal(len(prog.log_lines()), 4, "line appended while collapsed")


@scenario("main")
def always_on_top(prog):
    prog.focus_main()
    wid = lambda: prog.window(harness.MAIN_TITLE)  # noqa: E731
    g0 = prog.geometry(wid())
    pos = lambda g: (g["outer"], g["w"], g["h"])  # noqa: E731
    prog.menu(client_point(prog, PANEL_FREE), [ON_TOP])
    wait_for("_NET_WM_STATE_ABOVE", lambda: "_NET_WM_STATE_ABOVE" in prog.wm_state(wid()))
    equal(pos(prog.geometry(wid())), pos(g0), "geometry after on-top")
    prog.menu(client_point(prog, PANEL_FREE), [ON_TOP])
    wait_for("not above", lambda: "_NET_WM_STATE_ABOVE" not in prog.wm_state(wid()))
    equal(pos(prog.geometry(wid())), pos(g0), "geometry after on-top off")


@scenario("main")
def popup_escape_keeps_running(prog):
    prog.focus_main()
    prog.click(*client_point(prog, PANEL_FREE), button=3)
    wait_for("popup", prog.popups)
    prog.keys("Escape")
    wait_for("popup closed", lambda: not prog.popups())
    prog.keys("l")
    wait_for("log open", lambda: prog.geometry(prog.window(harness.MAIN_TITLE))["h"] == 342)
    check(prog.alive(), "program ended by the menu's Escape")


@scenario("main")
def readme_screenshot(prog):
    """With DIVEDIZ_SCREENSHOTS set: the normal window with a short run in its log."""
    if not os.environ.get("DIVEDIZ_SCREENSHOTS"):
        return
    prog.focus_main()
    for key, pause in (("s", 1.3), ("s", 0.9), ("p", 0.7), ("s", 1.1), ("s", 0.4)):
        prog.keys(key)
        time.sleep(pause)
    prog.keys("l")
    wid = lambda: prog.window(harness.MAIN_TITLE)  # noqa: E731
    wait_for("log open", lambda: prog.geometry(wid())["h"] == 342)
    time.sleep(0.2)
    g = prog.geometry(wid())
    screenshot(prog.desk, (*g["outer"], *g["outer_size"]), "normal-with-log.png")
