// What start-up does before the windows exist: the command line, the
// session bus, the runtime folder, settings Qt cannot take, a display that
// cannot be opened, and how Qt's messages are passed on.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// --help and --version print and end the program (the exit code is
// returned, 1 where the text could not be written); anything else is left
// to Qt, whose own options work as usual.
std::optional<int> HandleCommandLine(int argc, char* argv[]);

// Keeps the program running when its standard error is a pipe nobody
// reads any more: a message that cannot be written is lost, not the
// measurement.
void KeepRunningWithoutStandardError();

// Keeps libdbus from starting a session bus of its own when none is named:
// the user's standard bus where one listens, else none.
void AvoidBusAutolaunch();

// Where XDG_RUNTIME_DIR is not a folder Qt takes as it is (an absolute
// path to a folder of the user's own with mode 0700), Qt would create one
// (the missing path, a relative one under the current folder, or
// $TMPDIR/runtime-USER); instead Qt is given none it can make, and the
// program runs without one. Unset, the user's /run/user/UID is taken where
// it is such a folder.
void AvoidRuntimeFolderCreation();

// Settings Qt does not check and fails on later: a screen number that no
// X display can have (":0.-1", ":0.2147483648") and a QT_SCALE_FACTOR that
// is not a positive number end the program with one line and status 1.
void RefuseWhatQtCannotTake(int argc, char* argv[]);

// Around the construction of the application object: where no display can
// be opened, or the one opened has no screen, the program says so in one
// line and ends with status 1 instead of Qt's abort; otherwise Qt's
// messages from opening it are passed on as usual (at once where Qt is
// told to end the program at a warning).
// Qt's messages are passed on to standard error with control characters
// shown as \xNN, as the program's own lines show names.
void BeginOpeningDisplay(int argc, char* argv[]);
void EndOpeningDisplay();

// A name as the program's one-line messages show it: in quotes, with bytes
// other than printable ASCII as \xNN.
QByteArray Quoted(const QByteArray& name);

// One line on standard error: "divediz: " and the text.
void Say(const QByteArray& text);
