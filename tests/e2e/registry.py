"""The one scenario registry of the end-to-end tests, and the running of a
group of scenarios with its summary line.

A scenario is fn(prog) or, with custom_launch, fn(desk, path) that starts
the program itself. It belongs to one or more groups (a group is what one
run on one desktop goes through); `platforms` names the ways of running
the program it applies to ("x11", "wine", or a Wayland mode), by default
every way its groups are run. A scenario that the desktop's declared
capabilities say does not apply where it runs calls not_applicable() and
is named as such (it counts neither as passed nor as skipped); one that
should apply but could not run (the desktop cannot show what it reads)
calls skip() and is reported as skipped. A run may leave some scenarios
out (run as tests of their own), and its summary line counts them.

A run never repeats a scenario, except once for a Glitch: a named,
recognised fault of the platform under the program (not of the program),
raised with the evidence that tells it; the summary counts every retry,
those of a single step inside a scenario too (retried_inside)."""
import time
import traceback

GROUPS = {}


def scenario(*groups, custom_launch=False, platforms=None):
    """Registers fn in each of groups; platforms: None (all) or a tuple."""
    def add(fn):
        fn.custom_launch = custom_launch
        fn.platforms = platforms
        for group in groups:
            GROUPS.setdefault(group, []).append((fn.__name__, fn))
        return fn
    return add


class Skipped(Exception):
    """The scenario could not run here."""


class NotApplicable(Skipped):
    """What the scenario checks does not apply to this desktop, by its
    declared capabilities."""


def skip(reason):
    raise Skipped(reason)


def not_applicable(reason):
    raise NotApplicable(reason)


class RestNotApplicable(Exception):
    """What the scenario checked so far passed; the rest does not apply to
    this desktop, by its declared capabilities."""


def rest_not_applicable(reason):
    """Ends a scenario whose first part ran and passed and whose further
    checks do not apply here: it passes, and the line says what was left."""
    raise RestNotApplicable(reason)


class Glitch(AssertionError):
    """A recognised fault of the platform: `name` says which, `evidence` what
    was seen that tells it from a fault of the program."""

    def __init__(self, name, evidence):
        super().__init__(f"{name}: {evidence}")
        self.name, self.evidence = name, evidence


def check(cond, msg):
    if not cond:
        raise AssertionError(msg)


def equal(got, want, what):
    if got != want:
        raise AssertionError(f"{what}: got {got!r}, want {want!r}")


_running = None  # (the Summary, the scenario's name) while a scenario runs


def retried_inside(what, evidence):
    """An outside tool's glitch that a step of the harness tried once more
    (not the scenario): printed with its evidence and counted in the
    summary's retries like a scenario's."""
    summary, name = _running or (None, "outside a scenario")
    print(f"RETRY inside {name}: {what}; evidence: {evidence}", flush=True)
    if summary is not None:
        summary.retried.append(f"{name} ({what})")


def part_not_applicable(what, reason):
    """A check of a scenario that the desktop's declared capabilities say
    does not apply here, while the scenario's other checks run on: printed
    with the reason and counted in the summary's not applicable."""
    summary, name = _running or (None, "outside a scenario")
    print(f"NOT APPLICABLE inside {name}: {what}: {reason}", flush=True)
    if summary is not None:
        summary.not_applicable.append(f"{name} ({what})")


class Summary:
    def __init__(self):
        self.passed, self.failed, self.skipped, self.retried = [], [], [], []
        self.not_applicable, self.left_out = [], []
        self.started = time.monotonic()

    def line(self):
        """The counts; those left out of the run, where any were, last."""
        left_out = f", {len(self.left_out)} left out" if self.left_out else ""
        return (f"{len(self.passed)} passed, {len(self.failed)} failed, "
                f"{len(self.skipped)} skipped, {len(self.retried)} retried, "
                f"{len(self.not_applicable)} not applicable{left_out}")

    def exit_code(self):
        return 1 if self.failed else 0


def _attempt(name, body):
    """Runs body once: "pass" (with the part that did not apply, if any),
    ("n/a", reason), ("skip", reason), ("glitch", Glitch) or "fail"."""
    try:
        body()
    except RestNotApplicable as why:
        return "pass", str(why)
    except NotApplicable as why:
        return "n/a", str(why)
    except Skipped as why:
        return "skip", str(why)
    except Glitch as glitch:
        return "glitch", glitch
    except Exception:  # noqa: BLE001 (a scenario may fail in any way)
        traceback.print_exc()
        return "fail", None
    return "pass", None


def run_scenario(name, body, summary):
    """Runs body(), printing PASS, FAIL or SKIP with the time it took; one
    Glitch is printed with its evidence and the scenario run once more."""
    global _running
    _running = (summary, name)  # for retried_inside
    try:
        return _run_scenario(name, body, summary)
    finally:
        _running = None


def _run_scenario(name, body, summary):
    started = time.monotonic()
    outcome, detail = _attempt(name, body)
    if outcome == "glitch":
        summary.retried.append(name)
        print(f"RETRY {name}: {detail.name} (a fault of the platform, not of the program); "
              f"evidence: {detail.evidence}", flush=True)
        outcome, detail = _attempt(name, body)
        if outcome == "glitch":
            print(f"{detail.name} again: {detail.evidence}", flush=True)
            outcome = "fail"
    took = f"({time.monotonic() - started:.2f} s)"
    if outcome == "pass":
        summary.passed.append(name)
        rest = f"; the rest not applicable: {detail}" if detail else ""
        print(f"PASS {name} {took}{rest}", flush=True)
    elif outcome == "n/a":
        summary.not_applicable.append(name)
        print(f"NOT APPLICABLE {name}: {detail}", flush=True)
    elif outcome == "skip":
        summary.skipped.append(name)
        print(f"SKIP {name}: {detail}", flush=True)
    else:
        summary.failed.append(name)
        print(f"FAIL {name} {took}", flush=True)
    return outcome == "pass"


def run_group(group, platform, run_one, only=(), after_failure=None, left_out=()):
    """Runs the group's scenarios (those named in `only`, if any, and none
    named in `left_out`: each run as a test of its own) for the platform;
    run_one(fn) runs one. Ends with the summary line; returns the Summary."""
    summary = Summary()
    scenarios = GROUPS.get(group, [])
    unknown = (set(only) | set(left_out)) - {name for name, _ in scenarios}
    if unknown:
        raise SystemExit(f"no scenario {sorted(unknown)} in group {group}")
    for name, fn in scenarios:
        if only and name not in only:
            continue
        if name in left_out:
            summary.left_out.append(name)
            print(f"LEFT OUT {name}: run on its own", flush=True)
            continue
        if fn.platforms is not None and platform not in fn.platforms:
            summary.not_applicable.append(name)
            print(f"NOT APPLICABLE {name}: not on {platform} (only {', '.join(fn.platforms)})",
                  flush=True)
            continue
        if not run_scenario(name, lambda: run_one(fn), summary) and after_failure:
            after_failure(name)
    print(f"{group} on {platform}: total {time.monotonic() - summary.started:.2f} s")
    print(summary.line(), flush=True)
    return summary
