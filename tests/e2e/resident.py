"""A process's resident memory as the kernel counts it, read the same way
by the benchmarks and the scenarios that print it."""
import re


def resident_kib(pid):
    """The resident memory of process `pid` (VmRSS), in KiB."""
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
