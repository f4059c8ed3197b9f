// The seam's native side: what each platform's own calls add to what Qt
// decides (WindowSystem.cpp). One file of the build answers these:
// WindowSystemX11.cpp where Qt's X11 connection can be spoken to,
// WindowSystemWindows.cpp on Windows, WindowSystemPlain.cpp elsewhere
// (Qt alone). Private to the seam.
#pragma once

#include "WindowSystem.h"

#include <QByteArray>
#include <QMargins>
#include <QPoint>
#include <functional>
#include <optional>

class QKeyEvent;
class QScreen;
class QWindow;

namespace WindowSystem {

// Shared by the platform files, defined in WindowSystem.cpp.

// Closes a window the way the user closes it, even under a modal window,
// which ends a modal showing, a menu or the program; a destroyed window
// also loses its dead native window, so that the next showing makes a new
// one.
void LetGo(QWidget* window, bool destroyed);

// A point in a screen's pixels in Qt's units.
QPoint PixelsToUnits(const QScreen& screen, QPoint pixels);

namespace Native {

// Off Wayland: whether the window manager keeps windows above others, and
// whether the program's own moves take effect.
bool CanKeepAbove();
bool MovesOwnWindows();

// The frame the platform tells now; none where only Qt's margins know it.
std::optional<QMargins> Frame(const QWindow& window);

// The frame the window manager says it will put around a window not yet
// shown, waited for `limit` ms at most; none where it cannot be asked.
QMargins AskedFrame(const QWidget* window, int limit);

// What the platform adds to a window's belonging to its owner.
void KeepOver(QWidget* window, const QWidget* owner);

// Watches the window for another client destroying or withdrawing it.
void CloseWhenTakenAway(QWidget* window, Withdrawn withdrawn);

// Keeps Windows' keyboard menu mode away from open menus.
void KeepMenuKeysInOpenMenus();

// The keyboard layout a key event was typed in; none where unknown.
QByteArray KeyboardLayout(const QKeyEvent& event);

// Calls `changed` when the window manager may have changed the window's
// frame; whether the window is kept above, when the desktop changes it.
void OnFrameChange(QWidget* window, std::function<void()> changed);
void OnKeptAboveChange(QWidget* window, std::function<void(bool above)> changed);

Qt::WindowFlags FixedFrame();
bool PlacesInPixels();

// The window's outer corner in the screens' pixels, in the platform's own
// numbers, while the window is at that corner (`screen`: the one Qt maps
// it by, or none); none where they are not known.
std::optional<QPoint> CornerPixels(const QWidget* window, const QScreen* screen, QPoint outer);

void WatchPresses();
std::optional<QPoint> PressPixels();
std::optional<QPoint> CursorPixels();

// Moves the window's outer corner to `corner`, in pixels; false where Qt
// is left to move it.
bool MoveToPixels(QWidget* window, QPoint corner);

// Once the windows are hidden: waits, `limit` ms at most, until the window
// manager has let go of them.
void AwaitWithdrawal(int limit);

}  // namespace Native
}  // namespace WindowSystem
