#!/usr/bin/env bash
# The Windows pass: a static Qt for Windows from Debian's source (built once
# into /var/cache/divediz), divediz.exe, its zip and its installer, both
# checked (tests/windows/check_packages.sh), then the zip unpacked and the
# program in it run end to end under Wine on a private X desktop, on Wine's
# own desktop and with openbox, the installer installed, started from the
# Start menu and uninstalled there too.
#   scripts/test-windows.sh [build dir]     (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
# The build: Qt's source and mingw-w64; the run: Wine, and the end-to-end
# harness's X desktop.
bash "$root/scripts/deps.sh" base e2e packaging windows
start=$SECONDS

zip=$(bash "$root/scripts/windows-build.sh" "$build")
msi=${zip%.zip}.msi
echo "== $(basename "$zip"): $(stat -c %s "$zip") bytes; $(basename "$msi"): $(stat -c %s "$msi") bytes"
(cd "$(dirname "$zip")" && sha256sum --quiet -c "$(basename "$zip").sha256" &&
  sha256sum --quiet -c "$(basename "$msi").sha256")

# What a Windows user gets: the zip unpacked, one program in it that needs
# no DLL beyond Windows' own.
unpacked=$build/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
exe=$unpacked/divediz.exe
# Every licence file the user's README names is there.
for notice in $(grep -o '[A-Za-z0-9-]*\.txt' "$root/packaging/windows/README.txt.in" | sort -u); do
  [[ -f $unpacked/$notice ]] || { echo "$notice missing from $zip" >&2; exit 1; }
done
[[ -f $exe ]] || { echo "no divediz.exe at the root of $zip" >&2; exit 1; }
file "$exe" | grep -q 'PE32+ executable (GUI) x86-64' || { file "$exe"; exit 1; }
# DLLs of Windows 10 itself (Qt 6's oldest Windows).
system_dlls='^(advapi32|authz|comdlg32|d3d9|d3d11|dwmapi|dxgi|gdi32|imm32|kernel32|msvcrt|netapi32|ole32|oleaut32|shcore|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32|api-ms-win-core-[a-z0-9-]+)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
foreign=$(grep -Ev "$system_dlls" <<<"$dlls" || true)
[[ -z $foreign ]] || { echo "divediz.exe needs DLLs Windows does not have: $foreign" >&2; exit 1; }
echo "== divediz.exe: $(stat -c %s "$exe") bytes, imports only Windows DLLs: $(echo $dlls)"

prefix=$(bash "$root/tests/windows/wine_prefix.sh")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "== the zip and the installer"
bash "$root/tests/windows/check_packages.sh" "$version" "$zip" "$msi" "$prefix"
echo "== build, packages and Wine prefix ready in $((SECONDS - start)) s; end-to-end under Wine"
# Two desktops (Wine's own, openbox): 175 s and 143 s on the shared 15-core
# machine, of which the five Windows scales' starts are 66 s and 33 s.
PYTHONDONTWRITEBYTECODE=1 timeout 900 /usr/bin/python3 "$root/tests/e2e/e2e.py" "$exe" wine \
  --wine-prefix="$prefix" --msi="$msi"
echo "== Windows pass: $((SECONDS - start)) s"
