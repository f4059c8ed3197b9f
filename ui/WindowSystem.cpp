#include "WindowSystem.h"

#include "WindowSystemNative.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <utility>

namespace WindowSystem {

namespace {

bool IsWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Set while the program closes a window that another client took away:
// that window closes even under a modal window.
bool lettingGo = false;

}  // namespace

bool CanKeepAbove() {
  if (IsWayland()) return false;  // no protocol for it
  return Native::CanKeepAbove();
}

bool MovesOwnWindows() {
  if (IsWayland()) return false;
  return Native::MovesOwnWindows();
}

bool KnowsPositions() { return !IsWayland(); }

// The frame the platform tells now, or none. On X11 Qt works the frame out
// from the window manager's frame window, which may not have its size yet
// when the window appears (KWin): margins below zero are no frame.
QMargins PlatformFrame(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  if (!handle) return {};
  const std::optional<QMargins> native = Native::Frame(*handle);
  const QMargins frame = native ? *native : handle->frameMargins();
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return {};
  return frame;
}

QMargins FrameBeforeShowing(const QWidget* window, int limit) {
  if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  const QMargins told = PlatformFrame(window);
  if (!told.isNull()) return told;
  return Native::AskedFrame(window, limit);
}

bool StartSystemMove(QWidget* window) {
  if (MovesOwnWindows() || !window->windowHandle()) return false;
  // Only the left button: a right click opens the popup menu at its
  // release, which the compositor's move would take.
  if (!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) return false;
  return window->windowHandle()->startSystemMove();
}

void SetFlags(QWidget* window, Qt::WindowFlags flags) {
  if (flags == window->windowFlags()) return;
  const bool border = (flags ^ window->windowFlags()).testFlag(Qt::FramelessWindowHint);
  const bool reshow = IsWayland() && border && window->isVisible();
  if (reshow) window->hide();
  const Qt::WindowFlags old = window->windowFlags();
  window->overrideWindowFlags(flags);
  if (QWindow* handle = window->windowHandle()) {
    // Qt's native window keeps a copy of the flags, which lags behind where
    // the desktop changed the stacking itself (see OnKeptAboveChange) and
    // only the window's own copy was told: it is brought up to date first,
    // since Qt sends nothing for flags it believes unchanged.
    handle->setFlags(old);
    handle->setFlags(flags);
  }
  if (reshow) window->show();
}

void KeepOver(QWidget* window, const QWidget* owner) {
  window->winId();  // the native window, to give the owner to
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(owner->windowHandle());
  // GNOME's window managers lift only dialogs into their owner's layer; a
  // window that belongs to one kept on top is kept on top too. A modal
  // window's stacking is set by whoever shows it.
  if (!window->isModal()) {
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    SetFlags(window, flags);
  }
  Native::KeepOver(window, owner);
}

void LetGo(QWidget* window, bool destroyed) {
  lettingGo = true;
  window->close();
  lettingGo = false;
  if (QWindow* handle = window->windowHandle(); handle && destroyed) handle->destroy();
}

void KeepMenuKeysInOpenMenus() { Native::KeepMenuKeysInOpenMenus(); }

namespace {

// The dialog that ShowModal blocks the other windows for itself, while it
// is open.
QPointer<QWidget> ownModal;

// The modal window open now, when it blocks `window` (another top-level).
QWidget* BlockingModal(const QWidget* window) {
  QWidget* modal = ownModal ? ownModal.data() : QApplication::activeModalWidget();
  if (!modal || !window || window == modal || !window->isWindow() || modal->isAncestorOf(window))
    return nullptr;
  return modal;
}

// Sees every close of a window first (see KeepModalWindowsInCharge).
class ModalGuard : public QObject {
 public:
  explicit ModalGuard(QApplication* app) : QObject(app) { app->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || lettingGo || !watched->isWidgetType()) return false;
    if (!BlockingModal(static_cast<QWidget*>(watched))) return false;
    event->ignore();
    return true;
  }
};

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// While ShowModal's dialog is open: the input of every other window of the
// program is taken where the window system hands it to Qt (at the window
// object, before Qt gives it to a widget), its keys handed to the dialog's
// window; and the dialog's hiding ends the wait.
class OwnModality : public QObject {
 public:
  OwnModality(QDialog* dialog, QEventLoop* loop) : dialog_(dialog), loop_(loop) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Hide) loop_->quit();
    if (!watched->isWindowType() || !IsInput(event->type()) || !dialog_) return false;
    QWindow* target = dialog_->windowHandle();
    if (!target || Within(static_cast<QWindow*>(watched), target)) return false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
      QCoreApplication::sendEvent(target, event);
    return true;
  }

 private:
  // The dialog's own window, or one that belongs to it (a popup of its own).
  static bool Within(const QWindow* window, const QWindow* dialog) {
    for (; window; window = window->transientParent())
      if (window == dialog) return true;
    return false;
  }

  QPointer<QDialog> dialog_;
  QEventLoop* loop_;
};

}  // namespace

bool FocusesBlockedWindows() { return IsWayland(); }

void ShowModal(QDialog* dialog) {
  if (!FocusesBlockedWindows() || ownModal) {
    dialog->exec();
    return;
  }
  const Qt::WindowModality modality = dialog->windowModality();
  dialog->setWindowModality(Qt::NonModal);
  QEventLoop loop;
  OwnModality modal(dialog, &loop);
  QPointer<QDialog> shown = dialog;
  ownModal = dialog;
  QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  dialog->show();
  if (dialog->isVisible()) loop.exec(QEventLoop::DialogExec);
  ownModal = nullptr;
  if (shown) shown->setWindowModality(modality);
}

QByteArray KeyboardLayout(const QKeyEvent& event) { return Native::KeyboardLayout(event); }

void KeepModalWindowsInCharge() {
  static QPointer<ModalGuard> guard;
  if (!guard) guard = new ModalGuard(qApp);
}

void CloseWhenTakenAway(QWidget* window, Withdrawn withdrawn) {
  Native::CloseWhenTakenAway(window, withdrawn);
}

void OnFrameChange(QWidget* window, std::function<void()> changed) {
  Native::OnFrameChange(window, std::move(changed));
}

void OnKeptAboveChange(QWidget* window, std::function<void(bool)> changed) {
  Native::OnKeptAboveChange(window, std::move(changed));
}

Qt::WindowFlags FixedFrame() { return Native::FixedFrame(); }

namespace {

// The screen a point in Qt's units lies on, as Qt maps a top-level
// window's position; the window's own screen where it lies on none (Qt's
// QWidget::screen, the primary screen where the window has none).
QScreen* ScreenAt(const QWidget* window, QPoint at) {
  QScreen* screen = window->screen();
  if (!screen) return nullptr;
  if (QScreen* on = screen->virtualSiblingAt(at)) return on;
  return screen;
}

// Qt keeps each screen's corner where its pixels put it and scales the
// distances from it by the screen's factor.
QPoint UnitsToPixels(const QScreen& screen, QPointF units) {
  const qreal factor = screen.devicePixelRatio();
  const QPoint origin = screen.geometry().topLeft();
  return origin + QPoint(qRound((units.x() - origin.x()) * factor),
                         qRound((units.y() - origin.y()) * factor));
}

}  // namespace

QPoint PixelsToUnits(const QScreen& screen, QPoint pixels) {
  const qreal factor = screen.devicePixelRatio();
  const QPoint origin = screen.geometry().topLeft();
  return origin + QPoint(qRound((pixels.x() - origin.x()) / factor),
                         qRound((pixels.y() - origin.y()) / factor));
}

namespace {

// The screen whose pixels hold `pixels`: each screen's pixels reach from
// its corner as far as its size in Qt's units times its factor.
QScreen* ScreenOfPixels(const QWidget* window, QPoint pixels) {
  QScreen* fallback = window->screen();
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect units = screen->geometry();
    const QRect own(units.topLeft(), (QSizeF(units.size()) * screen->devicePixelRatio()).toSize());
    if (own.contains(pixels)) return screen;
  }
  return fallback;
}

}  // namespace

QPoint ScreenPixels(const QWidget* window, QPoint outer, bool itsCorner) {
  // Qt maps a window's position by the scale of the screen that holds its
  // middle, though its corner may lie on the next one; any other corner by
  // the screen it lies on.
  const QPoint middle = outer + QPoint(window->width() / 2, window->height() / 2);
  const QScreen* screen = itsCorner ? ScreenAt(window, middle) : ScreenAt(window, outer);
  if (itsCorner)
    if (const std::optional<QPoint> pixels = Native::CornerPixels(window, screen, outer)) return *pixels;
  if (!screen) return outer;
  return UnitsToPixels(*screen, outer);
}

bool PlacesInPixels() { return Native::PlacesInPixels(); }

void WatchPresses() { Native::WatchPresses(); }

std::optional<QPoint> PressPixels() { return Native::PressPixels(); }

QPoint CursorPixels() {
  if (const std::optional<QPoint> pixels = Native::CursorPixels()) return *pixels;
  const QPoint units = QCursor::pos();
  const QScreen* screen = QGuiApplication::screenAt(units);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? UnitsToPixels(*screen, units) : units;
}

void MoveToPixels(QWidget* window, QPoint corner) {
  if (Native::MoveToPixels(window, corner)) return;
  const QScreen* screen = ScreenOfPixels(window, corner);
  const QMargins frame = PlatformFrame(window);
  const QPoint units = screen ? PixelsToUnits(*screen, corner) : corner;
  const QRect target(units + QPoint(frame.left(), frame.top()), window->size());
  if (target != window->geometry()) window->setGeometry(target);
}

void WithdrawWindows(int limit) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) window->hide();
  Native::AwaitWithdrawal(limit);
}

}  // namespace WindowSystem
