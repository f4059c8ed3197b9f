// The program's window icon.
#pragma once

#include <QIcon>

// Sizes up to 64 px (the large ones are for the desktop entry's icon
// theme), kept in the resources as raw pixels: decoding PNGs here would
// cost the start more than drawing the window does.
QIcon WindowIcon();
