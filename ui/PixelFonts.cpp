#include "PixelFonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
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

// The application's event filter, which sees every object's events, for
// as long as the forms are being made.
PixelFontsAsGiven::PixelFontsAsGiven() { QCoreApplication::instance()->installEventFilter(this); }

PixelFontsAsGiven::~PixelFontsAsGiven() { QCoreApplication::instance()->removeEventFilter(this); }

bool PixelFontsAsGiven::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::DynamicPropertyChange) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  const auto* change = static_cast<QDynamicPropertyChangeEvent*>(event);
  if (!widget || change->propertyName() != "pixelSize") return false;
  const QVariant pixels = widget->property("pixelSize");
  if (pixels.isValid()) widget->setFont(PixelFont(widget->font(), pixels.toInt()));
  return false;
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
