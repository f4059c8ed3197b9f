#!/usr/bin/python3
"""The scenario registry's own checks, without a desktop: what a group run
prints and counts, and how CTest reads its summary line. Usage:
registry_test.py SKIPPED_RE, the regular expression by which CTest reports
a test as skipped (DIVEDIZ_E2E_SKIPPED)."""
import contextlib
import io
import re
import sys
import unittest

import registry
from registry import not_applicable, scenario, skip

SKIPPED_RE = None
RAN = []


def _ran(name):
    RAN.append(name)


@scenario("registry_test")
def passes():
    _ran("passes")


@scenario("registry_test")
def cannot_be_seen():
    _ran("cannot_be_seen")
    skip("the desktop shows nothing of it")


@scenario("registry_test")
def does_not_apply():
    _ran("does_not_apply")
    not_applicable("not on this desktop")


@scenario("registry_test")
def fails():
    _ran("fails")
    raise AssertionError("broken")


def run(only=(), left_out=()):
    """The printed lines' heads and the summary line of a run of the group."""
    RAN.clear()
    out = io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
        registry.run_group("registry_test", "x11", lambda fn: fn(), only, left_out=left_out)
    lines = out.getvalue().splitlines()
    heads = [" ".join(line.split(" ")[:3 if line.startswith(("LEFT", "NOT")) else 2])
             for line in lines if line.split(" ")[0] in ("PASS", "FAIL", "SKIP", "NOT", "LEFT")]
    return heads, lines[-1]


def ctest_reads(line):
    return "skipped" if re.search(SKIPPED_RE, line) else "by its exit code"


class LeftOut(unittest.TestCase):
    def test_runs_and_summaries(self):
        # (only, left out) -> what ran, what was printed, the summary line, CTest's reading
        cases = [
            ((), ("cannot_be_seen", "fails"),
             ["passes", "does_not_apply"],
             ["PASS passes", "LEFT OUT cannot_be_seen:", "NOT APPLICABLE does_not_apply:",
              "LEFT OUT fails:"],
             "1 passed, 0 failed, 0 skipped, 0 retried, 1 not applicable, 2 left out",
             "by its exit code"),
            # A skip of a scenario not left out still marks the run skipped.
            ((), ("fails",),
             ["passes", "cannot_be_seen", "does_not_apply"],
             ["PASS passes", "SKIP cannot_be_seen:", "NOT APPLICABLE does_not_apply:",
              "LEFT OUT fails:"],
             "1 passed, 0 failed, 1 skipped, 0 retried, 1 not applicable, 1 left out",
             "skipped"),
            # The scenario left out of its group, run on its own.
            (("cannot_be_seen",), (),
             ["cannot_be_seen"], ["SKIP cannot_be_seen:"],
             "0 passed, 0 failed, 1 skipped, 0 retried, 0 not applicable", "skipped"),
            (("passes",), (),
             ["passes"], ["PASS passes"],
             "1 passed, 0 failed, 0 skipped, 0 retried, 0 not applicable", "by its exit code"),
            # A failure is never read as a skip.
            ((), ("passes",),
             ["cannot_be_seen", "does_not_apply", "fails"],
             ["LEFT OUT passes:", "SKIP cannot_be_seen:", "NOT APPLICABLE does_not_apply:",
              "FAIL fails"],
             "0 passed, 1 failed, 1 skipped, 0 retried, 1 not applicable, 1 left out",
             "by its exit code"),
        ]
        for only, left_out, ran, heads, line, read in cases:
            with self.subTest(only=only, left_out=left_out):
                got_heads, got_line = run(only, left_out)
                self.assertEqual((RAN, got_heads, got_line, ctest_reads(got_line)),
                                 (ran, heads, line, read))

    def test_unknown_names_refused(self):
        for only, left_out in (((), ("no_such",)), (("no_such",), ())):
            with self.subTest(only=only, left_out=left_out):
                with self.assertRaises(SystemExit) as e:
                    run(only, left_out)
                self.assertEqual(str(e.exception), "no scenario ['no_such'] in group registry_test")


if __name__ == "__main__":
    SKIPPED_RE = sys.argv.pop(1)
    unittest.main()
