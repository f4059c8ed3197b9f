// The seam's native side where the build has neither X11's nor Windows'
// own calls: Qt alone decides (Wayland, offscreen).
#include "WindowSystemNative.h"
#include "WindowSystemRoot.h"

#include <QByteArray>

namespace WindowSystem {

namespace Native {

bool CanKeepAbove() { return true; }
bool MovesOwnWindows() { return true; }
std::optional<QMargins> Frame(const QWindow&) { return std::nullopt; }
QMargins AskedFrame(const QWidget*, int) { return {}; }
void KeepOver(QWidget*, const QWidget*) {}
void CloseWhenTakenAway(QWidget*, Withdrawn) {}
void KeepMenuKeysInOpenMenus() {}
QByteArray KeyboardLayout(const QKeyEvent&) { return {}; }
void OnFrameChange(QWidget*, std::function<void()>) {}
void OnKeptAboveChange(QWidget*, std::function<void(bool)>) {}
Qt::WindowFlags FixedFrame() { return {}; }
bool PlacesInPixels() { return false; }
std::optional<QPoint> CornerPixels(const QWidget*, const QScreen*, QPoint) { return std::nullopt; }
void WatchPresses() {}
std::optional<QPoint> PressPixels() { return std::nullopt; }
std::optional<QPoint> CursorPixels() { return std::nullopt; }
bool MoveToPixels(QWidget*, QPoint) { return false; }
void AwaitWithdrawal(int) {}

}  // namespace Native

QByteArray RootWindowProperty(const QByteArray&, const char*) { return {}; }

}  // namespace WindowSystem
