#include "StartUp.h"

#include "WindowSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(Q_OS_UNIX)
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
    "  -platform NAME          the window system: xcb (X11), wayland, offscreen ...\n"
    "  -display DISPLAY        the X display to use (xcb)\n"
    "  -platformtheme NAME     the platform theme\n"
    "  -style NAME             the widget style, for example Fusion\n"
    "  -stylesheet FILE        a Qt style sheet for the windows\n"
    "  -reverse                lay the windows out right to left\n"
    "\n"
    "Keys: s start/interim, p pause, r reset, l log, i info, F1 help,\n"
    "Ctrl+Alt+D debug window, Escape quit.\n";

bool Is(const char* arg, const char* shortName, const char* longName) {
  return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// Qt's messages while it opens the display: held back until it is known
// whether the display opened.
struct Held {
  QtMsgType type;
  QByteArray category;
  QString text;
};
QList<Held> held;
QtMessageHandler passOn = nullptr;
QByteArray requestedPlatform;
QByteArray requestedDisplay;  // -display, else $DISPLAY

QByteArray Env(const char* name) { return qgetenv(name); }

// Which display was tried and why it failed, in words a user can act on.
QByteArray DisplayProblem() {
  for (const Held& m : std::as_const(held))
    if (m.text.contains(QLatin1String("Could not find the Qt platform plugin")))
      return "unknown window system \"" + requestedPlatform +
             "\" (from -platform or QT_QPA_PLATFORM); try xcb or wayland";
  if (requestedPlatform.startsWith("wayland")) {
    const QByteArray name = Env("WAYLAND_DISPLAY");
    return "cannot connect to the Wayland display \"" + (name.isEmpty() ? "wayland-0" : name) + "\"";
  }
  if (requestedPlatform.isEmpty() || requestedPlatform.startsWith("xcb")) {
    const QByteArray& name = requestedDisplay;
    if (name.isEmpty())
      return Env("WAYLAND_DISPLAY").isEmpty() ? "no display: DISPLAY and WAYLAND_DISPLAY are not set"
                                              : "no X display: DISPLAY is not set";
    return "cannot open the X display \"" + name + "\"";
  }
  return "cannot start the window system \"" + requestedPlatform + "\"";
}

void HoldMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held.append({type, context.category, text});
    return;
  }
  // Qt gives up on the display and would abort, leaving a core file.
  std::fprintf(stderr, "divediz: %s\n", DisplayProblem().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (Is(argv[i], "-h", "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (Is(argv[i], "-v", "--version")) {
      std::printf("Divediz %s\n", DIVEDIZ_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

void AvoidBusAutolaunch() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // With no bus named, libdbus starts one through dbus-launch: files under
  // ~/.dbus and daemons outliving the program. The user's standard bus is
  // named instead; where none runs, the program simply goes without.
  if (!Env("DBUS_SESSION_BUS_ADDRESS").isEmpty()) return;
  QByteArray runtime = Env("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) runtime = "/run/user/" + QByteArray::number(getuid());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
#endif
}

void BeginOpeningDisplay(int argc, char* argv[]) {
  requestedPlatform = WindowSystem::RequestedPlatform(argc, argv);
  requestedDisplay = Env("DISPLAY");
  for (int i = 1; i + 1 < argc; ++i) {
    if (Is(argv[i], "-display", "--display")) requestedDisplay = argv[i + 1];
  }
  held.clear();
  passOn = qInstallMessageHandler(HoldMessages);
}

void EndOpeningDisplay() {
  qInstallMessageHandler(passOn);
  for (const Held& m : std::as_const(held)) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
    if (passOn)
      passOn(m.type, context, m.text);
    else
      qt_message_output(m.type, context, m.text);
  }
  held.clear();
}
