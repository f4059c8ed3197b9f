"""What a screen reader gets, high-DPI scaling, and no writes to disk."""
import glob
import os
import re
import time

from gi.repository import Atspi, GLib

from forms import (ABOUT_LINES, DEBUG, HELP, INFO, LOG_NAME, PANEL_FREE, PATTERN, STRIP_FREE, STRIP_SIZE,
                   STYLE)
from harness import wait_for
from program import Program, TIME_RE
from registry import check, equal, scenario
from steps import client_point, seconds

TIME = re.compile("|".join(TIME_RE.values()))


@scenario("system")
def accessible_controls(prog):
    prog.focus_main()
    prog.keys("s", "s")
    prog.wait_log(2)
    t = prog.tree()
    v = prog.view()
    for node in (v["display"], v["interim"]):
        check(node.role == "label" and TIME.fullmatch(node.name), f"display reads {node}")
    check(v["display"].rect[3] > v["interim"].rect[3], "main display is the taller label")
    check(set(v["buttons"]) == {"Start", "Pause", "Reset", "▼", "i"}, f"{list(v['buttons'])}")
    check(all(b.role == "push button" for b in v["buttons"].values()), "button roles")
    # What a screen reader hears: names that say what each control does
    # (the captions stay as they are) and the Start button's hint.
    heard = lambda: {n.name: n.description for n in prog.view()["buttons"]["Start"].parent.children  # noqa: E731
                     if n.role == "push button"}
    named = {"Start": "Start/Zwischenzeit", "Pause": "", "Reset": "",
             "Open log": "Opens or closes the log", "Info": "About Divediz"}
    equal(heard(), named, "the buttons' names and descriptions, log collapsed")
    equal(v["memo"].name, LOG_NAME, "the log's name")
    prog.keys("l")
    wait_for("log open", prog.log_open)
    named["Close log"] = named.pop("Open log")
    wait_for("the log button's name follows its caption", lambda: heard() == named)
    prog.keys("l")
    wait_for("log closed", lambda: not prog.log_open())
    equal(v["memo"].text.splitlines(), prog.log_lines(), "log reads as its text")
    check(len(prog.log_lines()) == 2, "log lines")
    # The tiny strip's controls exist while hidden.
    hidden = {n.name for n in t.walk() if not n.showing and n.role == "push button"}
    check({"S", "P", "R"} <= hidden, f"tiny buttons {hidden}")
    check(any(n.role == "label" and not n.showing and TIME.fullmatch(n.name) for n in t.walk()),
          "tiny display")
    # Only windows are frames; the panels inside are panes on every Qt.
    inner = [n for w in t.children for n in w.walk() if n is not w and n.role == "frame"]
    equal(inner, [], "frames inside the windows")
    equal([n.role for n in prog.main_frame(t).children], ["panel", "panel"],
          "the normal and tiny panels")
    # The secondary windows, as a screen reader meets them.
    prog.keys("i")
    wait_for("info", lambda: prog.window(INFO))
    info = next(n for n in prog.tree().children if n.name == INFO)
    equal([n.name.splitlines() for n in info.walk() if n.role == "label"], [ABOUT_LINES],
          "the info window's labels, line by line")
    check(any(n.role == "push button" and n.name == "OK" for n in info.walk()), "OK button")
    prog.keys("Escape")
    wait_for("info closed", lambda: not prog.window(INFO))
    prog.focus_main()
    prog.chord_ctrl_alt_d()
    debug = next(n for n in prog.tree().children if n.name == DEBUG)
    equal(len([n for n in debug.walk() if n.role == "label"]), 6, "debug labels")
    print("roles of the top-level windows:",
          {n.name: n.role for n in prog.tree().children if n.showing})


@scenario("system")
def tab_order_passes_the_collapsed_log(prog):
    """Tab goes round the controls in the form's order (Start, the log's
    button, info; Pause and Reset are disabled at the start); the collapsed
    log takes no focus and is no tab stop, and opened it is one again,
    after the buttons, as a screen reader hears the focus move."""
    prog.focus_main()
    focused = lambda: [n.name for n in prog.tree().walk()  # noqa: E731
                       if n.focused and n.role in ("push button", "text")]
    wait_for("Start focused", lambda: focused() == ["Start"])

    def tab_round():
        seen = []
        while len(seen) < 6:
            before = focused()
            prog.keys("Tab")
            now = wait_for(f"the focus moves on from {before}",
                           lambda: (lambda f: f if f != before else None)(focused()))
            seen.append(now[0] if len(now) == 1 else now)
            if now == ["Start"]:
                break
        return seen
    for log in ("collapsed", "open", "collapsed again"):
        memo = prog.view()["memo"]
        equal(memo.focusable, log == "open", f"the log can take the focus ({log})")
        want = ["Close log", "Info", LOG_NAME] if log == "open" else ["Open log", "Info"]
        equal(tab_round(), want + ["Start"], f"one round of Tab, the log {log}")
        prog.keys("l")
        wait_for("log toggled", lambda: prog.log_open() == (log != "open"))


@scenario("system")
def display_event_rate(prog):
    """Counts the AT-SPI events the running display emits: the display's
    name, once each second, and not at every tick."""
    counts, names, unreadable, errors = {}, [], [], []

    def on_event(event):
        try:
            if event.source.get_process_id() != prog.pid:
                return
            counts[event.type] = counts.get(event.type, 0) + 1
            if event.type == "object:property-change:accessible-name":
                names.append(event.source.get_name())
        except GLib.Error as exc:  # a sender gone before it could be asked
            unreadable.append(str(exc))
        except Exception as exc:  # noqa: BLE001 (raised below, out of GLib's loop)
            errors.append(exc)

    listener = Atspi.EventListener.new(on_event)
    kinds = ["object:property-change:accessible-name", "object:text-changed",
             "object:visible-data-changed", "object:children-changed",
             "object:state-changed", "object:bounds-changed"]
    for kind in kinds:
        listener.register(kind)
    prog.focus_main()
    prog.keys("s")
    prog.wait_log(1)
    ctx = GLib.MainContext.default()
    end = time.monotonic() + 0.5
    while time.monotonic() < end:  # settle
        ctx.iteration(False) or time.sleep(0.005)
    counts.clear()
    names.clear()
    span = 2.5  # two changes of second whenever it starts
    end = time.monotonic() + span
    while time.monotonic() < end:
        ctx.iteration(False) or time.sleep(0.005)
    for kind in kinds:
        listener.deregister(kind)
    if errors:
        raise errors[0]
    total = sum(counts.values())
    print(f"AT-SPI events from the running display: {total / span:.1f} per second {counts}; "
          f"names {names}; {len(unreadable)} from senders that could not be asked {unreadable[:3]}")
    # Announcing every 100 ms tick would flood a screen reader (about 20 a
    # second for the two displays); once a second per display is what it gets.
    check(total / span <= 2, f"the running display floods screen readers: {counts}")
    # The running display is heard: in 2.5 seconds it names at least two new seconds,
    # one after the other, as times of the default pattern.
    seconds_heard = [n for n in names if TIME.fullmatch(n or "")]
    check(len(seconds_heard) >= 2,
          f"the running display named {len(seconds_heard)} seconds in {span} s: names {names}, "
          f"events {counts}")
    whole = [int(seconds(n)) for n in seconds_heard]
    equal([b - a for a, b in zip(whole, whole[1:])], [1] * (len(whole) - 1),
          f"seconds between the display's names {seconds_heard}")


@scenario("system", custom_launch=True)
def high_dpi(desk, path):
    prog = Program(desk, path, env={"QT_SCALE_FACTOR": "2"})
    try:
        g = prog.geometry(prog.main)
        equal((g["w"], g["h"]), (560, 174), "client size at scale 2")
        # Centred whole: the window manager's frame, told in the screen's
        # pixels, halved into Qt's units (within a pixel of rounding).
        if desk.frame_before_showing:
            (x, y, w, h), (sw, sh) = desk.outer_rect(prog.main), desk.screen
            check(abs(x + w / 2 - sw / 2) <= 1 and abs(y + h / 2 - sh / 2) <= 1,
                  f"window at scale 2 not centred on the screen {sw}x{sh}: {w}x{h} at {x},{y}")
        # Qt reports accessible extents in its scaled (logical) pixels.
        x, y, w, h = (2 * c for c in prog.view()["display"].rect)
        raw = os.path.join(desk.tmp, "dpi.png")
        desk.x(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                "-colorspace", "Gray", raw])
        hist = desk.x(["convert", raw, "-format", "%c", "histogram:info:-"])
        levels = {}
        for count, value in re.findall(r"(\d+): \(\s*(\d+)", hist):
            levels[int(value)] = levels.get(int(value), 0) + int(count)
        total = sum(levels.values())
        dark = sum(c for v, c in levels.items() if v < 64)
        mid = sum(c for v, c in levels.items() if 64 <= v < 192)
        check(dark > 0.05 * total, f"no glyphs in the display: {levels}")
        ratio = mid / max(dark, 1)
        print(f"scale 2 display: {len(levels)} grey levels, {dark / total:.1%} dark, "
              f"{mid / total:.1%} intermediate, {ratio:.2f} edge pixels per ink pixel")
        # Text drawn at the doubled size keeps thin edges; a bitmap blown up
        # by two would roughly double the grey fringe around each stroke.
        check(ratio < 0.5, f"blurred display text: {ratio:.2f} grey pixels per ink pixel")
    finally:
        prog.close()


WRITE = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC")
# One call in a thread's own trace (strace -ff): name, arguments, result
# ("?" for a call the thread was still in when the program ended). Signals
# ("--- SIG...") and ends ("+++ ...") are no calls; any other line fails the
# reading, so that no call slips through unread.
TRACED_CALL = re.compile(r"(\w+)\((.*)\)\s+=\s+(-?\d+|\?)(?: .*)?")


@scenario("system", custom_launch=True)
def no_writes(desk, path):
    trace = os.path.join(desk.tmp, "strace.log")
    # The program gets a home and runtime directory of its own, apart from
    # the desktop's daemons, so anything it leaves there is its own doing.
    runtime, home = os.path.join(desk.tmp, "prog-runtime"), os.path.join(desk.tmp, "prog-home")
    os.mkdir(runtime, 0o700)
    os.mkdir(home, 0o700)
    env = {"XDG_RUNTIME_DIR": runtime, "HOME": home, "XDG_CONFIG_HOME": home + "/.config",
           "XDG_CACHE_HOME": home + "/.cache"}
    # One trace file per thread (-ff): a call another thread interrupts is
    # not split into "<unfinished ...>" and "<... resumed>" halves.
    prog = Program(desk, path, env=env, wrap=["strace", "-ff", "-qq", "-o", trace, "-e",
                                     "trace=open,openat,creat,mkdir,mkdirat,rename,renameat,"
                                     "renameat2,unlink,unlinkat,link,symlink,truncate"])
    try:
        prog.focus_main()
        prog.keys("s", "s", "p", "l")
        prog.wait_log(3)
        prog.menu(client_point(prog, PANEL_FREE), [PATTERN, 2])
        prog.keys("i")
        wait_for("info", lambda: prog.window(INFO))
        prog.keys("Escape")
        wait_for("info closed", lambda: not prog.window(INFO))
        prog.focus_main()
        prog.keys("F1")
        wait_for("help", lambda: prog.window(HELP))
        prog.keys("Escape")
        wait_for("help closed", lambda: not prog.window(HELP))
        prog.focus_main()
        prog.menu(client_point(prog, PANEL_FREE), [STYLE, 1])
        wait_for("tiny", lambda: prog.size() == STRIP_SIZE)
        prog.menu(client_point(prog, STRIP_FREE), [STYLE, 0])
        wait_for("normal", lambda: prog.size() != STRIP_SIZE)
        prog.focus_main()
        prog.keys("r", "Escape")
        equal(prog.wait_exit(), 0, "exit code")
    finally:
        prog.close()
    writes, opened, unread = [], 0, []
    threads = sorted(glob.glob(glob.escape(trace) + ".*"))
    for name in threads:
        with open(name) as f:
            for line in f.read().splitlines():
                opened += "libqxcb" in line
                call = TRACED_CALL.fullmatch(line)
                if not call:
                    if not line.startswith(("--- ", "+++ ")):
                        unread.append(line)
                    continue
                name, args, result = call.groups()
                if result != "?" and int(result) < 0:
                    continue  # failed calls change nothing
                if name in ("open", "openat") and not WRITE.search(args):
                    continue
                writes.append(f"{name}({args}) = {result}")
    print(f"trace of {len(threads)} threads")
    equal(unread, [], "lines of the trace that are no call")
    check(opened, "the trace did not see the program load its platform plugin")
    for folder in (runtime, home):
        for root, dirs, files in os.walk(folder):
            writes += [os.path.join(root, n) for n in dirs + files]
    print(f"file-system changes by the program: {len(writes)}")
    for w in writes:
        print("  " + w)
    equal(writes, [], "files opened for writing or created")
