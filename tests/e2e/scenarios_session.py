"""What a user's session does around the program: the time zone changing
while it runs (a laptop taken to another zone: /etc/localtime replaced,
TZ unset), and a session manager that answers, does not answer, or asks
to save the session and bring it back at the next login."""
import os
import subprocess
import tempfile
import time

import harness
from forms import MAIN_TITLE
from harness import wait_for
from program import Program
from registry import equal, scenario
from steps import parse_line, seconds

# Zones without summer time, by their offset from universal time in seconds.
ZONES = {"Etc/GMT-5": 5 * 3600, "Etc/GMT+3": -3 * 3600, "Asia/Kolkata": 5 * 3600 + 1800,
         "Etc/UTC": 0}


def _zone_of(stamp, before, after):
    """The zone of ZONES in which the stamp is the local time of a moment
    between the two universal times (seconds), or the stamp itself."""
    for zone, offset in ZONES.items():
        shown = {time.strftime("%H:%M:%S", time.gmtime(t + offset))
                 for t in range(int(before), int(after) + 1)}
        if stamp in shown:
            return zone
    return f"no zone ({stamp})"


@scenario("session", custom_launch=True, platforms=("x11",))
def stamps_follow_a_new_zone(desk, path):
    """Each log stamp is the local time of its moment in the zone then in
    force: the zone changes between Start and Interim, and again after a
    Reset; the elapsed times go on as before."""
    prog = Program(desk, path, env={"TZ": None}, wrap=desk.zone_wrap("Etc/GMT-5"))
    try:
        steps = [(None, "s"), ("Etc/GMT+3", "s"), (None, "p"), (None, "r"),
                 ("Asia/Kolkata", "s")]
        moments, count = [], 0
        for zone, key in steps:
            if zone:
                desk.change_zone(prog.pid, zone)
            prog.focus_main()
            before = time.time()
            prog.keys(key)
            count += 2 if key == "r" else 1  # a Reset adds "---"
            prog.wait_log(count)
            moments.append((before, time.time()))
        lines = [parse_line(ln) for ln in prog.log_lines() if ln != "---"]
        # Each line's elapsed time against the time the test saw go by from
        # the run's start to the line's event (the Reset of a paused run
        # logs the time at the Pause); a zone that bent it would be hours off.
        events, starts = [0, 1, 2, 2, 4], [0, 0, 0, 0, 4]
        got = []
        for i, (elapsed, label, stamp) in enumerate(lines):
            (event_from, event_to), (start_from, start_to) = moments[events[i]], moments[starts[i]]
            right = event_from - start_to - 0.001 <= seconds(elapsed) <= event_to - start_from
            got.append((label.strip(), _zone_of(stamp, *moments[i]), right))
        equal(got, [("Start", "Etc/GMT-5", True), ("Interim", "Etc/GMT+3", True),
                    ("Pause", "Etc/GMT+3", True), ("Reset", "Etc/GMT+3", True),
                    ("Start", "Asia/Kolkata", True)],
              "each line's label, the zone of its stamp, whether its elapsed time is right")
    finally:
        prog.close()


SILENT = 'divediz: the session manager "{}" (SESSION_MANAGER) does not answer; going without it\n'
# The restart hint "never" (SmRestartNever) and "if running" (Qt's default).
NEVER = "property RestartStyleHint 3"


@scenario("session", custom_launch=True, platforms=("x11",))
def session_manager_that_does_not_answer(desk, path):
    """A session manager that takes the connection and never answers (a
    socket, or a stopped manager), or that takes no more connections (a
    stopped manager whose queue of them is full), is given up after a few
    seconds: the window shows and one line says so."""
    got, want = [], []
    # How SESSION_MANAGER names the manager: as libICE does (an abstract
    # name, then the socket's path), by the path alone, or by a path
    # that libICE tries as an abstract name first.
    forms = {"as named": lambda local, path: f"{local},unix/{path}",
             "path": lambda local, path: f"unix/{path}",
             "local path": lambda local, path: local.replace(":@", ":", 1)}
    for case, form in (("silent socket", "as named"), ("silent socket", "path"),
                       ("silent socket", "local path"), ("stopped manager", "as named"),
                       ("stopped manager, its queue full", "as named")):
        manager = desk.session_manager(silent=case == "silent socket")
        local, unix = manager.address.split(",")
        address = forms[form](local, unix.split("/", 1)[1])
        try:
            if case.startswith("stopped manager"):
                manager.stop()
            if case.endswith("queue full"):
                manager.fill_queue()
            run = _run(desk, path, {"SESSION_MANAGER": address})
        finally:
            manager.close()
        got.append((case, form, run["status"], run["stderr"]))
        want.append((case, form, 0, SILENT.format(address)))
    equal(got, want, "case, how it is named, exit status, standard error")


@scenario("session", custom_launch=True, platforms=("x11",))
def session_manager_never_restarts_it(desk, path):
    """Asked to save itself, the program tells the session manager never to
    restart it; started as a saved session brings it back (-session ID), it
    joins the session as a new client, not as the one saved (-session or
    --session, anywhere on the command line)."""
    saved = "10b7c3f2a1d4e5f6_1797555209_874248"
    got, want = [], []
    for args in ([], ["-session", saved], ["-style", "Fusion", "--session", saved]):
        manager = desk.session_manager()
        try:
            run = _run(desk, path, {"SESSION_MANAGER": manager.address}, args)
            wait_for("the connection closed", lambda: "closed" in manager.lines())
        finally:
            manager.close()
        seen = [ln for ln in manager.lines()
                if ln.split(" ")[0] in ("register", "saved", "closed")
                or ln.startswith("property RestartStyleHint")]
        got.append((args, run["status"], run["stderr"], seen))
        want.append((args, 0, "", ['register ""', NEVER, "saved 1", "closed"]))
    equal(got, want, "arguments, exit status, standard error, what the manager was told")


def _run(desk, path, env, args=()):
    """Starts the program, waits (10 s at most) for its main window and
    closes it with Escape: its exit status ("no window" where none showed,
    "running" where it did not end) and standard error."""
    with tempfile.TemporaryFile() as err:
        proc = harness.spawn([os.path.abspath(path), *args],
                             harness.without_none(desk.program_env(env)), stderr=err)
        try:
            status = "no window"
            try:
                wid = wait_for("main window", lambda: desk.window(MAIN_TITLE), timeout=10)
            except AssertionError:
                wid = None
            if wid:
                time.sleep(0.3)
                desk.x(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
                desk.x(["xdotool", "key", "--window", str(wid), "Escape"])
                try:
                    status = proc.wait(5)
                except subprocess.TimeoutExpired:
                    status = "running"
        finally:
            harness.kill_group(proc)
        err.seek(0)
        return {"status": status, "stderr": err.read().decode(errors="backslashreplace")}
