// Fonts given as a character height in pixels: the forms put a
// "pixelSize" property on the widgets whose fixed-pitch face is sized so.
#pragma once

#include <QFont>

class QWidget;

// `font` at `pixels` high, a fixed-pitch typewriter face.
QFont PixelFont(QFont font, int pixels);

// Applies the "pixelSize" property of every widget of the form.
void ApplyPixelFonts(QWidget* form);
