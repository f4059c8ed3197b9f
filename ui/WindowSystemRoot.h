// The X root window's own word, for start-up: read through Qt's connection
// where Qt runs on X11 (WindowSystemX11.cpp), none elsewhere.
#pragma once

#include <QByteArray>

namespace WindowSystem {

// The string property `name` of the root window of the X screen that
// `display` names (":0.1": the second); none where the property, the
// screen or Qt's X11 connection is not there. Call once the application
// object exists.
QByteArray RootWindowProperty(const QByteArray& display, const char* name);

}  // namespace WindowSystem
