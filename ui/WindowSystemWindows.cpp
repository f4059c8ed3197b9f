// The seam's native side on Windows: Windows' own numbers for frames,
// corners and the pointer, in the screens' pixels, and the messages Qt
// hands on before it makes events of them.
#include "WindowSystemNative.h"
#include "WindowSystemRoot.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <windows.h>

#include <optional>
#include <utility>

namespace WindowSystem {

namespace {

// Windows answers a release of F10 that no window took with its keyboard
// menu mode, which then takes the next key: the Escape meant for the open
// menu. Shift+F10 opens the program's menu through Windows itself (Qt
// passes the key on and hears only the context-menu request, and opens
// the menu once that is handled): its release may come before the menu is
// open or after, and is Windows' alone either way.
class MenuModeGuard : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->wParam != VK_F10) return false;
    switch (msg->message) {
      case WM_SYSKEYDOWN:
      case WM_KEYDOWN:
        menuKeyDown_ = GetKeyState(VK_SHIFT) < 0;  // as the message was sent
        return false;
      case WM_SYSKEYUP:
      case WM_KEYUP:
        return std::exchange(menuKeyDown_, false) || QApplication::activePopupWidget();
      default:
        return false;
    }
  }

 private:
  bool menuKeyDown_ = false;  // Shift+F10 is down
};

// Notes each press of a mouse button as the message loop hands it on,
// before Qt makes it a press in its units.
class PressWatch : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    switch (msg->message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        pressed = QPoint(msg->pt.x, msg->pt.y);
        break;
      default:
        break;
    }
    return false;
  }

  std::optional<QPoint> pressed;
};

PressWatch* pressWatch = nullptr;

}  // namespace

namespace Native {

bool CanKeepAbove() { return true; }
bool MovesOwnWindows() { return true; }

// Windows knows a window's frame from the moment the window exists, before
// it is first shown: the window rectangle (GetWindowRect, the numbers
// Windows reports for the window) less the client area. Qt's own margins
// leave out the border Windows 10 keeps invisible around a sizing frame,
// and take that much off any frame, so that a fixed dialog frame comes out
// below zero where Windows keeps none (Wine, older themes).
std::optional<QMargins> Frame(const QWindow& window) {
  if (!window.handle() || window.flags().testFlag(Qt::FramelessWindowHint)) return QMargins();
  const HWND hwnd = reinterpret_cast<HWND>(window.winId());
  RECT outer, client;
  POINT origin{0, 0};
  if (IsIconic(hwnd) || !GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client) ||
      !ClientToScreen(hwnd, &origin))
    return QMargins();
  const qreal ratio = window.devicePixelRatio() > 0 ? window.devicePixelRatio() : 1;
  const auto units = [ratio](long pixels) { return qRound(pixels / ratio); };
  return QMargins(units(origin.x - outer.left), units(origin.y - outer.top),
                  units(outer.right - (origin.x + client.right)),
                  units(outer.bottom - (origin.y + client.bottom)));
}

QMargins AskedFrame(const QWidget*, int) { return {}; }

void KeepOver(QWidget*, const QWidget*) {}

void CloseWhenTakenAway(QWidget*, Withdrawn) {}

void KeepMenuKeysInOpenMenus() {
  static MenuModeGuard guard;
  QCoreApplication::instance()->installNativeEventFilter(&guard);
}

QByteArray KeyboardLayout(const QKeyEvent&) { return {}; }

void OnFrameChange(QWidget*, std::function<void()>) {}

void OnKeptAboveChange(QWidget*, std::function<void(bool)>) {}

Qt::WindowFlags FixedFrame() { return Qt::MSWindowsFixedSizeDialogHint; }

bool PlacesInPixels() { return true; }

std::optional<QPoint> CornerPixels(const QWidget* window, const QScreen*, QPoint) {
  // The window where it is now: Windows' own numbers, which a way through
  // Qt's units and back may miss by a pixel at a scale such as 150 %.
  const QWindow* handle = window->windowHandle();
  RECT rect;
  if (handle && handle->handle() && GetWindowRect(reinterpret_cast<HWND>(handle->winId()), &rect))
    return QPoint(rect.left, rect.top);
  return std::nullopt;
}

void WatchPresses() {
  if (pressWatch) return;
  pressWatch = new PressWatch;  // for the program's life
  QCoreApplication::instance()->installNativeEventFilter(pressWatch);
}

std::optional<QPoint> PressPixels() {
  if (!pressWatch) return std::nullopt;
  return pressWatch->pressed;
}

std::optional<QPoint> CursorPixels() {
  POINT point;
  if (GetCursorPos(&point)) return QPoint(point.x, point.y);
  return std::nullopt;
}

bool MoveToPixels(QWidget* window, QPoint corner) {
  const QWindow* handle = window->windowHandle();
  if (!handle || !handle->handle()) return false;
  SetWindowPos(reinterpret_cast<HWND>(handle->winId()), nullptr, corner.x(), corner.y(), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void AwaitWithdrawal(int) {}

}  // namespace Native

QByteArray RootWindowProperty(const QByteArray&, const char*) { return {}; }

}  // namespace WindowSystem
