"""Windows' own view of a Wine desktop: winview.exe (tests/windows/winview.c,
built with mingw-w64 and run under Wine beside the program) tells the
foreground window, each top-level window's styles, owner, window and
client rectangles, the work area and the DPI. uiaview.exe
(tests/windows/uiaview.c) tells what UI Automation, the screen readers'
interface, reads of a window: where Wine has one (Wine 10; Wine 8 has
none, and its client waits for ever)."""
import json
import os
import shutil
import subprocess

WINDOWS_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows")


# Window styles (winuser.h).
WS_THICKFRAME, WS_MAXIMIZEBOX, WS_MINIMIZEBOX = 0x40000, 0x10000, 0x20000
WS_CAPTION, WS_SYSMENU, WS_POPUP, WS_DLGFRAME = 0xC00000, 0x80000, 0x80000000, 0x400000
WS_EX_TOOLWINDOW, WS_EX_TOPMOST, WS_EX_APPWINDOW = 0x80, 0x8, 0x40000


# UI Automation's control types (uiautomationclient.h).
UIA_BUTTON, UIA_EDIT = 50000, 50004


def build_reader(folder, name, libs):
    """name.exe from tests/windows/name.c and the readers' JSON output
    (json_out.c), with mingw-w64; its path."""
    exe = os.path.join(folder, name + ".exe")
    cc = shutil.which("x86_64-w64-mingw32-gcc-posix") or shutil.which("x86_64-w64-mingw32-gcc")
    if not cc:
        raise SystemExit("missing x86_64-w64-mingw32-gcc (scripts/packages/packaging.txt)")
    subprocess.run([cc, "-O1", "-Wall", "-o", exe, os.path.join(WINDOWS_TESTS, name + ".c"),
                    os.path.join(WINDOWS_TESTS, "json_out.c"), *libs],
                   check=True)
    return exe


def build_winview(folder):
    return build_reader(folder, "winview", ["-lgdi32"])


class Win32View:
    """Windows' own view of the desktop, read by winview.exe in the
    desktop's Wine."""

    def __init__(self, desk, exe):
        self.desk, self.exe = desk, exe

    def read(self):
        out = subprocess.run([self.desk.loader, self.exe], env=self.desk.wine_env,
                             capture_output=True, timeout=30)
        if out.returncode != 0:
            said = out.stderr.decode(errors="replace").strip()[-400:]
            raise AssertionError(f"winview: status {out.returncode}" + (f": {said}" if said else ""))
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

    def automation(self, hwnd):
        """The elements UI Automation finds in the window hwnd and under it:
        name, control_type, help_text, full_description, rect (left, top,
        right, bottom), has_keyboard_focus and keyboard_focusable (None
        where unread) and reads (how the two descriptions' reads went) each.
        uiaview.exe is built at the first call (Debian 13's mingw-w64 has
        UI Automation's client interfaces, Debian 12's not)."""
        if not getattr(self, "uiaview", None):
            self.uiaview = build_reader(self.desk.tmp, "uiaview", ["-lole32", "-loleaut32"])
        out = subprocess.run([self.desk.loader, self.uiaview, str(hwnd)], env=self.desk.wine_env,
                             capture_output=True, timeout=30)
        if out.returncode != 0:
            raise AssertionError(f"uiaview: status {out.returncode}: {out.stderr.decode(errors='replace')}")
        return json.loads(out.stdout.decode("utf-8"))["elements"]

    def activate(self, hwnd):
        subprocess.run([self.desk.loader, self.exe, "activate", str(hwnd)], env=self.desk.wine_env,
                       capture_output=True, timeout=30)
