"""Group wine: the per-user installer (divediz-<version>-windows-x86_64.msi,
given as --msi=PATH) as a Windows user meets it, under Wine's own Windows
Installer: msiexec /i installs the program into the user's profile with a
Start-menu entry and an entry among the installed apps (version,
publisher), all for this user alone; the program starts from the
Start-menu entry and ends with Escape; msiexec /x removes all of it. What
the package itself holds (per user, no elevation, the zip's files) is
checked from Linux by tests/windows/check_packages.sh."""
import os
import subprocess

from forms import MAIN_TITLE, VERSION
from harness import wait_for
from program import Program
from registry import check, equal, scenario, skip

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
PUBLISHER = "The Divediz developers"
FILES = ["GPL-3.txt", "LGPL-3.txt", "LICENSE.txt", "Qt-copyright.txt", "README.txt", "divediz.exe"]


def wine(desk, *argv, timeout=120):
    """A Windows command in the desktop's prefix: (exit code, its output)."""
    out = subprocess.run([desk.loader, *argv], env=desk.wine_env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=timeout)
    return out.returncode, out.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def reg_values(desk, key):
    """The values of a registry key as reg query lists them, or None."""
    status, out = wine(desk, "reg", "query", key, timeout=30)
    if status != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def squashed(guid):
    """A product code as Windows Installer's registry keys spell it."""
    g = guid.strip("{}").replace("-", "")
    parts = [g[:8][::-1], g[8:12][::-1], g[12:16][::-1]]
    parts += [g[i:i + 2][::-1] for i in range(16, 32, 2)]
    return "".join(parts)


def msi_properties(msi):
    """The installer's Property table (msitools' msiinfo)."""
    out = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True,
                         check=True, timeout=30).stdout
    return dict(line.rstrip("\r").split("\t", 1) for line in out.splitlines()[3:] if "\t" in line)


@scenario("wine", custom_launch=True)
def msi_install_start_uninstall(desk, path):
    msi = getattr(desk, "msi", None)
    if not msi:
        skip("no installer given (e2e.py ... --msi=PATH)")
    props = msi_properties(msi)
    code = props["ProductCode"]
    check(props["ProductVersion"].startswith(VERSION + "."),
          f"installer of version {props['ProductVersion']}, program of {VERSION}")

    def folder(variable):
        windows = wine(desk, "cmd", "/c", f"echo %{variable}%", timeout=30)[1].strip()
        check(windows[:3].upper() == "C:\\", f"%{variable}% is {windows!r}")
        return windows, os.path.join(desk.prefix, "drive_c", *windows[3:].split("\\"))

    local_win, local = folder("LOCALAPPDATA")
    app_data = folder("APPDATA")[1]
    install_dir = os.path.join(local, "Programs", "Divediz")
    shortcut_win = folder("APPDATA")[0] + r"\Microsoft\Windows\Start Menu\Programs\Divediz.lnk"
    shortcut = os.path.join(app_data, "Microsoft", "Windows", "Start Menu", "Programs", "Divediz.lnk")
    uninstall_key = rf"HKLM\{UNINSTALL}\{code}"
    user_product = rf"HKCU\Software\Microsoft\Installer\Products\{squashed(code)}"
    machine_product = rf"HKLM\Software\Classes\Installer\Products\{squashed(code)}"

    def state():
        """What the installer leaves, as a user would look for it."""
        return {"program folder": sorted(os.listdir(install_dir)) if os.path.isdir(install_dir) else None,
                "Start-menu entry": os.path.isfile(shortcut),
                "installed apps": reg_values(desk, uninstall_key) is not None,
                "installed for the user": reg_values(desk, user_product) is not None,
                "installed for the machine": reg_values(desk, machine_product) is not None,
                "HKCU\\Software\\Divediz": reg_values(desk, r"HKCU\Software\Divediz\Installer") is not None}

    nothing = {"program folder": None, "Start-menu entry": False, "installed apps": False,
               "installed for the user": False, "installed for the machine": False,
               "HKCU\\Software\\Divediz": False}
    equal(state(), nothing, "before installing")
    msi_win = "Z:" + os.path.abspath(msi).replace("/", "\\")
    equal(wine(desk, "msiexec", "/i", msi_win, "/qn")[0], 0, "msiexec /i status")
    equal(state(), dict(nothing, **{"program folder": FILES, "Start-menu entry": True,
                                    "installed apps": True, "installed for the user": True,
                                    "HKCU\\Software\\Divediz": True}), "installed")
    with open(os.path.join(install_dir, "divediz.exe"), "rb") as f, open(path, "rb") as g:
        check(f.read() == g.read(), "the installed divediz.exe is not the zip's")
    entry = reg_values(desk, uninstall_key)
    equal({k: entry.get(k) for k in ("DisplayName", "DisplayVersion", "Publisher", "UninstallString")},
          {"DisplayName": "Divediz", "DisplayVersion": props["ProductVersion"], "Publisher": PUBLISHER,
           "UninstallString": f"MsiExec.exe /X{code}"}, "entry among the installed apps")
    # The Start-menu entry points at the installed program (its local path
    # is in the shortcut's link information, in the ANSI code page).
    target = (local_win + r"\Programs\Divediz\divediz.exe").lower().encode("ascii")
    with open(shortcut, "rb") as f:
        check(target in f.read().lower(), f"Divediz.lnk does not name {target!r}")

    # Started as the Start menu starts it: the shell opens the shortcut
    # (start.exe hands it to ShellExecuteEx and ends; the program runs on
    # as a process of its own, so its exit code is not start's).
    prog = Program(desk, "start", args=(shortcut_win,))
    try:
        main = next(w for w in desk.view.windows(MAIN_TITLE))
        equal(main["program"].lower(), target.decode(), "program of the main window")
        prog.focus_main()
        prog.keys("Escape")
        wait_for("main window gone after Escape", lambda: not prog.window(MAIN_TITLE))
        wait_for("no window of the program left", lambda: not [
            w for w in desk.view.windows() if w["program"].lower() == target.decode()])
    finally:
        prog.close()

    equal(wine(desk, "msiexec", "/x", code, "/qn")[0], 0, "msiexec /x status")
    equal(state(), nothing, "uninstalled")
    check(not os.path.exists(os.path.join(app_data, "Microsoft", "Installer", code)),
          "the installer's copy of the icon is left")
