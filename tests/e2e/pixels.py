"""Reading the program's windows as a user reads them, where the program has
no accessibility bus (Windows programs under Wine): the displays and the
buttons as pixels, at their places in the forms' designs; the log's and the
help's texts through the clipboard (a click into the text, Ctrl+A, Ctrl+C,
as a user copies it); the debug window's numbers by digit shapes learned
from numbers the test knows (Digits)."""
import subprocess
import time

from forms import (BUTTON_RECTS, DEBUG, DEBUG_LABELS, DEBUG_SIZE, DISPLAY, INFO_BUTTON, INTERIM,
                   LABEL_HEIGHT, LEFT_OF_TIME, MEMO, TOGGLE)
from harness import wait_for
from registry import check, retried_inside


class PixelReader:
    reads_text = False  # the displays change or hold still; their texts are not read

    def __init__(self, prog):
        self.prog = prog
        self.digits = Digits()
        self.scale = 1  # the Windows scale the program runs at (1.5 at 150 %)

    def _client(self, rect):
        return self.prog.client(rect)

    def dark(self, rect, level=96):
        """Pixels darker than level: black text, not the grey of a disabled caption."""
        return sum(v < level for row in self.prog.desk.grey(rect) for v in row)

    def display(self):
        return self.prog.desk.shot(self._client(DISPLAY))

    def interim(self):
        return self.prog.desk.shot(self._client(INTERIM))

    def display_ink(self):
        return self.dark(self._client(DISPLAY))

    def dot_ink(self):
        return self.dark(self._client(LEFT_OF_TIME))

    def dot_shown(self):
        return self.dot_ink() > 0

    def buttons_enabled(self):
        return {name: self.dark(self._client(r)) > 0 for name, r in BUTTON_RECTS.items()}

    def readable(self, want):
        """The part of a {button: enabled} expectation read here: the
        buttons whose captions grey out."""
        return {name: want[name] for name in BUTTON_RECTS}

    def button_rect(self, name):
        rect = BUTTON_RECTS.get(name) or (TOGGLE if name in "▼▲" else INFO_BUTTON)
        return self._client(rect)

    # ---- texts, through the clipboard ------------------------------------
    def copy_text(self, rect):
        """The text of the text box at rect (screen), copied the way a user
        does; None when nothing was copied. A marker put on the clipboard
        first tells the copy apart."""
        env = self.prog.desk.env
        marker = f"divediz-e2e-{time.monotonic_ns()}"
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=marker.encode(), env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10,
                       check=True)
        x, y, w, h = rect
        self.prog.click(x + w // 2, y + h // 2)
        self.prog.keys("ctrl+a", "ctrl+c")

        def pasted():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"],
                                 env=env, capture_output=True, timeout=10)
            text = out.stdout.decode()
            return text if out.returncode == 0 and text != marker else None
        try:
            return wait_for("text on the clipboard", pasted, timeout=1).replace("\r\n", "\n")
        except AssertionError:
            # Nothing to copy (an empty log), or the keys came too early:
            # the callers wait, and so copy again; each time is counted.
            retried_inside("the copy of a text box (Ctrl+A, Ctrl+C)",
                           f"nothing new on the clipboard within 1 s after the click at "
                           f"{x + w // 2},{y + h // 2}")
            return None

    def log_lines(self):
        """The log's lines; [] when nothing could be copied (callers wait for
        a number of lines, so a copy that came too early is tried again)."""
        check(self.prog.log_open(), "the log must be open to be read")
        return [ln for ln in (self.copy_text(self._client(MEMO)) or "").split("\n") if ln]

    def log_is_empty(self):
        check(self.prog.log_open(), "the log must be open to be read")
        inner = (MEMO[0] + 3, MEMO[1] + 3, MEMO[2] - 22, MEMO[3] - 22)
        return self.dark(self._client(inner)) == 0

    def text_of(self, title):
        g = self.prog.geometry(self.prog.window(title))
        return self.copy_text((g["x"] + 20, g["y"] + 20, 200, 100))

    # ---- the debug window's numbers ----------------------------------------
    def debug_label(self, name):
        """The pixels of one of the debug window's labels."""
        g = self.prog.geometry(self.prog.window(DEBUG))
        lx, ly, right, height = (round(v * self.scale) for v in (*DEBUG_LABELS[name], DEBUG_SIZE[0],
                                                                   LABEL_HEIGHT))
        return self.prog.desk.grey((g["x"] + lx, g["y"] + ly, right - lx, height))

    def debug_numbers(self):
        return {name: self.digits.read(self.debug_label(name)) for name in DEBUG_LABELS}


class Digits:
    """The debug window's digits, learned from numbers known to the test: the
    labels' font has digits of one advance, found where a digit is repeated
    ("988"), and each digit's cell of pixels is the key to it."""

    def __init__(self):
        self.shapes, self.advance = {}, None

    def known(self):
        return "".join(sorted(set(self.shapes.values())))

    def learn(self, rows, text):
        """Learns the digits of text from the label's pixels; False when the
        pixels do not hold that many digits (yet)."""
        if self.advance is None:
            self.advance = _advance(rows, text)
            if self.advance is None:
                return False
        shapes = _cells(rows, self.advance)
        if len(shapes) != len(text):
            return False
        for shape, ch in zip(shapes, text):
            if self.shapes.setdefault(shape, ch) != ch:
                raise AssertionError(f"one digit cell read as both {self.shapes[shape]!r} and {ch!r}")
        return True

    def read(self, rows):
        if self.advance is None:
            return "?"
        return "".join(self.shapes.get(s, "?") for s in _cells(rows, self.advance))


def _ink_extent(rows):
    """Columns up to the last one with any ink (antialiased glyphs are light)."""
    cols = [c for c in range(len(rows[0])) if any(row[c] < 224 for row in rows)]
    return cols[-1] + 1 if cols else 0


def _cells(rows, advance):
    n = -(-_ink_extent(rows) // advance)
    return [tuple(bytes(row[i * advance:(i + 1) * advance]) for row in rows) for i in range(n)]


def _advance(rows, text):
    """The advance from a number with a doubled digit at i, i+1: the shift
    at which the two cells are the same ink."""
    i = next(k for k in range(len(text) - 1) if text[k] == text[k + 1])
    for adv in range(3, 16):
        a = [row[i * adv:(i + 1) * adv] for row in rows]
        b = [row[(i + 1) * adv:(i + 2) * adv] for row in rows]
        if a == b and any(v < 224 for row in a for v in row) and len(a[0]) == adv:
            return adv
    return None
