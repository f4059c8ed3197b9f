"""The keyboard of an X11 desktop as people set it up: another layout (with
dead keys, a Compose key) through setxkbmap, and an input method on the
desktop's session bus, IBus or Fcitx 5, each with its pinyin engine on
for every new text field, as someone who types Chinese keeps it. The
program reaches them through Qt's modules for them (QT_IM_MODULE); with
no module named, Qt's own compose handling reads dead keys and Compose."""
import contextlib
import os
import re
import subprocess

from harness import kill_group, spawn, wait_for
from registry import skip

# Fcitx 5's profile and settings: one group with the US keyboard and
# pinyin, every new text field in pinyin, no panel or tray to draw.
FCITX5_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""
FCITX5_CONFIG = """[Behavior]
ActiveByDefault=True
ShareInputState=No
"""
# Addons of Fcitx 5 that draw, reach other buses or stand in for other
# input methods: none of them is what the program meets here.
FCITX5_DISABLED = ("classicui,kimpanel,notificationitem,notifications,wayland,waylandim,"
                   "xim,ibusfrontend,fcitx4frontend,clipboard,emoji,quickphrase,spell")


class X11Keyboard:
    """The keyboard pieces of desktop.Desktop for an X11 desktop (mixed into
    X11Desktop): keyboard_layout() and input_method()."""

    @contextlib.contextmanager
    def keyboard_layout(self, layout, options=()):
        self.x(["setxkbmap", "-layout", layout, "-option", "", *(
            a for o in options for a in ("-option", o))])
        try:
            yield
        finally:
            self.x(["setxkbmap", "-layout", "us", "-option", ""], check=False)

    @contextlib.contextmanager
    def input_method(self, name):
        start = {"ibus": self._start_ibus, "fcitx5": self._start_fcitx5}[name]
        log = os.path.join(self.tmp, name + ".log")
        with open(log, "a") as out:
            procs, env = start(out)
        try:
            yield env
        finally:
            for proc in reversed(procs):
                kill_group(proc)

    # ---- IBus --------------------------------------------------------------
    def _start_ibus(self, out):
        if not os.path.exists("/usr/share/ibus/component/libpinyin.xml"):
            skip("IBus's pinyin engine (ibus-libpinyin) is not installed")
        # The pinyin engine reads its settings through IBus's config
        # component: the one kept in memory, so that nothing is written.
        daemon = spawn(["ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                        "--config=/usr/libexec/ibus-memconf", "--cache=none", "--replace",
                        "--verbose"], self.env, stdout=out, stderr=out)
        self._up(daemon, "IBus with its pinyin engine",
                 lambda: self._ibus("engine", "libpinyin") is not None or
                 self.input_method_engine("ibus") == "libpinyin", out)
        return [daemon], {"QT_IM_MODULE": "ibus"}

    def _up(self, daemon, what, answers, out):
        """Waits until the input method answers; where it ends or does not
        answer, the scenario is skipped, with the end of its log."""
        try:
            wait_for(what, lambda: daemon.poll() is not None or answers(), timeout=15)
            if daemon.poll() is None:
                return
            why = f"{daemon.args[0]} ended with status {daemon.returncode}"
        except AssertionError as exc:
            why = str(exc)
        kill_group(daemon)
        out.flush()
        with open(out.name, errors="replace") as log:
            tail = [line.strip() for line in log.read().splitlines() if line.strip()][-3:]
        skip(f"{what} did not come up: {why}; its log ends: {' | '.join(tail) or '(empty)'}")

    def _ibus(self, *args):
        """The ibus tool's output, or None where it failed."""
        out = subprocess.run(["ibus", *args], env=self.env, capture_output=True, text=True,
                             timeout=20)
        return out.stdout.strip() if out.returncode == 0 else None

    # ---- Fcitx 5 -----------------------------------------------------------
    def _start_fcitx5(self, out):
        if not os.path.exists("/usr/lib/x86_64-linux-gnu/fcitx5/libpinyin.so"):
            skip("Fcitx 5's pinyin (fcitx5-chinese-addons) is not installed")
        folder = os.path.join(self.home, ".config", "fcitx5")
        os.makedirs(folder, exist_ok=True)
        for file, text in (("profile", FCITX5_PROFILE), ("config", FCITX5_CONFIG)):
            with open(os.path.join(folder, file), "w") as f:
                f.write(text)
        daemon = spawn(["fcitx5", "--replace", "--disable=" + FCITX5_DISABLED],
                       self.env, stdout=out, stderr=out)
        self._up(daemon, "Fcitx 5 on the session bus", lambda: self._fcitx5_remote() is not None,
                 out)
        return [daemon], {"QT_IM_MODULE": "fcitx"}

    def _fcitx5_remote(self, *args):
        """fcitx5-remote's answer, or None while Fcitx 5 does not answer."""
        out = subprocess.run(["fcitx5-remote", *args], env=self.env, capture_output=True,
                             text=True, timeout=10)
        return out.stdout.strip() if out.returncode == 0 and out.stdout.strip() else None

    def input_method_engine(self, name):
        """The engine every new text field gets: IBus's global engine; the
        addon of Fcitx 5's pinyin, which its profile makes the default."""
        if name == "ibus":
            return self._ibus("engine") or ""
        if self._fcitx5_remote("-q") != "Default":
            return ""
        return self._fcitx5_remote("-m", "pinyin") or ""


def loaded(pid, library):
    """Whether the process has the shared library (by file name) mapped."""
    with open(f"/proc/{pid}/maps") as maps:
        return re.search(r"/" + re.escape(library) + r"$", maps.read(), re.M) is not None
