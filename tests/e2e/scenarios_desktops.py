"""The window scenarios that depend on the desktop, run on each one (CTest
runs group "desktop" once per desktop: X11 window managers, none, KWin's
XWayland, and Wayland compositors): start-up centring, frames and the outer
corner through style round trips, a real drag of the strip, info and help
over the main window in both styles and kept inside the screen, Always On
Top where the desktop can keep a window above, Escape in the popup menu,
and the window system chosen in a Wayland session.

A desktop tells what it lets the program do (desktop.Capabilities): whether the
program's moves take effect, whether it can learn where its windows are,
whether info and help go over the main window; a scenario or the rest of
one that those capabilities say does not apply is named not applicable
there, and one whose reading the desktop cannot show is skipped (CTest runs
those known for a desktop apart from its group: tests/e2e/CMakeLists.txt)."""
import re
import time

from forms import (BUTTON_RECTS, DEBUG, HELP, INFO, MAIN_FREE, MAIN_TITLE, NORMAL_SIZE, ON_TOP,
                   PANEL_FREE, STRIP_BUTTONS,
                   STRIP_FREE, STRIP_SIZE)
from harness import NotYet, wait_for
from program import Program
from registry import check, equal, not_applicable, rest_not_applicable, scenario, skip
from desktop import UNKNOWN
from steps import (client_corner, debug_labels, main_wid, on_top_offered, open_and_measure,
                   open_debug, parse_line, settled, switch)
import xclient

ROUND_TRIPS = 10
# Where a desktop keeps a window dragged into a corner of the work area,
# from that corner (x, y): xfwm4 keeps windows 4 pixels off the screen's
# top and bottom edges.
KEPT_OFF_THE_CORNER = {"xfwm4": {"top left": (0, 4), "bottom right": (0, -4)}}


def kept_off(prog, corner):
    return KEPT_OFF_THE_CORNER.get(prog.desk.wm, {}).get(corner, (0, 0))


def centre(r):
    return r[0] + r[2] / 2, r[1] + r[3] / 2


def positions_shown(prog):
    labels = debug_labels(prog)
    return labels["lblX"], labels["lblY"]


def shown_for(prog, corner):
    """What the debug window shows for a corner: the numbers where the
    program can learn them, else question marks."""
    return tuple(map(str, corner)) if prog.desk.knows_positions else ("?", "?")


@scenario("desktop")
def startup_centred(prog):
    if not prog.desk.moves_own_windows:
        not_applicable(f"{prog.desk.wm} puts a new window where it chooses")
    g = settled(prog, NORMAL_SIZE)
    # The whole window, its frame included, is centred in the screen less
    # the desktop's panels (GNOME Shell's top bar) where the window manager
    # tells the frame before the window first shows; elsewhere the client
    # area is.
    ax, ay, aw, ah = area = prog.desk.work_area()
    c = prog.geometry(main_wid(prog))
    whole = prog.desk.frame_before_showing
    cx, cy = centre(g) if whole else (c["x"] + c["w"] / 2, c["y"] + c["h"] / 2)
    check(abs(cx - (ax + aw / 2)) <= 1 and abs(cy - (ay + ah / 2)) <= 1,
          f"{'window' if whole else 'client'} not centred in {area}: outer {g}, "
          f"client at {c['x']},{c['y']}")


@scenario("desktop")
def corner_kept_through_style_round_trips(prog):
    """The strip has no title bar and the framed window gets its own back;
    where the program moves its windows, the strip's corner is the framed
    window's outer corner and the framed window comes back there."""
    desk = prog.desk
    prog.focus_main()
    framed = settled(prog, NORMAL_SIZE)
    if desk.frames_windows:
        check(desk.title_bar(main_wid(prog)) > 0, f"framed window without a title bar: {framed}")
    corners = []
    for trip in range(1, ROUND_TRIPS + 1):
        strip = switch(prog, True)
        equal((desk.title_bar(main_wid(prog)), strip[2:]), (0, STRIP_SIZE),
              f"strip's title bar and outer size (round trip {trip})")
        strip_client = client_corner(prog)
        back = switch(prog, False)
        if desk.frames_windows:
            check(desk.title_bar(main_wid(prog)) > 0, f"title bar back (round trip {trip})")
        corners.append((strip[:2], back[:2]))
        if desk.moves_own_windows:
            equal(strip_client, framed[:2], f"strip's corner (round trip {trip})")
            equal(back[:2], framed[:2], f"framed window's outer corner (round trip {trip})")
    print(f"under {desk.wm}: framed at {framed}; (strip, framed) corners {corners}")


def _strip_at(prog, corner):
    """The strip's client corner once it is at corner; else an error that
    says where it is."""
    got = client_corner(prog)
    if got != corner:
        raise NotYet(f"strip at {got}")
    return got


@scenario("desktop")
def strip_drags_exactly_and_windows_stay_on_screen(prog):
    prog.focus_main()
    switch(prog, True)
    start = client_corner(prog)
    prog.drag(prog.point(STRIP_FREE), (100, 50))
    want = (start[0] + 100, start[1] + 50)
    wait_for(f"strip dragged to {want}", lambda: client_corner(prog) == want)
    # Into the top-left corner of the screen less its panels (GNOME Shell
    # keeps windows below its top bar): info and help open inside the screen.
    ax, ay = prog.desk.work_area()[:2]
    prog.drag(prog.point(STRIP_FREE), (ax - want[0], ay - want[1]))
    dx, dy = kept_off(prog, "top left")
    wait_for(f"strip in the corner {(ax + dx, ay + dy)}", lambda: _strip_at(prog, (ax + dx, ay + dy)))
    sw, sh = prog.desk.screen
    for key, title in (("i", INFO), ("F1", HELP)):
        r, _ = open_and_measure(prog, key, title)
        check(r[0] >= 0 and r[1] >= 0 and r[0] + r[2] <= sw and r[1] + r[3] <= sh,
              f"{title} off the screen: {r}")
    if not prog.desk.moves_own_windows:
        rest_not_applicable(f"{prog.desk.wm} ignores the program's own moves: the framed "
                            "window from a strip in the bottom-right corner")
    # Into the bottom-right corner: the framed window that replaces the
    # strip comes inside the work area, its buttons within reach.
    ax, ay, aw, ah = area = prog.desk.work_area()
    far = (ax + aw - STRIP_SIZE[0], ay + ah - STRIP_SIZE[1])
    start = client_corner(prog)
    prog.drag(prog.point(STRIP_FREE), (far[0] - start[0], far[1] - start[1]))
    far = tuple(a + b for a, b in zip(far, kept_off(prog, "bottom right")))
    wait_for(f"strip in the corner {far}", lambda: _strip_at(prog, far))
    x, y, w, h = switch(prog, False)
    check(ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah,
          f"framed window at {x},{y} size {w}x{h}, not inside the work area {area}")


@scenario("desktop")
def debug_window_follows_the_main_window(prog):
    """The debug window tells the main window's outer corner as it changes
    style and as the strip is dragged, or "?" where the program cannot
    learn where its windows are."""
    desk = prog.desk
    if not desk.chords_reach_program:
        not_applicable(f"Ctrl+Alt+D sent on {desk.wm} ({desk.platform}) does not reach the program as such")
    prog.focus_main()
    framed = settled(prog, NORMAL_SIZE)
    open_debug(prog)

    def shows(what, corner):
        want = shown_for(prog, corner)
        wait_for(f"debug window shows {want} ({what})", lambda: positions_shown(prog) == want)
    shows("framed", framed[:2])
    shows("strip", switch(prog, True)[:2])
    start = client_corner(prog)
    prog.drag(prog.point(STRIP_FREE), (100, 50))
    want = (start[0] + 100, start[1] + 50)
    wait_for(f"strip dragged to {want}", lambda: client_corner(prog) == want)
    shows("dragged strip", want)
    framed_again = switch(prog, False)[:2]
    if desk.moves_own_windows:
        equal(framed_again, want, "framed window's outer corner at the dragged strip's place")
    shows("framed again", framed_again)


@scenario("desktop")
def info_and_help_centred_in_both_styles(prog):
    """Info and help belong to the main window, get the focus and are not
    tiled; where the desktop puts them over the main window (the program
    centres them, or the compositor does), their centres meet its centre.
    The main window is first dragged by its title bar off the screen's
    centre, where a window put at the centre would also be (towards the
    centre where the desktop put it near a corner)."""
    desk = prog.desk
    if desk.platform == "wayland" and desk.dialog_offset is None and desk.floats_every_window:
        # sway tells neither a Wayland window's owner nor puts info and
        # help over the main window: "not tiled" would be all that is
        # left, and the suite's own sway configuration floats every window.
        not_applicable(f"{desk.wm} on Wayland tells neither where info and help belong nor puts them "
             "over the main window, and its configuration here tiles no window")
    prog.focus_main()
    framed = settled(prog, NORMAL_SIZE)
    sw, sh = desk.screen
    if desk.frames_windows:
        bar = desk.title_bar(main_wid(prog))
        by = (-300 if centre(framed)[0] > sw / 4 else 300, -200 if centre(framed)[1] > sh / 4 else 200)
        prog.drag((framed[0] + 60, framed[1] + bar // 2), by)
        wait_for("main window dragged", lambda: settled(prog, NORMAL_SIZE)[:2]
                 == (framed[0] + by[0], framed[1] + by[1]))
    offsets = {}
    for style in ("normal", "tiny"):
        main = switch(prog, True) if style == "tiny" else settled(prog, NORMAL_SIZE)
        for key, title in (("i", INFO), ("F1", HELP)):
            r, owner = open_and_measure(prog, key, title)
            (mx, my), (wx, wy) = centre(main), centre(r)
            offsets[(style, title)] = (wx - mx, wy - my)
            if owner != UNKNOWN:
                equal(owner, main_wid(prog), f"window {title} belongs to ({style})")
            check(r[2] < sw and r[3] < sh, f"{title} tiled: {r}")
    print(f"centre offsets under {desk.wm}: {offsets}")
    if desk.dialog_offset is None:
        rest_not_applicable(f"{desk.wm} puts info and help where it chooses: their centres")
    # Half a pixel comes from odd differences of size; anything more is a
    # frame guessed wrong (a first showing, or a frame lost at hiding).
    for what, (dx, dy) in offsets.items():
        check(abs(dx) <= desk.dialog_offset and abs(dy) <= desk.dialog_offset,
              f"{what} off-centre by {dx}, {dy}")


def _show_secondary(prog, title):
    """F1 (help) or Ctrl+Alt+D (debug) in the main window; the window's
    handle once it is shown."""
    prog.focus_main()
    if title == HELP:
        prog.keys("F1")
    else:
        # Ctrl and Alt let go a moment after the D, as a person does.
        prog.desk.chord(["ctrl", "alt"], "d", held=lambda: time.sleep(0.3))
    return wait_for(title, lambda: prog.window(title))


@scenario("desktop", "wine")
def shortcuts_bring_back_minimised_windows(prog):
    """F1 and Ctrl+Alt+D bring back a minimised help or debug window, in
    front and active (it has no taskbar button of its own to bring it back
    by), and the window is the same one. openbox iconifies a window's owner
    with it, and mutter minimises no window that belongs to another: the
    scenario shows nothing there."""
    desk = prog.desk
    if not desk.chords_reach_program:
        not_applicable(f"Ctrl+Alt+D sent on {desk.wm} ({desk.platform}) does not reach the program as such")
    main = main_wid(prog)
    stayed = []
    for title in (HELP, DEBUG):
        wid = _show_secondary(prog, title)
        wait_for(f"{title} active", lambda: prog.active() == wid)
        desk.minimise(wid)
        try:
            wait_for(f"{title} minimised", lambda: desk.minimised(wid), timeout=2)
        except AssertionError:
            print(f"{desk.wm} does not minimise {title}, a window that belongs to another")
            if title == HELP:  # it covers the main window, which is clicked to focus it on some desktops
                prog.keys("Escape")
                wait_for("help hidden", lambda: not prog.window(HELP))
            continue
        time.sleep(0.3)
        if desk.minimised(main):
            not_applicable(f"{desk.wm} minimises the main window along with {title}, and no shortcut "
                 "reaches a minimised main window")
        wait_for("main window active", lambda: desk.focus(main))
        time.sleep(desk.focus_settles_in)
        if not desk.minimised(wid):
            print(f"{desk.wm} brought {title} back with the main window")
            continue
        stayed.append(title)
        again = _show_secondary(prog, title)
        equal(again, wid, f"{title}: the window shown again")
        check(not desk.minimised(wid), f"{title} still minimised after its shortcut")
        wait_for(f"{title} active again", lambda: prog.active() == wid)
    if not stayed:
        not_applicable(f"{desk.wm} left no minimised window for a shortcut to bring back (see above)")


@scenario("desktop", "wine")
def secondary_windows_belong_to_the_main_window(prog):
    """Help and debug belong to the main window, so that the program has one
    taskbar button and one Alt+Tab entry: the owner is the main window
    (WM_TRANSIENT_FOR on X11, the owner window on Windows), and on X11 each
    asks to be left off taskbars (_NET_WM_STATE_SKIP_TASKBAR, which Wine
    sets for an owned window). On X11 the debug window still opens in the
    screen's corner."""
    desk = prog.desk
    if not desk.chords_reach_program:
        not_applicable(f"Ctrl+Alt+D sent on {desk.wm} ({desk.platform}) does not reach the program as such")
    main = main_wid(prog)
    told = {}
    for title in (HELP, DEBUG):
        wid = _show_secondary(prog, title)
        owner = desk.transient_for(wid)
        if owner != UNKNOWN:
            wait_for(f"{title} belongs to the main window",
                     lambda: desk.transient_for(wid) == main, timeout=2)
        told[title] = owner
        if desk.platform in ("x11", "xwayland", "wine") and desk.wm is not None:
            wait_for(f"{title} off the taskbar",
                     lambda: "_NET_WM_STATE_SKIP_TASKBAR" in prog.wm_state(wid), timeout=2)
            told[title] = (owner, prog.wm_state(wid).strip())
        if title == HELP:  # closed first: native mutter gives the main window no focus while help is open
            wait_for("help active", lambda: prog.active() == wid)
            prog.keys("Escape")
            wait_for("help hidden", lambda: not prog.window(HELP))
    print(f"owner and state under {desk.wm}: {told}")
    if told == {HELP: UNKNOWN, DEBUG: UNKNOWN}:
        skip(f"{desk.wm} ({desk.platform}) tells no window's owner to another client: help and "
             "debug opened and help closed by Escape; whom they belong to not checked")
    if desk.platform in ("x11", "xwayland") and desk.moves_own_windows:
        # In the screen's corner, or the work area's where the desktop keeps
        # windows below its panel (GNOME Shell).
        equal(prog.geometry(prog.window(DEBUG))["outer"], tuple(desk.work_area()[:2]),
              "debug outer corner")


@scenario("desktop")
def always_on_top_where_the_desktop_can(prog):
    prog.focus_main()
    g0 = prog.desk.outer_rect(main_wid(prog))
    can = prog.desk.keeps_above()
    equal(on_top_offered(prog), can, "Allways On Top offered")
    if not can:
        rest_not_applicable(f"{prog.desk.wm} keeps no window above others: on top, and help above it")
    prog.menu(prog.point(PANEL_FREE), [ON_TOP])
    wait_for("_NET_WM_STATE_ABOVE", lambda: "_NET_WM_STATE_ABOVE" in prog.wm_state(main_wid(prog)))
    equal(prog.desk.outer_rect(main_wid(prog)), g0, "geometry after on-top")
    # The help window opens above the main window that stays on top, and
    # stays above it when the main window is clicked.
    prog.keys("F1")
    help_wid = wait_for("help", lambda: prog.window(HELP))

    def help_above():
        order = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", prog.x(
            "xprop", "-root", "_NET_CLIENT_LIST_STACKING"))]
        return (main_wid(prog) in order and help_wid in order
                and order.index(help_wid) > order.index(main_wid(prog))
                and _stacked_above(prog, _frame(prog, help_wid), _frame(prog, main_wid(prog)))
                ) or None
    wait_for("help above the on-top main window", help_above)
    prog.click(*prog.point(MAIN_FREE))
    time.sleep(0.3)
    try:
        wait_for("help still above after clicking the main window", help_above)
    except AssertionError as e:
        raise AssertionError(f"{e}; {_stacking(prog, help_wid)}") from None


def _stacking(prog, help_wid):
    """What the window manager says of the stacking, for a failure."""
    return (f"help {help_wid:#x}, main {main_wid(prog):#x}, active {prog.active():#x}; "
            + prog.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING").strip()
            + f"; main {prog.wm_state(main_wid(prog)).strip()}; help {prog.wm_state(help_wid).strip()}")


def _frame(prog, wid):
    """The top-level (child of the root) that holds wid: its frame."""
    tree = prog.x("xwininfo", "-children", "-id", str(wid))
    parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
    root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
    return wid if parent == root else _frame(prog, parent)


def _stacked_above(prog, a, b):
    """Whether top-level a is above top-level b in the X server's stacking
    order."""
    kids = [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", prog.x(
        "xwininfo", "-root", "-children"), re.M)]
    # xwininfo prints children top-most first.
    return a in kids and b in kids and kids.index(a) < kids.index(b)


@scenario("main", "desktop")
def popup_escape_keeps_running(prog):
    prog.focus_main()
    closed = prog.open_menu(prog.point(PANEL_FREE))
    prog.keys("Escape")
    wait_for("popup closed", closed)
    prog._menu_closed = time.monotonic()
    check(prog.alive(), "program ended by the menu's Escape")
    prog.keys("l")
    wait_for("log open", prog.log_open)


# The right button's scenarios come last, the right click before the right
# drag. On sway's XWayland a program started there after another had
# opened and closed its menu at a right button's release now and then heard
# no pointer events at all (its main window got neither press nor release;
# a scenario after such a program failed in each of 3 full runs with these
# scenarios placed elsewhere in the group, none in this order); the cause
# is not known.


def _menu_at(prog, at):
    """Waits for the popup menu with its corner at `at` (on the screen);
    returns a test of whether it has closed. Where the desktop lists menus,
    exactly one is open, there; elsewhere its pixels tell it (as
    Program.open_menu reads them)."""
    if prog.desk.menus_by_pointer:
        area = (*at, 120, 70)
        before = prog.desk.shot(area)
        captions = [prog.desk.grey(prog.menu_caption(at, row)) for row in (0, 1)]
        return before, captions
    menus = wait_for("popup menu", prog.popups, timeout=3)
    time.sleep(0.3)  # a second menu would be open by now
    menus = prog.popups()
    equal(len(menus), 1, "popup menus open")
    if prog.desk.knows_positions:
        corner, pointer = _popup_corner(prog, menus[0], at)
        equal(corner, pointer, "the menu's corner at the pointer")
    return None


def _popup_corner(prog, menu, at):
    """The corner of an open popup menu, and where it belongs: the pointer.
    Where the program is an X11 client both are read from the X server
    (sway lists no X11 menus among its windows, and its pointer may be a
    pixel off the place it was sent to); elsewhere the menu's place from
    the desktop, and `at`."""
    if prog.desk.qt_platform == "xcb":
        info = prog.x("xwininfo", "-id", str(menu))
        corner = tuple(int(re.search(key + r":\s+(-?\d+)", info).group(1))
                       for key in ("Absolute upper-left X", "Absolute upper-left Y"))
        pointer = re.search(r"x:(-?\d+) y:(-?\d+)", prog.x("xdotool", "getmouselocation"))
        return corner, tuple(map(int, pointer.groups()))
    return prog.geometry(menu)["outer"], at


def _close_menu(prog):
    prog.keys("Escape")
    if not prog.desk.menus_by_pointer:
        wait_for("menu closed", lambda: not prog.popups())
    else:
        time.sleep(0.3)
    prog._menu_closed = time.monotonic()


@scenario("desktop")
def right_click_on_disabled_buttons_opens_the_menu(prog):
    """At start-up Pause and Reset are disabled, and so are P and R on the
    strip: a right click on any of them opens the menu, at the pointer."""
    prog.focus_main()
    if prog.reader.reads_text:
        want = {"Pause": False, "Reset": False}
        equal({k: v for k, v in prog.buttons_enabled().items() if k in want}, want,
              "Pause and Reset enabled at start-up")
    places = [("normal", name, BUTTON_RECTS[name]) for name in ("Pause", "Reset")]
    places += [("tiny", name, STRIP_BUTTONS[name]) for name in ("P", "R")]
    for style, name, (x, y, w, h) in places:
        if style == "tiny" and prog.size() != STRIP_SIZE:
            switch(prog, True)
        at = prog.point((x + w // 2, y + h // 2))
        try:
            prog.open_menu(at)
        except AssertionError as e:
            raise AssertionError(f"right click on {name} ({style} style): {e}") from None
        if not prog.desk.menus_by_pointer and prog.desk.knows_positions:
            corner, pointer = _popup_corner(prog, prog.popups()[0], at)
            equal(corner, pointer, f"the menu's corner at the pointer ({name})")
        _close_menu(prog)


@scenario("desktop")
def right_drag_on_the_strip_opens_the_menu_at_the_release(prog):
    """A right press on the strip's free part drags the strip (where the
    program's moves take effect); the menu opens once, at the release,
    where the pointer is, and the release chooses none of its entries
    (a menu open at the press would have taken the release on the third
    entry, Allways On Top)."""
    desk = prog.desk
    prog.focus_main()
    switch(prog, True)
    start = client_corner(prog)
    x0, y0 = prog.point(STRIP_FREE)
    # Where the strip cannot follow the pointer, the release stays on the
    # strip (a compositor may keep a menu opened off its window elsewhere).
    by = (40, 54) if desk.moves_own_windows else (40, 8)
    release = (x0 + by[0], y0 + by[1])
    pixels = None
    if desk.menus_by_pointer:
        if desk.moves_own_windows:
            skip(f"{desk.wm}: the menu is read by its pixels, and the strip moves under it")
        pixels = _menu_at(prog, release)  # what is there before
    during = prog.right_drag((x0, y0), by)
    if not desk.menus_by_pointer:
        equal(during, [False] * len(during), "a menu open at the press and the moves before the release")
    if pixels:
        wait_for("popup menu shown at the pointer", lambda: prog.menu_shown(release, *pixels), timeout=3)
    else:
        _menu_at(prog, release)
    if desk.moves_own_windows:
        wait_for(f"strip dragged to {start[0] + by[0]},{start[1] + by[1]}",
                 lambda: client_corner(prog) == (start[0] + by[0], start[1] + by[1]))
    _close_menu(prog)
    equal(settled(prog, STRIP_SIZE)[2:], STRIP_SIZE, "the strip's size after the menu")
    if desk.keeps_above():
        check("_NET_WM_STATE_ABOVE" not in prog.wm_state(main_wid(prog)),
              "the release chose Allways On Top")


@scenario("desktop", platforms=("x11",))
def window_manager_lets_go_before_the_windows_end(prog):
    """At its end the program destroys its windows only once the window
    manager has let go of them (WM_STATE withdrawn). Until then the window
    manager may still act on what a window announced last: Qt makes a
    window to carry the user's time at the first key press and names it in
    _NET_WM_USER_TIME_WINDOW, and metacity, selecting events on a window so
    named that was already gone, ended with a BadWindow error."""
    if not prog.desk.frames_windows:
        not_applicable("no window manager to let go of the windows")
    main = prog.wid()
    prog.focus_main()
    with xclient.Client(prog.desk.env) as x:
        wm_state = x.atom("WM_STATE")
        x.watch(main)
        prog.keys("Escape")  # the program's first key
        equal(prog.wait_exit(), 0, "exit code after Escape")
        events = x.events(lambda e: e == ("destroyed", main), timeout=5)
        said = ", ".join(f"{e[1]:#x} destroyed" if e[0] == "destroyed" else
                         f"{e[1]:#x} {x.atom_name(e[2])} {'deleted' if e[3] else 'changed'}"
                         for e in events)
    first_end = next((i for i, e in enumerate(events) if e[0] == "destroyed"), None)
    check(first_end is not None, f"no window of the program ended: {said}")
    check(any(e[:3] == ("property", main, wm_state) for e in events[:first_end]),
          f"a window of the program ended before the window manager had let go of "
          f"the main window {main:#x}: {said}")


@scenario("desktop", custom_launch=True)
def window_system_in_a_wayland_session(desk, path):
    """In a Wayland session with XWayland (DISPLAY, or -display) and no
    window system chosen, the program is an X11 client; a choice made
    (QT_QPA_PLATFORM) wins."""
    if not desk.xwayland:
        not_applicable(f"no Wayland compositor with XWayland on this desktop ({desk.wm})")
    display = ("-display", desk.env["DISPLAY"])
    cases = [(None, (), "x11"), (None, display, "x11"), ("xcb", (), "x11")]
    if desk.lists_wayland_windows:
        cases.append(("wayland", (), "wayland"))
    for platform, args, want in cases:
        # -display stands in for DISPLAY, which is then not set.
        env = {"QT_QPA_PLATFORM": platform, **({"DISPLAY": None} if args else {})}
        prog = Program(desk, path, env=env, args=args)
        try:
            equal(desk.shell(prog.main), want, f"window system with QT_QPA_PLATFORM={platform} {args}")
        finally:
            prog.close()


def _info_over_a_run(prog):
    """Starts the stopwatch and opens the info window over it; the main
    window's and the info window's handles, once the info has the keyboard."""
    prog.focus_main()
    prog.keys("s")
    main = prog.wid()
    prog.keys("i")
    info = wait_for("info window", lambda: prog.window(INFO))
    wait_for("info focused", lambda: prog.active() == info)
    return main, info


@scenario("desktop", platforms=("wayland",))
def close_request_under_info(prog):
    """While the info window is open, the desktop's close of the main window
    (sway's kill) does nothing: the info window stays, keeps the keyboard
    (Escape closes it) and the run goes on."""
    main, info = _info_over_a_run(prog)
    try:
        prog.desk.request_close(main)
    except NotImplementedError:
        skip(f"no close request sent on {prog.desk.wm}: the info window opened over a run and "
             "took the keyboard; what a close request under it does not checked")
    time.sleep(0.5)
    check(prog.alive(), "program ended by a close request under the info window")
    equal(prog.window(MAIN_TITLE), main, "main window after a close request under the info window")
    equal(prog.window(INFO), info, "info window after a close request to the main window")
    equal(prog.active(), info, "window with the keyboard after the close request")
    prog.keys("Escape")
    wait_for("info closed by Escape", lambda: not prog.window(INFO))
    prog.focus_main()
    prog.keys("s")
    prog.open_log()
    lines = prog.wait_log(2)
    equal([parse_line(line)[1] for line in lines], [" Start    ", " Interim  "], "the run went on")


@scenario("desktop")
def click_under_info(prog):
    """Where a click on the main window under the open info window gives
    the main window the keyboard, the keys still act on the info window:
    s, p, r, i and l do nothing, Escape closes it; the click itself (on
    Start) does nothing either; then s goes on with the run."""
    if not prog.desk.focuses_blocked_windows:
        not_applicable(f"{prog.desk.wm} ({prog.desk.platform}) keeps the keyboard with the info window")
    main, info = _info_over_a_run(prog)
    g = prog.geometry(info)
    # The main window's Start where the info window leaves it uncovered (an
    # Interim if it reacted).
    prog.click_on_screen(prog.client(BUTTON_RECTS["Start"]), avoid=(*g["outer"], *g["outer_size"]))
    wait_for("main window focused by the click", lambda: prog.active() == main)
    prog.keys("s", "p", "r", "i", "l")
    time.sleep(0.3)
    equal(prog.window(INFO), info, "info window after keys for the main window")
    equal(prog.size(), NORMAL_SIZE, "main window's size after l under the info window")
    prog.keys("Escape")
    wait_for("info closed by Escape after a click on the main window",
             lambda: not prog.window(INFO), timeout=3)
    check(prog.alive(), "program ended by the Escape that closed the info window")
    prog.keys("s")
    prog.open_log()
    lines = prog.wait_log(2)
    equal([parse_line(line)[1] for line in lines], [" Start    ", " Interim  "], "the run went on")
