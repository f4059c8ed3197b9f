"""Monitors that come and go, and monitors of different scales (group
"monitors", on Xorg's dummy driver: desktop_x11.XorgMonitorsDesktop, two
1920 x 1080 monitors side by side, DUMMY0 and DUMMY1). A window of the
program that a monitor switched off or a smaller mode leaves off the screen
comes back whole onto the nearest monitor, the least way, and the debug
window's numbers follow; the strip dragged from a monitor at scale 1 onto
one at scale 2 keeps the grabbed point under the pointer at every move."""
import re
import time

from forms import DEBUG, HELP, NORMAL_SIZE, STRIP_FREE, STRIP_SIZE
from harness import wait_for
from program import Program
from registry import check, equal, scenario, skip
from scenarios_desktops import kept_off
from steps import client_corner, debug_labels, main_wid, open_debug, settled, standing, switch
import xclient

# What Plasma on X11 sets for a second monitor at 200 %.
TWO_SCALES = {"QT_SCREEN_SCALE_FACTORS": "DUMMY0=1;DUMMY1=2"}


def needs_monitors(desk):
    """Skips where the monitors cannot be switched; else both are on, side
    by side, at 1920 x 1080 (as an earlier scenario may have left them)."""
    if not desk.switches_monitors:
        skip("the desktop's monitors cannot be switched here")
    both_monitors_on(desk)


def both_monitors_on(desk):
    desk.set_monitor("DUMMY0", "1920x1080", (0, 0))
    desk.set_monitor("DUMMY1", "1920x1080", (1920, 0))


def numbers_follow(prog, corner):
    """The debug window shows the outer corner (x, y)."""
    want = tuple(map(str, corner))
    try:
        wait_for(f"debug numbers {want}", lambda: shown_numbers(prog) == want)
    except AssertionError:
        raise AssertionError(f"debug numbers {shown_numbers(prog)}, want {want}")


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def shown_numbers(prog):
    labels = debug_labels(prog)
    return labels["lblX"], labels["lblY"]


def drag_strip_to(prog, corner):
    """The strip dragged (on monitors of one scale) until its corner is at corner."""
    start = client_corner(prog)
    prog.drag(prog.point(STRIP_FREE), (corner[0] - start[0], corner[1] - start[1]))
    wait_for(f"strip at {corner}", lambda: client_corner(prog) == corner)


def drag_framed_to(prog, corner):
    """The framed window dragged by its title bar until its outer corner is at corner."""
    wid = main_wid(prog)
    x, y = prog.desk.outer_rect(wid)[:2]
    bar = prog.desk.title_bar(wid)
    prog.drag((x + 60, y + bar // 2), (corner[0] - x, corner[1] - y))
    wait_for(f"main window at {corner}", lambda: settled(prog, NORMAL_SIZE)[:2] == corner)


def comes_back(prog, wid, title, before, area, keep=(0, 0)):
    """The window's outer rectangle once it lies whole in area, moved the
    least way from `before` (which reached past the area's right and
    bottom edges), or as near as the desktop keeps such a window to the
    edges (keep)."""
    w, h = before[2:]
    dx, dy = keep
    want = (area[0] + area[2] - w + dx, min(before[1], area[1] + area[3] - h + dy), w, h)
    try:
        wait_for(f"{title} back at {want[:2]} in {area}",
                 lambda: standing(prog, wid, title) == want, timeout=5)
    except AssertionError:
        raise AssertionError(f"{title} at {prog.desk.outer_rect(wid)}, want {want} in {area}")
    return want


@scenario("monitors")
def framed_window_comes_back_when_its_monitor_goes_off(prog):
    desk = prog.desk
    needs_monitors(desk)
    prog.focus_main()
    open_debug(prog)
    w, h = settled(prog, NORMAL_SIZE)[2:]
    x1, y1, w1, h1 = desk.monitors()["DUMMY1"]
    drag_framed_to(prog, (x1 + w1 - w, y1 + h1 - h))
    before = desk.outer_rect(main_wid(prog))
    desk.set_monitor("DUMMY1", None)
    back = comes_back(prog, main_wid(prog), "main window", before, desk.work_area())
    numbers_follow(prog, back[:2])


@scenario("monitors")
def strip_comes_back_when_its_monitor_goes_off_and_the_other_shrinks(prog):
    desk = prog.desk
    needs_monitors(desk)
    prog.focus_main()
    open_debug(prog)
    switch(prog, True)
    # A strip across the edge of two monitors lies whole on what can be
    # seen: a change of the second one's mode leaves it there.
    across = (1920 - STRIP_SIZE[0] // 2, 500)
    drag_strip_to(prog, across)
    desk.set_monitor("DUMMY1", "1280x1024", (1920, 0))
    time.sleep(1)  # four times the program's wait for the changes to settle
    equal(client_corner(prog), across, "strip across the monitors' edge after a change of mode")
    desk.set_monitor("DUMMY1", "1920x1080", (1920, 0))
    x1, y1, w1, h1 = desk.monitors()["DUMMY1"]
    # (xfwm4 keeps a dragged window off the screen's bottom edge.)
    dx, dy = kept_off(prog, "bottom right")
    drag_strip_to(prog, (x1 + w1 - STRIP_SIZE[0] + dx, y1 + h1 - STRIP_SIZE[1] + dy))
    before = desk.outer_rect(main_wid(prog))
    desk.set_monitor("DUMMY1", None)
    back = comes_back(prog, main_wid(prog), "strip", before, desk.work_area(), (dx, dy))
    numbers_follow(prog, back[:2])
    desk.set_monitor("DUMMY0", "1280x1024", (0, 0))
    back = comes_back(prog, main_wid(prog), "strip", back, desk.work_area(), (dx, dy))
    numbers_follow(prog, back[:2])


@scenario("monitors")
def help_and_debug_windows_come_back_when_their_monitor_goes_off(prog):
    """Help opens over the main window on the second monitor; the debug
    window is dragged there by its title bar. Both come back whole."""
    desk = prog.desk
    needs_monitors(desk)
    prog.focus_main()
    open_debug(prog)
    w, h = settled(prog, NORMAL_SIZE)[2:]
    x1, y1, w1, h1 = desk.monitors()["DUMMY1"]
    drag_framed_to(prog, (x1 + w1 - w - 300, y1 + h1 - h))
    debug = prog.window(DEBUG)
    d = standing(prog, debug, DEBUG)
    there = (x1 + w1 - d[2], y1 + h1 - d[3])
    prog.drag((d[0] + 60, d[1] + desk.title_bar(debug) // 2), (there[0] - d[0], there[1] - d[1]))
    wait_for(f"debug window at {there}", lambda: desk.outer_rect(debug)[:2] == there)
    prog.focus_main()
    prog.keys("F1")
    help_wid = wait_for(HELP, lambda: prog.window(HELP))
    hr = standing(prog, help_wid, HELP)
    check(inside(hr, (x1, y1, w1, h1)), f"help at {hr}, not on DUMMY1 {(x1, y1, w1, h1)}")
    dr = desk.outer_rect(debug)
    desk.set_monitor("DUMMY1", None)
    area = desk.work_area()
    for wid, title, before in ((help_wid, HELP, hr), (debug, DEBUG, dr)):
        comes_back(prog, wid, title, before, area)


@scenario("monitors")
def debug_window_closed_on_a_monitor_that_goes_off_opens_on_the_other(prog):
    """The debug window keeps its place between showings; one closed on
    DUMMY1 while DUMMY1 goes off opens whole on DUMMY0."""
    desk = prog.desk
    needs_monitors(desk)
    prog.focus_main()
    open_debug(prog)
    debug = prog.window(DEBUG)
    d = standing(prog, debug, DEBUG)
    x1, y1, w1, h1 = desk.monitors()["DUMMY1"]
    there = (x1 + w1 - d[2], y1 + h1 - d[3])
    prog.drag((d[0] + 60, d[1] + desk.title_bar(debug) // 2), (there[0] - d[0], there[1] - d[1]))
    wait_for(f"debug window at {there}", lambda: desk.outer_rect(debug)[:2] == there)
    before = desk.outer_rect(debug)
    root = int(re.search(r"Window id: (0x[0-9a-f]+)", desk.x(["xwininfo", "-root"])).group(1), 16)
    with xclient.Client(desk.env) as x:
        x.send_close_window(root, debug)
    wait_for("debug window closed", lambda: not prog.window(DEBUG))
    desk.set_monitor("DUMMY1", None)
    prog.focus_main()
    prog.open_debug(active=False)
    comes_back(prog, prog.window(DEBUG), DEBUG, before, desk.work_area())


@scenario("monitors", custom_launch=True)
def strip_dragged_onto_a_monitor_of_another_scale_follows_the_pointer(desk, path):
    """DUMMY0 at scale 1, DUMMY1 at 2. The strip is grabbed on DUMMY0 and
    dragged right in 60 px steps across the edge and on; at every step its
    corner is where the pointer is less the grab (in the screen's pixels),
    as the X server has them, and the debug window shows it."""
    needs_monitors(desk)
    prog = Program(desk, path, env=TWO_SCALES)
    try:
        prog.focus_main()
        open_debug(prog)
        switch(prog, True)
        drag_strip_to(prog, (1920 - STRIP_SIZE[0] - 130, 500))
        # Right from DUMMY0 onto DUMMY1, where the strip is drawn twice as
        # large; then back, grabbed at the same free place of the strip.
        for step, scale in ((60, 1), (-60, 2)):
            start = client_corner(prog)
            offset = (STRIP_FREE[0] * scale, STRIP_FREE[1] * scale)
            grab = (start[0] + offset[0], start[1] + offset[1])
            seen = []

            def step_done(i):
                pointer = (grab[0] + step * i, grab[1])
                want = (pointer[0] - offset[0], pointer[1] - offset[1])
                try:
                    wait_for(f"strip at {want} for the pointer at {pointer}",
                             lambda: client_corner(prog) == want, timeout=2)
                finally:
                    seen.append(client_corner(prog))
            try:
                prog.drag(grab, (step * 6, 0), steps=6, step_done=step_done)
            finally:
                print(f"strip corners at each step of {step} px: {seen} (from {start})")
            numbers_follow(prog, client_corner(prog))
    finally:
        prog.close()
