#include "FormSupport.h"

#include "WindowSystem.h"

#include <QAccessibleWidget>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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

namespace {

// Top-level forms are windows to a screen reader, named by their title,
// not anonymous panes. Plain frames inside them (the panels) are panes:
// Qt 6.4 hands a frame's default role to AT-SPI as "frame", a window to a
// screen reader, where later Qt says "panel".
QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (!widget->isWindow() && className == QLatin1String("QFrame"))
    return new QAccessibleWidget(widget, QAccessible::Pane);
  if (!widget->isWindow() || !className.startsWith(QLatin1String("Tfrm"))) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void InstallFormAccessibility() { QAccessible::installFactory(FormAccessible); }

void SetAutoSizeCaption(QLabel* label, const QString& text) {
  const bool resize = label->text().size() != text.size();
  label->setText(text);
  if (resize) label->adjustSize();
}

void CenterOver(QWidget* window, const QWidget* over) {
  // The platform's frames are current even when Qt's widget-side copy lags
  // after a change of border; before its first showing a window's own frame
  // is estimated from a framed window's.
  const QWindow* overWindow = over->windowHandle();
  const QRect client = overWindow ? overWindow->geometry() : over->geometry();
  const QRect o = client.marginsAdded(WindowSystem::FrameOf(over));
  const QMargins frame = WindowSystem::FrameOf(window);
  QRect outer(QPoint(), window->size().grownBy(frame));
  outer.moveTo(o.x() + (o.width() - outer.width()) / 2, o.y() + (o.height() - outer.height()) / 2);
  // Over a window near the screen's edge, the window is kept inside the
  // screen's available area, its title bar first.
  const QScreen* screen = QGuiApplication::screenAt(o.center());
  if (!screen) screen = over->screen();
  if (screen) outer = WindowSystem::InsideArea(outer, screen->availableGeometry());
  window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
}

namespace {

// A window shown for the first time is centred with a frame guessed from
// another window's, and window managers frame resizable windows apart from
// fixed ones. Once the window manager has framed it (it is then activated)
// it is centred again if its own frame differs from the guess, unless it
// has been moved since.
class CenterWhenFramed : public QObject {
 public:
  CenterWhenFramed(QWidget* window, const QWidget* owner, QMargins guess)
      : QObject(window), owner_(owner), guess_(guess), placed_(window->geometry()) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowActivate && event->type() != QEvent::Hide) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::WindowActivate && owner_ && window->geometry() == placed_ &&
        WindowSystem::FrameKnown(window) && WindowSystem::FrameOf(window) != guess_)
      CenterOver(window, owner_);
    window->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QPointer<const QWidget> owner_;
  QMargins guess_;
  QRect placed_;
};

}  // namespace

void PlaceOver(QWidget* window, const QWidget* owner) {
  WindowSystem::KeepOver(window, owner);
  const bool guessed = WindowSystem::KnowsPositions() && !WindowSystem::FrameKnown(window);
  CenterOver(window, owner);
  if (guessed) new CenterWhenFramed(window, owner, WindowSystem::FrameOf(window));
}

QString TimeSeparatorFromFormat(const QString& format) {
  qsizetype i = 0;
  while (i < format.size() && format[i] != u'h' && format[i] != u'H') ++i;
  while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
  QString between;
  for (; i < format.size() && format[i] != u'm'; ++i) {
    if (format[i] != u'\'' && !format[i].isSpace()) between += format[i];
  }
  // A separator is one punctuation mark; "h" (fr_CA) or an hour word is a
  // unit name, and a display reading "00h00h00" would be wrong.
  const QList<uint> chars = between.toUcs4();
  if (chars.size() != 1) return QStringLiteral(":");
  const uint c = chars.front();
  if (QChar::isLetterOrNumber(c) || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
    return QStringLiteral(":");
  return between;
}

QString RegionalTimeSeparator() {
#ifdef Q_OS_WIN
  // Windows keeps the separator as a setting of its own (Region, additional
  // settings), which the user may change apart from the time formats. It is
  // checked like one read from a format.
  wchar_t separator[16] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator, 16) <= 0)
    return QStringLiteral(":");
  return TimeSeparatorFromFormat(QStringLiteral("H") + QString::fromWCharArray(separator) +
                                 QStringLiteral("mm"));
#else
  // The short time format carries the separator the user sees in clocks;
  // the long one may spell units out (ja_JP "H時mm分ss秒").
  return TimeSeparatorFromFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
#endif
}
