#!/usr/bin/python3
"""Divediz end to end: runs one group of scenarios against the built program
on a private desktop. Usage: e2e.py PROGRAM GROUP [--wm=NAME] [--screen=WxH]
[--screens=N] [SCENARIO...]. NAME is an X11 window manager
(harness.WINDOW_MANAGERS, the default openbox; kwin_wayland: KWin's
XWayland), none for a bare X server, or a Wayland desktop (wayland.DESKTOPS:
sway_native, sway_xwayland, kwin_wayland_native, mutter_xwayland,
mutter_native, gnome_shell_xwayland, gnome_shell_native); an X11 display has
N screens of WxH (one of 1280x1024 by default). Ends with "N passed,
N failed, N skipped, N retried"; exits 1 on a failure."""
import os
import sys
import time

import harness
import wayland
from program import Program

import scenarios_main  # noqa: F401  (each module registers its scenarios)
import scenarios_windows  # noqa: F401
import scenarios_system  # noqa: F401
import scenarios_desktops  # noqa: F401
import scenarios_faults  # noqa: F401
import scenarios_hostile  # noqa: F401
from registry import GROUPS, Skipped, run_group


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


def desktop(wm, screen, screens):
    if wm in wayland.DESKTOPS:
        return wayland.DESKTOPS[wm](screen)
    return harness.Desktop(wm=None if wm == "none" else wm, screen=screen, screens=screens)


def main(argv):
    if len(argv) < 3 or argv[2] not in GROUPS:
        raise SystemExit(f"usage: e2e.py PROGRAM GROUP [SCENARIO...]; groups: {sorted(GROUPS)}")
    path, group = argv[1], argv[2]
    opts = dict(a[2:].split("=", 1) for a in argv[3:] if a.startswith("--"))
    only = {a for a in argv[3:] if not a.startswith("--")}
    wm = opts.get("wm", "openbox")
    if wm in wayland.UNPRIVILEGED and os.getuid() == 0:
        return wayland.run_as_user(argv[1:])
    t0 = time.monotonic()
    with desktop(wm, opts.get("screen", "1280x1024"), int(opts.get("screens", "1"))) as desk:
        print(f"{wm} desktop up in {time.monotonic() - t0:.2f} s", flush=True)
        summary = run_group(group, desk.platform, lambda fn: run_one(desk, path, fn), only)
    return summary.exit_code()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
