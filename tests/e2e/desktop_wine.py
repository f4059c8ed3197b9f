"""The program under Wine, on a private X desktop: on Wine's own desktop (a
virtual desktop, where Windows' rules decide focus, stacking and frames,
as on Windows) or under an X11 window manager (openbox) deciding them.
A Windows program under Wine has no AT-SPI: the desktop hands the
Program a reader of pixels and the clipboard (pixels.py)."""
import dataclasses
import glob
import os
import re
import shutil
import subprocess

import harness
from desktop_x11 import X11Desktop
from forms import MAIN_TITLE
from pixels import PixelReader
from registry import Glitch
from win32view import WS_CAPTION, WS_EX_TOPMOST, Win32View, build_winview


WINE_DIR = "/usr/lib/wine"
# How Qt ends its "CreateWindowEx failed" when Windows' last error is none.
NO_ERROR = "CreateWindowEx failed (Success.)"


class WineDesktop(X11Desktop):
    """The X desktop with a copy of the cached Wine prefix and its
    wineserver, kept running for all program starts (a cold wineserver
    start costs seconds each time); programs start under Wine."""

    def capabilities(self):
        # Wine hands the X focus on to the Windows window a moment after
        # the window manager has made it active; keys sent in between are
        # lost. Both windows carry the same Windows frame, so their centres
        # meet. Under Wine 10 openbox keeps its own frame of a new window on
        # the screen and Wine takes that place for the window; under Wine 8
        # the window keeps the program's (openbox's border 1 px off).
        return dataclasses.replace(super().capabilities(), platform="wine", reader=PixelReader,
                                   instance="divediz.exe", start_timeout=30,
                                   focus_settles_in=0.3, menus_take_keys_late=True,
                                   centre_slack=(1.5, 1.5),
                                   ui_automation=self.wine_major() >= 10,
                                   moves_new_frames_onto_screen=self.wine_major() >= 10)

    def wine_major(self):
        """Wine's major version ("wine-10.0 (Debian ...)": 10)."""
        if not hasattr(self, "_wine_major"):
            loader = shutil.which("wine64") or os.path.join(WINE_DIR, "wine64")
            said = subprocess.run([loader, "--version"], capture_output=True, text=True,
                                  timeout=30).stdout
            match = re.match(r"wine-(\d+)", said.strip())
            self._wine_major = int(match.group(1)) if match else 0
        return self._wine_major

    def __init__(self, cached_prefix, wm="openbox", msi=None):
        if not shutil.which("xclip"):
            raise SystemExit("missing xclip (scripts/packages/windows.txt)")
        super().__init__(wm=wm)
        self.msi = msi
        try:
            winview = build_winview(self.tmp)
            self.prefix = os.path.join(self.tmp, "wineprefix")
            # A whole copy (under a second): Wine rewrites registry files in
            # place, so hard links would change the cached prefix.
            subprocess.run(["cp", "-a", cached_prefix, self.prefix], check=True)
            self.wine_env = dict(self.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                                 WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
            self.loader = shutil.which("wine64") or os.path.join(WINE_DIR, "wine64")
            self.server = shutil.which("wineserver") or os.path.join(WINE_DIR, "wineserver")
            self.view = Win32View(self, winview)
            self.start_session(prepare=True)
        except BaseException:
            self.close()
            raise

    def start_session(self, prepare=False):
        """Wine's session in the prefix: its wineserver, kept running, and
        its first processes."""
        self.server_proc = harness.spawn([self.server, "-f", "-p"], self.wine_env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if prepare:
            self.prepare()
        # Wine's first commands in the prefix start its own processes
        # (services, the desktop's explorer), which keep the output they
        # were handed: started here with none, so that a later command
        # whose output is read (winview, reg) ends when it ends rather
        # than when those do.
        subprocess.run([self.loader, self.view.exe], env=self.wine_env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                       check=True)

    def end_session(self):
        """Ends every process of the session and its wineserver (as a user
        signs out)."""
        if getattr(self, "server_proc", None):
            subprocess.run([self.server, "-k"], env=self.wine_env, capture_output=True, timeout=20)
            harness.kill_group(self.server_proc)
            self.server_proc = None

    def prepare(self):
        """Settings of the prefix copy before the first program starts."""

    def launch(self, argv, env=None):
        # Each start's standard error is kept, for the report at a failure:
        # a start that makes no window says there what Windows answered
        # (Qt's "CreateWindowEx failed" with the error's text).
        self.starts = getattr(self, "starts", 0) + 1
        self.last_stderr = os.path.join(self.tmp, f"program-{self.starts}.stderr")
        self.desktops_at_launch = self.desktop_processes()
        with open(self.last_stderr, "wb") as err:
            return harness.spawn([self.loader, *argv], dict(self.wine_env, **(env or {})),
                                 stdout=subprocess.DEVNULL, stderr=err)

    def desktop_processes(self):
        """The process ids of Wine's desktop process (explorer.exe /desktop)
        of this prefix."""
        found = []
        for proc in glob.glob("/proc/[0-9]*"):
            try:
                with open(proc + "/cmdline", "rb") as f:
                    if b"explorer.exe" not in f.read():
                        continue
                with open(proc + "/environ", "rb") as f:
                    if b"WINEPREFIX=" + self.prefix.encode() + b"\0" not in f.read():
                        continue
            except OSError:  # ended meanwhile
                continue
            found.append(int(proc[len("/proc/"):]))
        return sorted(found)

    def start_failed(self, prog):
        """A start that made no main window. One cause is Wine's: the
        desktop process closes a second after the last program on its
        desktop has ended, and a program starting in that moment can join
        the closing desktop; when the desktop process is gone, its window
        creation fails without an error ("CreateWindowEx failed (Success.)",
        Windows' last error being none). Told by that evidence alone, it is
        raised as a Glitch (the program ended first, so that the retry
        starts alone): the program still runs, Qt said so with no error,
        a desktop process of the prefix ran at the program's launch (the
        one it joined) and none runs now. A window creation that Windows
        refused with an error of its own (the program's doing), a start
        that found no desktop process to join, and anything else are left
        to fail."""
        if not getattr(self, "last_stderr", None) or prog.proc.poll() is not None:
            return
        with open(self.last_stderr, errors="replace") as err:
            said = [line for line in err.read().splitlines() if "CreateWindowEx failed" in line]
        now = self.desktop_processes()
        if not said or now or not self.desktops_at_launch:
            return
        if not all(NO_ERROR in line for line in said):
            return
        harness.kill_group(prog.proc)
        at_launch = ", ".join(map(str, self.desktops_at_launch))
        raise Glitch("Wine's desktop process ended under a starting program",
                     f"Qt said {said[0].strip()!r}; the desktop process of the prefix at the "
                     f"program's launch ({at_launch}) has ended, and none runs while the "
                     "program does")

    def centred(self, prog):
        """What the program centres at the start and in what: Windows'
        window rectangle (frame included, the frame being known before the
        window is shown) in the work area, (x, y, w, h) each."""
        view = self.view.read()
        main = next(w for w in view["windows"] if w["title"] == MAIN_TITLE)
        l, t, r, b = main["rect"]
        wl, wt, wr, wb = view["work_area"]
        return (l, t, r - l, b - t), (wl, wt, wr - wl, wb - wt)

    def set_time_format(self, time_format, separator):
        """The user's time format as Windows' Region settings write it: the
        format and the separator beside it (Wine takes the separator from
        the format)."""
        for name, value in (("sTimeFormat", time_format), ("sTime", separator)):
            subprocess.run([self.loader, "reg", "add", r"HKCU\Control Panel\International", "/v",
                            name, "/d", value, "/f"], env=self.wine_env, capture_output=True,
                           timeout=30, check=True)

    def set_scale(self, dpi):
        """Windows' scale for the programs started next: LogPixels, as the
        Display settings write it (96 at 100 %, 144 at 150 %), for the
        system and for the monitor. Wine 10 with an X window manager
        reckons the monitor's DPI (the one a per-monitor aware program
        such as Qt's lays out by) once a session, when the session first
        lists the display devices; LogPixels written later reaches only the
        system DPI. Where the monitor's then differs, the session is ended
        and begun again, as Windows asks a user to sign out and in for some
        scale changes: the new session's monitor has the new DPI."""
        subprocess.run([self.loader, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.wine_env,
                       capture_output=True, timeout=30, check=True)
        monitor = self.view.read()["monitor_dpi"]
        if monitor in (0, dpi):
            return
        print(f"the monitor's DPI is {monitor}, LogPixels {dpi}: Wine's session begun again",
              flush=True)
        self.end_session()
        self.start_session()
        monitor = self.view.read()["monitor_dpi"]
        if monitor != dpi:
            raise AssertionError(f"the monitor's DPI is {monitor} in a new session after "
                                 f"LogPixels {dpi}")

    def at_failure(self, scenario_name):
        """The last start's standard error, and the screen at a failure,
        kept in $DIVEDIZ_WINE_FAILURES."""
        if getattr(self, "last_stderr", None):
            with open(self.last_stderr, errors="replace") as err:
                tail = err.read().splitlines()[-20:]
            print("the program's standard error at the failure:" if tail else
                  "the program wrote nothing to standard error")
            for line in tail:
                print(f"  {line}")
        shots = os.environ.get("DIVEDIZ_WINE_FAILURES")
        if shots:
            os.makedirs(shots, exist_ok=True)
            path = os.path.join(shots, f"{self.platform}-{scenario_name}.png")
            self.x(["import", "-window", "root", path], check=False)
            print(f"screen at the failure: {path}")

    def close(self):
        self.end_session()
        super().close()


class WineOwnDesktop(WineDesktop):
    """Wine's own desktop (explorer /desktop, here the prefix's default): one
    X window covering the X screen, in which Wine itself stacks, frames and
    activates the windows as Windows does; no X window manager. The
    program's windows are no X windows: they are found, measured and
    activated through Windows' own view (winview.exe); input and pixels
    still go through the X screen, whose pixels are the desktop's."""
    def __init__(self, cached_prefix, msi=None):
        super().__init__(cached_prefix, wm=None, msi=msi)

    def prepare(self):
        """Every program of the prefix on the desktop "divediz" of the X
        screen's size (one start of Wine's reg for both keys)."""
        w, h = self.screen
        settings = os.path.join(self.tmp, "desktop.reg")
        with open(settings, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"
                    '"Desktop"="divediz"\r\n\r\n'
                    "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"
                    f'"divediz"="{w}x{h}"\r\n')
        # Wine's first start in the copied prefix: setting up, not a check
        # (and no output handed to it, see __init__).
        subprocess.run([self.loader, "reg", "import", settings], env=self.wine_env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)

    def capabilities(self):
        # Wine draws the frames, and puts windows where Windows would.
        return dataclasses.replace(super().capabilities(), platform="wine_desktop",
                                   frames_windows=True, moves_new_frames_onto_screen=False)

    def window(self, title):
        found = self.view.windows(title)
        return found[0]["hwnd"] if found else None

    def geometry(self, wid):
        w = self.view.window(wid)
        if w is None:
            raise harness.NotYet(f"no window {wid}")
        l, t, r, b = w["rect"]
        cl, ct, cr, cb = w["client"]
        extents = (cl - l, r - cr, ct - t, b - cb)
        return {"x": cl, "y": ct, "w": cr - cl, "h": cb - ct, "outer": (l, t),
                "extents": extents, "outer_size": (r - l, b - t)}

    def frameless(self, wid):
        return not self.view.window(wid)["style"] & WS_CAPTION

    def transient_for(self, wid):
        return self.view.window(wid)["owner"] or None

    def wm_state(self, wid):
        """Kept above others, in the words of X11's window state."""
        return "_NET_WM_STATE_ABOVE" if self.view.window(wid)["exstyle"] & WS_EX_TOPMOST else ""

    def keeps_above(self):
        return True

    def minimise(self, wid):
        self.view.minimize(wid)

    def minimised(self, wid):
        w = self.view.window(wid)
        return w is not None and w["iconic"]

    def work_area(self):
        wl, wt, wr, wb = self.view.read()["work_area"]
        return wl, wt, wr - wl, wb - wt

    def active(self):
        return self.view.read()["foreground"]

    def focus(self, wid):
        if self.active() == wid:
            return True
        self.view.activate(wid)
        return False

    def popups(self):
        return [w["hwnd"] for w in self.view.popups()]
