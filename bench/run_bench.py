#!/usr/bin/env python3
"""Measures Divediz side by side with the floor program on a private Xvfb
display and prints one table: measure, Divediz, floor, ratio, target, within.
It reports and never fails on a figure; the exit status is 0 unless a
measurement could not be taken at all."""
import argparse
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PARTS = ("format", "startup", "memory", "cpu", "callgrind", "ticks", "log", "storm")
HERE = os.path.dirname(os.path.abspath(__file__))


def parse_kv(text):
    return {k: float(v) for k, v in re.findall(r"^(\w+)=([-0-9.]+)$", text, re.M)}


class Display:
    """Xvfb plus openbox with the benchmarks' own configuration (or no
    window manager)."""

    def __init__(self, runtime, wm=True):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.name = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name, XDG_RUNTIME_DIR=runtime,
                        QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = None
        if not wm:
            return
        self.wm = subprocess.Popen(
            ["openbox", "--sm-disable", "--config-file", os.path.join(HERE, "openbox-rc.xml")],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):  # until openbox has taken the screen
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                break
            time.sleep(0.05)

    def run(self, cmd, extra=None, timeout=600):
        env = dict(self.env, **(extra or {}))
        return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True)

    def close(self):
        for p in (self.wm, self.xvfb):
            if p:
                p.terminate()
                p.wait()


def cpu_ns(pid):
    """CPU time of every thread of a process, in ns (scheduler statistics)."""
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            total += int(open(f).read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def switches(pid):
    """Voluntary plus involuntary context switches of every thread."""
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            total += sum(int(v) for v in re.findall(r"ctxt_switches:\s+(\d+)", open(f).read()))
        except OSError:
            pass
    return total


def storm(exe, runtime, count):
    """Resident memory growth (KiB) of a program 3 s after another client
    has changed a property of its window `count` times; on a display
    without a window manager (openbox itself takes minutes over such a
    storm)."""
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
    import xclient
    from resident import resident_kib
    d = Display(runtime, wm=False)
    try:
        p = subprocess.Popen([exe], env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(p.pid)],
                             env=d.env, capture_output=True, text=True, timeout=20).stdout.split()[0]
        time.sleep(1)
        before = resident_kib(p.pid)
        with xclient.Client(d.env) as x:
            x.property_storm(int(win), "_DIVEDIZ_STORM", count)
        time.sleep(3)
        growth = resident_kib(p.pid) - before
        p.terminate()
        p.wait()
        return growth
    finally:
        d.close()


def start_window(d, exe, keys_after):
    """Starts a program, gives its window the focus and types what a user would."""
    p = subprocess.Popen([exe], env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(p.pid)],
                         env=d.env, capture_output=True, text=True, timeout=20).stdout.split()[0]
    d.xdo("windowactivate", "--sync", win)
    keys_after(win)
    return p, win


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True, help="build directory with app/ and bench/")
    ap.add_argument("--reps", type=int, default=21, help="start-up runs of each program")
    ap.add_argument("--mem-reps", type=int, default=3, help="memory and idle runs of each")
    ap.add_argument("--cpu-seconds", type=float, default=60, help="CPU window while running")
    ap.add_argument("--ticks", type=int, default=600, help="ticks timed for regularity")
    ap.add_argument("--lines", type=int, default=100000, help="log lines appended")
    ap.add_argument("--log-reps", type=int, default=3, help="log runs of each")
    ap.add_argument("--storm", type=int, default=500000, help="property changes in the storm")
    ap.add_argument("--only", default=",".join(PARTS),
                    help="comma-separated parts to run, of: " + ",".join(PARTS))
    ap.add_argument("--quick", action="store_true", help="short run: fewer reps, 10 s CPU")
    a = ap.parse_args()
    if a.quick:
        a.reps, a.mem_reps, a.cpu_seconds, a.ticks, a.lines, a.log_reps = 5, 1, 10, 100, 20000, 1
        a.storm = 100000
    b = os.path.abspath(a.build)
    exe = {"divediz": f"{b}/app/divediz", "floor": f"{b}/bench/divediz_floor"}
    probe = {"divediz": f"{b}/bench/divediz_probe", "floor": f"{b}/bench/divediz_floor_probe"}
    out_dir = os.path.join(b, "bench-results")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    runtime = tempfile.mkdtemp(prefix="divediz-bench-")
    os.chmod(runtime, 0o700)
    d = Display(runtime)
    r = {}  # measure -> {"divediz": x, "floor": y}
    with_faces = None  # instructions to first paint of divediz_floor_faces
    log = lambda msg: print(f"[{time.strftime('%H:%M:%S')}] {msg}", file=sys.stderr, flush=True)
    only = set(a.only.split(","))
    load0 = os.getloadavg()[0]
    try:
        if "format" in only:
            log("FormatElapsed under Google Benchmark")
            out = d.run([f"{b}/bench/format_elapsed_bench", "--benchmark_format=json",
                         "--benchmark_min_time=0.2"]).stdout
            for bm in json.loads(out)["benchmarks"]:
                r[bm["name"]] = {"divediz": bm["cpu_time"]}

        if "startup" in only:
            log(f"start-up, {a.reps} interleaved runs each (one warm-up run each first)")
            runs = {k: [] for k in exe}
            for i in range(a.reps + 1):
                for k in exe:
                    res = d.run([f"{b}/bench/xwatch", "--", exe[k]], timeout=30)
                    if res.returncode != 0:
                        raise RuntimeError(f"xwatch {k}: {res.stderr}")
                    if i:
                        runs[k].append(parse_kv(res.stdout))
            for m in ("map_ms", "paint_ms"):
                r[m] = {k: statistics.median(x[m] for x in runs[k]) for k in exe}

        if "memory" in only:
            log(f"memory 2 s after start and idle wake-ups, {a.mem_reps} runs each")
            runs = {k: [] for k in exe}
            for _ in range(a.mem_reps):
                for k in exe:
                    res = d.run([f"{b}/bench/xwatch", "--rss-at", "2000", "--idle", "3000", "--",
                                 exe[k]], timeout=30)
                    runs[k].append(parse_kv(res.stdout))
            r["rss_mib"] = {k: statistics.median(x["rss_kib"] for x in runs[k]) / 1024 for k in exe}
            r["idle_wakeups"] = {k: statistics.median(x["idle_switches"] for x in runs[k]) / 3
                                 for k in exe}

        if "cpu" in only:
            log(f"CPU while running, both programs side by side for {a.cpu_seconds:.0f} s")
            # Divediz runs with the "00:00" pattern, blink dot on, picked from the
            # popup menu: Time Pattern > third item.
            def divediz_keys(win):
                d.xdo("key", "s")
                d.xdo("mousemove", "--window", win, "250", "20", "click", "3")
                time.sleep(0.4)
                d.xdo("key", "Down", "Right")
                time.sleep(0.3)
                d.xdo("key", "Down", "Down", "Return")
            procs = {"divediz": start_window(d, exe["divediz"], divediz_keys),
                     "floor": start_window(d, exe["floor"], lambda w: d.xdo("key", "s"))}
            time.sleep(1.0)
            c0 = {k: (cpu_ns(p.pid), switches(p.pid)) for k, (p, _) in procs.items()}
            x0 = cpu_ns(d.xvfb.pid)
            t0 = time.monotonic()
            time.sleep(a.cpu_seconds)
            span = time.monotonic() - t0
            c1 = {k: (cpu_ns(p.pid), switches(p.pid)) for k, (p, _) in procs.items()}
            r["cpu_pct"] = {k: (c1[k][0] - c0[k][0]) / 1e9 / span * 100 for k in procs}
            r["run_wakeups"] = {k: (c1[k][1] - c0[k][1]) / span for k in procs}
            r["xvfb_cpu_pct"] = {"divediz": (cpu_ns(d.xvfb.pid) - x0) / 1e9 / span * 100}
            for k, (p, win) in procs.items():  # pause both, then count what still wakes
                d.xdo("windowactivate", "--sync", win)
                d.xdo("key", "p")
            time.sleep(0.5)
            s0 = {k: switches(p.pid) for k, (p, _) in procs.items()}
            time.sleep(3)
            r["paused_wakeups"] = {k: (switches(p.pid) - s0[k]) / 3 for k, (p, _) in procs.items()}
            for p, _ in procs.values():
                p.terminate()
                p.wait()

        if "callgrind" in only:
            log("instructions per display tick under callgrind (50 ticks after 10)")
            cases = [("divediz", probe["divediz"], {}), ("floor", probe["floor"], {}),
                     ("divediz_min", probe["divediz"], {"BENCH_PATTERN": "hh:nn"})]
            for name, prog, extra in cases:
                out = os.path.join(out_dir, f"callgrind.{name}")
                res = d.run(["valgrind", "--tool=callgrind", "--instr-atstart=no",
                             f"--callgrind-out-file={out}.%p", prog],
                            dict(extra, BENCH_MODE="callgrind", BENCH_TICKS="50"))
                ticks = parse_kv(res.stdout).get("ticks")
                dump = [f for f in glob.glob(out + ".*.1")][0]
                total = int(re.search(r"^totals:\s+(\d+)", open(dump).read(), re.M).group(1))
                r.setdefault("ir_tick" if name != "divediz_min" else "ir_tick_min", {})[
                    name.split("_")[0]] = total / ticks
            r["ir_tick_min"]["floor"] = r["ir_tick"]["floor"]
            # Start-up in instructions, repeatable where wall time is not:
            # everything from exec until xwatch sees the first paint.
            r["ir_startup"] = {}
            faces = f"{b}/bench/divediz_floor_faces"
            programs = {**exe, **({"floor_faces": faces} if os.path.exists(faces) else {})}
            for k, program in programs.items():
                out = os.path.join(out_dir, f"callgrind.startup.{k}")
                d.run([f"{b}/bench/xwatch", "--", "valgrind", "--tool=callgrind",
                       f"--callgrind-out-file={out}", program], timeout=120)
                text = open(out).read()
                r["ir_startup"][k] = int(re.search(r"^totals:\s+(\d+)", text, re.M).group(1))
            with_faces = r["ir_startup"].pop("floor_faces", None)

        if "ticks" in only:
            log(f"tick regularity, {a.ticks} ticks, both programs side by side")
            env = dict(d.env, BENCH_MODE="ticks", BENCH_TICKS=str(a.ticks))
            ps = {k: subprocess.Popen([probe[k]], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True) for k in probe}
            ticks = {k: parse_kv(p.communicate(timeout=a.ticks / 10 + 60)[0])
                     for k, p in ps.items()}
            r["tick_p99"] = {k: ticks[k]["offset_p99_ms"] for k in ticks}
            r["tick_max"] = {k: ticks[k]["offset_max_ms"] for k in ticks}

        if "log" in only:
            sizes = sorted({1000, 10000, a.lines})
            log(f"log growth and quit, {', '.join(map(str, sizes))} lines, closed and open, "
                f"{a.log_reps} runs each")
            # Interleaved repetitions: CPU time per line on a shared machine
            # jitters, so the medians of the per-run figures are reported.
            runs = {}  # (state, lines, program) -> [figures of one run]
            for _ in range(a.log_reps):
                for state in ("closed", "open"):
                    for n in sizes:
                        for k in probe:
                            res = d.run([probe[k]], {"BENCH_MODE": "log", "BENCH_LINES": str(n),
                                                     "BENCH_LOG_STATE": state})
                            runs.setdefault((state, n, k), []).append(parse_kv(res.stdout))
            for (state, n, k), v in runs.items():
                per_line = statistics.median(
                    (x["rss_after_kib"] - x["rss_before_kib"]) * 1024 / n for x in v)
                r.setdefault(f"log_{state}_{n}_bytes", {})[k] = per_line
                r.setdefault(f"log_{state}_{n}_quit", {})[k] = statistics.median(
                    x["quit_ms"] for x in v)
            big = {k: runs[("open", a.lines, k)] for k in probe}
            logs = {k: {m: statistics.median(x[m] for x in v) for m in v[0]}
                    for k, v in big.items()}
            r["log_flat"] = {k: statistics.median(x["last_us_per_line"] / x["first_us_per_line"]
                                                  for x in v) for k, v in big.items()}
            r["log_us"] = {k: v["last_us_per_line"] for k, v in logs.items()}
            growth = {k: (v["rss_after_kib"] - v["rss_before_kib"]) / 1024 for k, v in logs.items()}
            r["log_mem_text"] = {"divediz": growth["divediz"],
                                 "floor": logs["divediz"]["text_bytes"] / 2**20}
            r["log_mem_plain"] = growth
            r["log_sizes"] = sizes
        if "storm" in only:
            log(f"memory after {a.storm} property changes of the window, each program")
            r["storm_mib"] = {k: storm(exe[k], runtime, a.storm) / 1024 for k in exe}
    finally:
        d.close()
        shutil.rmtree(runtime, ignore_errors=True)

    print(f"Load average (1 min) before and after: {load0:.2f}, {os.getloadavg()[0]:.2f}"
          f" on {os.cpu_count()} cores\n")
    with open(os.path.join(out_dir, "results.json"), "w") as f:
        json.dump(r, f, indent=1)
    print_table(r, a)
    if with_faces:
        print(f"\nThe floor with Divediz's further faces (divediz_floor_faces): {with_faces:,} "
              f"instructions to first paint, {with_faces / r['ir_startup']['floor']:.2f}x the floor; "
              f"Divediz {r['ir_startup']['divediz'] / with_faces:.2f}x that")
    print(f"\nRaw figures and callgrind profiles: {out_dir}")


def print_table(r, a):
    ratio = lambda m: r[m]["divediz"] / r[m]["floor"] if r[m].get("floor") else None
    rows = []

    def row(name, m, unit, limit, kind="ratio", fmt="{:.1f}"):
        if m not in r:
            return
        dv, fl = r[m]["divediz"], r[m].get("floor")
        q = ratio(m)
        if kind == "ratio":
            ok = q is not None and q <= limit
            target = f"<= {limit:.2f}x"
        elif kind == "abs":
            ok = dv <= limit
            target = f"<= {fmt.format(limit)} {unit}".strip()
        else:
            ok, target = None, "(for reference)"
        rows.append((name, f"{fmt.format(dv)} {unit}".strip(),
                     "-" if fl is None else f"{fmt.format(fl)} {unit}".strip(),
                     "-" if q is None else f"{q:.2f}x", target,
                     "-" if ok is None else ("yes" if ok else "NO")))

    row("start-up: exec to window mapped", "map_ms", "ms", 1.15)
    row("start-up: exec to first paint", "paint_ms", "ms", 1.15)
    row("start-up: instructions to first paint", "ir_startup", "", 1.15, fmt="{:,.0f}")
    row("resident memory 2 s after start", "rss_mib", "MiB", 1.15)
    row(f"CPU while running ({a.cpu_seconds:.0f} s, % of a core)", "cpu_pct", "%", 1.1,
        fmt="{:.2f}")
    row("wake-ups/s while running", "run_wakeups", "/s", 0, "info")
    row("X server CPU, both running (%)", "xvfb_cpu_pct", "%", 0, "info", fmt="{:.2f}")
    row("wake-ups/s stopped after start", "idle_wakeups", "/s", 0, "abs", fmt="{:.2f}")
    row("wake-ups/s stopped after pause", "paused_wakeups", "/s", 0, "abs", fmt="{:.2f}")
    row("instructions per display tick", "ir_tick", "", 1.2, fmt="{:,.0f}")
    row("instructions per tick, 00:00 + blink", "ir_tick_min", "", 0, "info", fmt="{:,.0f}")
    row(f"tick regularity: p99 |interval-100 ms|", "tick_p99", "ms", 2.0, "abs", fmt="{:.2f}")
    row(f"tick regularity: max |interval-100 ms|", "tick_max", "ms", 0, "info", fmt="{:.2f}")
    row(f"log: CPU per line, last/first 10k lines", "log_flat", "", 1.25, "abs", fmt="{:.2f}")
    row(f"log: CPU per line, last 10k lines", "log_us", "us", 0, "info", fmt="{:.1f}")
    row(f"log: memory growth vs text size", "log_mem_text", "MiB", 2.0)
    row(f"log: memory growth vs plain text edit", "log_mem_plain", "MiB", 1.15)
    for state in ("closed", "open"):
        for n in r.get("log_sizes", []):
            kind = "ratio" if n == a.lines else "info"
            row(f"log {state}, {n:,} lines: memory per line vs plain text box",
                f"log_{state}_{n}_bytes", "B", 1.1, kind, fmt="{:.0f}")
            row(f"log {state}, {n:,} lines: quit vs plain text box",
                f"log_{state}_{n}_quit", "ms", 1.1, kind)
    row(f"memory growth after {a.storm:,} property changes", "storm_mib", "MiB", 0, "info")
    for name in ("BM_FormatElapsed_ms", "BM_FormatElapsed_sec", "BM_FormatElapsed_min"):
        row(f"FormatElapsed {name.split('_')[-1]} (ns/call)", name, "ns", 100, "abs")

    head = ("measure", "Divediz", "floor", "ratio", "target", "within")
    widths = [max(len(str(x[i])) for x in rows + [head]) for i in range(6)]
    line = lambda x: "  ".join(str(v).ljust(w) for v, w in zip(x, widths)).rstrip()
    print(line(head))
    print(line(["-" * w for w in widths]))
    for x in rows:
        print(line(x))


if __name__ == "__main__":
    main()
