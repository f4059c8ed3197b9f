"""Faults people met in everyday use: a Space after Pause, other locales and
keyboard layouts, the keyboard's ways to the menu, starting without a
display or a session bus or with a hostile runtime folder, a window
destroyed by another program, the command line, and a screen too small for
the open log."""
import os
import re
import resource
import subprocess
import time

import harness
from forms import DEBUG, LOG_OPEN_SIZE, MAIN_TITLE, NORMAL, STRIP_FREE, STRIP_SIZE, STYLE, VERSION
from harness import wait_for
from program import Program
from registry import check, equal, scenario
from scenarios_desktops import client_corner, settled, switch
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
             (["XF86Calculator"], "183"), (["XF86Tools"], "124"), (["XF86Launch5"], "125"),
             (["XF86Launch9"], "129"), (["XF86AudioMicMute"], "131"),
             (["XF86TouchpadToggle"], "132"), (["XF86Reload"], "168"), (["XF86Refresh"], "168"),
             (["XF86Sleep"], "95")]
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


def _run_plain(path, env, cwd, args=(), cores=True, timeout=10):
    """Runs the program to its end with core files allowed, as a user's
    shell might (or with none, for an end Qt is asked for)."""
    def allow_cores():
        limit = resource.RLIM_INFINITY if cores else 0
        resource.setrlimit(resource.RLIMIT_CORE, (limit, limit))
    return subprocess.run([os.path.abspath(path), *args], env=env, cwd=cwd, capture_output=True,
                          text=True, timeout=timeout, preexec_fn=allow_cores)


@scenario("faults", custom_launch=True)
def no_display(desk, path):
    """Without a usable display or screen: one line naming the cause, names
    shown escaped, status 1, no core."""
    base = {"PATH": os.environ["PATH"], "HOME": desk.home, "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": desk.runtime}
    x = desk.env["DISPLAY"]
    cases = [
        ([], {}, "no display: DISPLAY and WAYLAND_DISPLAY are not set"),
        ([], {"DISPLAY": ":97"}, 'cannot open the X display ":97"'),
        ([], {"DISPLAY": x, "QT_QPA_PLATFORM": "nonesuch"},
         'unknown window system "nonesuch" (from -platform or QT_QPA_PLATFORM); try xcb or wayland'),
        (["-platform", "linuxfb:fb=/nonexistent/fb0"], {"DISPLAY": x},
         'the window system "linuxfb" has no screen'),
        (["-platform", ""], {"DISPLAY": x},
         "no window system named by -platform or QT_QPA_PLATFORM; try xcb or wayland"),
        ([], {"WAYLAND_DISPLAY": "garbage"},
         'cannot connect to the Wayland display "garbage"; no X display: DISPLAY is not set'),
        ([], {"DISPLAY": "\x1b[2J:5\n:6"}, 'cannot open the X display "\\x1b[2J:5\\x0a:6"'),
    ]
    cwd = os.path.join(desk.tmp, "cwd")
    os.makedirs(cwd, exist_ok=True)
    got = []
    for args, extra, _ in cases:
        out = _run_plain(path, dict(base, **extra), cwd, args)
        got.append((args, extra, out.returncode, out.stderr, os.listdir(cwd)))
        for name in os.listdir(cwd):
            os.remove(os.path.join(cwd, name))
    # Told to end at a warning, Qt does; the warning it ends with is seen.
    out = _run_plain(path, dict(base, DISPLAY=":97", QT_FATAL_WARNINGS="1"), cwd, cores=False)
    got.append(("QT_FATAL_WARNINGS=1", out.stderr))
    equal(got, [(args, extra, 1, f"divediz: {line}\n", []) for args, extra, line in cases]
          + [("QT_FATAL_WARNINGS=1", "qt.qpa.xcb: could not connect to display :97\n")],
          "arguments, environment, exit status, stderr and files left in the working folder")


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
        equal(_close_main_window(desk, proc), 0, "exit status")
    finally:
        harness.kill_group(proc)
    equal(os.listdir(home), [], "files written under HOME")
    left = [pid for pid in _pids_with_env(f"HOME={home}")]
    equal(left, [], "processes left running with the program's HOME")


CONNECTED = re.compile(r'\d+\s+connect\(\d+, \{sa_family=AF_UNIX, sun_path="([^"]*)"\}, \d+\) = 0')
STARTED = re.compile(r'\d+\s+execve\("([^"]*)"')


@scenario("faults", custom_launch=True)
def session_bus_in_the_runtime_folder(desk, path):
    """With no bus named, the bus in $XDG_RUNTIME_DIR is used whatever the
    folder is called, and only where the folder is an absolute path with a
    bus listening in it; otherwise the program goes without and starts none."""
    cases = [("run dir", True, True, True),  # folder, absolute, bus listening, reached
             ("a;autolaunch:scope=x", True, True, True),
             ("b;autolaunch:scope=y", True, False, False),
             ("run", False, True, False)]
    got, want = [], []
    for i, (folder, absolute, listening, reached) in enumerate(cases):
        top = os.path.join(desk.tmp, f"bus-{i}")
        home, runtime = os.path.join(top, "home"), os.path.join(top, folder)
        os.makedirs(home, 0o700)
        os.mkdir(runtime, 0o700)
        given = runtime if absolute else folder
        env = {k: v for k, v in desk.program_env().items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")}
        env.update(HOME=home, XDG_RUNTIME_DIR=given, XDG_CONFIG_HOME=home + "/.config",
                   XDG_CACHE_HOME=home + "/.cache")
        trace = os.path.join(top, "trace")
        bus = _bus_at(os.path.join(runtime, "bus"), desk.env) if listening else None
        proc = harness.spawn(["strace", "-f", "-qq", "-o", trace, "-e", "trace=connect,execve",
                              os.path.abspath(path)], env, cwd=top)
        try:
            status = _close_main_window(desk, proc)
        finally:
            harness.kill_group(proc)
            if bus:
                harness.kill_group(bus)
        with open(trace) as f:
            lines = f.read().splitlines()
        got.append((folder, status,
                    [m.group(1) for m in map(CONNECTED.match, lines) if m and m.group(1).endswith("/bus")],
                    [m.group(1) for m in map(STARTED.match, lines) if m][1:],
                    os.listdir(home), _pids_with_env(f"HOME={home}")))
        want.append((folder, 0, [given + "/bus"] if reached else [], [], [], []))
    equal(got, want, "folder, exit status, session buses reached, programs started, files written "
                     "under HOME, processes left running")


def _bus_at(socket, env):
    """A session bus listening at socket, a path of any characters (escaped
    as D-Bus addresses are)."""
    escaped = "".join(c if c.isalnum() or c in "-_/.*" else f"%{ord(c):02x}" for c in socket)
    bus = harness.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                         "--address=unix:path=" + escaped], env,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    bus.stdout.readline()
    return bus


def _close_main_window(desk, proc):
    """Waits for the main window and closes it with Escape; the program's
    exit status, or "running" where it has not ended 5 s later."""
    wid = wait_for("main window", lambda: desk.window(MAIN_TITLE), timeout=10)
    time.sleep(0.5)
    desk.x(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
    desk.x(["xdotool", "key", "--window", str(wid), "Escape"])
    try:
        return proc.wait(5)
    except subprocess.TimeoutExpired:
        return "running"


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
    # Output that cannot be written fails the command, as with other tools.
    cases = (("--help", "/dev/full", "No space left on device"),
             ("--version", None, "Bad file descriptor"))
    got = []
    for arg, output, _ in cases:
        with open(output or os.devnull, "w") as f:
            out = subprocess.run([path, arg], env=env, stdout=f, stderr=subprocess.PIPE, text=True,
                                 timeout=10, preexec_fn=None if output else lambda: os.close(1))
        got.append((arg, output, out.returncode, out.stderr))
    equal(got, [(arg, output, 1, f"divediz: cannot write the output: {error}\n")
                for arg, output, error in cases], "argument, output (None: closed), status, stderr")
    check(desk.window(MAIN_TITLE) is None, "no window opened")


@scenario("small")
def log_stays_on_a_small_screen(prog):
    """640 x 480: opening the log keeps the grown window inside the screen;
    closing it puts the window back where it stood. In the tiny style the
    log opens and closes unseen and the strip stays put; the framed style
    then keeps the window with its open log inside the screen."""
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

    prog.keys("l")
    settled(prog, LOG_OPEN_SIZE)
    strip = switch(prog, True)[:2]
    # "s" after "l": once its line is logged, "l" has been handled.
    prog.keys("l", "s")
    prog.wait_log(1)
    equal(client_corner(prog), strip, "strip where the log had pushed the framed window, after l")
    low = (strip[0], 480 - STRIP_SIZE[1])
    prog.drag(prog.point(STRIP_FREE), (0, low[1] - strip[1]))
    wait_for(f"strip at {low}", lambda: client_corner(prog) == low)
    prog.keys("l", "s")
    prog.wait_log(2)
    equal(client_corner(prog), low, "strip at the screen's bottom, after l")
    # The log is open: the framed window comes inside the screen with it.
    prog.menu(prog.point(STRIP_FREE), [STYLE, NORMAL])
    x, y, w, h = settled(prog, LOG_OPEN_SIZE)
    check(x >= 0 and y >= 0 and x + w <= 640 and y + h <= 480,
          f"framed window with the open log at {x},{y} size {w}x{h}, off the 640x480 screen")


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
