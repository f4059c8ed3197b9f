"""Windows' own view of a Wine desktop: winview.exe (tests/windows/winview.c,
built with mingw-w64 and run under Wine beside the program) tells the
foreground window, each top-level window's styles, owner, window and
client rectangles, the work area and the DPI."""
import json
import os
import shutil
import subprocess

WINDOWS_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows")


# Window styles (winuser.h).
WS_THICKFRAME, WS_MAXIMIZEBOX, WS_MINIMIZEBOX = 0x40000, 0x10000, 0x20000
WS_CAPTION, WS_SYSMENU, WS_POPUP, WS_DLGFRAME = 0xC00000, 0x80000, 0x80000000, 0x400000
WS_EX_TOOLWINDOW, WS_EX_TOPMOST, WS_EX_APPWINDOW = 0x80, 0x8, 0x40000


def build_winview(folder):
    """winview.exe from winview.c, with mingw-w64; its path."""
    exe = os.path.join(folder, "winview.exe")
    cc = shutil.which("x86_64-w64-mingw32-gcc-posix") or shutil.which("x86_64-w64-mingw32-gcc")
    if not cc:
        raise SystemExit("missing x86_64-w64-mingw32-gcc (scripts/packages/packaging.txt)")
    subprocess.run([cc, "-O1", "-Wall", "-o", exe, os.path.join(WINDOWS_TESTS, "winview.c"), "-lgdi32"],
                   check=True)
    return exe


class Win32View:
    """Windows' own view of the desktop, read by winview.exe in the
    desktop's Wine."""

    def __init__(self, desk, exe):
        self.desk, self.exe = desk, exe

    def read(self):
        out = subprocess.run([self.desk.loader, self.exe], env=self.desk.wine_env,
                             capture_output=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError(f"winview: status {out.returncode}")
        return json.loads(out.stdout.decode("utf-8"))

    def windows(self, title=None):
        return [w for w in self.read()["windows"] if title is None or w["title"] == title]

    def window(self, hwnd):
        return next((w for w in self.read()["windows"] if w["hwnd"] == hwnd), None)

    def popups(self):
        """Qt's popup menus: shown top-level windows of a Qt popup class."""
        return [w for w in self.windows() if w["class"].startswith("Qt") and "Popup" in w["class"]]

    def minimize(self, hwnd):
        """Minimises hwnd as its title bar's button does."""
        subprocess.run([self.desk.loader, self.exe, "minimize", str(hwnd)], env=self.desk.wine_env,
                       capture_output=True, timeout=30)

    def activate(self, hwnd):
        subprocess.run([self.desk.loader, self.exe, "activate", str(hwnd)], env=self.desk.wine_env,
                       capture_output=True, timeout=30)
