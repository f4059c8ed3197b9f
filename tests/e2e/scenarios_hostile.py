"""Other clients on the same desktop acting against the program: destroying
or unmapping its windows, forging notices of destruction, resizes and
stacking, storms of property changes, telling absurd frame extents or work
areas, a window manager killed without clearing up, and the
program on the second X screen of a display whose window manager runs on
the first. The group's display has two X screens; openbox runs on the
first."""
import re
import time

import harness
from desktop_x11 import X11Desktop
from forms import (DEBUG, HELP, INFO, LOG_OPEN_SIZE, NORMAL, NORMAL_SIZE, ON_TOP, PANEL_FREE,
                   STRIP_FREE, STRIP_SIZE, STYLE, TINY)
from harness import wait_for
from program import Program
from registry import check, equal, scenario
from resident import resident_kib
from steps import client_point, debug_labels, labels, on_top_offered, open_and_measure, open_debug
import xclient


def _destroy(prog, wid):
    """Another client destroys the window (XDestroyWindow)."""
    prog.x("xdotool", "windowclose", str(wid))


def _unmap(prog, wid):
    """Another client withdraws the window (XUnmapWindow)."""
    prog.x("xdotool", "windowunmap", str(wid))


TAKEN_AWAY = (("destroyed", _destroy), ("unmapped", _unmap))


@scenario("hostile")
def info_taken_away_while_open(prog):
    """Destroyed or unmapped by another client, the info window's modal
    showing ends as if it had been closed: the main window takes keys
    again, info opens again on "i", and Escape closes it."""
    prog.focus_main()
    prog.keys("s")
    prog.wait_log(1)
    want = ["Start"]
    for how, take_away in TAKEN_AWAY:
        prog.focus_main()
        prog.keys("i")
        take_away(prog, wait_for("info window", lambda: prog.window(INFO)))
        wait_for(f"info gone ({how})", lambda: not prog.window(INFO))
        wait_for(f"info closed by the program ({how})", lambda: not _shown_to_a_screen_reader(prog, INFO))
        prog.focus_main()
        key, label = ("p", "Pause") if want[-1] != "Pause" else ("s", "Continue")
        prog.keys(key)
        want.append(label)
        wait_for(f"{label} logged ({how})", lambda: len(prog.log_lines()) >= len(want))
        equal(labels(prog), want, f"log after info was {how}")
        prog.keys("i")
        wait_for("info shown again", lambda: prog.window(INFO))
        wait_for("info active", lambda: prog.active() == prog.window(INFO))
        prog.keys("Escape")
        wait_for("info closed by Escape", lambda: not prog.window(INFO))
        check(prog.alive(), f"program ended with the info window {how}")
    prog.focus_main()
    prog.keys("Escape")
    equal(prog.wait_exit(5), 0, "exit status after Escape")


@scenario("hostile")
def help_and_debug_shown_again_after_being_taken_away(prog):
    """Destroyed or unmapped; also with Allways On Top on, when Qt gives
    help a new native window at each showing."""
    show_help = lambda: prog.keys("F1")  # noqa: E731
    for how, take_away in TAKEN_AWAY:
        _taken_away_and_shown_again(prog, HELP, show_help, take_away)
        _taken_away_and_shown_again(prog, DEBUG, lambda: open_debug(prog), take_away)
    check(on_top_offered(prog), "Allways On Top offered under openbox")
    for how, take_away in TAKEN_AWAY:
        _taken_away_and_shown_again(prog, HELP, show_help, take_away)


def _shown_to_a_screen_reader(prog, title):
    """Whether the program itself still shows the window (Qt tells the
    screen reader), whatever the X server says."""
    return any(n.showing for n in prog.tree().children if n.name == title)


def _taken_away_and_shown_again(prog, title, show, take_away):
    prog.focus_main()
    show()
    take_away(prog, wait_for(title, lambda: prog.window(title)))
    wait_for(f"{title} gone", lambda: not prog.window(title))
    wait_for(f"{title} closed by the program", lambda: not _shown_to_a_screen_reader(prog, title))
    check(prog.alive(), f"program ended when {title} was taken away")
    prog.focus_main()
    show()
    wid = wait_for(f"{title} shown again", lambda: prog.window(title))
    if title == HELP:
        # The new window has the keys: Escape closes it again.
        wait_for("help active", lambda: prog.active() == wid)
        prog.keys("Escape")
        wait_for("help closed by Escape", lambda: not prog.window(HELP))


@scenario("hostile")
def forged_destroy_notices_are_ignored(prog):
    """A DestroyNotify that a client sent (any client can) while the window
    still exists changes nothing, for the main window as for the others."""
    prog.focus_main()
    prog.keys("F1")
    wait_for("help", lambda: prog.window(HELP))
    with xclient.Client(prog.desk.env) as x:
        for title in (HELP, harness.MAIN_TITLE):
            x.send_destroy_notify(prog.window(title))
            time.sleep(0.5)
            check(prog.alive(), f"program ended on a forged notice for {title!r}")
            check(prog.window(title), f"{title!r} closed on a forged notice")
    prog.focus_main()
    prog.keys("s")
    prog.wait_log(1)


def _root(prog):
    return int(re.search(r"Window id: (0x[0-9a-f]+)", prog.x("xwininfo", "-root")).group(1), 16)


FOOLING_NOTICES = (
    ("DestroyNotify", lambda x, wid, root: x.send_destroy_notify(wid, xclient.STRUCTURE_NOTIFY)),
    ("UnmapNotify", lambda x, wid, root: x.send_unmap_notify(wid, xclient.STRUCTURE_NOTIFY)),
    ("ReparentNotify",
     lambda x, wid, root: x.send_reparent_notify(wid, root, xclient.STRUCTURE_NOTIFY)),
)


def _frame_of(prog, wid):
    """The window openbox has framed wid in (its parent), None while the
    window is a child of the root."""
    parent = re.search(r"Parent window id: (0x[0-9a-f]+)", prog.x("xwininfo", "-tree", "-id", str(wid)))
    parent = int(parent.group(1), 16)
    return None if parent == _root(prog) else parent


@scenario("hostile")
def main_window_back_after_the_window_manager_is_fooled(prog):
    """A notice forged to every client that watches the main window makes
    openbox let the window go (it unmaps it and drops its frame); the
    program maps it again, openbox frames it anew, and it still takes
    keys."""
    root = _root(prog)
    for name, forge in FOOLING_NOTICES:
        prog.focus_main()
        wid = prog.main
        frame = _frame_of(prog, wid)
        with xclient.Client(prog.desk.env) as x:
            forge(x, wid, root)
        wait_for(f"main window shown in a new frame after a forged {name}",
                 lambda: prog.window(harness.MAIN_TITLE) == wid
                 and _frame_of(prog, wid) not in (None, frame))
        check(prog.alive(), f"program ended after a forged {name}")
    prog.focus_main()
    prog.keys("s")
    prog.wait_log(1)
    equal(labels(prog), ["Start"], "log after the forged notices")


@scenario("hostile")
def menu_taken_away_gives_the_keys_back(prog):
    """A popup menu destroyed or unmapped by another client is closed: the
    keys reach the main window again."""
    want = []
    for how, take_away in TAKEN_AWAY:
        prog.focus_main()
        prog.open_menu(prog.point(PANEL_FREE))
        take_away(prog, prog.popups()[0])
        wait_for(f"menu gone ({how})", lambda: not prog.popups())
        prog._menu_closed = time.monotonic()  # Qt's pause after a menu, as for one closed by hand
        prog.focus_main()
        key, label = ("s", "Start") if not want else ("p", "Pause")
        prog.keys(key)
        want.append(label)
        wait_for(f"{label} logged after the menu was {how}",
                 lambda: len(prog.log_lines()) >= len(want))
        equal(labels(prog), want, f"log after the menu was {how}")


@scenario("hostile")
def forged_resize_is_not_taken(prog):
    """A ConfigureNotify forged for the main window with a size it never
    asked for (20000 x 20000) leaves the window at its own size."""
    prog.focus_main()
    before = prog.main_frame().rect
    g = prog.geometry(prog.main)
    with xclient.Client(prog.desk.env) as x:
        x.send_configure_notify(prog.main, g["x"], g["y"], 20000, 20000)
    prog.keys("s")
    prog.wait_log(1)
    equal(prog.main_frame().rect, before, "main window's extents after a forged resize")
    equal(prog.size(), NORMAL_SIZE, "main window's client size after a forged resize")


def _above(prog, wid):
    return "_NET_WM_STATE_ABOVE" in prog.wm_state(wid)


@scenario("hostile")
def always_on_top_follows_the_desktop(prog):
    """The check mark follows the window's state whoever changes it (here a
    pager's request): the next click turns off what is on. An open help
    window follows the main window's setting at once, both ways."""
    prog.focus_main()
    root, wid = _root(prog), prog.main
    with xclient.Client(prog.desk.env) as x:
        x.send_wm_state(root, wid, 1, "_NET_WM_STATE_ABOVE")
    wait_for("above at the pager's request", lambda: _above(prog, wid))
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("not above after the click", lambda: not _above(prog, wid))
    # On by the menu, help open; off by the pager, then on and off by the menu.
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("above after the click", lambda: _above(prog, wid))
    prog.keys("F1")
    help_wid = wait_for("help", lambda: prog.window(HELP))
    wait_for("help above with the main window", lambda: _above(prog, help_wid))
    with xclient.Client(prog.desk.env) as x:
        x.send_wm_state(root, wid, 0, "_NET_WM_STATE_ABOVE")
    wait_for("not above at the pager's request", lambda: not _above(prog, wid))
    wait_for("help no longer above", lambda: not _above(prog, help_wid))
    prog.focus_main()
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("above after the click", lambda: _above(prog, wid))
    wait_for("help above again", lambda: _above(prog, help_wid))
    prog.focus_main()
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("not above after the click", lambda: not _above(prog, wid))
    wait_for("help no longer above after the click", lambda: not _above(prog, help_wid))


@scenario("hostile", custom_launch=True)
def property_storm_leaves_the_program_responsive(desk, path):
    """100,000 changes of a property of the main window: the program goes
    on and takes keys (Escape ends it). Its memory is measured by the
    benchmarks; the figures here are printed for the record. On a display
    of its own without a window manager (openbox takes minutes over such a
    storm), and so without the suite's screen reader."""
    with X11Desktop(wm=None) as own:
        proc = own.launch([path])
        wid = wait_for("main window", lambda: own.window(harness.MAIN_TITLE))
        wait_for("main window focused", lambda: own.focus(wid))
        before = resident_kib(proc.pid)
        with xclient.Client(own.env) as x:
            x.property_storm(wid, "_DIVEDIZ_STORM", 100_000)
        time.sleep(2)  # for the program to take the events in
        after = resident_kib(proc.pid)
        own.keys("Escape")
        try:
            equal(proc.wait(30), 0, "exit status after Escape")
        finally:
            print(f"resident memory: {before} kB before the storm, {after} kB after")


# _NET_FRAME_EXTENTS (left, right, top, bottom) another client may set:
# more than the screen holds, or less but leaving the window no room on it
# (900 above leaves room until the log opens).
ABSURD_EXTENTS = [(0x7FFFFFFF,) * 4, (100000,) * 4, (1270, 0, 0, 0), (0, 0, 900, 0)]

# The log open, then the strip, then the framed window again: (what, the
# style's entry in the menu, client size).
STYLES_WITH_THE_LOG = [("normal with the log", None, LOG_OPEN_SIZE), ("tiny", TINY, STRIP_SIZE),
                       ("normal again", NORMAL, LOG_OPEN_SIZE)]

# _NET_WORKAREA (x, y, w, h) another client may set on the root: outside
# the screen, or smaller than the window.
ABSURD_WORK_AREAS = [(5000, 5000, 100, 100), (0, 0, 1, 1)]


@scenario("hostile", custom_launch=True)
def frame_extents_beyond_the_screen(desk, path):
    """_NET_FRAME_EXTENTS set by another client to more than the screen
    holds, or to leave the window no room on it, count as no frame: the
    client area stays on the screen when the log opens and when the strip
    replaces the framed window and back."""
    sw, sh = desk.screen
    for extents in ABSURD_EXTENTS:
        prog = Program(desk, path)
        try:
            prog.focus_main()
            wid = prog.main
            real = _settled(prog, wid, NORMAL_SIZE)["extents"]
            prog.x("xprop", "-id", str(wid), "-f", "_NET_FRAME_EXTENTS", "32c", "-set",
                   "_NET_FRAME_EXTENTS", ",".join(map(str, extents)))
            equal(_frame_extents(prog, wid), extents, "the forged _NET_FRAME_EXTENTS read back")
            # What the program makes of them shows in the debug window: the
            # main window's outer corner, the client's corner less the
            # forged frame where that fits on the screen with the window,
            # else less the frame the window manager drew (the last one seen).
            left, right, top, bottom = extents
            fits = left + right + NORMAL_SIZE[0] <= sw and top + bottom + NORMAL_SIZE[1] <= sh
            frame = extents if fits else real
            g = prog.geometry(wid)
            want = {"lblX": str(g["x"] - frame[0]), "lblY": str(g["y"] - frame[2])}
            prog.open_debug(active=False)
            try:
                wait_for(f"debug window shows {want}",
                         lambda: {k: v for k, v in debug_labels(prog).items() if k != "Label3"} == want)
            finally:
                equal({k: v for k, v in debug_labels(prog).items() if k != "Label3"}, want,
                      f"outer corner the program reckons with extents {extents} (its frame {real})")
            equal(_frame_extents(prog, wid), extents, "_NET_FRAME_EXTENTS while the program read them")
            prog.focus_main()
            prog.keys("l")
            _client_stays_on_the_screen(prog, f"extents {extents}", STYLES_WITH_THE_LOG)
        finally:
            prog.close()


@scenario("hostile", custom_launch=True)
def work_area_outside_the_screen(desk, path):
    """A _NET_WORKAREA outside the screen or smaller than the window counts
    as the screen: the window opens centred on it, its title bar on the
    screen, and stays on it with the open log; info and help open on it.
    (Qt fits its popup menus into such a work area: they do not show, or
    show 1 pixel small; the strip is left out here.)"""
    sw, sh = desk.screen
    real = re.search(r"= ([\d, ]+)", desk.x(["xprop", "-root", "_NET_WORKAREA"])).group(1)
    try:
        for area in ABSURD_WORK_AREAS:
            _set_work_area(desk, ",".join(map(str, area)))
            prog = Program(desk, path)
            try:
                g = _settled(prog, prog.main, NORMAL_SIZE)
                left, top = g["outer"]
                # The whole window where the window manager tells the frame
                # before the window shows, else the client area.
                if desk.frame_before_showing:
                    (w, h), corner, what = g["outer_size"], (left, top), "outer corner"
                else:
                    (w, h), corner, what = (g["w"], g["h"]), (g["x"], g["y"]), "client corner"
                equal(corner, ((sw - w) // 2, (sh - h) // 2),
                      f"work area {area}: {what} (centred on the {sw}x{sh} screen)")
                check(left >= 0 and top >= 0, f"work area {area}: title bar off the screen at {left},{top}")
                prog.focus_main()
                prog.keys("l")
                _client_stays_on_the_screen(prog, f"work area {area}", STYLES_WITH_THE_LOG[:1])
                for key, title in (("i", INFO), ("F1", HELP)):
                    x, y, w, h = open_and_measure(prog, key, title)[0]
                    check(0 <= x and x + w <= sw and 0 <= y and y + h <= sh,
                          f"work area {area}: {title} at {x},{y} size {w}x{h}, off the {sw}x{sh} screen")
            finally:
                prog.close()
    finally:
        _set_work_area(desk, real)


def _set_work_area(desk, value):
    desk.x(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", value])


def _frame_extents(prog, wid):
    """_NET_FRAME_EXTENTS of a window as the X server holds it (left, right,
    top, bottom), or None."""
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)$",
                  prog.x("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS").strip())
    return tuple(map(int, m.groups())) if m else None


def _client_stays_on_the_screen(prog, what, steps):
    """With the log open (its "l" just typed), at each step (a style chosen
    by the menu, or none) the client area stays on the screen."""
    sw, sh = prog.desk.screen
    for style, entry, size in steps:
        if entry is not None:
            free = STRIP_FREE if entry == NORMAL else PANEL_FREE
            prog.menu(client_point(prog, free), [STYLE, entry])
        g = _settled(prog, prog.wid(), size)
        check(0 <= g["x"] and g["x"] + g["w"] <= sw and 0 <= g["y"] and g["y"] + g["h"] <= sh,
              f"{what}, {style}: client at {g['x']},{g['y']} size {g['w']}x{g['h']}, "
              f"off the {sw}x{sh} screen")


def _settled(prog, wid, size):
    """The client geometry once it has the size and has stood still."""
    seen = []

    def still():
        g = prog.geometry(wid)
        if (g["w"], g["h"]) != size:
            return None
        seen.append((g["x"], g["y"]))
        return g if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None
    return wait_for(f"window settled at {size}", still, interval=0.05)


@scenario("hostile")
def killed_window_manager_offers_no_always_on_top(prog):
    """A window manager killed with SIGKILL leaves the root naming its check
    window, which is gone: nothing keeps the window above others now."""
    check(prog.desk.supports("_NET_WM_STATE_ABOVE"), "openbox keeps windows above")
    prog.desk.kill_wm()
    try:
        equal(on_top_offered(prog), False, "Allways On Top offered after the window manager died")
    finally:
        prog.desk.start_wm()


@scenario("hostile", custom_launch=True)
def second_screen_has_its_own_window_manager(desk, path):
    """On :N.1 the window manager is that of screen 1's root: there is none,
    whatever screen 0's openbox supports."""
    second = desk.on_screen(1)
    check(desk.supports("_NET_WM_STATE_ABOVE"), "openbox keeps windows above on screen 0")
    root = second.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
    check("window id" not in root, f"screen 1 has a window manager: {root.strip()}")
    prog = Program(second, path)
    try:
        equal(on_top_offered(prog), False, "Allways On Top offered on screen 1")
    finally:
        prog.close()
