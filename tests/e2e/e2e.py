#!/usr/bin/python3
"""Divediz end to end: runs one group of scenarios against the built program
on a private desktop. Usage: e2e.py PROGRAM GROUP [--wm=NAME] [--screen=WxH]
[--screens=N] [--monitors=N] [--wine-prefix=PREFIX [--msi=PATH]]
[--except=SCENARIO[,SCENARIO...]] [SCENARIO...]. NAME is an X11 window
manager (desktop_x11.WINDOW_MANAGERS, the default openbox), none for a bare
X server, or a Wayland desktop (DESKTOPS below: kwin_wayland is KWin's
XWayland; every desktop offers what desktop.py declares); an X11 display has N screens of WxH (one of 1280x1024 by
default); with --monitors=N, the display is Xorg's dummy driver with N
monitors of 1920x1080 side by side (group monitors). With --wine-prefix, PROGRAM is divediz.exe, run under Wine from
a copy of PREFIX (group wine), on Wine's own desktop (--wm=wine) or under
an X11 window manager; without --wm, on both in turn; --msi names the
installer its scenario installs, starts and uninstalls. --except leaves
the scenarios it names out of the run (each "LEFT OUT name"; CTest runs
them as tests of their own). Each desktop's run ends with "N passed,
N failed, N skipped, N retried, N not applicable" (and ", N left out"
where --except left some out); exits 1 on a failure."""
import os
import sys
import time

import harness
from desktop_gnome_shell import GnomeShellDesktop
from desktop_kwin import KWinDesktop, KWinXWaylandDesktop
from desktop_mutter import MutterDesktop, MutterXWaylandDesktop
from desktop_sway import SwayDesktop
from desktop_wayland import run_as_user
from desktop_wine import WineDesktop, WineOwnDesktop
from desktop_x11 import X11Desktop, XorgMonitorsDesktop
from program import Program

import scenarios_main  # noqa: F401  (each module registers its scenarios)
import scenarios_windows  # noqa: F401
import scenarios_system  # noqa: F401
import scenarios_desktops  # noqa: F401
import scenarios_faults  # noqa: F401
import scenarios_hostile  # noqa: F401
import scenarios_session  # noqa: F401
import scenarios_wine  # noqa: F401
import scenarios_typing  # noqa: F401
import scenarios_installer  # noqa: F401
import scenarios_monitors  # noqa: F401
from registry import GROUPS, Skipped, run_group

# The Wayland desktops by name, and those that must not run as root.
DESKTOPS = {"sway_native": lambda screen: SwayDesktop(False, screen),
            "sway_xwayland": lambda screen: SwayDesktop(True, screen),
            "kwin_wayland_native": lambda screen: KWinDesktop(screen),
            "kwin_wayland": lambda screen: KWinXWaylandDesktop(screen),
            "mutter_xwayland": lambda screen: MutterXWaylandDesktop(screen),
            "mutter_native": lambda screen: MutterDesktop(screen),
            "gnome_shell_xwayland": lambda screen: MutterXWaylandDesktop(screen, shell=True),
            "gnome_shell_native": lambda screen: GnomeShellDesktop(screen)}
UNPRIVILEGED = ("sway_native", "sway_xwayland")
# The desktops of the program under Wine when none is named.
WINE_DESKTOPS = ("wine", "openbox")


def run_one(desk, path, fn):
    """One scenario with a program of its own (or one it starts itself). A
    failure after a part of the desktop itself has ended says so; a
    scenario after which a part of the desktop has ended fails."""
    try:
        if fn.custom_launch:
            fn(desk, path)
        else:
            prog = Program(desk, path)
            try:
                fn(prog)
            finally:
                prog.close()
        if harness.ended(desk):
            raise AssertionError("a part of the desktop ended during the scenario")
    except Skipped:
        raise
    except Exception:
        for line in harness.ended(desk):
            print(f"the desktop: {line}", flush=True)
        raise


def desktop(wm, screen, screens, wine_prefix=None, msi=None, monitors=None):
    if monitors:
        return XorgMonitorsDesktop(wm=None if wm == "none" else wm, monitors=monitors)
    if wine_prefix:
        if wm == "wine":
            return WineOwnDesktop(wine_prefix, msi=msi)
        return WineDesktop(wine_prefix, wm=wm, msi=msi)
    if wm in DESKTOPS:
        return DESKTOPS[wm](screen)
    return X11Desktop(wm=None if wm == "none" else wm, screen=screen, screens=screens)


def main(argv):
    if len(argv) < 3 or argv[2] not in GROUPS:
        raise SystemExit(f"usage: e2e.py PROGRAM GROUP [SCENARIO...]; groups: {sorted(GROUPS)}")
    path, group = argv[1], argv[2]
    opts = dict(a[2:].split("=", 1) for a in argv[3:] if a.startswith("--"))
    only = {a for a in argv[3:] if not a.startswith("--")}
    left_out = set(filter(None, opts.get("except", "").split(",")))
    if only & left_out:
        raise SystemExit(f"e2e.py: {sorted(only & left_out)} both named and left out")
    wine_prefix = opts.get("wine-prefix")
    if (group == "wine") != bool(wine_prefix):
        raise SystemExit("e2e.py: group wine, and only it, runs under Wine (--wine-prefix=PREFIX)")
    wms = [opts["wm"]] if "wm" in opts else list(WINE_DESKTOPS) if wine_prefix else ["openbox"]
    if wms[0] in UNPRIVILEGED and os.getuid() == 0:
        return run_as_user(argv[1:])
    failed = False
    for wm in wms:
        t0 = time.monotonic()
        with desktop(wm, opts.get("screen", "1280x1024"), int(opts.get("screens", "1")),
                     wine_prefix, opts.get("msi"), int(opts.get("monitors", "0"))) as desk:
            print(f"{wm} desktop up in {time.monotonic() - t0:.2f} s", flush=True)
            summary = run_group(group, desk.platform, lambda fn: run_one(desk, path, fn), only,
                                after_failure=desk.at_failure, left_out=left_out)
        failed = failed or summary.exit_code() != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
