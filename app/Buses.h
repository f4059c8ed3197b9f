// The D-Bus buses Qt uses on Linux desktops: the session bus and the
// accessibility bus. libdbus waits without end for a bus that accepted the
// connection and does not answer (a stopped dbus-daemon, or any socket a
// neighbour names), and Qt makes that wait on the thread that shows the
// windows. So each bus is tried here first, a few seconds at most, and one
// that does not answer is not used: the program runs without it and says
// so in one line. The session bus's address is set here alone.
#pragma once

#include <QByteArray>

// Keeps libdbus from starting a session bus of its own when none is named:
// the user's standard bus where one listens, else none.
void AvoidBusAutolaunch();

// Before the application object exists: tries the session bus, the
// accessibility service on it and the accessibility bus it names (or
// AT_SPI_BUS_ADDRESS), and turns the session bus off where it or the
// service does not answer. `display` is the X display Qt is asked for.
void CheckBuses(const QByteArray& display);

// Right after the application object exists, before any window: gives
// Qt's accessibility the bus found above, or none. Where none was named,
// the AT_SPI_BUS property of the X root window is taken only where it
// names a socket in the file system that answers.
void UseCheckedAccessibilityBus();
