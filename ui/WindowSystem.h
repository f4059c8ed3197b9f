// Where desktops differ. X11 window managers, Wayland compositors and
// Windows each have their own rules for moving, framing and stacking
// windows; each rule is written down here, once, and the windows' handlers
// call these functions and stay the same on every desktop.
//
//                          own moves  positions  keeps above  frame change
//   Windows, offscreen     yes        known      yes          in place
//   X11 with a window      yes        known      if it lists  in place
//   manager (openbox,                            _NET_WM_STATE_ABOVE
//   metacity, xfwm4, KWin)
//   X11, no window manager yes        known      no           in place
//   XWayland under sway    no (*)     known      no           in place
//   XWayland under KWin    yes        known      yes          in place
//   (KWin 5 and 6)
//   XWayland under mutter  yes        known      yes          in place
//   or GNOME Shell (**)
//   native Wayland         no (*)     unknown    no           re-created
//   (sway, KWin 5 and 6,
//   mutter, GNOME Shell)
//
//   (*) the strip is dragged by the compositor's move instead.
//   mutter (GNOME Shell's compositor) draws no frames for Wayland windows:
//   Qt draws its own title bar inside the window. It puts a new window
//   where it finds room (from the work area's top-left corner), a strip
//   shown anew included, and puts info and help by the same rule, not over
//   the main window (an xdg parent does not make a dialog for mutter 43;
//   seen 100-300 px off the main window's centre). Under mutter the
//   program's X11 windows (XWayland) behave as under any X11 window
//   manager.
//   (**) GNOME Shell keeps windows below its top bar (the work area, which
//   the main window is centred in) and activates no window on a request
//   without a user's time.
//   On native Wayland the compositor may give the keyboard to a window a
//   modal window blocks (sway does on a click): there the program keeps the
//   modal window's keys with it itself (FocusesBlockedWindows, ShowModal).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <Qt>
#include <functional>

class QByteArray;
class QDialog;
class QKeyEvent;
class QWidget;

namespace WindowSystem {

// Whether the window manager or compositor keeps a window above others on
// request.
bool CanKeepAbove();

// Whether moving a top-level window by the program takes effect.
bool MovesOwnWindows();

// Whether the program can learn where its windows are on the screen.
bool KnowsPositions();

// The frame the window manager draws around `window` as the platform
// tells it now; none before the window manager has framed the window (at
// its showing, or again after hiding it). On X11 another client can claim
// any frame: whether one is believed is Placement's to judge.
QMargins PlatformFrame(const QWidget* window);

// The frame the window manager will draw around `window`, told before the
// window is first shown: the platform's where it tells it already
// (Windows, once the native window exists); on X11 the window manager is
// asked for it where it offers that (_NET_REQUEST_FRAME_EXTENTS in
// _NET_SUPPORTED: openbox, metacity, xfwm4 and mutter answer by setting
// _NET_FRAME_EXTENTS on the window not yet shown, in 1 to 45 ms, later
// on a busy machine) and its answer awaited at most `limit` milliseconds. None where no answer comes
// (no window manager, one that does not offer it, such as KWin 5, a
// frameless window, Wayland).
QMargins FrameBeforeShowing(const QWidget* window, int limit = 500);

// Calls `changed` (from the event loop) whenever the window manager may
// have changed the frame around `window`.
void OnFrameChange(QWidget* window, std::function<void()> changed);

// Starts the compositor's interactive move of `window` where the program's
// own moves do not take effect; false where the program moves it itself.
bool StartSystemMove(QWidget* window);

// Sets a top-level window's border and stacking. Where the platform only
// takes a border when a window appears (Wayland), the shown window is
// hidden and shown again with its new flags.
void SetFlags(QWidget* window, Qt::WindowFlags flags);

// Makes `window` belong to `owner`: window managers and compositors put it
// over its owner and keep it above the owner; while the owner stays on top,
// so does the window. It has no taskbar button or Alt+Tab entry of its
// own (Windows: an owned window; X11: _NET_WM_STATE_SKIP_TASKBAR as well).
// A modal window's stacking is left to whoever shows it. Call as the
// window is shown.
void KeepOver(QWidget* window, const QWidget* owner);

// Another client may destroy or withdraw (unmap) a window of the program:
// xdotool windowclose or windowunmap, a task manager, or a forged notice
// that makes the window manager let the window go. A destroyed window is
// closed as if the user had closed it, and its native window is let go:
// its next showing creates a new one. A withdrawn one (not iconified by
// the window manager) is closed the same way, or mapped again. A notice of
// destruction that a client sent rather than the X server changes
// nothing, and a forged notice of a new size is taken for its position
// only.
enum class Withdrawn { Close, MapAgain };
void CloseWhenTakenAway(QWidget* window, Withdrawn withdrawn = Withdrawn::Close);

// The name of the keyboard layout (XKB's: "us", "de" ...) that made a
// key event, where the platform tells it (X11: the layout of the event's
// group, as setxkbmap names it); empty elsewhere (Wayland, Windows).
QByteArray KeyboardLayout(const QKeyEvent& event);

// While a modal window is open, every window it blocks stays open, on
// every platform as on X11: a close request to a blocked window does
// nothing (Qt 6.4 on Wayland closes a window on the compositor's request,
// sway's kill say, without asking whether a modal window blocks it). A
// window that another client took away still closes (CloseWhenTakenAway).
void KeepModalWindowsInCharge();

// Whether the window system may give the keyboard to a window that a modal
// window blocks: native Wayland, where sway gives it to any window clicked
// (Qt 6.4 then drops every key, and cannot hand the keyboard back: sway
// refuses its request to activate the modal window). Nowhere else.
bool FocusesBlockedWindows();

// Shows `dialog` modally and returns once it is hidden or gone. Every other
// window of the program takes no input meanwhile (no click, no wheel, no
// key of its own) and stays open (KeepModalWindowsInCharge). Where the
// window system gives the keyboard to a blocked window
// (FocusesBlockedWindows), the program blocks the other windows itself,
// not through Qt's modality, and the keys that reach one of them go to the
// dialog, as if it had the keyboard; elsewhere QDialog::exec.
void ShowModal(QDialog* dialog);

// Calls `changed` (from the event loop) when the window manager starts or
// stops keeping `window` above others, whoever asked it to (the program,
// the window manager's own menu, another client); nowhere else. The
// window's flags may then be made to say so (QWidget::overrideWindowFlags)
// without asking the desktop again: SetFlags takes that into account.
void OnKeptAboveChange(QWidget* window, std::function<void(bool above)> changed);

// The keys of the program's menus stay with them: on Windows the release of
// Shift+F10 (which opens the menu, perhaps only after the release has
// come) and any release of F10 while a menu is open start no keyboard menu
// mode of Windows, which would swallow the Escape that closes the menu.
// Nothing elsewhere.
void KeepMenuKeysInOpenMenus();

// What a framed window that keeps one size adds to its flags: on Windows
// a dialog frame in place of the sizing frame (Qt's
// MSWindowsFixedSizeDialogHint: no sizing border, Size and Maximize greyed
// in the system menu); nothing elsewhere, where the fixed size is enough.
// The window still sets its own size (in Qt's units) wherever it is shown,
// so a move to a screen of another scale resizes it as any window.
Qt::WindowFlags FixedFrame();

// Where a window's outer top-left corner `outer` (in Qt's units) is in the
// pixels of its screen, as the window system reports positions (Windows'
// GetWindowRect, X11): Qt keeps the origin of the screen the point lies on
// and scales distances from it by that screen's factor. `itsCorner`: the
// window's outer corner is at `outer` now (as its caller reckons the
// frame); the corner is then mapped as Qt maps the window's position, and
// on Windows and X11 it is the corner the window system reports.
QPoint ScreenPixels(const QWidget* window, QPoint outer, bool itsCorner);

// Whether the window system's pixels are the program's to reckon in: it
// reports a window's outer corner (ScreenPixels) and puts it there
// (MoveToPixels) to the pixel, for framed and frameless windows alike.
// Windows (GetWindowRect, SetWindowPos); not elsewhere.
bool PlacesInPixels();

// Where the last press of a mouse button on a window of the program was,
// in the screen's pixels, as the window system reported it (Windows: the
// press message's own cursor position); none elsewhere, or before the
// first press. Qt hands a press on in its units rounded to whole ones,
// which at a scale such as 150 % miss the pixel by one. Presses are
// watched from the first call of WatchPresses on.
void WatchPresses();
std::optional<QPoint> PressPixels();

// Where the pointer is, in the pixels of the screen it is on (the X
// server's, Windows' own numbers; elsewhere Qt's position mapped as
// ScreenPixels maps a corner).
QPoint CursorPixels();

// Puts `window`'s outer top-left corner at `corner`, in screen pixels (as
// ScreenPixels tells them), in one move. On X11 and Windows the window
// system is asked for that very pixel (on X11 for a frameless window),
// whatever the scales of the screens around it: a way through Qt's units
// maps the corner by the scale of one screen and the pointer by another's,
// and loses a pixel at a scale such as 150 %. Elsewhere the corner is
// mapped to Qt's units by the screen it lies on.
void MoveToPixels(QWidget* window, QPoint corner);

// Hides every window of the program and waits until the window manager has
// let go of them (X11: taken each out of its care, WM_STATE withdrawn or
// gone), at most `limit` milliseconds; then they may be destroyed. Until
// then the window manager may still be acting on what a window announced
// last, such as the window Qt makes at the first key press to carry the
// user's time (_NET_WM_USER_TIME_WINDOW): metacity selects events on that
// window without catching an error, and ends when it is already gone. Call
// before the program's windows go at its end (closing a window destroys
// its native window). Elsewhere, and without a window manager, it only
// hides the windows.
void WithdrawWindows(int limit = 1000);

}  // namespace WindowSystem
