#include "PixelFonts.h"

#include <QVariant>
#include <QWidget>

QFont PixelFont(QFont font, int pixels) {
  font.setPixelSize(pixels);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

void ApplyPixelFonts(QWidget* form) {
  const auto widgets = form->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QVariant px = w->property("pixelSize");
    if (px.isValid()) w->setFont(PixelFont(w->font(), px.toInt()));
  }
}
