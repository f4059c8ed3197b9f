"""The accessibility bus as the tests read it from outside: the
applications on it and their top-level windows."""
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def applications():
    """The applications on the accessibility bus."""
    Atspi.init()  # once per process; later calls do nothing
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None:
            yield app


def top_levels():
    """Every application's top-level windows, read afresh."""
    for app in applications():
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            frame.clear_cache()
            yield frame
