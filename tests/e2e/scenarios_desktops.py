"""The window scenarios that depend on the window manager, run under each
one (CTest runs group "desktop" once per window manager, and without one):
start-up centring, the outer corner through ten style round trips, a real
drag of the strip, info and help centred in both styles and kept inside the
screen, and Always On Top where the window manager can keep a window above."""
import re
import time

import harness
from forms import (HELP, INFO, MAIN_FREE, MAIN_TITLE, NORMAL_SIZE, PANEL_FREE, STRIP_FREE,
                   STRIP_SIZE, STYLE)
from harness import wait_for
from registry import check, equal, scenario, skip
from scenarios_main import client_point
from scenarios_windows import debug_labels


def main_wid(prog):
    return prog.wid()


def frameless(prog, wid):
    """Qt asks for no decorations through _MOTIF_WM_HINTS (flags 2, decorations 0)."""
    hints = prog.x("xprop", "-id", str(wid), "_MOTIF_WM_HINTS")
    m = re.search(r"= (\w+), \w+, (\w+)", hints)
    return bool(m) and int(m.group(1), 0) & 2 and int(m.group(2), 0) == 0


def open_debug(prog):
    """Ctrl+Alt+D; some window managers keep the focus on the main window."""
    prog.focus_main()
    prog.open_debug(active=False)


def outer_rect(prog, wid):
    """Outer rectangle (x, y, w, h). A frameless window's is its client
    area: some window managers leave the framed days' _NET_FRAME_EXTENTS
    on it."""
    g = prog.geometry(wid)
    if frameless(prog, wid):
        return g["x"], g["y"], g["w"], g["h"]
    return (*g["outer"], *g["outer_size"])


def centre(r):
    return r[0] + r[2] / 2, r[1] + r[3] / 2


def settled(prog, size):
    """Waits until the main window has the client size and its outer corner
    has stopped moving; returns the outer rectangle."""
    last = []

    def same_twice():
        g = prog.geometry(main_wid(prog))
        if (g["w"], g["h"]) != size:
            return None
        r = outer_rect(prog, main_wid(prog))
        last.append(r)
        return r if len(last) >= 3 and last[-1] == last[-2] == last[-3] else None
    return wait_for(f"main window settled at {size}", same_twice, timeout=5, interval=0.05)


def switch(prog, tiny):
    free = STRIP_FREE if not prog.geometry(main_wid(prog))["h"] == NORMAL_SIZE[1] else PANEL_FREE
    prog.menu(client_point(prog, free), [STYLE, 1 if tiny else 0])
    return settled(prog, STRIP_SIZE if tiny else NORMAL_SIZE)


def drag(prog, start, by):
    """A person's drag on the strip: press, five steps, release."""
    x0, y0 = start
    prog.x("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
    for i in range(1, 6):
        prog.x("xdotool", "mousemove", str(x0 + by[0] * i // 5), str(y0 + by[1] * i // 5))
        time.sleep(0.03)
    prog.x("xdotool", "mouseup", "1")


def open_and_measure(prog, key, title):
    """Opens info ("i") or help (F1) from the main window; returns its outer
    rectangle once it stands still, and closes it with Escape."""
    prog.focus_main()
    prog.keys(key)
    wid = wait_for(title, lambda: prog.window(title))
    seen = []

    def still():
        seen.append(outer_rect(prog, wid))
        return seen[-1] if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None
    r = wait_for(f"{title} placed", still, interval=0.05)
    transient = prog.x("xprop", "-id", str(wid), "WM_TRANSIENT_FOR")
    wait_for(f"{title} active", lambda: prog.active() == wid)
    prog.keys("Escape")
    wait_for(f"{title} closed", lambda: not prog.window(title))
    return r, transient


def on_top_offered(prog):
    """Whether "Allways On Top", the menu's last entry, can be chosen: Up in a
    fresh menu selects the last enabled entry, Return then either toggles
    it (the menu closes) or opens the "Style" submenu before it. The popup
    menu is not on the accessibility bus, so its entries are told apart
    this way."""
    since = time.monotonic() - getattr(prog, "_menu_closed", 0)
    time.sleep(max(0, 0.3 - since))
    prog.click(*client_point(prog, PANEL_FREE), button=3)
    wait_for("popup", prog.popups)
    prog.keys("Up", "Return")
    opened = wait_for("menu closed or submenu open",
                      lambda: (lambda n: ("submenu" if n >= 2 else "closed" if n == 0 else None))(
                          len(prog.popups())))
    if opened == "submenu":
        prog.keys("Escape", "Escape")
        wait_for("menu closed", lambda: not prog.popups())
    prog._menu_closed = time.monotonic()
    return opened == "closed"


@scenario("desktop")
def startup_centred(prog):
    g = settled(prog, NORMAL_SIZE)
    sw, sh = prog.desk.screen
    # The client area is centred: the frame is not known before the window
    # first shows.
    c = prog.geometry(main_wid(prog))
    cx, cy = c["x"] + c["w"] / 2, c["y"] + c["h"] / 2
    check(abs(cx - sw / 2) <= 1 and abs(cy - sh / 2) <= 1,
          f"client not centred on {sw}x{sh}: {c['x']},{c['y']} (outer {g})")


@scenario("desktop")
def corner_kept_through_style_round_trips(prog):
    prog.focus_main()
    framed = settled(prog, NORMAL_SIZE)[:2]
    open_debug(prog)
    corners = []
    for _ in range(10):
        strip = switch(prog, True)
        wid = main_wid(prog)
        g = prog.geometry(wid)
        back = switch(prog, False)
        corners.append((strip[:2], back[:2]))
        equal((g["x"], g["y"]), framed, f"strip's corner (round trip {len(corners)})")
        equal(back[:2], framed, f"framed window's outer corner (round trip {len(corners)})")
    labels = debug_labels(prog)
    equal((labels["lblX"], labels["lblY"]), tuple(map(str, framed)), "debug window's position")


@scenario("desktop")
def strip_drags_exactly_and_windows_stay_on_screen(prog):
    prog.focus_main()
    switch(prog, True)
    open_debug(prog)
    start = prog.geometry(main_wid(prog))
    drag(prog, client_point(prog, STRIP_FREE), (100, 50))
    want = (start["x"] + 100, start["y"] + 50)
    where = lambda: (prog.geometry(main_wid(prog))["x"], prog.geometry(main_wid(prog))["y"])  # noqa: E731
    wait_for(f"strip dragged to {want}", lambda: where() == want)
    wait_for("debug follows", lambda: (debug_labels(prog)["lblX"], debug_labels(prog)["lblY"])
             == tuple(map(str, want)))
    # Into the screen's top-left corner: info and help open inside the screen.
    drag(prog, client_point(prog, STRIP_FREE), (-want[0], -want[1]))
    # (xfwm4 keeps a window's top a few pixels below the screen's edge.)
    wait_for("strip in the corner", lambda: max(where()) <= 5)
    sw, sh = prog.desk.screen
    for key, title in (("i", INFO), ("F1", HELP)):
        r, _ = open_and_measure(prog, key, title)
        check(r[0] >= 0 and r[1] >= 0 and r[0] + r[2] <= sw and r[1] + r[3] <= sh,
              f"{title} off the screen: {r}")


@scenario("desktop")
def info_and_help_centred_in_both_styles(prog):
    prog.focus_main()
    offsets = {}
    for style in ("normal", "tiny"):
        main = switch(prog, True) if style == "tiny" else settled(prog, NORMAL_SIZE)
        for key, title in (("i", INFO), ("F1", HELP)):
            r, transient = open_and_measure(prog, key, title)
            (mx, my), (wx, wy) = centre(main), centre(r)
            offsets[(style, title)] = (wx - mx, wy - my)
            check("window id" in transient, f"{title} not transient for the main window: {transient}")
    print(f"centre offsets under {prog.desk.wm}: {offsets}")
    # Half a pixel comes from odd differences of size; anything more is a
    # frame guessed wrong (a first showing, or a frame lost at hiding).
    for what, (dx, dy) in offsets.items():
        check(abs(dx) <= 1 and abs(dy) <= 1, f"{what} off-centre by {dx}, {dy}")


@scenario("desktop")
def always_on_top_where_the_desktop_can(prog):
    prog.focus_main()
    g0 = outer_rect(prog, main_wid(prog))
    can = prog.desk.supports("_NET_WM_STATE_ABOVE")
    equal(on_top_offered(prog), can, "Allways On Top offered")
    if not can:
        return
    wait_for("_NET_WM_STATE_ABOVE", lambda: "_NET_WM_STATE_ABOVE" in prog.wm_state(main_wid(prog)))
    equal(outer_rect(prog, main_wid(prog)), g0, "geometry after on-top")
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
    prog.click(*client_point(prog, MAIN_FREE))
    time.sleep(0.3)
    wait_for("help still above after clicking the main window", help_above)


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


@scenario("desktop", custom_launch=True)
def x11_in_a_wayland_session(desk, path):
    """Under a Wayland compositor with XWayland and no platform chosen, the
    program is an X11 client (the desktops without Wayland skip this)."""
    if "WAYLAND_DISPLAY" not in desk.env:
        skip("no Wayland compositor on this desktop")
    env = desk.program_env()
    del env["QT_QPA_PLATFORM"]
    proc = harness.spawn([path], env)
    try:
        wait_for("main window on XWayland", lambda: desk.window(MAIN_TITLE))
    finally:
        harness.kill_group(proc)
