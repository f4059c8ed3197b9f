"""Typing as people with other keyboards do: a German layout with dead keys
and a Compose key (Qt's own compose handling), and the input methods for
Chinese, IBus and Fcitx 5 with pinyin. The log and the help text take
nothing typed, whatever is selected; with the focus in the log, s p r i l
act as with the focus on a button, a dead key or an input method before
them or not."""
import time

from desktop_input import loaded
from forms import HELP, HELP_TEXT, INFO
from harness import wait_for
from program import Program
from registry import check, equal, scenario
from steps import parse_line

# The Qt module of each input method, as the program loads it.
IM_PLUGINS = {"ibus": "libibusplatforminputcontextplugin.so",
              "fcitx5": "libfcitx5platforminputcontextplugin.so"}
ENGINES = {"ibus": "libpinyin", "fcitx5": "pinyin"}


def labels(prog):
    """The log's lines by their labels ("Start" ...; "---" as it is)."""
    return [ln if ln == "---" else parse_line(ln)[1].strip() for ln in prog.log_lines()]


def click_into(prog, node):
    """A click into the middle of a text box: the keyboard goes there."""
    x, y, w, h = node.rect
    prog.click(x + w // 2, y + h // 2)


def log_with_focus(prog):
    """s, s, l, then a click into the log: two lines, the focus in the log."""
    prog.focus_main()
    prog.keys("s", "s", "l")
    wait_for("log open", prog.log_open)
    prog.wait_log(2)
    click_into(prog, prog.reader.view()["memo"])


def keys_act(prog, steps):
    """Each step is (keys typed, the labels of the lines they add): the log
    grows by exactly those lines, nothing else changes in it."""
    for keys, added in steps:
        before = prog.log_lines()
        prog.keys(*keys)
        try:
            lines = prog.wait_log(len(before) + len(added))
        except AssertionError:
            raise AssertionError(f"after {keys} the log is {prog.log_lines()!r}, "
                                 f"was {before!r}, wanted {added!r} added") from None
        equal(lines[:len(before)], before, f"the log's lines after {keys}")
        holds(lambda: labels(prog)[len(before):], added, f"the lines {keys} add")


def nothing_typed_in(prog, read, sequences, what):
    """Each sequence of keys in turn: what read() gives stays as it was."""
    before = read()
    check(before, f"{what} is empty to begin with")
    for keys in sequences:
        prog.keys(*keys)
        holds(read, before, f"{what} after {keys}")


def info_and_log_act(prog, before):
    """i and then l, each after the keys before (a dead key, Compose or
    none) with the focus in the log: the info window opens (Escape closes
    it), the log closes."""
    prog.keys(*before, "i")
    wait_for("info window", lambda: prog.window(INFO))
    prog.keys("Escape")
    wait_for("info closed", lambda: not prog.window(INFO))
    prog.focus_main()
    click_into(prog, prog.reader.view()["memo"])
    prog.keys(*before, "l")
    wait_for("log closed", lambda: not prog.log_open())


def holds(read, want, what, span=0.8):
    """read() gives want at every reading for span seconds: long enough for
    the keys to come round through an input method's bus and engine."""
    end = time.monotonic() + span
    while time.monotonic() < end:
        equal(read(), want, what)
        time.sleep(0.05)


def help_stays(prog, sequences):
    """F1, a click into the help text, then each sequence of keys, with all
    of the text selected and with none: the help text stays as it was."""
    prog.keys("F1")
    help_wid = wait_for("help window", lambda: prog.window(HELP))
    wait_for("help active", lambda: prog.active() == help_wid)
    read = lambda: prog.reader.text_of(HELP)  # noqa: E731
    equal(read(), HELP_TEXT, "the help text")
    text = next(n for n in prog.reader.tree().walk() if n.role == "text" and n.showing
                and n.text.startswith("Shortcuts:"))
    click_into(prog, text)
    nothing_typed_in(prog, read, sequences, "the help text")
    nothing_typed_in(prog, read, [["ctrl+a", *keys] for keys in sequences], "the help text")
    prog.keys("Escape")
    wait_for("help closed", lambda: not prog.window(HELP))


@scenario("typing", custom_launch=True, platforms=("x11",))
def dead_keys_in_the_log(desk, path):
    with desk.keyboard_layout("de", ["compose:ralt"]):
        prog = Program(desk, path)
        try:
            log_with_focus(prog)
            # A dead key and e make é: with the whole log selected, nothing
            # changes; then s, p, r after a dead key or Compose still act.
            nothing_typed_in(prog, prog.log_lines, [["ctrl+a", "dead_acute", "e"],
                                                    ["ctrl+a", "dead_circumflex", "o"],
                                                    ["Multi_key", "a", "e"]], "the log")
            keys_act(prog, [(["ctrl+a", "dead_acute", "s"], ["Interim"]),
                            (["Multi_key", "s", "s"], ["Interim", "Interim"]),
                            (["dead_acute", "p"], ["Pause"]),
                            (["dead_grave", "s"], ["Continue"]),
                            (["Multi_key", "r"], ["Reset", "---"])])
            equal(labels(prog), ["Start", "Interim", "Interim", "Interim", "Interim", "Pause",
                                 "Continue", "Reset", "---"], "the whole log")
            info_and_log_act(prog, ["dead_acute"])
        finally:
            prog.close()


@scenario("typing", custom_launch=True, platforms=("x11",))
def dead_keys_in_the_help(desk, path):
    with desk.keyboard_layout("de", ["compose:ralt"]):
        prog = Program(desk, path)
        try:
            prog.focus_main()
            help_stays(prog, [["dead_acute", "e"], ["Multi_key", "s", "s"]])
        finally:
            prog.close()


def with_input_method(name):
    def run(desk, path):
        with desk.input_method(name) as env:
            prog = Program(desk, path, env=env)
            try:
                check(loaded(prog.pid, IM_PLUGINS[name]), f"the program has no {IM_PLUGINS[name]}")
                equal(desk.input_method_engine(name), ENGINES[name], f"{name}'s engine")
                log_with_focus(prog)
                # s would start a pinyin composition, "shi" and a space
                # commit 是: with the whole log selected each is the key it is.
                keys_act(prog, [(["ctrl+a", "s"], ["Interim"]),
                                (["ctrl+a", "p"], ["Pause"]),
                                (["s"], ["Continue"]),
                                (["ctrl+a", "s", "h"], ["Interim"]),
                                (["r"], ["Reset", "---"])])
                nothing_typed_in(prog, prog.log_lines, [["ctrl+a", "n", "e", "space"],
                                                        ["ctrl+a", "h", "e", "1"]], "the log")
                equal(labels(prog), ["Start", "Interim", "Interim", "Pause", "Continue",
                                     "Interim", "Reset", "---"], "the whole log")
                info_and_log_act(prog, [])
                help_stays(prog, [["s", "h", "e", "space"], ["n", "e", "1"]])
            finally:
                prog.close()
    run.__name__ = f"{name}_in_the_log"
    return run


ibus_in_the_log = scenario("typing", custom_launch=True, platforms=("x11",))(
    with_input_method("ibus"))
fcitx5_in_the_log = scenario("typing", custom_launch=True, platforms=("x11",))(
    with_input_method("fcitx5"))
