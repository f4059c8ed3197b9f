"""Faults people met in everyday use: a Space after Pause, other locales and
keyboard layouts, the keyboard's ways to the menu, starting without a
display or a session bus, a window destroyed by another program, the command
line, and a screen too small for the open log."""
import os
import re
import resource
import subprocess
import time

import harness
from forms import DEBUG, MAIN_TITLE, VERSION
from harness import wait_for
from program import Program
from registry import check, equal, scenario
from scenarios_main import parse_line


def labels(prog):
    return [ln if ln == "---" else parse_line(ln)[1].strip() for ln in prog.log_lines()]


@scenario("faults")
def space_after_pause_continues(prog):
    """Pause clicked with the mouse greys out; a Space then continues the
    run instead of reaching Reset."""
    prog.focus_main()
    v = prog.view()
    prog.click_node(v["buttons"]["Start"])
    prog.wait_log(1)
    prog.click_node(prog.view()["buttons"]["Pause"])
    prog.wait_log(2)
    prog.keys("space")
    prog.wait_log(3)
    time.sleep(0.3)
    equal(labels(prog), ["Start", "Pause", "Continue"], "log after Pause and Space")


@scenario("faults", custom_launch=True)
def regional_separator(desk, path):
    """Hour words of a locale's long time format are not separators."""
    for locale, sep in (("ja_JP.UTF-8", ":"), ("fr_CA.UTF-8", ":"), ("fi_FI.UTF-8", ".")):
        prog = Program(desk, path, env={"LANG": locale, "LC_ALL": "", "LC_TIME": ""})
        try:
            prog.focus_main()
            prog.keys("s", "p")
            lines = prog.wait_log(2)
            shown = prog.view()["display"].name
            want = r"\d\d{0}\d\d{0}\d\d\.\d\d\d".format(re.escape(sep))
            check(re.fullmatch(want, shown), f"{locale}: display {shown!r}")
            check(re.fullmatch(want + r" Start    \d\d{0}\d\d{0}\d\d".format(re.escape(sep)),
                               lines[0]), f"{locale}: log line {lines[0]!r}")
        finally:
            prog.close()


@scenario("faults")
def cyrillic_layout_keys(prog):
    """With only a Russian layout loaded, the physical D key with Ctrl+Alt
    opens the debug window and reports 68, as on Windows."""
    prog.x("setxkbmap", "-layout", "ru")
    try:
        prog.focus_main()
        prog.open_debug("Cyrillic_ve", active=False)
        debug = next(n for n in prog.tree().children if n.name == DEBUG)
        codes = [n.name for n in debug.walk() if n.role == "label"]
        check("68" in codes, f"debug labels {codes}")
    finally:
        prog.x("setxkbmap", "-layout", "us")


@scenario("faults")
def keyboard_opens_the_menu(prog):
    """Shift+F10 and the menu key each open one menu, at the display."""
    display = prog.view()["display"]
    cx, cy = display.rect[0] + display.rect[2] // 2, display.rect[1] + display.rect[3] // 2
    for keys in (["shift+F10"], ["Menu"]):
        prog.focus_main()
        prog.keys(*keys)
        popups = wait_for("menu", prog.popups, timeout=3)
        time.sleep(0.3)
        popups = prog.popups()
        equal(len(popups), 1, f"menus open after {keys}")
        g = prog.geometry(popups[0])
        check(abs(g["x"] - cx) <= 2 and abs(g["y"] - cy) <= 2,
              f"{keys}: menu at {(g['x'], g['y'])}, display centre {(cx, cy)}")
        prog.keys("Escape")
        wait_for("menu closed", lambda: not prog.popups())
        time.sleep(0.3)
        check(prog.alive(), f"the Escape that closed the menu after {keys} ended the program")


@scenario("faults")
def key_codes_windows_has(prog):
    """The debug window shows the codes Windows gives: the menu keys' (whose
    releases land in the menu they open), right Super, and the media and
    launch keys."""
    prog.chord_ctrl_alt_d()
    cases = [(["Menu"], "93"), (["shift+F10"], "121"), (["Super_R"], "92"),
             (["XF86AudioMute"], "173"), (["XF86AudioLowerVolume"], "174"),
             (["XF86AudioPlay"], "179"), (["XF86Mail"], "180"), (["XF86MyComputer"], "182"),
             (["XF86Calculator"], "183")]
    for keys, code in cases:
        prog.focus_main()
        prog.keys("a")
        wait_for("65 after a", lambda: _debug_code(prog) == "65")
        prog.keys(*keys)
        try:
            wait_for(f"{code} after {keys}", lambda: _debug_code(prog) == code, timeout=3)
        except AssertionError:
            raise AssertionError(f"{keys}: the debug window shows {_debug_code(prog)}, want {code}")
        if prog.popups():
            prog.keys("Escape")
            wait_for("menu closed", lambda: not prog.popups())
    check(prog.alive(), "the program ended")


def _debug_code(prog):
    """Label3 of the debug window: the label at the bottom right."""
    debug = next(n for n in prog.tree().children if n.name == "frmDebug")
    labels = [n for n in debug.walk() if n.role == "label"]
    return max(labels, key=lambda n: (n.rect[1], n.rect[0])).name


def _run_plain(path, env, cwd, timeout=10):
    """Runs the program to its end with core files allowed, as a user's
    shell might."""
    def allow_cores():
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    return subprocess.run([os.path.abspath(path)], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, preexec_fn=allow_cores)


@scenario("faults", custom_launch=True)
def no_display(desk, path):
    """Without a usable display: one line naming it, status 1, no core."""
    base = {"PATH": os.environ["PATH"], "HOME": desk.home, "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": desk.runtime}
    cases = [({}, "DISPLAY"), ({"DISPLAY": ":97"}, ":97"),
             ({"DISPLAY": desk.env["DISPLAY"], "QT_QPA_PLATFORM": "nonesuch"}, "nonesuch")]
    for extra, named in cases:
        cwd = os.path.join(desk.tmp, "cwd")
        os.makedirs(cwd, exist_ok=True)
        out = _run_plain(path, dict(base, **extra), cwd)
        lines = out.stderr.strip().splitlines()
        equal(out.returncode, 1, f"exit status with {extra}")
        equal(len(lines), 1, f"lines on stderr with {extra}: {lines}")
        check(named in lines[0], f"{lines[0]!r} names {named}")
        equal(os.listdir(cwd), [], f"files left in the working folder with {extra}")


@scenario("faults", custom_launch=True)
def no_session_bus(desk, path):
    """Where no session bus runs, none is started: nothing written under
    HOME, nothing left running."""
    home = os.path.join(desk.tmp, "busless-home")
    os.mkdir(home, 0o700)
    env = {k: v for k, v in desk.program_env().items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache")
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
    proc = harness.spawn([path], env)
    try:
        wid = wait_for("main window", lambda: desk.window(MAIN_TITLE), timeout=10)
        time.sleep(0.5)
        desk.x(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        desk.x(["xdotool", "key", "--window", str(wid), "Escape"])
        equal(proc.wait(5), 0, "exit status")
    finally:
        harness.kill_group(proc)
    equal(os.listdir(home), [], "files written under HOME")
    left = [pid for pid in _pids_with_env(f"HOME={home}")]
    equal(left, [], "processes left running with the program's HOME")


@scenario("faults")
def window_destroyed_by_another_client(prog):
    prog.x("xdotool", "windowclose", str(prog.main))
    equal(prog.wait_exit(5), 0, "exit status when another client destroyed the window")


@scenario("faults", custom_launch=True)
def help_and_version(desk, path):
    env = desk.program_env()
    out = subprocess.run([path, "--help"], env=env, capture_output=True, text=True, timeout=10)
    equal(out.returncode, 0, "--help status")
    for text in ("Usage: divediz", "--version", "-platform", "-style", "-stylesheet"):
        check(text in out.stdout, f"--help mentions {text}")
    out = subprocess.run([path, "--version"], env=env, capture_output=True, text=True, timeout=10)
    equal((out.returncode, out.stdout.strip()), (0, f"Divediz {VERSION}"), "--version")
    check(desk.window(MAIN_TITLE) is None, "no window opened")


@scenario("small")
def log_stays_on_a_small_screen(prog):
    """640 x 480: opening the log keeps the grown window inside the screen;
    closing it puts the window back where it stood."""
    prog.focus_main()
    before = prog.geometry(prog.main)
    prog.keys("l")
    wait_for("log open", prog.log_open)
    g = wait_for("window inside the screen", lambda: (lambda g: g if g["outer"][1] + g["outer_size"][1] <= 480 else None)(
        prog.geometry(prog.main)))
    left, top = g["outer"]
    check(top >= 0 and left >= 0 and left + g["outer_size"][0] <= 640,
          f"outer frame at {g['outer']} size {g['outer_size']}")
    check(top < before["outer"][1], f"the log fitted without a move: {before['outer']} -> {g['outer']}")
    prog.keys("l")
    g = wait_for("log closed", lambda: (lambda g: g if g["h"] == 87 else None)(prog.geometry(prog.main)))
    time.sleep(0.3)
    equal(prog.geometry(prog.main)["outer"], before["outer"], "outer corner after closing the log")


def _pids_with_env(entry):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if entry.encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found
