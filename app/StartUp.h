// What start-up does before the windows exist: the command line, the
// session bus, and a display that cannot be opened.
#pragma once

#include <QtGlobal>
#include <optional>

// --help and --version print and end the program (the exit code is
// returned, 1 where the text could not be written); anything else is left
// to Qt, whose own options work as usual.
std::optional<int> HandleCommandLine(int argc, char* argv[]);

// Keeps libdbus from starting a session bus of its own when none is named:
// the user's standard bus where one listens, else none.
void AvoidBusAutolaunch();

// Around the construction of the application object: where no display can
// be opened, or the one opened has no screen, the program says so in one
// line and ends with status 1 instead of Qt's abort; otherwise Qt's
// messages from opening it are passed on as usual (at once where Qt is
// told to end the program at a warning).
void BeginOpeningDisplay(int argc, char* argv[]);
void EndOpeningDisplay();
