#include "Environment.h"

#include "CommandLine.h"
#include "Messages.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>
#include <climits>
#include <cmath>
#include <csignal>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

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

void KeepRunningWithoutStandardError() {
#if defined(Q_OS_UNIX)
  // A write to a pipe whose reader has gone fails (EPIPE) instead of ending
  // the program. Qt's own sockets and pipes expect no signal either.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void AvoidRuntimeFolderCreation() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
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
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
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
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  bool isNumber = false;
  const double factor = scale.toDouble(&isNumber);
  if (!scale.isEmpty() && !(isNumber && std::isfinite(factor) && factor > 0))
    Fail("QT_SCALE_FACTOR " + Quoted(scale) + " is not a positive number");
}
