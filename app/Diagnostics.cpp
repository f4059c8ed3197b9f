#include "Diagnostics.h"

#include "CommandLine.h"
#include "Environment.h"
#include "Messages.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QGuiApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <utility>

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

}  // namespace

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
