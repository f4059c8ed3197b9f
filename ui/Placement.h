// Where the program's windows go, in one place: the main window's outer
// corner (centred at the start, kept across style switches, moved by
// dragging the strip, kept on the screen when the log opens or the style
// changes), its border and whether it stays on top, the info and help
// windows centred over the main window and kept above it, every window
// brought back onto the screens when they change, and the frames the
// window manager draws, remembered for windows about to be shown.
// What differs between desktops is asked of the platform seam
// (WindowSystem), which only this class and the forms' creation (Forms)
// call; the rules built on its answers (the frames openbox and metacity
// report, among them) are here.
#pragma once

#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <functional>
#include <optional>
#include <utility>

class QDialog;
class QScreen;
class QTimer;
class QWidget;

class Placement : public QObject {
 public:
  // `main` is the main window; `outerMoved` is called when its outer
  // corner may have changed without a move of its own (the window manager
  // told its frame late).
  Placement(QWidget* main, std::function<void()> outerMoved);

  // `outer` moved the least needed to lie inside `area`; where it is larger,
  // its top-left corner stays inside (title bar and close button first).
  // Any rectangle is taken: where the moved one would reach past the
  // coordinates' range, it ends there.
  static QRect InsideArea(const QRect& outer, const QRect& area);

  // --- frames ----------------------------------------------------------------
  // The frame around `window`: the platform's; before the window manager
  // has framed it (at its showing, or again after hiding it), its own from
  // an earlier showing (window managers frame resizable windows
  // differently), else the last frame seen on any window; none for a
  // frameless window. A frame with which the window would not fit on the
  // screen is not believed. Reads only.
  QMargins FrameOf(const QWidget* window) const;
  // Whether FrameOf(window) is the window's own frame rather than a guess.
  bool FrameKnown(const QWidget* window) const;

  // --- the main window -------------------------------------------------------
  // Left and top are those of the outer frame.
  QPoint OuterTopLeft() const;
  void MoveOuterTo(QPoint corner);
  // Where the outer corner `outer` (in Qt's units) is in the pixels of the
  // window's screen, as the window system reports positions; none where
  // the platform does not tell positions.
  std::optional<QPoint> ScreenPosition(QPoint outer) const;
  // The window centred on the screen's work area: the outer window where
  // the platform tells the frame before the first showing (Windows; X11
  // where the window manager answers when asked), else the client area.
  void CenterOnScreen();
  // The program shows the window: it is centred on the screen, each time,
  // until its style is first changed (SetBorder); from then on it stays
  // where it is.
  void MainShowing();
  // What the framed style adds to the main window's flags: on Windows a
  // dialog frame in place of the sizing frame; nothing elsewhere.
  static Qt::WindowFlags FixedFrame();
  // Changes the border (and stacking) of the main window and puts its outer
  // corner at `corner`: window managers keep the client in place when the
  // frame comes or goes, so the client is moved by the frame's size.
  void SetBorder(Qt::WindowFlags flags, QPoint corner);
  // The main window back at its fixed size, if the window system gave it
  // another.
  void KeepFixedSize();
  // Whether the desktop keeps a window above others on request.
  static bool CanKeepAbove();
  // Shows `dialog` modally over every other window and returns once it is
  // hidden; its keys stay with it wherever the desktop puts the keyboard.
  static void ShowModal(QDialog* dialog);
  // The main window kept above other windows, or no longer: `ask` asks the
  // desktop for it; else the desktop has done it already and the window's
  // flags only follow. Shown secondary windows that are not modal follow
  // it at once.
  void SetStayOnTop(bool on, bool ask);
  // Calls `changed` (from the event loop) when the desktop starts or stops
  // keeping the main window above others, whoever asked it to.
  void OnKeptAboveChange(std::function<void(bool above)> changed);
  // The window moved the least needed to lie inside the screen's usable
  // area (its available area, where the window manager's report of it can
  // be believed); returns the outer corner it is moved to.
  QPoint KeepInsideScreen();
  // The log opened: a framed window grown past the usable area moves back
  // inside it. The log closed: the framed window returns to where it stood
  // before, unless the user has moved it since. While the strip shows,
  // nothing moves.
  void LogOpened();
  void LogClosed();

  // --- dragging the strip ----------------------------------------------------
  // A press at `cursor` (where it happened; the cursor may have moved on
  // since) starts a drag; moves follow the cursor while the button that
  // began it is held; a release, a press elsewhere or the menu ends it.
  void BeginDrag(QPoint cursor);
  void DragMove(Qt::MouseButtons buttons);
  void EndDrag() { Dragging = false; }
  bool IsDragging() const { return Dragging; }

  // --- screens that change --------------------------------------------------
  // When the screens change (a monitor switched off or unplugged, a smaller
  // mode, a panel added), each shown window of the program (the main
  // window, those placed over it, and `window`) that lies no longer whole
  // on the screens' usable areas comes back whole onto the nearest screen,
  // the least way (as InsideArea), once the changes have settled; `window`,
  // if hidden then, as it is next shown. Where the platform does not tell
  // positions, nothing moves.
  void KeepOnScreens(QWidget* window);

  // --- secondary windows -----------------------------------------------------
  // A secondary window as it is shown: it belongs to the main window, which
  // keeps it above the main window and lets compositors open it there, and
  // it is centred over the main window, inside the screen.
  void PlaceOver(QWidget* window);
  // A secondary window that keeps its own place (debug), as it is shown: it
  // belongs to the main window as the ones placed over it do (one taskbar
  // button for the program), and follows it on top.
  void KeepOver(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the main window's outer corner `outer` is in the screens'
  // pixels (WindowSystem::ScreenPixels), told whether the window is there.
  QPoint PixelsOf(QPoint outer) const;
  void Watch(QWidget* window);
  void NoteFrame(const QWidget* window);
  void CenterOver(QWidget* window) const;
  void WatchScreen(QScreen* screen);
  void BringBackOntoScreens();
  void BringBack(QWidget* window);

  QWidget* Main;
  std::function<void()> OuterMoved;
  QHash<const QWidget*, QMargins> SeenFrames;  // each window's last frame
  QMargins LastFrame;                          // the last frame seen on any
  QMargins FramedStyle;  // the main window's frame, kept while the strip shows
  bool CenterWhenShown = true;
  QList<QPointer<QWidget>> Secondary;  // the windows placed over the main one
  QList<QPointer<QWidget>> AlsoKept;   // other windows kept on the screens
  QSet<const QObject*> ScreensChangedWhileHidden;  // of AlsoKept
  QTimer* ScreensSettle;
  static constexpr int kScreensSettle = 250;  // ms

  bool Dragging = false;
  int DragOffsetX = 0;
  int DragOffsetY = 0;
  int DragStartLeft = 0;
  int DragStartTop = 0;
  Qt::MouseButtons DragButtons;

  // Where opening the log pushed the window, and where it stood before.
  std::optional<std::pair<QPoint, QPoint>> LogPush;
};
