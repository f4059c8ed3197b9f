"""The main window: start-up, stopwatch operations, patterns, log, styles.
The scenarios of group "wine" as well run under Wine, read by pixels and
the clipboard (the reader's reads_text tells whether the displays' texts
can be read, or only whether they change)."""
import os
import re
import time

from forms import (LEFT_OF_TIME, LOG_OPEN_SIZE, MAIN_TITLE, NORMAL_SIZE, ON_TOP, PANEL_FREE, PATTERN,  # noqa: F401
                   STRIP_FREE, STYLE)
from harness import wait_for
from program import TIME_RE, screenshot
from registry import check, equal, scenario
from steps import changed, parse_line, seconds


def check_stamp(stamp, before, after):
    """The wall-clock stamp is the local time of a second within the
    action's time window (+-1 s), across midnight too."""
    shown = [time.strftime("%H:%M:%S", time.localtime(t))
             for t in range(int(before) - 1, int(after) + 2)]
    check(stamp in shown, f"stamp {stamp} outside {shown[0]}..{shown[-1]}")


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


def watch(read, span, interval=0.1):
    """read() every interval for span seconds: the readings."""
    seen, end = [], time.monotonic() + span
    while time.monotonic() < end:
        seen.append(read())
        time.sleep(interval)
    return seen


def buttons_enabled(prog):
    return prog.buttons_enabled()


def expect_buttons(prog, want, what):
    """The buttons' enabled states, as far as the reader can read them."""
    equal(prog.buttons_enabled(), prog.reader.readable(want), what)


@scenario("main", "wine")
def startup_state(prog):
    g = prog.geometry(prog.main)
    equal((g["w"], g["h"]), NORMAL_SIZE, "client size")
    # The program centres its outer window where the frame is known before
    # the first showing (an X11 window manager that answers the question;
    # Windows, in the work area: desk.centred says what, in what), else its
    # client area.
    if hasattr(prog.desk, "centred"):
        (x, y, w, h), (ax, ay, aw, ah) = prog.desk.centred(prog)
    elif prog.desk.frame_before_showing:
        (x, y, w, h), (ax, ay, aw, ah) = prog.desk.outer_rect(prog.main), (0, 0, *prog.desk.screen)
    else:
        (x, y, w, h), (ax, ay, aw, ah) = (g["x"], g["y"], g["w"], g["h"]), (0, 0, *prog.desk.screen)
    check(abs(x - ax - (aw - w) // 2) <= 1 and abs(y - ay - (ah - h) // 2) <= 1,
          f"window not centred: {w}x{h} at {x},{y} in {aw}x{ah} at {ax},{ay}")
    expect_buttons(prog, {"Start": True, "Pause": False, "Reset": False, "▼": True, "i": True},
                   "buttons")
    if prog.reader.reads_text:
        equal((prog.reader.display(), prog.reader.interim()), ("00:00:00.000",) * 2, "displays")
    else:
        check(prog.reader.display_ink() > 0, "no time in the display")
    check(not prog.reader.dot_shown(), "blink dot shown at start-up")
    prog.focus_main()
    prog.open_log()
    check(prog.reader.log_is_empty(), "log not empty at start-up")


@scenario("main", "wine")
def stopwatch_operations(prog):
    prog.focus_main()
    # Pause and reset do nothing while reset; "l" proves the keys arrived.
    prog.keys("p", "r", "l")
    wait_for("log opened", prog.log_open)
    check(prog.reader.log_is_empty(), "log after p, r while reset")
    read = prog.reader

    lines, b0, a0 = act(prog, lambda: prog.keys("s"), 1)
    equal(logged(lines, 0, " Start    ", b0, a0), "00:00:00.000", "start line")
    expect_buttons(prog, {"Start": True, "Pause": True, "Reset": True, "▲": True, "i": True},
                   "buttons while running")
    wait_for("display ticking", changed(read.display, read.display()))

    time.sleep(0.3)
    interim_before = read.interim()
    lines, b1, a1 = act(prog, lambda: prog.click_button("Start"), 2)
    el = logged(lines, 1, " Interim  ", b1, a1)
    # The program's interval lies within what the test saw from outside.
    check(b1 - a0 - 0.01 <= seconds(el) <= a1 - b0 + 0.01, f"interim {el} vs {b1 - a0:.3f}")
    if read.reads_text:
        wait_for(f"interim display {el}", lambda: read.interim() == el)
    else:
        wait_for("interim display", changed(read.interim, interim_before))

    lines, b2, a2 = act(prog, lambda: prog.keys("p"), 3)
    pel = logged(lines, 2, " Pause    ", b2, a2)
    check(seconds(pel) >= seconds(el), "pause before interim")
    expect_buttons(prog, {"Start": True, "Pause": False, "Reset": True, "▲": True, "i": True},
                   "buttons while paused")
    frozen = read.display()
    if read.reads_text:
        # The halted display shows the paused time, exactly as logged, and
        # a screen reader reads that value.
        equal(frozen, pel, "paused display")
    time.sleep(0.4)
    check(read.display() == frozen, "display moved while paused")

    lines, b3, a3 = act(prog, lambda: prog.click_button("Start"), 4)
    cel = logged(lines, 3, " Continue ", b3, a3)

    lines, b4, a4 = act(prog, lambda: prog.keys("r"), 6)
    rel = logged(lines, 4, " Reset    ", b4, a4)
    check_continue_and_reset(pel, cel, rel, b3, a4)
    equal(lines[5], "---", "separator")
    if read.reads_text:
        equal((read.display(), read.interim()), ("00:00:00.000",) * 2, "displays after reset")
    expect_buttons(prog, {"Start": True, "Pause": False, "Reset": False, "▲": True, "i": True},
                   "buttons after reset")


@scenario("main", "wine")
def patterns_and_blink(prog):
    prog.focus_main()
    prog.open_log()
    read = prog.reader
    at = prog.point(PANEL_FREE)
    wide = read.display_ink()
    prog.menu(at, [PATTERN, 1])
    if read.reads_text:
        wait_for("hh:nn:ss display", lambda: read.display() == "00:00:00")
        equal(read.interim(), "00:00:00", "interim in hh:nn:ss")
    else:
        wait_for("shorter display", lambda: 0 < read.display_ink() < wide)
    prog.keys("s")
    first = prog.wait_log(1)[0]
    parse_line(first, "hh:nn:ss")

    prog.menu(at, [PATTERN, 2])
    if read.reads_text:
        wait_for("hh:nn display", lambda: read.display() == "00:00")
        check(read.dot_shown(), "blink dot hidden in hh:nn")
    # Running: the dot left of the time toggles between "." and empty every
    # second (its accessible name stays put for screen readers; its pixels
    # tell).
    caption = lambda: "." if read.dot_ink() else "<empty>"  # noqa: E731
    equal(set(blink_captions(caption)), {".", "<empty>"}, "blink dot captions")
    prog.keys("s")
    second = prog.wait_log(2)[1]
    parse_line(second, "hh:nn")
    if os.environ.get("DIVEDIZ_SCREENSHOTS") and read.reads_text:
        shot_menu(prog, at)

    prog.menu(at, [PATTERN, 0])
    if read.reads_text:
        wait_for("default pattern", lambda: re.fullmatch(TIME_RE["hh:nn:ss.zzz"], read.display()))
        check(not read.dot_shown(), "blink dot shown outside hh:nn")
    else:
        wait_for("no dot outside hh:nn", lambda: caption() == "<empty>")
    # Seen empty once, the dot may only be between two blinks: it stays
    # empty while the stopwatch runs on, for two seconds, long enough that
    # readings less than a second apart (a screen grab under Wine takes up
    # to 0.8 s) meet a second in which a blinking dot shows.
    # (Hidden, the dot has no place of its own: its place in the form's
    # design is watched.)
    seen = watch(lambda: prog.ink(prog.client(LEFT_OF_TIME)), 2.0)
    check(not any(seen), f"blink dot shown outside hh:nn: its dark pixels {seen}")
    prog.keys("r")
    lines = prog.wait_log(4)
    parse_line(lines[2])
    # A new pattern applies to new lines only: the earlier ones stay as logged.
    equal(lines[:2], [first, second], "earlier lines keep their pattern")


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


@scenario("main", "wine")
def log_toggle(prog):
    prog.focus_main()
    prog.keys("s", "s", "s")
    prog.click_button("▼")
    wait_for("log open", prog.log_open)
    equal(prog.size(), LOG_OPEN_SIZE, "client with log")
    lines = prog.wait_log(3)
    equal(len(lines), 3, "lines")
    if prog.reader.reads_text:
        v = prog.view()
        equal(sorted(v["buttons"]), sorted(["Start", "Pause", "Reset", "▲", "i"]),
              "the buttons' captions with the log open")
        check(v["memo"].rect[3] > 200, f"log area height {v['memo'].rect}")
    prog.click_button("▲")
    wait_for("log closed", lambda: prog.size() == NORMAL_SIZE)
    if prog.reader.reads_text:
        equal(sorted(prog.view()["buttons"]), sorted(["Start", "Pause", "Reset", "▼", "i"]),
              "the buttons' captions with the log closed")
    prog.keys("s", "l")
    wait_for("log open by key", prog.log_open)
    now = prog.wait_log(4)
    equal(now[:3], lines, "lines kept across toggles")
    equal(len(now), 4, "line appended while collapsed")


@scenario("main", "wine")
def always_on_top(prog):
    prog.focus_main()
    pos = lambda g: (g["outer"], g["w"], g["h"])  # noqa: E731
    g0 = prog.geometry(prog.wid())
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("_NET_WM_STATE_ABOVE", lambda: "_NET_WM_STATE_ABOVE" in prog.wm_state(prog.wid()))
    equal(pos(prog.geometry(prog.wid())), pos(g0), "geometry after on-top")
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("not above", lambda: "_NET_WM_STATE_ABOVE" not in prog.wm_state(prog.wid()))
    equal(pos(prog.geometry(prog.wid())), pos(g0), "geometry after on-top off")


@scenario("main")
def short_run_in_the_log(prog):
    """A short run with a pause, and the log opened afterwards: each action
    logged with its label, the continue at the paused time, the times in
    order. The README's picture of the normal window is this window
    (taken with DIVEDIZ_SCREENSHOTS set)."""
    prog.focus_main()
    before = time.time()
    for key, pause in (("s", 1.3), ("s", 0.9), ("p", 0.7), ("s", 1.1), ("s", 0.4)):
        prog.keys(key)
        time.sleep(pause)
    prog.keys("l")
    wait_for("log open", prog.log_open)
    lines = prog.wait_log(5)
    after = time.time()
    parsed = [parse_line(line) for line in lines]
    equal([label for _, label, _ in parsed],
          [" Start    ", " Interim  ", " Pause    ", " Continue ", " Interim  "], "labels")
    for _, _, stamp in parsed:
        check_stamp(stamp, before, after)
    times = [seconds(elapsed) for elapsed, _, _ in parsed]
    equal(parsed[0][0], "00:00:00.000", "start line")
    check(times == sorted(times), f"times out of order: {[e for e, _, _ in parsed]}")
    check(abs(times[3] - times[2]) <= 0.02, f"continue {parsed[3][0]} != pause {parsed[2][0]}")
    check(times[4] <= after - before, f"last interim {parsed[4][0]} in a run of {after - before:.3f} s")
    equal(prog.size(), LOG_OPEN_SIZE, "client with the log")
    time.sleep(0.2)
    g = prog.geometry(prog.wid())
    screenshot(prog.desk, (*g["outer"], *g["outer_size"]), "normal-with-log.png")
