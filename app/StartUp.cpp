#include "StartUp.h"

#include "CommandLine.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QGuiApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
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

}  // namespace

// Bytes other than printable ASCII (and the quote and backslash) as \xNN,
// so that no name can end the line or send the terminal a control sequence.
QByteArray Quoted(const QByteArray& name) {
  QByteArray out = "\"";
  for (const char c : name) {
    if (c >= ' ' && c <= '~' && c != '\\' && c != '"')
      out += c;
    else
      out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
  }
  return out + '"';
}

void Say(const QByteArray& text) {
  std::fprintf(stderr, "divediz: %s\n", text.constData());
  std::fflush(stderr);
}

namespace {

// Qt's messages while it opens the display: held back until it is known
// whether the display opened.
struct Held {
  QtMsgType type;
  QByteArray category;
  QString text;
};
QList<Held> held;
bool passAtOnce = false;
QByteArray requestedDisplay;

QByteArray Env(const char* name) { return qgetenv(name); }

// Why a window system Qt tried did not open, in words a user can act on.
QByteArray Failure(const QByteArray& platform, bool found) {
  if (!found)
    return "unknown window system " + Quoted(platform) +
           " (from -platform or QT_QPA_PLATFORM); try xcb or wayland";
  if (platform.startsWith("wayland")) {
    const QByteArray name = Env("WAYLAND_DISPLAY");
    return "cannot connect to the Wayland display " + Quoted(name.isEmpty() ? "wayland-0" : name);
  }
  if (platform == "xcb") {
    if (requestedDisplay.isEmpty())
      return Env("WAYLAND_DISPLAY").isEmpty() ? "no display: DISPLAY and WAYLAND_DISPLAY are not set"
                                              : "no X display: DISPLAY is not set";
    return "cannot open the X display " + Quoted(requestedDisplay);
  }
  return "cannot start the window system " + Quoted(platform);
}

// What went wrong, from the window systems Qt reported it tried and the
// message it gives up with.
QByteArray DisplayProblem(const QString& fatal) {
  static const QRegularExpression tried(
      QStringLiteral("Could not (find|load) the Qt platform plugin \"([^\"]*)\""));
  QByteArrayList failures;
  for (const Held& m : std::as_const(held)) {
    const QRegularExpressionMatch match = tried.match(m.text);
    if (match.hasMatch())
      failures += Failure(match.captured(2).toLocal8Bit(), match.captured(1) == QLatin1String("load"));
  }
  if (!failures.isEmpty()) return failures.join("; ");
  if (fatal.contains(QLatin1String("no Qt platform plugin could be initialized")))
    return "no window system named by -platform or QT_QPA_PLATFORM; try xcb or wayland";
  return "cannot start the window system: " + Quoted(fatal.section(QLatin1Char('\n'), 0, 0).toLocal8Bit());
}

[[noreturn]] void Fail(const QByteArray& problem) {
  Say(problem);
  std::_Exit(1);  // neither Qt's abort nor its clean-up: no core file
}

// Where Qt is given no runtime folder, the place it is told to make one in
// (a path below /dev/null, where nothing can be made).
constexpr char kNoRuntimeFolder[] = "/dev/null/runtime";

// A message of Qt's as Qt would write it (QT_MESSAGE_PATTERN), with
// control characters other than tab and line feed as \xNN: a name it
// quotes (a display, a style, a file) cannot send the terminal a control
// sequence. Qt's complaints about the runtime folder it was given so that
// it makes none are left out.
void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String(kNoRuntimeFolder))) return;
  QString shown;
  for (const QChar c : qFormatLogMessage(type, context, text)) {
    const bool control = (c < QChar(' ') && c != QChar('\t') && c != QChar('\n')) ||
                         (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    shown += control ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0')) : QString(c);
  }
  std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
  std::fflush(stderr);
}

void PassOnHeld() {
  for (const Held& m : std::as_const(held))
    PassOn(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
  held.clear();
}

void HoldMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) Fail(DisplayProblem(text));  // instead of Qt's abort
  held.append({type, context.category, text});
  if (passAtOnce) PassOnHeld();
}

// Whether Qt ends the program at a warning or critical message
// (QT_FATAL_WARNINGS, QT_FATAL_CRITICALS: 1 or a count, any other text as 1).
bool QtEndsAtWarnings() {
  for (const char* name : {"QT_FATAL_WARNINGS", "QT_FATAL_CRITICALS"}) {
    const QByteArray value = Env(name);
    bool isNumber = false;
    const int count = value.toInt(&isNumber, 0);
    if (!value.isEmpty() && (!isNumber || count > 0)) return true;
  }
  return false;
}

#ifdef Q_OS_WIN
// A program of the Windows GUI subsystem started from Explorer or a
// console has no standard output unless one was handed to it (a pipe, a
// file): Windows gives it none, and a console it was started from is not
// its own.
bool HasStandardOutput() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN;
}
#endif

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

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The address of the user's standard session bus, $XDG_RUNTIME_DIR/bus
// (or /run/user/UID/bus) escaped as D-Bus addresses require; empty where
// the directory is not an absolute path or no bus listens there.
QByteArray StandardBusAddress() {
  QByteArray runtime = Env("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) runtime = "/run/user/" + QByteArray::number(getuid());
  const QByteArray socket = runtime + "/bus";
  struct stat st {};
  if (!runtime.startsWith('/') || stat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
    return {};
  return "unix:path=" + socket.toPercentEncoding("/*", "~");
}
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// Whether Qt takes the folder as its runtime folder without creating or
// changing anything: an absolute path to a folder (not a link to one) of
// the user's own, mode 0700.
bool PrivateFolder(const QByteArray& path) {
  struct stat st {};
  return path.startsWith('/') && lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}
#endif

// Whether an X display name asks for a screen no display has: libxcb reads
// the number after the dot as it comes, and Qt then takes a number below
// zero (or past an int's range) as a screen.
bool NamesImpossibleScreen(const QByteArray& display) {
  const qsizetype colon = display.lastIndexOf(':');
  const qsizetype dot = colon < 0 ? -1 : display.indexOf('.', colon);
  if (dot < 0) return false;
  static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d+$"));
  const QByteArray screen = display.mid(dot + 1);
  bool fits = false;
  const qlonglong n = screen.toLongLong(&fits);
  return number.match(QString::fromLatin1(screen)).hasMatch() && (!fits || n < 0 || n > INT_MAX);
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (Is(argv[i], "-h", "--help")) return Print(kUsage);
    if (Is(argv[i], "-v", "--version")) return Print("Divediz " DIVEDIZ_VERSION "\n");
  }
  return std::nullopt;
}

void AvoidBusAutolaunch() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // With no bus named, libdbus starts one through dbus-launch: files under
  // ~/.dbus and daemons outliving the program. The user's standard bus is
  // named instead; where none runs, an address of no known kind, which
  // libdbus and GDBus refuse without starting anything: the program simply
  // goes without.
  if (!Env("DBUS_SESSION_BUS_ADDRESS").isEmpty()) return;
  const QByteArray address = StandardBusAddress();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.isEmpty() ? QByteArray("disabled:") : address);
#endif
}

void KeepRunningWithoutStandardError() {
#if defined(Q_OS_UNIX)
  // A write to a pipe whose reader has gone fails (EPIPE) instead of ending
  // the program. Qt's own sockets and pipes expect no signal either.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void AvoidRuntimeFolderCreation() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  const QByteArray given = Env("XDG_RUNTIME_DIR");
  const QByteArray folder = given.isEmpty() ? "/run/user/" + QByteArray::number(geteuid()) : given;
  if (PrivateFolder(folder)) {
    qputenv("XDG_RUNTIME_DIR", folder);
    return;
  }
  if (!given.isEmpty())
    Say("the runtime folder " + Quoted(given) +
        " (XDG_RUNTIME_DIR) is not an absolute path to a folder of the user's own with mode "
        "0700; going without one");
  // A Wayland display named by its socket's name in that folder is still
  // found, by its whole path.
  const QByteArray wayland = Env("WAYLAND_DISPLAY");
  if (given.startsWith('/') && !wayland.isEmpty() && !wayland.contains('/'))
    qputenv("WAYLAND_DISPLAY", given + '/' + wayland);
  // Qt tries XDG_RUNTIME_DIR, then $TMPDIR/runtime-USER: both below
  // /dev/null, where no folder can be made, so Qt goes without one.
  qputenv("XDG_RUNTIME_DIR", kNoRuntimeFolder);
  qputenv("TMPDIR", "/dev/null");
#endif
}

void RefuseWhatQtCannotTake(int argc, char* argv[]) {
  const QByteArray display = RequestedDisplay(argc, argv);
  if (TriesX11(argc, argv) && NamesImpossibleScreen(display))
    Fail("cannot open the X display " + Quoted(display));
  const QByteArray scale = Env("QT_SCALE_FACTOR");
  bool isNumber = false;
  const double factor = scale.toDouble(&isNumber);
  if (!scale.isEmpty() && !(isNumber && std::isfinite(factor) && factor > 0))
    Fail("QT_SCALE_FACTOR " + Quoted(scale) + " is not a positive number");
}

void BeginOpeningDisplay(int argc, char* argv[]) {
  requestedDisplay = RequestedDisplay(argc, argv);
  passAtOnce = QtEndsAtWarnings();  // so that the message Qt ends with is seen
  held.clear();
  qInstallMessageHandler(HoldMessages);
}

void EndOpeningDisplay() {
  qInstallMessageHandler(PassOn);
  if (QGuiApplication::screens().isEmpty())  // opened, yet nowhere to show a window
    Fail("the window system " + Quoted(QGuiApplication::platformName().toLocal8Bit()) +
         " has no screen");
  PassOnHeld();
}
