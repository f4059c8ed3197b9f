#!/usr/bin/python3
"""Divediz end to end on Wayland compositors: the program on Wayland itself
under sway ("native") or KWin ("kwin"), or on sway's XWayland ("xwayland").
Usage: e2e_wayland.py PROGRAM MODE [SCENARIO...]; for sway it re-runs itself
as an unprivileged user (wayland.py).

Both compositors put a new window at the screen's centre whatever the client
asks, so where the main window opens is the compositor's call and is not
checked; KWin puts info and help over the window they belong to, and that
is checked."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import forms
import harness
import wayland
from forms import (DEBUG, HELP, INFO, LOG_OPEN_SIZE, NORMAL_SIZE, PANEL_FREE, STRIP_FREE,
                   STRIP_SIZE)
from harness import wait_for
from program import Node
from registry import check, equal, run_group, scenario

MAIN = forms.MAIN_TITLE
SWAY, ALL = ("native", "xwayland"), ("native", "xwayland", "kwin")


class Program:
    """The running program as sway, the input devices and AT-SPI see it."""

    def __init__(self, desk, path, platform, mode=None, args=(), unset=()):
        from gi.repository import Atspi
        self.Atspi = Atspi
        self.desk, self.platform, self.mode = desk, platform, mode
        env = desk.program_env({"QT_QPA_PLATFORM": platform} if platform else None)
        for name in unset + (("QT_QPA_PLATFORM",) if platform is None else ()):
            env.pop(name, None)
        self.proc = harness.spawn([path, *args], env, stderr=subprocess.DEVNULL)
        self.main = wait_for("main window", lambda: desk.window(MAIN), timeout=10)

    def close(self):
        harness.kill_group(self.proc)

    def alive(self):
        return self.proc.poll() is None

    def client(self, title=MAIN):
        w = self.desk.window(title)
        return w and w["client"]

    def at(self, pt, title=MAIN):
        x, y, _, _ = self.client(title)
        return x + pt[0], y + pt[1]

    def settled(self, size):
        seen = []

        def same():
            c = self.client()
            if not c or c[2:] != size:
                return None
            seen.append(c)
            return c if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None
        try:
            return wait_for(f"main window settled at {size}", same, interval=0.05)
        except AssertionError as e:
            raise AssertionError(f"{e}; windows: {self.desk.windows()}") from None

    def open_menu(self, at):
        """Right-click; the menu opens with its corner at the pointer, one
        22-pixel row per entry (keys from wtype close a Wayland popup, so the
        menu is used with the pointer, as most people do)."""
        self.desk.pointer.click(*at, number=3)
        time.sleep(0.4)
        return lambda row, dx=40: (at[0] + dx, at[1] + 3 + 22 * row)

    def style(self, tiny):
        free = PANEL_FREE if self.client()[2:] == NORMAL_SIZE else STRIP_FREE
        row = self.open_menu(self.at(free))
        if self.platform == "xcb":
            self.desk.keys("Down", "Down", "Right", *(["Down"] if tiny else []), "Return")
            return self.settled(STRIP_SIZE if tiny else NORMAL_SIZE)
        p = self.desk.pointer
        p.click(*row(1))  # "Style"
        time.sleep(0.4)
        p.move(*row(1, dx=180))  # along the row into its submenu
        time.sleep(0.2)
        p.click(*row(1 + int(tiny), dx=180))  # "Normal" or "Tiny"
        return self.settled(STRIP_SIZE if tiny else NORMAL_SIZE)

    def app(self):
        Atspi = self.Atspi
        Atspi.init()
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a is not None and a.get_process_id() == self.proc.pid:
                    return a
            except Exception:
                continue
        return None

    def debug_labels(self):
        app = wait_for("program on the accessibility bus", self.app)
        frame = next(n for n in Node(app).children if n.name == DEBUG)
        labels = [n for n in frame.walk() if n.role == "label"]
        # Design positions: lblX 18,10; lblY 20,35 — the two topmost.
        labels.sort(key=lambda n: (n.rect[1], n.rect[0]))
        return labels[0].name, labels[1].name


def drag(desk, start, by):
    p = desk.pointer
    p.move(*start)
    time.sleep(0.1)
    p.button(1, True)
    for i in range(1, 6):
        time.sleep(0.05)
        p.move(start[0] + by[0] * i // 5, start[1] + by[1] * i // 5)
    time.sleep(0.2)
    p.button(1, False)


@scenario("wayland", platforms=ALL)
def strip_without_title_bar_drags(prog):
    mode = prog.mode
    prog.settled(NORMAL_SIZE)
    framed = prog.desk.window(MAIN)
    check(framed["title_bar"] > 0, f"framed window without title bar: {framed}")
    for round_trip in range(3):
        strip = prog.style(True)
        w = prog.desk.window(MAIN)
        equal((w["title_bar"], w["outer"][2:]), (0, STRIP_SIZE), f"strip's frame ({round_trip})")
        back = prog.style(False)
        check(prog.desk.window(MAIN)["title_bar"] > 0, "title bar back")
        print(f"{mode}: framed {framed['outer']} -> strip {strip} -> framed {back}")
    strip = prog.style(True)
    drag(prog.desk, prog.at(STRIP_FREE), (100, 50))
    want = (strip[0] + 100, strip[1] + 50)
    wait_for(f"strip dragged to {want}", lambda: prog.client()[:2] == want)


@scenario("wayland", platforms=ALL)
def info_and_help_over_the_main_window(prog):
    mode = prog.mode
    c = prog.settled(NORMAL_SIZE)
    if mode == "kwin":
        # Away from the screen's centre by its title bar, so that a window
        # opened at the centre would show.
        drag(prog.desk, (c[0] + 60, c[1] - 12), (-300, -200))
        prog.settled(NORMAL_SIZE)
        wait_for("main window moved", lambda: prog.client()[:2] == (c[0] - 300, c[1] - 200))
    for key, title in (("i", INFO), ("F1", HELP)):
        prog.desk.keys(key)
        w = wait_for(title, lambda: prog.desk.window(title))
        if mode == "kwin":  # KWin puts a window over the one it belongs to
            m = prog.desk.window(MAIN)["outer"]
            w = wait_for(f"{title} placed", lambda: prog.desk.window(title))["outer"]
            off = (w[0] + w[2] / 2 - m[0] - m[2] / 2, w[1] + w[3] / 2 - m[1] - m[3] / 2)
            check(max(map(abs, off)) <= 2, f"{title} not over the main window: {w} vs {m}")
            w = prog.desk.window(title)
        wait_for(f"{title} focused", lambda: prog.desk.window(title)["focused"])
        sw, sh = prog.desk.screen
        check(w["outer"][2] < sw and w["outer"][3] < sh, f"{title} tiled: {w}")
        if mode == "xwayland":
            wid = int(prog.desk.x(["xdotool", "search", "--name", "^" + title + "$"]).split()[0])
            check("window id" in prog.desk.x(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"]),
                  f"{title} does not belong to the main window")
        prog.desk.keys("Escape")
        wait_for(f"{title} closed", lambda: not prog.desk.window(title))
        check(prog.alive(), f"Escape in {title} ended the program")


@scenario("wayland", platforms=SWAY)
def always_on_top_not_offered(prog):
    """Sway keeps no window above others: "Allways On Top" is greyed (no
    dark pixels in its row), unlike "Style" above it."""
    prog.settled(NORMAL_SIZE)
    row = prog.open_menu(prog.at(PANEL_FREE))
    text = lambda r: prog.desk.ink((*row(r, dx=24), 100, 12))  # noqa: E731
    style, on_top = text(1), text(2)
    prog.desk.keys("Escape")
    check(style > 20 and on_top == 0, f"dark pixels: Style {style}, Allways On Top {on_top}")


@scenario("wayland", platforms=ALL)
def escape_closing_the_menu_keeps_running(prog):
    prog.settled(NORMAL_SIZE)
    prog.open_menu(prog.at(PANEL_FREE))
    prog.desk.keys("Escape")
    time.sleep(0.5)
    check(prog.alive(), "Escape that closed the menu ended the program")
    prog.desk.keys("l")
    prog.settled(LOG_OPEN_SIZE)


@scenario("wayland", platforms=("native", "kwin"))
def debug_window_tells_only_known_positions(prog):
    prog.settled(NORMAL_SIZE)
    prog.desk.chord(["ctrl", "alt"], "d")
    wait_for("debug window", lambda: prog.desk.window(DEBUG))
    want = ("?", "?")
    wait_for(f"debug labels {want}", lambda: prog.debug_labels() == want)


@scenario("wayland", custom_launch=True, platforms=("xwayland",))
def platform_in_a_wayland_session(desk, path):
    """With XWayland there (DISPLAY or -display) and no choice made, X11;
    the user's choice wins."""
    x = ("-display", desk.env["DISPLAY"])
    for platform, args, unset, shell in ((None, (), (), "xwayland"), (None, x, ("DISPLAY",), "xwayland"),
                                         ("wayland", (), (), "xdg_shell"), ("xcb", (), (), "xwayland")):
        prog = Program(desk, path, platform, args=args, unset=unset)
        try:
            equal(prog.main["shell"], shell, f"QT_QPA_PLATFORM={platform} {args} without {unset}")
        finally:
            prog.close()
        wait_for("window gone", lambda: not desk.window(MAIN))


def run_one(desk, path, mode, fn):
    """One scenario with a program of its own (or one it starts itself)."""
    if fn.custom_launch:
        fn(desk, path)
        return
    prog = Program(desk, path, "xcb" if mode == "xwayland" else "wayland", mode)
    try:
        fn(prog)
    finally:
        prog.close()
        wait_for("main window gone", lambda: not desk.window(MAIN))


def inner(work, path, mode, only):
    import gi
    gi.require_version("Atspi", "2.0")
    t0 = time.monotonic()
    desk = (wayland.KWinDesktop(work) if mode == "kwin"
            else wayland.SwayDesktop(work, xwayland=(mode == "xwayland")))
    with desk:
        print(f"{desk.wm} up in {time.monotonic() - t0:.2f} s", flush=True)
        summary = run_group("wayland", mode, lambda fn: run_one(desk, path, mode, fn), only)
        if summary.failed and os.environ.get("DIVEDIZ_E2E_VERBOSE"):
            print(open(desk.log).read()[-3000:])
    return summary.exit_code()


def main(argv):
    if len(argv) > 1 and argv[1] == "--inner":
        return inner(argv[2], argv[3], argv[4], set(argv[5:]))
    if len(argv) < 3 or argv[2] not in ("native", "xwayland", "kwin"):
        raise SystemExit("usage: e2e_wayland.py PROGRAM native|xwayland|kwin [SCENARIO...]")
    if argv[2] == "kwin":  # KWin runs as root
        wayland.check_tools(["kwin_wayland"])
        work = tempfile.mkdtemp(prefix="divediz-kwin-")
        try:
            return inner(work, argv[1], "kwin", set(argv[3:]))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return wayland.run_as_user("e2e_wayland.py", argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
