"""The pieces of a user's session the desktops offer besides their window
manager (desktop.py declares them): a session manager of the tests' own,
and a time zone of the program's own that can change while it runs.

The session manager is session_manager.c, built here with libSM and
libICE (libsm-dev) into the desktop's folder. The zone is /etc/localtime
as the program sees it in a mount namespace of its own (unshare -m): a
copy of a zone file bind-mounted over it, and another one over that to
change it, as replacing /etc/localtime does (timedatectl set-timezone);
the machine's own zone and clock are never touched."""
import os
import shutil
import signal
import socket
import subprocess

import harness
from harness import wait_for
from registry import skip

HERE = os.path.dirname(os.path.abspath(__file__))
ZONEINFO = "/usr/share/zoneinfo"


class SessionManager:
    """The stand-in running: .address is what SESSION_MANAGER is to name,
    lines() what its clients did (session_manager.c says how it reads)."""

    def __init__(self, folder, silent):
        program = os.path.join(folder, "session_manager")
        if not os.path.exists(program):
            subprocess.run(["cc", "-O1", "-o", program, os.path.join(HERE, "session_manager.c"),
                            "-lSM", "-lICE"], check=True)
        self.record = os.path.join(folder, f"session-manager-{len(os.listdir(folder))}.txt")
        with open(self.record, "w") as out:
            self.proc = harness.spawn([program, *(["--silent"] if silent else [])],
                                      {"PATH": os.environ.get("PATH", "")}, stdout=out)
        self.address = wait_for("the session manager's address", self._address)
        self.stopped = False
        self.waiting = []

    def _address(self):
        with open(self.record) as f:
            line = f.readline()
        return line.strip() if line.endswith("\n") else None

    def lines(self):
        with open(self.record) as f:
            return f.read().splitlines()[1:]

    def stop(self):
        """Stops it as a stopped manager is (SIGSTOP): connections are still taken."""
        os.kill(self.proc.pid, signal.SIGSTOP)
        self.stopped = True

    def fill_queue(self):
        """Connects to each of its sockets until the kernel takes no more
        connections for it (a stopped manager that many clients tried);
        the connections stay until close()."""
        for entry in self.address.split(","):
            path = entry.split(":", 1)[1]
            name = "\0" + path[1:] if path.startswith("@") else path
            while True:
                s = socket.socket(socket.AF_UNIX)
                s.setblocking(False)
                try:
                    s.connect(name)
                except BlockingIOError:
                    s.close()
                    break
                self.waiting.append(s)

    def close(self):
        for s in self.waiting:
            s.close()
        if self.stopped:
            os.kill(self.proc.pid, signal.SIGCONT)
        harness.kill_group(self.proc)


class Zones:
    """Zone files copied into a folder, one copy for each use, so that each
    is another file than the last (glibc tells a new zone by the file)."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def _copy(self, zone):
        self.count += 1
        path = os.path.join(self.folder, f"zone-{self.count}")
        shutil.copyfile(os.path.join(ZONEINFO, zone), path)
        return path

    def wrap(self, zone):
        """The command line before the program's: a mount namespace of its
        own with /etc/localtime in this zone (the program keeps the pid).
        Skips where no mount namespace can be made here (not root, or a
        container that forbids it)."""
        tried = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                               capture_output=True, text=True)
        if tried.returncode != 0:
            skip("no mount namespace of the program's own: " + tried.stderr.strip())
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                'mount --bind "$0" /etc/localtime && exec "$@"', self._copy(zone)]

    def change(self, pid, zone):
        """/etc/localtime becomes this zone for the program of that pid.
        Entering a mount namespace puts the caller at that namespace's own
        root: inside a chroot (the Debian 13 pass) the program's root is
        taken too (-r), else the paths would name the host's files."""
        subprocess.run(["nsenter", "-t", str(pid), "-m", "-r", "mount", "--bind", self._copy(zone),
                        "/etc/localtime"], check=True)
