#include "PixelFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QVariant>
#include <QWidget>

namespace {

// An italic face asked for by its style name ("Bold Italic") rather than by
// the italic flag, where the family the font resolves to has a face of that
// name: the same face is drawn, with the same rendering settings, and the
// font shares the fallback list Qt keeps for the family's upright faces
// (fontconfig sorts every installed font for each list: about 2.4 M
// instructions at start-up). Elsewhere the italic flag stays, and on
// Windows, whose font engine makes a face from the family, weight and
// italic flag rather than from the face the name found.
QFont ItalicByStyleName(const QFont& font) {
#ifdef Q_OS_WIN
  return font;
#else
  QFont named = font;
  named.setStyleName(QFontDatabase::styleString(font));
  named.setItalic(false);
  const QString family = QFontInfo(named).family();
  return QFontDatabase::styles(family).contains(named.styleName()) ? named : font;
#endif
}

// `font` at `pixels` high, a fixed-pitch typewriter face.
QFont PixelFont(QFont font, int pixels) {
  font.setPixelSize(pixels);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::TypeWriter);
  return font.italic() ? ItalicByStyleName(font) : font;
}

}  // namespace

void ApplyPixelFonts(QWidget* form) {
  const auto widgets = form->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QVariant px = w->property("pixelSize");
    if (px.isValid()) w->setFont(PixelFont(w->font(), px.toInt()));
  }
}

void HoldDefaultFont() {
  QFont font = QApplication::font();
  if (font.pointSizeF() > kDefaultFontMaxPoints) {
    font.setPointSizeF(kDefaultFontMaxPoints);
  } else if (font.pointSizeF() <= 0 && font.pixelSize() > kDefaultFontMaxPixels) {
    font.setPixelSize(kDefaultFontMaxPixels);
  } else {
    return;
  }
  QApplication::setFont(font);
}
