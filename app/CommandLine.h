// The command line, read in this one place: --help and --version, a saved
// session's -session, and what the command line and the environment ask
// of the window system, all read before the application object exists.
#pragma once

#include <QByteArray>
#include <optional>

// --help and --version print and end the program (the exit code is
// returned, 1 where the text could not be written); anything else is left
// to Qt, whose own options work as usual.
std::optional<int> HandleCommandLine(int argc, char* argv[]);

// Drops a `-session ID` (or `--session ID`) from the command line, which a
// session manager adds to bring a saved session back; Qt would join that
// session under its id, and the program keeps nothing between runs.
void DropSavedSession(int& argc, char* argv[]);

// The window systems the user asked Qt for, as given: -platform, else
// QT_QPA_PLATFORM ("xcb", "wayland;xcb" ...); none where neither is given.
std::optional<QByteArray> RequestedPlatform(int argc, char* argv[]);

// Whether Qt tries X11 (xcb) among the window systems asked for; X11 is
// its first choice where none is named.
bool TriesX11(int argc, char* argv[]);

// The X display the user asked for: -display, else DISPLAY.
QByteArray RequestedDisplay(int argc, char* argv[]);

// The platform the program asks Qt for when the user has not chosen one
// (QT_QPA_PLATFORM or -platform): in a Wayland session with XWayland (an X
// display named by DISPLAY or -display), X11, since only there the program
// can keep its window above others and put its windows where it wants.
// Call before the application object exists.
void ChoosePlatform(int argc, char* argv[]);
