"""Secondary windows, the tiny style with dragging, and ending the program."""
import os
import time

from forms import (DEBUG, DEBUG_SIZE, HELP, HELP_SIZE, HELP_TEXT, INFO, INFO_OK, MAIN_TITLE, NORMAL_SIZE,  # noqa: F401
                   PANEL_FREE, STRIP_FREE, STRIP_SIZE, STYLE)
from harness import wait_for
from program import Program, screenshot
from registry import check, equal, scenario
from steps import changed, client_point, debug_labels, frame_of, parse_line, seconds


@scenario("windows", "wine")
def info_window(prog):
    """Info opens modally over a running stopwatch (by the key and by the
    button) and closes by Escape or OK; meanwhile the display ticks on and
    the main window takes neither clicks nor keys."""
    prog.focus_main()
    prog.keys("s")
    first_shown = None
    for opener, closer in (("key i", "Escape"), ("button i", "OK")):
        if opener == "key i":
            prog.keys("i")
        else:
            prog.click_button("i")
        wid = wait_for("info window", lambda: prog.window(INFO))
        first_shown = first_shown or time.time()
        if prog.reader.reads_text:  # pixels of a display under the info window hold still
            wait_for("display ticking behind info", changed(prog.reader.display, prog.reader.display()))
        # Neither a click on what the info window leaves uncovered of the
        # main window nor keys reach it.
        g = prog.geometry(wid)
        prog.click_button("▼", avoid=(*g["outer"], *g["outer_size"]))
        prog.keys("s", "l")
        time.sleep(0.3)
        equal(prog.size(), NORMAL_SIZE, f"log toggled under info ({opener})")
        check(prog.window(INFO), "info closed by a key or click meant for the main window")
        if closer == "Escape":
            wait_for("info focused", lambda: prog.active() == wid)
            prog.keys("Escape")
        else:
            x, y, w, h = prog.client(INFO_OK, wid)
            prog.click(x + w // 2, y + h // 2)
        wait_for(f"info closed by {closer}", lambda: not prog.window(INFO))
        check(prog.alive(), f"program ended by {closer} in the info window")
    prog.focus_main()
    prog.open_log()
    equal(len(prog.wait_log(1)), 1, "log lines after the info window (keys and clicks went nowhere)")
    # The stopwatch ran on behind the info window: it started before the
    # window came up, and the interim taken now covers all that time.
    before = time.time()
    prog.keys("s")
    elapsed, label, _ = parse_line(prog.wait_log(2)[1])
    equal(label, " Interim  ", "main window takes input again")
    check(seconds(elapsed) >= before - first_shown,
          f"interim {elapsed}, info first seen {before - first_shown:.2f} s before")


def centre(g):
    """The centre of a window's client area."""
    return g["x"] + g["w"] / 2, g["y"] + g["h"] / 2


@scenario("windows", "wine")
def help_window(prog):
    prog.focus_main()
    prog.keys("s", "l")
    wait_for("log open", prog.log_open)
    prog.wait_log(1)
    offsets = []
    for _ in range(2):  # centred each time it is shown
        prog.focus_main()
        prog.keys("F1")
        wid = wait_for("help window", lambda: prog.window(HELP))
        g = prog.geometry(wid)
        equal((g["w"], g["h"]), HELP_SIZE, "help client size")
        mx, my = centre(prog.geometry(prog.wid()))
        hx, hy = centre(g)
        offsets.append((hx - mx, hy - my))
        wait_for("help focused", lambda: prog.active() == wid)
        prog.keys("Escape")
        wait_for("help hidden", lambda: not prog.window(HELP))
    print(f"help client centre minus main client centre: {offsets}")
    # Both windows carry the same frame, so their clients' centres meet;
    # where the program reckons with a frame it has to guess, up to half a
    # title bar off (desk.centre_slack).
    sx, sy = prog.desk.centre_slack
    for dx, dy in offsets:
        check(abs(dx) <= sx and abs(dy) <= sy, f"help not centred: {offsets}")
    prog.focus_main()
    prog.keys("F1")
    wid = wait_for("help window", lambda: prog.window(HELP))
    wait_for("help focused", lambda: prog.active() == wid)
    text = wait_for("help text", lambda: prog.reader.text_of(HELP))
    equal(text, HELP_TEXT, "help text")
    prog.keys("Escape")
    wait_for("help hidden", lambda: not prog.window(HELP))
    wait_for("still ticking", changed(prog.reader.display, prog.reader.display()))
    check(prog.alive(), "Escape in the help window ended the program")


@scenario("windows")
def debug_window(prog):
    prog.focus_main()
    prog.chord_ctrl_alt_d()
    wid = wait_for("debug window", lambda: prog.window(DEBUG))
    g = prog.geometry(wid)
    equal(g["outer"], (0, 0), "debug outer corner")
    equal((g["w"], g["h"]), DEBUG_SIZE, "debug client size")
    main = prog.geometry(prog.window(MAIN_TITLE))
    want = {"lblX": str(main["outer"][0]), "lblY": str(main["outer"][1]), "Label3": "68"}
    try:
        wait_for("debug labels", lambda: debug_labels(prog) == want)
    finally:
        equal(debug_labels(prog), want, "debug labels")
    # Label3 shows the last key released in the main window, modifiers too.
    cases = [(["keydown", "shift", "keydown", "s", "keyup", "s", "keyup", "shift"], "16"),
             (["key", "d"], "68"), (["key", "x"], "88")]
    for keys, code in cases:
        prog.focus_main()
        prog.x("xdotool", *keys)
        wait_for(f"Label3 = {code} after {keys}", lambda: debug_labels(prog)["Label3"] == code)
    equal(parse_line(prog.log_lines()[0])[1], " Start    ", "capital S starts")


@scenario("windows")
def tiny_style_buttons(prog):
    """The strip's own buttons and the shortcuts in the tiny style. (Its
    corner, frame and drag on each desktop: scenarios_desktops.py.)"""
    prog.focus_main()
    prog.menu(client_point(prog, PANEL_FREE), [STYLE, 1])
    strip = wait_for("tiny strip", lambda: (lambda g: g if (g["w"], g["h"]) == STRIP_SIZE
                                            else None)(prog.geometry(prog.wid())))
    equal(strip["extents"], (0, 0, 0, 0), "strip frame")
    tiny = [n for n in prog.tree().walk() if n.showing and n.role in ("label", "push button")]
    equal(sorted(n.name for n in tiny if n.role == "push button"), ["P", "R", "S"], "strip buttons")
    screenshot(prog.desk, (strip["x"], strip["y"], *STRIP_SIZE), "tiny-strip.png")
    prog.keys("s")  # the shortcuts work in the tiny style too
    wait_for("tiny ticking", lambda: next(n for n in prog.tree().walk() if n.showing
                                          and n.role == "label").name != "00:00:00.000")
    # "P" pauses like "Pause"; both sets of buttons switch together.
    tiny_buttons = lambda: {n.name: n for n in prog.tree().walk()  # noqa: E731
                            if n.role == "push button" and n.name in "SPRStartPauseReset"}
    equal({k: b.enabled for k, b in tiny_buttons().items()},
          {"S": True, "P": True, "R": True, "Start": True, "Pause": True, "Reset": True},
          "buttons while running in the tiny style")
    prog.click_node(tiny_buttons()["P"])
    equal(parse_line(prog.wait_log(2)[1])[1], " Pause    ", "pause line from P")
    equal({k: b.enabled for k, b in tiny_buttons().items()},
          {"S": True, "P": False, "R": True, "Start": True, "Pause": False, "Reset": True},
          "buttons after P")
    prog.click_node(tiny_buttons()["S"])
    equal(parse_line(prog.wait_log(3)[2])[1], " Continue ", "continue line from S")


@scenario("windows", "wine", "desktop")
def escape_ends_program(prog):
    prog.focus_main()
    prog.keys("Escape")
    equal(prog.wait_exit(), 0, "exit code after Escape")


@scenario("windows")
def close_button_with_help_open(prog):
    prog.focus_main()
    prog.keys("F1")
    wait_for("help window", lambda: prog.window(HELP))
    # The help window covers the main window: move it away by its title bar.
    h = prog.geometry(prog.window(HELP))
    prog.drag((h["x"] + 40, h["y"] - 8), (0, 300))
    wait_for("help moved", lambda: prog.geometry(prog.window(HELP))["y"] > h["y"] + 200)
    g = prog.geometry(prog.window(MAIN_TITLE))
    top = g["extents"][2]
    # The close button sits at the right end of the title bar.
    prog.click(g["x"] + g["w"] - 8, g["y"] - top // 2)
    equal(prog.wait_exit(), 0, "exit code after the close button")


# Keys of German and French keyboards by their X keycodes (the same on
# every layout), what they give there, and the code Windows' layout of the
# same name gives each (its OEM codes follow the layout; a dead key has its
# key's code).
LAYOUT_KEYS = {
    "de": [(21, "dead acute", "221"), (20, "sharp s", "219"), (34, "u umlaut", "186"),
           (47, "o umlaut", "192"), (51, "#", "191"), (49, "dead circumflex", "220"),
           (94, "<, the ISO key", "226")],
    "fr": [(10, "&", "49"), (12, '"', "51"), (14, "(", "53"), (61, "!", "223"),
           (34, "dead circumflex", "221"), (48, "u grave", "192"), (94, "<, the ISO key", "226")],
}


@scenario("windows", platforms=("x11",))
def keys_of_other_layouts(prog):
    """Label3 after keys of a German and a French layout, each set by
    setxkbmap while the program runs."""
    prog.focus_main()
    prog.chord_ctrl_alt_d()
    wait_for("debug window", lambda: prog.window(DEBUG))
    seen, want = {}, {}
    try:
        for layout, keys in LAYOUT_KEYS.items():
            prog.x("setxkbmap", layout)
            for keycode, name, code in keys:
                what = f"{layout} {name} (keycode {keycode})"
                want[what] = code
                prog.focus_main()
                prog.desk.key_at(keycode)
                try:
                    wait_for(f"Label3 = {code} after {what}",
                             lambda: debug_labels(prog)["Label3"] == code, timeout=2)
                except AssertionError:
                    pass  # told below, with every key's code
                seen[what] = debug_labels(prog)["Label3"]
    finally:
        prog.x("setxkbmap", "us")
    equal(seen, want, "Label3 after each key")


def _kde_font_env(desk, points, extra=None):
    """A KDE session's font as Qt's KDE theme reads it (kdeglobals), in a
    configuration folder of its own."""
    config = os.path.join(desk.tmp, f"kde-{points}pt")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kdeglobals"), "w") as f:
        f.write(f"[General]\nfont=DejaVu Sans,{points},-1,5,50,0,0,0,0,0\n")
    return dict(KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5", XDG_CURRENT_DESKTOP="KDE",
                XDG_CONFIG_HOME=config, **(extra or {}))


def _captions(prog, scale=1):
    """The ink of each default-font button's caption (normal style: Start,
    Pause, Reset, running so that all are enabled; the strip: S, P, R), and
    the debug window's labels' rectangles by caption."""
    prog.focus_main()
    prog.keys("s")
    prog.wait_log(1)
    ink = {name: prog.ink(prog.reader.button_rect(name)) for name in ("Start", "Pause", "Reset")}
    prog.focus_main()
    prog.chord_ctrl_alt_d()
    wait_for("debug window", lambda: prog.window(DEBUG))
    labels = {n.name: n.rect for n in frame_of(prog, DEBUG).walk() if n.role == "label"}
    prog.focus_main()
    prog.menu(client_point(prog, PANEL_FREE), [STYLE, 1])
    wait_for("tiny strip", lambda: prog.size() == tuple(scale * v for v in STRIP_SIZE))
    buttons = {n.name: n.rect for n in prog.tree().walk() if n.showing and n.role == "push button"}
    ink.update({name: prog.ink(buttons[name]) for name in ("S", "P", "R")})
    return ink, labels


@scenario("windows", custom_launch=True, platforms=("x11",))
def large_desktop_font(desk, path):
    """A desktop font of 14 or 18 points (KDE's, through Qt's KDE theme)
    leaves every caption whole in its fixed place: the buttons' captions as
    with a 9-point desktop font (the size the places were laid out for),
    the debug window's labels apart; scaled by QT_SCALE_FACTOR or Xft.dpi,
    the window grows as ever."""
    def run(env, scale=1):
        prog = Program(desk, path, env=env)
        try:
            return _captions(prog, scale), prog.size()
        finally:
            prog.close()
    (want_ink, _), normal = run(_kde_font_env(desk, 9))
    resources = os.path.join(desk.tmp, "Xresources")
    for points, scale, dpi in ((14, None, None), (18, None, None), (18, "2", None), (18, None, 192)):
        env = _kde_font_env(desk, points, {"QT_SCALE_FACTOR": scale} if scale else None)
        if dpi:
            with open(resources, "w") as f:
                f.write(f"Xft.dpi: {dpi}\n")
            desk.x(["xrdb", "-merge", resources])
        factor = int(scale or 1) * (dpi or 96) // 96
        try:
            (ink, labels), size = run(env, factor)
        finally:
            if dpi:
                desk.x(["xrdb", "-remove"])
        what = f"{points} pt" + (f", scale {scale}" if scale else "") + (f", Xft.dpi {dpi}" if dpi else "")
        if factor != 1:
            equal(size, tuple(factor * v for v in normal), f"{what}: the strip's size")
        else:
            equal(ink, want_ink, f"{what}: the captions' ink (as at 9 pt)")
        rects = sorted(labels.items(), key=lambda item: item[1])
        overlaps = [(a, b) for i, (a, ra) in enumerate(rects) for b, rb in rects[i + 1:]
                    if ra[0] < rb[0] + rb[2] and rb[0] < ra[0] + ra[2]
                    and ra[1] < rb[1] + rb[3] and rb[1] < ra[1] + ra[3]]
        equal(overlaps, [], f"{what}: debug labels overlapping")
        check({"Label1", "Label2", "Label4", "68"} <= set(labels), f"{what}: debug labels {sorted(labels)}")
