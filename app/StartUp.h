// What start-up does before the windows exist: the command line, the
// session bus, and a display that cannot be opened.
#pragma once

#include <QtGlobal>
#include <optional>

// --help and --version print and end the program (the exit code is
// returned); anything else is left to Qt, whose own options work as usual.
std::optional<int> HandleCommandLine(int argc, char* argv[]);

// Keeps libdbus from starting a session bus of its own when none is named.
void AvoidBusAutolaunch();

// Around the construction of the application object: where no display can
// be opened, the program says so in one line and ends with status 1
// instead of Qt's abort; otherwise Qt's messages from opening it are
// passed on as usual.
void BeginOpeningDisplay(int argc, char* argv[]);
void EndOpeningDisplay();
