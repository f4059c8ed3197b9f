"""Scenario registry: scenario(group) adds a function to a CTest group."""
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
