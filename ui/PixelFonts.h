// Fonts given as a character height in pixels: the forms put a dynamic
// "pixelSize" property, beside the family in their font, on the widgets
// whose fixed-pitch face is sized so.
#pragma once

#include <QObject>

// While one lives, a widget whose form sets its "pixelSize" (in setupUi)
// takes its font at that many pixels high, as a fixed-pitch typewriter
// face, there and then: the form's later settings (the log's, say)
// measure with the font the widget is shown in, not with the form's
// family at the default size. Made around the forms' creation.
class PixelFontsAsGiven : public QObject {
 public:
  PixelFontsAsGiven();
  ~PixelFontsAsGiven() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The largest default font (the desktop's, as the platform theme hands it
// to Qt: KDE's kdeglobals, say) that the forms' fixed places hold: the
// buttons' captions (Start, S ...) and the debug window's labels were laid
// out for it. In points, which Qt's scaling (Xft.dpi, QT_SCALE_FACTOR)
// enlarges with the places themselves; 12 pixels where a font is given in
// pixels.
constexpr qreal kDefaultFontMaxPoints = 9;
constexpr int kDefaultFontMaxPixels = 12;

// Keeps the application's default font to that size: a larger desktop
// font is taken in its family and style at kDefaultFontMaxPoints; a
// smaller one stays as it is. Call before the forms are made.
void HoldDefaultFont();
