#!/usr/bin/env python3
"""Start-up of the Windows build beside the floor built with the same static
Qt, under Wine on a private Xvfb with openbox: the time from exec to the
first top-level window mapped and first drawn into (bench/xwatch), the two
programs started in turn, each first in every other round; the fastest
and the median of many runs. Wine
counts no instructions, so time is the measure; the fastest run is the one
least disturbed by other work on the machine. Reports only.
  bench/wine_start.py XWATCH DIVEDIZ_EXE FLOOR_EXE WINEPREFIX [--reps N]"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from run_bench import Display, parse_kv

WINE_DIR = "/usr/lib/wine"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    for name in ("xwatch", "divediz", "floor", "prefix"):
        ap.add_argument(name)
    ap.add_argument("--reps", type=int, default=21, help="runs of each program (one warm-up first)")
    a = ap.parse_args()
    runtime = tempfile.mkdtemp(prefix="divediz-wine-bench-")
    os.chmod(runtime, 0o700)
    d = Display(runtime)
    prefix = os.path.join(runtime, "wineprefix")
    loader = shutil.which("wine64") or os.path.join(WINE_DIR, "wine64")
    server = shutil.which("wineserver") or os.path.join(WINE_DIR, "wineserver")
    # A copy of the prefix (Wine writes into it) and a wineserver kept
    # running, so that no run pays for starting one.
    subprocess.run(["cp", "-a", a.prefix, prefix], check=True)
    wine = {"WINEPREFIX": prefix, "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe="}
    kept = subprocess.Popen([server, "-f", "-p"], env=dict(d.env, **wine),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Wine's first command in the prefix starts its own processes (services,
    # the desktop's explorer), which keep the output they were handed: here
    # none, so that a run whose output is read ends when the run does.
    subprocess.run([loader, "cmd.exe", "/c", "exit"], env=dict(d.env, **wine), timeout=120,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    exe = {"divediz": a.divediz, "floor": a.floor}
    runs = {k: [] for k in exe}
    try:
        for i in range(a.reps + 1):
            # Each program goes first in every other round: the first start
            # after a program has ended runs slower under Wine.
            for k in list(exe)[::1 if i % 2 else -1]:
                res = d.run([a.xwatch, "--", loader, exe[k]], wine, timeout=60)
                got = parse_kv(res.stdout)
                if res.returncode != 0 or got.get("paint_ms", -1) < 0:
                    raise RuntimeError(f"xwatch {k}: {res.stdout}{res.stderr}")
                if i:
                    runs[k].append(got)
    finally:
        subprocess.run([server, "-k"], env=dict(d.env, **wine), capture_output=True)
        kept.wait(timeout=30)
        d.close()
        shutil.rmtree(runtime, ignore_errors=True)
    print(f"{'ms from exec':<16}{'divediz':>10}{'floor':>10}{'ratio':>8}")
    for m in ("map_ms", "paint_ms"):
        for name, pick in (("fastest", min), ("median", statistics.median)):
            dv, fl = (pick(x[m] for x in runs[k]) for k in exe)
            print(f"{m[:-3] + ' ' + name:<16}{dv:>10.0f}{fl:>10.0f}{dv / fl:>8.2f}")
    print(f"({a.reps} runs each, in turn, each first in every other round)")


if __name__ == "__main__":
    sys.exit(main())
