"""Steps the scenarios of several groups share: points of the main
window, the log line's parts, the debug window's numbers, the main window
settled after a change of style, info and help measured, the menu's
Always On Top entry read."""
import re
import time

from forms import (DEBUG, MENU_ROW, NORMAL, NORMAL_SIZE, ON_TOP, PANEL_FREE, STRIP_FREE, STRIP_SIZE,
                   STYLE, TINY)
from harness import wait_for
from program import TIME_RE
from registry import check


def client_point(prog, pt):
    return prog.point(pt)


def seconds(text):
    h, m, s = text.split(":")[:3] if text.count(":") >= 2 else (*text.split(":"), "0")
    return int(h) * 3600 + int(m) * 60 + float(s)


def parse_line(line, pattern="hh:nn:ss.zzz"):
    """Splits a log line into (elapsed text, label, stamp); fails on any other shape."""
    m = re.fullmatch(f"({TIME_RE[pattern]})( Start    | Continue | Interim  | Pause    "
                     r"| Reset    )(\d\d:\d\d:\d\d)", line)
    check(m, f"log line has the wrong shape: {line!r}")
    return m.groups()


def changed(read, before):
    """A predicate for wait_for: the reading once it differs from before."""
    return lambda: (lambda now: now if now != before else None)(read())


def frame_of(prog, title):
    return next(n for n in prog.tree().children if n.name == title)


def debug_labels(prog):
    """lblX, lblY and Label3 of the debug window, told apart by place."""
    labels = [n for n in frame_of(prog, DEBUG).walk() if n.role == "label"]
    labels.sort(key=lambda n: (n.rect[1], n.rect[0]))
    return {"lblX": labels[0].name, "lblY": labels[1].name, "Label3": labels[-1].name}


def main_wid(prog):
    return prog.wid()


def standing(prog, wid, title):
    """The outer rectangle of a window once it stands still."""
    seen = []

    def still():
        seen.append(prog.desk.outer_rect(wid))
        return seen[-1] if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None
    return wait_for(f"{title} placed", still, interval=0.05)


def open_debug(prog):
    """Ctrl+Alt+D; some window managers keep the focus on the main window.
    Where the desktop puts the debug window over the main window (at the
    screen's centre), it is dragged by its title bar to the work area's
    corner (the screen's, where the program puts it itself elsewhere; below
    the top bar where the desktop keeps title bars out of it)."""
    prog.focus_main()
    prog.open_debug(active=False)
    debug = prog.window(DEBUG)
    d, m = standing(prog, debug, DEBUG), prog.desk.outer_rect(main_wid(prog))
    if d[0] < m[0] + m[2] and m[0] < d[0] + d[2] and d[1] < m[1] + m[3] and m[1] < d[1] + d[3]:
        corner = prog.desk.work_area()[:2]
        prog.drag((d[0] + 60, d[1] + prog.desk.title_bar(debug) // 2),
                  (corner[0] - d[0], corner[1] - d[1]))
        wait_for(f"debug window in the corner {corner}",
                 lambda: prog.desk.outer_rect(prog.window(DEBUG))[:2] == corner)


def settled(prog, size):
    """Waits until the main window has the client size, the framed window
    its title bar where the desktop draws one (a compositor may add it a
    moment after the window appears), and its outer corner has stopped
    moving; returns the outer rectangle."""
    last = []

    def same_thrice():
        wid = main_wid(prog)
        if wid is None:  # hidden for a moment as its flags change
            return None
        g = prog.geometry(wid)
        if (g["w"], g["h"]) != size:
            return None
        if size == NORMAL_SIZE and prog.desk.frames_windows and prog.desk.title_bar(wid) <= 0:
            return None
        r = prog.desk.outer_rect(wid)
        last.append(r)
        return r if len(last) >= 3 and last[-1] == last[-2] == last[-3] else None
    return wait_for(f"main window settled at {size}", same_thrice, timeout=5, interval=0.05)


def switch(prog, tiny):
    free = STRIP_FREE if prog.size() == STRIP_SIZE else PANEL_FREE
    prog.menu(prog.point(free), [STYLE, TINY if tiny else NORMAL])
    return settled(prog, STRIP_SIZE if tiny else NORMAL_SIZE)


def client_corner(prog):
    g = prog.geometry(main_wid(prog))
    return g["x"], g["y"]


def open_and_measure(prog, key, title):
    """Opens info ("i") or help (F1) from the main window; returns its outer
    rectangle once it stands still and the window it belongs to, and
    closes it with Escape."""
    prog.focus_main()
    prog.keys(key)
    wid = wait_for(title, lambda: prog.window(title))
    r = standing(prog, wid, title)
    owner = prog.desk.transient_for(wid)
    wait_for(f"{title} active", lambda: prog.active() == wid)
    prog.keys("Escape")
    wait_for(f"{title} closed", lambda: not prog.window(title))
    check(prog.alive(), f"Escape in {title} ended the program")
    return r, owner


def on_top_offered(prog):
    """Whether "Allways On Top", the menu's last entry, can be chosen: its
    caption is black, not greyed, as "Style" above it is. The popup menu
    is not on the accessibility bus, so it is read by its pixels."""
    at = prog.point(PANEL_FREE)
    closed = prog.open_menu(at)
    caption = lambda row: prog.ink((at[0] + 24, at[1] + 5 + MENU_ROW * row, 100, 12))  # noqa: E731
    style, on_top = caption(STYLE), caption(ON_TOP)
    prog.keys("Escape")
    wait_for("menu closed", closed)
    prog._menu_closed = time.monotonic()
    check(style > 20, f"no caption read in the menu's Style entry ({style} dark pixels)")
    print(f"dark pixels: Style {style}, Allways On Top {on_top}")
    return on_top > 20


def labels(prog):
    return [ln if ln == "---" else parse_line(ln)[1].strip() for ln in prog.log_lines()]
