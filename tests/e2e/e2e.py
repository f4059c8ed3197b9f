#!/usr/bin/python3
"""Divediz end to end: runs one group of scenarios against the built program
on a private X desktop.  Usage: e2e.py PROGRAM GROUP [--wm=NAME|none]
[--screen=WxH] [--screens=N] [SCENARIO...] (the window manager defaults to
openbox, the display to one X screen of 1280x1024).
Ends with "N passed, N failed, N skipped, N retried"; exits 1 on a failure."""
import sys
import time

import harness
from program import Program

import scenarios_main  # noqa: F401  (each module registers its scenarios)
import scenarios_windows  # noqa: F401
import scenarios_system  # noqa: F401
import scenarios_desktops  # noqa: F401
import scenarios_faults  # noqa: F401
import scenarios_hostile  # noqa: F401
from registry import GROUPS, run_group


def run_one(desk, path, fn):
    """One scenario with a program of its own (or one it starts itself)."""
    if fn.custom_launch:
        fn(desk, path)
        return
    prog = Program(desk, path)
    try:
        fn(prog)
    finally:
        prog.close()


def main(argv):
    if len(argv) < 3 or argv[2] not in GROUPS:
        raise SystemExit(f"usage: e2e.py PROGRAM GROUP [SCENARIO...]; groups: {sorted(GROUPS)}")
    path, group = argv[1], argv[2]
    opts = dict(a[2:].split("=", 1) for a in argv[3:] if a.startswith("--"))
    only = {a for a in argv[3:] if not a.startswith("--")}
    wm = opts.get("wm", "openbox")
    t0 = time.monotonic()
    screen = opts.get("screen", "1280x1024")
    screens = int(opts.get("screens", "1"))
    with harness.Desktop(wm=None if wm == "none" else wm, screen=screen, screens=screens) as desk:
        print(f"desktop up in {time.monotonic() - t0:.2f} s", flush=True)
        summary = run_group(group, desk.platform, lambda fn: run_one(desk, path, fn), only)
    return summary.exit_code()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
