"""Faults people met in everyday use: a Space after Pause, other locales and
keyboard layouts, the keyboard's ways to the menu, starting without a
display or a session bus, with buses that do not answer, a hostile runtime
folder or root window, impossible screens and scale factors, Qt's messages
on a terminal or a closed pipe, a window destroyed by another program, the
command line, and a screen too small for the open log."""
import os
import re
import resource
import signal
import socket
import stat
import subprocess
import tempfile
import time

import harness
from forms import LOG_OPEN_SIZE, MAIN_TITLE, USAGE, NORMAL, STRIP_FREE, STRIP_SIZE, STYLE, VERSION
from harness import wait_for
from program import Program
from registry import check, equal, scenario
from steps import client_corner, debug_labels, labels, settled, switch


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
        corner = prog.geometry(prog.main)["outer"]
        want = {"lblX": str(corner[0]), "lblY": str(corner[1]), "Label3": "68"}
        try:
            wait_for("debug labels", lambda: debug_labels(prog) == want)
        finally:
            equal(debug_labels(prog), want, "debug labels")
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
    releases land in the menu they open), right Super, the media and launch
    keys, and the keys the standard keymap names XF86 (F13 and up among
    them). Only symbols of the display's keymap: for any other, xdotool
    binds a spare key for the moment, which Qt may read by the old map."""
    prog.chord_ctrl_alt_d()
    cases = [(["Menu"], "93"), (["shift+F10"], "121"), (["Super_R"], "92"),
             (["XF86AudioMute"], "173"), (["XF86AudioLowerVolume"], "174"),
             (["XF86AudioPlay"], "179"), (["XF86Mail"], "180"), (["XF86MyComputer"], "182"),
             (["XF86Calculator"], "183"), (["XF86Tools"], "124"), (["XF86Launch5"], "125"),
             (["XF86Launch9"], "129"), (["XF86AudioMicMute"], "131"),
             (["XF86TouchpadToggle"], "132"), (["XF86Reload"], "168"),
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
        # Screens no display has: Qt took them as they came.
        ([], {"DISPLAY": x + ".1"}, f'cannot open the X display "{x}.1"'),
        ([], {"DISPLAY": x + ".-1"}, f'cannot open the X display "{x}.-1"'),
        (["-display", x + ".-2"], {"DISPLAY": x}, f'cannot open the X display "{x}.-2"'),
        ([], {"DISPLAY": x + ".2147483648"}, f'cannot open the X display "{x}.2147483648"'),
        ([], {"DISPLAY": x, "QT_SCALE_FACTOR": "-1"}, 'QT_SCALE_FACTOR "-1" is not a positive number'),
        ([], {"DISPLAY": x, "QT_SCALE_FACTOR": "-2"}, 'QT_SCALE_FACTOR "-2" is not a positive number'),
        ([], {"DISPLAY": x, "QT_SCALE_FACTOR": "0"}, 'QT_SCALE_FACTOR "0" is not a positive number'),
    ]
    cwd = os.path.join(desk.tmp, "cwd")
    os.makedirs(cwd, exist_ok=True)
    got = []
    for args, extra, _ in cases:
        try:
            out = _run_plain(path, dict(base, **extra), cwd, args)
            got.append((args, extra, out.returncode, out.stderr, os.listdir(cwd)))
        except subprocess.TimeoutExpired:
            got.append((args, extra, "running after 10 s", None, os.listdir(cwd)))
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
MADE = re.compile(r'\d+\s+mkdir(?:at)?\((?:AT_FDCWD, )?"([^"]*)", \w+\)\s+= 0')


RUNTIME = ('the runtime folder "{}" (XDG_RUNTIME_DIR) is not an absolute path to a folder of '
           "the user's own with mode 0700; going without one")
SILENT_BUS = 'the session bus "unix:path={}" does not answer; going without it'


@scenario("faults", custom_launch=True)
def session_bus_in_the_runtime_folder(desk, path):
    """With no bus named, the bus in $XDG_RUNTIME_DIR is used whatever the
    folder is called, and only where the folder is an absolute path with a
    bus listening in it; otherwise the program goes without and starts none.
    A bus that does not answer (a stopped dbus-daemon) is given up: the
    window shows. A runtime folder Qt would not take as it is (missing,
    relative, open to others, none named) is neither created nor changed:
    the program goes without one. Either way one line says so."""
    uid = os.geteuid()
    standard = f"/run/user/{uid}"
    standard_bus = standard + "/bus"
    if not (_private_folder(standard) and _is_socket(standard_bus)):
        standard_bus = None
    cases = [  # folder, given as, mode (None: missing), bus, buses reached, lines on stderr
        ("run dir", "absolute", 0o700, "listening", ["{}/bus"], []),
        ("a;autolaunch:scope=x", "absolute", 0o700, "listening", ["{}/bus"], []),
        ("b;autolaunch:scope=y", "absolute", 0o700, None, [], []),
        ("run", "relative", 0o700, "listening", [], [RUNTIME]),
        ("made here", "relative", None, None, [], [RUNTIME]),
        ("missing", "absolute", None, None, [], [RUNTIME]),
        ("open", "absolute", 0o755, "listening", ["{}/bus"], [RUNTIME]),
        ("stopped", "absolute", 0o700, "stopped", ["{}/bus"], [SILENT_BUS.format("{}/bus")]),
        (None, "unset", None, None, [standard_bus] if standard_bus else [], []),
    ]
    got, want = [], []
    for i, (folder, given_as, mode, bus_state, reached, lines) in enumerate(cases):
        top = os.path.join(desk.tmp, f"bus-{i}")
        home, tmp = os.path.join(top, "home"), os.path.join(top, "tmp")
        for made in (home, tmp):
            os.makedirs(made, 0o700)
        runtime = os.path.join(top, folder or "")
        if mode is not None:
            os.mkdir(runtime)
            os.chmod(runtime, mode)
        given = {"absolute": runtime, "relative": folder, "unset": None}[given_as]
        env = {k: v for k, v in desk.program_env().items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                            "XDG_RUNTIME_DIR")}
        env.update(HOME=home, TMPDIR=tmp, XDG_CONFIG_HOME=home + "/.config",
                   XDG_CACHE_HOME=home + "/.cache")
        if given is not None:
            env["XDG_RUNTIME_DIR"] = given
        bus = _bus_at(os.path.join(runtime, "bus"), desk.env) if bus_state else None
        if bus_state == "stopped":
            os.kill(bus.pid, signal.SIGSTOP)
        before = sorted(os.listdir(top))
        try:
            run = _traced_run(desk, path, env, top)
        finally:
            if bus:
                harness.kill_group(bus)
        buses = sorted({r for r in run["reached"] if r.endswith("/bus")})  # tried, then used
        got.append((folder, run["status"], buses, run["started"], run["made"],
                    sorted(os.listdir(top)), os.listdir(home), os.listdir(tmp),
                    _pids_with_env(f"HOME={home}"), run["stderr"]))
        want.append((folder, 0, [r.format(given) for r in reached], [], [], before, [], [], [],
                     "".join("divediz: " + line.format(given) + "\n" for line in lines)))
    equal(got, want, "folder, exit status, session buses reached, programs started, folders made, "
                     "files in the test's folder, under HOME and TMPDIR, processes left running, "
                     "standard error")


@scenario("faults", custom_launch=True)
def accessibility_bus_that_does_not_answer(desk, path):
    """The accessibility bus is the one the session's accessibility service
    names, once it answers; the root window's AT_SPI_BUS, which any X client
    can set, is followed only without a service, and only to a socket in the
    file system that answers (not one that never does, nor autolaunch:,
    which starts a bus). A stopped accessibility bus, or a stopped service,
    is given up: the window shows and one line says so."""
    launcher = next(p for p in desk.procs if p.args[0] == harness.BUS_LAUNCHER)
    a11y_daemon = _child(launcher.pid, "dbus-daemon")
    address = re.search(r'string "([^"]*)"', desk.x(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"])).group(1)
    root_bus = desk.x(["xprop", "-root", "AT_SPI_BUS"]).split(" = ", 1)[1].strip().strip('"')
    # The desktop's accessibility registry reads AT_SPI_BUS as it starts
    # (on the first program's call): started now, it is not the one misled.
    desk.x(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.a11y.atspi.Registry",
            "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer.Ping"])
    mute = os.path.join(desk.tmp, "mute")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(mute)
    listener.listen(8)  # accepts (the kernel does) and never answers
    service_silent = ("the accessibility service on the session bus does not answer; going "
                      "without the session bus")
    by_root = " (the root window's AT_SPI_BUS)"
    cases = [  # case, session bus, root AT_SPI_BUS, process stopped, silent socket tried, line
        ("root names a silent socket", "desktop's", "unix:path=" + mute, None, False, None),
        ("root names autolaunch:", "desktop's", "autolaunch:", None, False, None),
        ("accessibility bus stopped", "desktop's", root_bus, a11y_daemon, False,
         f'the accessibility bus "{address}" does not answer; going without it'),
        ("accessibility service stopped", "desktop's", root_bus, launcher.pid, False,
         service_silent),
        # A session without the service: the root window's bus alone.
        ("no service, root names a silent socket", "own", "unix:path=" + mute, None, True,
         f'the accessibility bus "unix:path={mute}"{by_root} does not answer; going without it'),
        ("no service, root names autolaunch:", "own", "autolaunch:", None, False,
         f'the accessibility bus "autolaunch:"{by_root} is not a local socket; going without it'),
        ("no service, root names the desktop's bus", "own", root_bus, None, False, None),
    ]
    got, want = [], []
    try:
        for i, (case, session, root, stopped, tried, line) in enumerate(cases):
            top = os.path.join(desk.tmp, f"a11y-{i}")
            home = os.path.join(top, "home")
            os.makedirs(home, 0o700)
            # Accessibility as a session starts it: on where a screen
            # reader is or the root window names a bus.
            env = desk.program_env({"HOME": home, "XDG_CONFIG_HOME": home + "/.config",
                                    "XDG_CACHE_HOME": home + "/.cache",
                                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None})
            own = _bus_at(os.path.join(top, "bus"), desk.env) if session == "own" else None
            if own:
                env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(top, "bus")
            desk.x(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", root])
            if stopped:
                os.kill(stopped, signal.SIGSTOP)
            try:
                run = _traced_run(desk, path, env, top)
            finally:
                if stopped:
                    os.kill(stopped, signal.SIGCONT)
                if own:
                    harness.kill_group(own)
            got.append((case, run["status"], mute in run["reached"], run["started"],
                        os.listdir(home), _pids_with_env(f"HOME={home}"), run["stderr"]))
            want.append((case, 0, tried, [], [], [], f"divediz: {line}\n" if line else ""))
    finally:
        desk.x(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", root_bus])
        listener.close()
    equal(got, want, "case, exit status, the silent socket tried, programs started, files "
                     "written under HOME, processes left running, standard error")


@scenario("faults", custom_launch=True)
def standard_error_broken_or_read_by_a_terminal(desk, path):
    """Qt's warnings reach the terminal with control characters escaped;
    a standard error whose reader has gone loses them, not the program."""
    style = "\x1b]0;pwned\x07"
    top = os.path.join(desk.tmp, "stderr")
    os.makedirs(top)
    got = []
    for stderr in ("read", "broken"):
        run = _traced_run(desk, path, desk.program_env(), top, args=["-style", style],
                          broken_stderr=stderr == "broken")
        shown = re.sub(r"Available styles: .*", "Available styles: ...", run["stderr"] or "")
        got.append((stderr, run["status"], shown))
    equal(got, [("read", 0, "QApplication: invalid style override '\\x1b]0;pwned\\x07' passed, "
                            "ignoring it.\n\tAvailable styles: ...\n"),
                ("broken", 0, "")],
          "standard error, exit status, what it showed")


def _traced_run(desk, path, env, top, args=(), broken_stderr=False):
    """Runs the program in `top` (under strace, unless its standard error is
    a pipe whose reader has gone) until its main window shows, then closes
    it with Escape. Its exit status (see _close_main_window), the unix
    sockets it connected to, the programs it started, the folders it made
    and its standard error."""
    trace = top.rstrip("/") + ".trace"
    wrap = [] if broken_stderr else ["strace", "-f", "-qq", "-o", trace, "-e",
                                      "trace=connect,execve,mkdir,mkdirat"]
    with tempfile.TemporaryFile() as err:
        if broken_stderr:
            reader, writer = os.pipe()
            os.close(reader)
        proc = harness.spawn([*wrap, os.path.abspath(path), *args], harness.without_none(env),
                             cwd=top, stderr=writer if broken_stderr else err)
        if broken_stderr:
            os.close(writer)
        try:
            status = _close_main_window(desk, proc, window_timeout=20)
        finally:
            harness.kill_group(proc)
        err.seek(0)
        stderr = err.read().decode(errors="backslashreplace")
    lines = []
    if not broken_stderr:
        with open(trace) as f:
            lines = f.read().splitlines()
    return {"status": status, "stderr": None if broken_stderr else stderr,
            "reached": [m.group(1) for m in map(CONNECTED.match, lines) if m],
            "started": [m.group(1) for m in map(STARTED.match, lines) if m][1:],
            "made": [m.group(1) for m in map(MADE.match, lines) if m]}


def _private_folder(folder):
    try:
        st = os.lstat(folder)
    except OSError:
        return False
    return stat.S_ISDIR(st.st_mode) and st.st_uid == os.geteuid() and st.st_mode & 0o777 == 0o700


def _is_socket(name):
    try:
        return stat.S_ISSOCK(os.stat(name).st_mode)
    except OSError:
        return False


def _child(pid, name):
    """The process named `name` whose parent is pid."""
    for child in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{child}/stat") as f:
                fields = f.read().rsplit(")", 1)
            if fields[0].split("(", 1)[1] == name and int(fields[1].split()[1]) == pid:
                return int(child)
        except (OSError, IndexError, ValueError):
            pass
    raise AssertionError(f"no {name} started by {pid}")


def _bus_at(socket, env):
    """A session bus listening at socket, a path of any characters (escaped
    as D-Bus addresses are)."""
    escaped = "".join(c if c.isalnum() or c in "-_/.*" else f"%{ord(c):02x}" for c in socket)
    bus = harness.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                         "--address=unix:path=" + escaped], env,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    bus.stdout.readline()
    return bus


def _close_main_window(desk, proc, window_timeout=10):
    """Waits for the main window and closes it with Escape; the program's
    exit status, "running" where it has not ended 5 s later, or "no window"
    where none showed in window_timeout s (the status where it ended)."""
    try:
        wid = wait_for("main window", lambda: desk.window(MAIN_TITLE) or proc.poll() is not None,
                       timeout=window_timeout)
    except AssertionError:
        return "no window"
    if wid is True:
        return f"ended with {proc.returncode} and no window"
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
    # Each option's short and long form, also behind other arguments.
    texts = {"help": USAGE, "version": f"Divediz {VERSION}\n"}
    cases = ((["--help"], "help"), (["-h"], "help"), (["--version"], "version"),
             (["-v"], "version"), (["-style", "Fusion", "-v"], "version"))
    got = []
    for args, _ in cases:
        try:
            out = subprocess.run([path, *args], env=env, capture_output=True, text=True, timeout=10)
            got.append((args, out.returncode, out.stdout, out.stderr))
        except subprocess.TimeoutExpired:
            got.append((args, "still running after 10 s", None, None))
    equal(got, [(args, 0, texts[text], "") for args, text in cases],
          "arguments, status, standard output, standard error")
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
