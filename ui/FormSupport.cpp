#include "FormSupport.h"

#include "WindowSystem.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
