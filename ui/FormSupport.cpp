#include "FormSupport.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>
#include <QWindow>

void ApplyPixelFonts(QWidget* form) {
  const auto widgets = form->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QVariant px = w->property("pixelSize");
    if (!px.isValid()) continue;
    QFont font = w->font();
    font.setPixelSize(px.toInt());
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    w->setFont(font);
  }
}

void InstallKeyPreview(QWidget* form) {
  if (QWindow* window = form->windowHandle()) window->installEventFilter(form);
}

QKeyEvent* PreviewKey(const QWidget* form, QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return nullptr;
  // Key events reach the window object first and are then handed to the
  // focused control, so watching the window sees each key exactly once.
  if (!watched->isWindowType() || watched != form->windowHandle()) return nullptr;
  return static_cast<QKeyEvent*>(event);
}

void SetAutoSizeCaption(QLabel* label, const QString& text) {
  const bool resize = label->text().size() != text.size();
  label->setText(text);
  if (resize) label->adjustSize();
}

void CenterOver(QWidget* window, const QWidget* over) {
  // Before its first showing a window does not know its frame; the frame
  // strut it had last time is the best estimate after that.
  const QRect frame = window->frameGeometry();
  const QPoint strut = window->geometry().topLeft() - frame.topLeft();
  const QSize outer = window->size() + QSize(strut.x() * 2, strut.x() + strut.y());
  // The platform's frame of the other window is current even when Qt's
  // widget-side copy lags after a change of border.
  const QRect o = over->windowHandle() ? over->windowHandle()->frameGeometry() : over->frameGeometry();
  window->move(o.x() + (o.width() - outer.width()) / 2, o.y() + (o.height() - outer.height()) / 2);
}

QString TimeSeparatorFromFormat(const QString& format) {
  qsizetype i = 0;
  while (i < format.size() && format[i] != u'h' && format[i] != u'H') ++i;
  while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
  QString separator;
  for (; i < format.size() && format[i] != u'm'; ++i) {
    if (format[i] != u'\'' && !format[i].isSpace()) separator += format[i];
  }
  return separator.isEmpty() ? QStringLiteral(":") : separator;
}
