#include "CommandLine.h"

#include <QByteArrayList>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>

namespace {

// A program of the Windows GUI subsystem started from Explorer or a
// console has no standard output unless one was handed to it (a pipe, a
// file): Windows gives it none, and a console it was started from is not
// its own.
bool HasStandardOutput() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN;
}

}  // namespace
#endif

namespace {

constexpr const char kUsage[] =
    "Usage: divediz [Qt options]\n"
    "A desktop stopwatch: start, interim times, pause and continue, reset.\n"
    "\n"
    "Options:\n"
    "  -h, --help              show this help and exit\n"
    "  -v, --version           show the version and exit\n"
    "\n"
    "Qt options:\n"
#ifdef Q_OS_WIN
    "  -platform NAME          the window system: windows, offscreen ...\n"
    "  -style NAME             the widget style, for example Fusion\n"
#else
    "  -platform NAME          the window system: xcb (X11), wayland, offscreen ...\n"
    "  -display DISPLAY        the X display to use (xcb)\n"
    "  -platformtheme NAME     the platform theme\n"
    "  -style NAME             the widget style, for example Fusion\n"
#endif
    "  -stylesheet FILE        a Qt style sheet for the windows\n"
    "  -reverse                lay the windows out right to left\n"
    "\n"
    "Keys: s start/interim, p pause, r reset, l log, i info, F1 help,\n"
    "Ctrl+Alt+D debug window, Escape quit.\n";

bool Is(const char* arg, const char* shortName, const char* longName) {
  return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// Writes the text for --help or --version; the exit code, 1 where it could
// not be written (a full disk, a closed output). On Windows, with no
// standard output to write to, the text is shown in a message box instead,
// as Qt's own command-line parser does for GUI programs.
int Print(const char* text) {
#ifdef Q_OS_WIN
  if (!HasStandardOutput()) {
    const std::wstring wide = QString::fromUtf8(text).trimmed().toStdWString();
    MessageBoxW(nullptr, wide.c_str(), L"Divediz", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
#endif
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "divediz: cannot write the output: %s\n", std::strerror(errno));
  return 1;
}

bool IsSessionOption(const char* arg) {
  if (arg[0] == '-' && arg[1] == '-') ++arg;
  return std::strcmp(arg, "-session") == 0;
}

// The value of the last `-name value` or `--name value` on the command line.
std::optional<QByteArray> Option(int argc, char* argv[], const char* name) {
  std::optional<QByteArray> value;
  for (int i = 1; i + 1 < argc; ++i) {
    const char* arg = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
    if (arg[0] == '-' && !std::strcmp(arg + 1, name)) value = argv[++i];
  }
  return value;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (Is(argv[i], "-h", "--help")) return Print(kUsage);
    if (Is(argv[i], "-v", "--version")) return Print("Divediz " DIVEDIZ_VERSION "\n");
  }
  return std::nullopt;
}

void DropSavedSession(int& argc, char* argv[]) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && IsSessionOption(argv[i])) {
      ++i;  // and its id
      continue;
    }
    argv[kept++] = argv[i];
  }
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
}

std::optional<QByteArray> RequestedPlatform(int argc, char* argv[]) {
  if (const auto platform = Option(argc, argv, "platform")) return platform;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return std::nullopt;  // as Qt reads it
  return qgetenv("QT_QPA_PLATFORM");
}

bool TriesX11(int argc, char* argv[]) {
  const std::optional<QByteArray> platforms = RequestedPlatform(argc, argv);
  if (!platforms) return true;
  for (const QByteArray& platform : platforms->split(';'))
    if (platform.trimmed().startsWith("xcb")) return true;
  return false;
}

QByteArray RequestedDisplay(int argc, char* argv[]) {
  return Option(argc, argv, "display").value_or(qgetenv("DISPLAY"));
}

void ChoosePlatform(int argc, char* argv[]) {
  if (RequestedPlatform(argc, argv)) return;
  const bool wayland = qgetenv("XDG_SESSION_TYPE") == "wayland" ||
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!wayland || RequestedDisplay(argc, argv).isEmpty()) return;
  // Native Wayland stays the way in when XWayland does not answer.
  qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}
