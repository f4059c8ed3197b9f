"""What the tests know of the program's forms: window titles, client sizes,
places inside the windows, the popup menu's entries, and the version the
main window's title carries, read from the build."""
import os
import re


def _version():
    """major.minor of the build: CMake hands the project's version to the
    tests (DIVEDIZ_VERSION); by hand, the source tree's project() says it."""
    version = os.environ.get("DIVEDIZ_VERSION")
    if not version:
        top = os.environ.get("DIVEDIZ_SOURCE_DIR") or os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "..")
        with open(os.path.join(top, "CMakeLists.txt")) as f:
            version = re.search(r"project\(Divediz VERSION ([\d.]+)", f.read()).group(1)
    return ".".join(version.split(".")[:2])


VERSION = _version()

# Window titles.
MAIN_TITLE = f" Divediz - v{VERSION}"
INFO, HELP, DEBUG = "Divediz - Info", "Divediz - Help", "frmDebug"

# What a screen reader hears for the buttons whose captions are signs, and
# the caption each shows; the log's name.
CAPTIONS = {"Open log": "▼", "Close log": "▲", "Info": "i"}
LOG_NAME = "Event log"

# The help window's text, and the info window's, line by line.
HELP_TEXT = ("Shortcuts:\ns = Start/Interim\np = Pause/Stop\nr = Reset\ni = Info\n"
             "l = Protokollfenster")
ABOUT_LINES = [f"Divediz {VERSION}", "Written by the Divediz developers",
               "One stopwatch, one span of time", "", "Build with:", "- C++20 and GCC",
               "- Qt 6 Widgets", "- CMake and Ninja"]

# What --help prints, on Linux and on Windows.
_USAGE = ("Usage: divediz [Qt options]\n"
          "A desktop stopwatch: start, interim times, pause and continue, reset.\n"
          "\n"
          "Options:\n"
          "  -h, --help              show this help and exit\n"
          "  -v, --version           show the version and exit\n"
          "\n"
          "Qt options:\n"
          "{platform}"
          "  -stylesheet FILE        a Qt style sheet for the windows\n"
          "  -reverse                lay the windows out right to left\n"
          "\n"
          "Keys: s start/interim, p pause, r reset, l log, i info, F1 help,\n"
          "Ctrl+Alt+D debug window, Escape quit.\n")
USAGE = _USAGE.format(platform=(
    "  -platform NAME          the window system: xcb (X11), wayland, offscreen ...\n"
    "  -display DISPLAY        the X display to use (xcb)\n"
    "  -platformtheme NAME     the platform theme\n"
    "  -style NAME             the widget style, for example Fusion\n"))
USAGE_WINDOWS = _USAGE.format(platform=(
    "  -platform NAME          the window system: windows, offscreen ...\n"
    "  -style NAME             the widget style, for example Fusion\n"))

# Client sizes (w, h).
NORMAL_SIZE, LOG_OPEN_SIZE, STRIP_SIZE = (280, 87), (280, 342), (184, 25)
HELP_SIZE, DEBUG_SIZE = (319, 271), (262, 157)

# Points inside the main window free of controls (client coordinates): the
# upper panel, the tiny strip, the lower part of the normal window.
PANEL_FREE, STRIP_FREE, MAIN_FREE = (230, 30), (107, 12), (150, 75)

# Entries of the popup menu, and of its submenus.
PATTERN, STYLE, ON_TOP = 0, 1, 2
PATTERNS = ["hh:nn:ss.zzz", "hh:nn:ss", "hh:nn"]
NORMAL, TINY = 0, 1
# The popup menu as drawn: its corner at the pointer, a row's height, how
# far right of the menu's a submenu's entries are, and a rectangle from the
# corner that the open menu covers.
MENU_ROW, SUBMENU_DX, MENU_SIZE = 22, 140, (120, 70)

# Client rectangles from the forms' designs (x, y, w, h), for reading the
# windows by their pixels where no screen reader interface is there.
MEMO = (1, 86, 278, 255)
BUTTON_RECTS = {"Start": (10, 58, 64, 25), "Pause": (82, 58, 64, 25),
                "Reset": (154, 58, 64, 25)}
TOGGLE = (250, 58, 21, 23)
INFO_BUTTON = (250, 10, 21, 26)
# The strip's buttons, client rectangles (x, y, w, h).
STRIP_BUTTONS = {"S": (114, 4, 20, 18), "P": (138, 4, 20, 18), "R": (162, 4, 20, 18)}
DISPLAY = (18, 13, 193, 32)
INTERIM = (18, 42, 85, 15)
LEFT_OF_TIME = (8, 13, 10, 29)  # the blink dot's place, left of the time
INFO_OK = (24, 130, 64, 22)
# The main window's controls as the form lays them out, in its client area
# (x, y, w, h): the buttons of Panel1, whose corner is at (1, 1), and the log.
CONTROL_RECTS = {"Start": (9, 57, 64, 25), "Pause": (81, 57, 64, 25), "Reset": (153, 57, 64, 25),
                 "log button": (249, 57, 21, 23), "Info": (249, 9, 21, 26), "log": MEMO}
# The debug window's labels: where each starts; they run to the window's
# right edge, one line high.
DEBUG_LABELS = {"lblX": (18, 10), "lblY": (20, 35), "Label3": (72, 128)}
LABEL_HEIGHT = 15
