"""Scenario registry: scenario(group) adds a function to a CTest group."""
import time
import traceback

GROUPS = {}


def scenario(group, custom_launch=False):
    """Registers fn(prog) or, with custom_launch, fn(desk, path) that starts
    the program itself."""
    def add(fn):
        fn.custom_launch = custom_launch
        GROUPS.setdefault(group, []).append((fn.__name__, fn))
        return fn
    return add


def check(cond, msg):
    if not cond:
        raise AssertionError(msg)


def equal(got, want, what):
    if got != want:
        raise AssertionError(f"{what}: got {got!r}, want {want!r}")


def run_scenario(name, body, failures):
    """Runs body(), printing PASS or FAIL with the time it took; a failure
    is added to failures with its traceback printed. True when it passed."""
    started = time.monotonic()
    try:
        body()
    except Exception:  # noqa: BLE001 (a scenario may fail in any way)
        failures.append(name)
        print(f"FAIL {name} ({time.monotonic() - started:.2f} s)", flush=True)
        traceback.print_exc()
        return False
    print(f"PASS {name} ({time.monotonic() - started:.2f} s)", flush=True)
    return True
