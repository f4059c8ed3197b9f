#include "Placement.h"

#include "WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <limits>

Placement::Placement(QWidget* main, std::function<void()> outerMoved)
    : QObject(main), Main(main), OuterMoved(std::move(outerMoved)) {
  Watch(main);
  WindowSystem::WatchPresses();
  // The window manager tells the frame some time after the window appears
  // (on X11 as a property of the window): once it has, the outer corner may
  // differ from the one recorded.
  WindowSystem::OnFrameChange(main, [this] {
    NoteFrame(Main);
    OuterMoved();
  });
  // A change of monitors comes as several signals (screens added and
  // removed, their geometry, the window manager's new work area a moment
  // later): the windows are looked at once they have stopped.
  ScreensSettle = new QTimer(this);
  ScreensSettle->setSingleShot(true);
  ScreensSettle->setInterval(kScreensSettle);
  connect(ScreensSettle, &QTimer::timeout, this, &Placement::BringBackOntoScreens);
  for (QScreen* screen : QGuiApplication::screens()) WatchScreen(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    WatchScreen(screen);
    ScreensSettle->start();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, ScreensSettle, qOverload<>(&QTimer::start));
}

namespace {

// How far the span from `first` to `last` (both inside) moves to lie
// between `areaFirst` and `areaLast`, its first end first. In 64 bits: the
// span may reach from one end of int to the other.
qint64 ShiftInside(qint64 first, qint64 last, qint64 areaFirst, qint64 areaLast) {
  qint64 shift = 0;
  if (last > areaLast) shift = areaLast - last;
  if (first + shift < areaFirst) shift = areaFirst - first;
  return shift;
}

int ClampToInt(qint64 v) {
  return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Where a window of `size` (its frame included) is kept on `screen`: the
// available area the window manager reports, where that lies within the
// screen and holds the window, else the whole screen.
QRect UsableArea(const QScreen& screen, QSize size) {
  const QRect area = screen.availableGeometry();
  const bool holds = area.width() >= size.width() && area.height() >= size.height();
  return screen.geometry().contains(area) && holds ? area : screen.geometry();
}

// Whether `window` with `frame` around it fits on its screen (Qt's
// QWidget::screen: the primary screen where the window has none yet): the
// one test of whether a frame is believed. On X11 any client can set the
// frame extents the window manager reports (Qt takes them as the window
// manager's word); a frame that leaves the window no room would put its
// client area off the screen.
bool LeavesRoom(const QWidget* window, QMargins frame) {
  const QScreen* screen = window->screen();
  if (!screen) return true;
  const QSize size = screen->geometry().size();
  return qint64(frame.left()) + frame.right() + window->width() <= size.width() &&
         qint64(frame.top()) + frame.bottom() + window->height() <= size.height();
}

// The frame the platform tells now, where it is believed; else none.
QMargins BelievedFrame(const QWidget* window) {
  const QMargins frame = WindowSystem::PlatformFrame(window);
  return LeavesRoom(window, frame) ? frame : QMargins();
}

}  // namespace

QRect Placement::InsideArea(const QRect& outer, const QRect& area) {
  const qint64 dx = ShiftInside(outer.left(), outer.right(), area.left(), area.right());
  const qint64 dy = ShiftInside(outer.top(), outer.bottom(), area.top(), area.bottom());
  return QRect(QPoint(ClampToInt(outer.left() + dx), ClampToInt(outer.top() + dy)),
               QPoint(ClampToInt(outer.right() + dx), ClampToInt(outer.bottom() + dy)));
}

// --- frames --------------------------------------------------------------------

QMargins Placement::FrameOf(const QWidget* window) const {
  if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  if (const QMargins told = BelievedFrame(window); !told.isNull()) return told;
  const QMargins seen = SeenFrames.value(window, LastFrame);
  return LeavesRoom(window, seen) ? seen : QMargins();
}

bool Placement::FrameKnown(const QWidget* window) const {
  if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return true;
  return !BelievedFrame(window).isNull() || SeenFrames.contains(window);
}

// A window's frame is noted whenever it is activated, moved, resized or
// hidden: by the time Qt hears of the hiding the window manager may already
// have taken the frame away, and the platform then tells none.
void Placement::Watch(QWidget* window) { window->installEventFilter(this); }

void Placement::NoteFrame(const QWidget* window) {
  if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return;
  const QMargins frame = BelievedFrame(window);
  if (frame.isNull()) return;
  SeenFrames.insert(window, frame);
  LastFrame = frame;
}

bool Placement::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && ScreensChangedWhileHidden.remove(watched))
    BringBack(static_cast<QWidget*>(watched));
  switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
      if (watched->isWidgetType()) NoteFrame(static_cast<QWidget*>(watched));
      break;
    default:
      break;
  }
  return false;
}

// --- the main window -----------------------------------------------------------
// Qt learns the frame from the window manager some time after the window
// appears and its own frame position can lag behind that, so the corner is
// worked out from the client geometry and the frame the platform reports
// now.

QPoint Placement::OuterTopLeft() const {
  const QMargins frame = FrameOf(Main);
  return Main->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void Placement::MoveOuterTo(QPoint corner) {
  const QMargins frame = FrameOf(Main);
  const QRect target(corner + QPoint(frame.left(), frame.top()), Main->size());
  if (target != Main->geometry()) Main->setGeometry(target);
}

// Where the platform tells the frame before the window is first shown
// (Windows, once the native window exists; the X11 window manager, asked
// for it), the outer window is centred; elsewhere the frame comes with the
// showing and the client is centred.
void Placement::CenterOnScreen() {
  const QScreen* s = Main->screen();
  if (!s) return;
  QMargins frame = WindowSystem::KnowsPositions() ? WindowSystem::FrameBeforeShowing(Main) : QMargins();
  if (!LeavesRoom(Main, frame)) frame = {};
  const QSize outer = Main->size().grownBy(frame);
  const QRect area = UsableArea(*s, outer);
  const QPoint corner(area.x() + (area.width() - outer.width()) / 2,
                      area.y() + (area.height() - outer.height()) / 2);
  Main->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), Main->size()));
}

void Placement::MainShowing() {
  if (CenterWhenShown) CenterOnScreen();
}

Qt::WindowFlags Placement::FixedFrame() { return WindowSystem::FixedFrame(); }

std::optional<QPoint> Placement::ScreenPosition(QPoint outer) const {
  if (!WindowSystem::KnowsPositions()) return std::nullopt;
  return PixelsOf(outer);
}

QPoint Placement::PixelsOf(QPoint outer) const {
  return WindowSystem::ScreenPixels(Main, outer, outer == OuterTopLeft());
}

// Where the window system has the corner in its own pixels, the new
// style's outer corner goes to the old one's pixel: the frame in Qt's
// units is rounded (3 px at 125 % is 2 units, or 3), and a way through
// them would leave the corner a pixel off.
void Placement::SetBorder(Qt::WindowFlags flags, QPoint corner) {
  CenterWhenShown = false;
  MoveOuterTo(corner);
  if (flags == Main->windowFlags()) return;
  const std::optional<QPoint> pixels = WindowSystem::PlacesInPixels()
                                           ? std::optional(PixelsOf(corner))
                                           : std::nullopt;
  if (!Main->windowFlags().testFlag(Qt::FramelessWindowHint)) FramedStyle = FrameOf(Main);
  WindowSystem::SetFlags(Main, flags);
  const QMargins frame = flags.testFlag(Qt::FramelessWindowHint) ? QMargins() : FramedStyle;
  Main->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), Main->size()));
  // Windows sizes the window at once, by the outer size Qt reckons with
  // the new style's frame as the system computes it for that style. Under
  // Wine 10 with a window manager that frame is 7 px lower than the one the
  // window then gets, so the client comes out short. By the next turn of
  // the event loop Qt has the frame the window has: the window's own size
  // is given once more.
  if (WindowSystem::PlacesInPixels()) QTimer::singleShot(0, this, [this] { KeepFixedSize(); });
  if (!pixels) return;
  // Qt puts a window it resizes where its corner in Qt's units is, to the
  // nearest pixel: the corner's own pixel is set once the new style's size
  // is (from the event loop), unless the window has moved since (kept
  // inside the screen, dragged) by more than Qt's rounding of the frame.
  QTimer::singleShot(0, this, [this, corner, pixels = *pixels] {
    const QPoint off = OuterTopLeft() - corner;
    if (std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1) WindowSystem::MoveToPixels(Main, pixels);
  });
}

bool Placement::CanKeepAbove() { return WindowSystem::CanKeepAbove(); }
void Placement::KeepFixedSize() {
  const QSize fixed = Main->minimumSize();
  if (fixed == Main->maximumSize() && Main->size() != fixed) Main->resize(fixed);
}

void Placement::ShowModal(QDialog* dialog) { WindowSystem::ShowModal(dialog); }

void Placement::SetStayOnTop(bool on, bool ask) {
  Qt::WindowFlags flags = Main->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  if (ask)
    WindowSystem::SetFlags(Main, flags);
  else
    Main->overrideWindowFlags(flags);
  for (QWidget* window : std::as_const(Secondary))
    if (window && window->isVisible() && !window->isModal()) WindowSystem::KeepOver(window, Main);
}

void Placement::OnKeptAboveChange(std::function<void(bool above)> changed) {
  WindowSystem::OnKeptAboveChange(Main, std::move(changed));
}

QPoint Placement::KeepInsideScreen() {
  const QRect outer = Main->geometry().marginsAdded(FrameOf(Main));
  const QScreen* s = Main->screen();
  if (!s || !Main->isVisible()) return outer.topLeft();
  const QRect inside = InsideArea(outer, UsableArea(*s, outer.size()));
  if (inside != outer) MoveOuterTo(inside.topLeft());
  return inside.topLeft();
}

// The strip keeps its size whether the log is open or not.
void Placement::LogOpened() {
  if (Main->windowFlags().testFlag(Qt::FramelessWindowHint)) return;
  const QPoint before = OuterTopLeft();
  const QPoint after = KeepInsideScreen();
  if (after != before) LogPush = {before, after};
}

void Placement::LogClosed() {
  const bool framed = !Main->windowFlags().testFlag(Qt::FramelessWindowHint);
  if (LogPush && framed && OuterTopLeft() == LogPush->second) MoveOuterTo(LogPush->first);
  LogPush.reset();
}

// --- dragging the strip --------------------------------------------------------
// In the pixels of the screens, as the window system has them: the grab
// offset is the cursor's distance from the outer corner at the press, and
// at each move the strip's corner goes where the cursor is less that
// offset, in one move, so the grabbed point stays under the cursor. On one
// screen that is the start corner plus the cursor's displacement since the
// press; across screens of different scales (where Qt's units jump at the
// edge, and map the cursor and the window by different screens' factors)
// the pixels go on evenly.

void Placement::BeginDrag(QPoint cursor) {
  const QPoint outer = OuterTopLeft();
  const QPoint start = WindowSystem::ScreenPixels(Main, outer, true);
  // The press in pixels: where the window system tells the corner and the
  // press in its own pixels, their distance (Qt's units of both are
  // rounded, and at a scale such as 150 % a way through them loses a
  // pixel); elsewhere its distance from the corner in Qt's units of the
  // window, at the window's scale.
  const std::optional<QPoint> press =
      WindowSystem::PlacesInPixels() ? WindowSystem::PressPixels() : std::nullopt;
  const QPointF from = press ? QPointF(*press - start) : QPointF(cursor - outer) * Main->devicePixelRatioF();
  DragOffsetX = qRound(from.x());
  DragOffsetY = qRound(from.y());
  DragStartLeft = start.x();
  DragStartTop = start.y();
  DragButtons = QGuiApplication::mouseButtons();
  Dragging = true;
  // Where the desktop ignores the program's moves, the compositor or window
  // manager moves the strip until the release and the program only hears
  // of the new place.
  if (WindowSystem::StartSystemMove(Main)) Dragging = false;
}

void Placement::DragMove(Qt::MouseButtons buttons) {
  if (!Dragging) return;
  // The release of the button that began the drag went elsewhere (a popup
  // menu took it): the drag is over.
  if (!(buttons & DragButtons)) {
    Dragging = false;
    return;
  }
  WindowSystem::MoveToPixels(Main, WindowSystem::CursorPixels() - QPoint(DragOffsetX, DragOffsetY));
}

// --- screens that change ---------------------------------------------------------

void Placement::WatchScreen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, ScreensSettle, qOverload<>(&QTimer::start));
  connect(screen, &QScreen::availableGeometryChanged, ScreensSettle, qOverload<>(&QTimer::start));
}

// Info and help are placed anew each time they are shown; a window that
// keeps its place (debug) and was hidden when the screens changed is looked
// at when it is shown again.
void Placement::KeepOnScreens(QWidget* window) {
  if (AlsoKept.contains(window)) return;
  AlsoKept.append(window);
  window->installEventFilter(this);
}

void Placement::BringBackOntoScreens() {
  if (!WindowSystem::KnowsPositions()) return;
  BringBack(Main);
  for (QWidget* window : std::as_const(Secondary))
    if (window) BringBack(window);
  for (QWidget* window : std::as_const(AlsoKept)) {
    if (!window) continue;
    if (window->isVisible())
      BringBack(window);
    else
      ScreensChangedWhileHidden.insert(window);
  }
}

namespace {

// How far apart two rectangles are (0 where they meet), along each axis.
qint64 Apart(const QRect& a, const QRect& b) {
  const qint64 dx = std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
  const qint64 dy = std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
  return dx + dy;
}

// The screen nearest the window: the one that holds most of it, else the
// one closest to it.
const QScreen* Nearest(const QRect& outer) {
  const QScreen* best = nullptr;
  qint64 bestShared = -1, bestApart = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = screen->geometry().intersected(outer);
    const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
    const qint64 apart = Apart(screen->geometry(), outer);
    if (!best || area > bestShared || (area == bestShared && apart < bestApart)) {
      best = screen;
      bestShared = area;
      bestApart = apart;
    }
  }
  return best;
}

}  // namespace

// A window that straddles two screens whose usable areas meet stays where
// the user put it: it lies whole on what can be seen.
void Placement::BringBack(QWidget* window) {
  if (!window->isVisible() || window->isMinimized()) return;
  const QMargins frame = FrameOf(window);
  const QRect outer = window->geometry().marginsAdded(frame);
  QRegion usable;
  for (const QScreen* screen : QGuiApplication::screens()) usable += UsableArea(*screen, outer.size());
  if (QRegion(outer).subtracted(usable).isEmpty()) return;
  const QScreen* screen = Nearest(outer);
  if (!screen) return;
  const QRect inside = InsideArea(outer, UsableArea(*screen, outer.size()));
  if (window == Main)
    MoveOuterTo(inside.topLeft());
  else
    window->setGeometry(QRect(inside.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
}

// --- secondary windows -----------------------------------------------------------

// The frame is centred over the main window's frame. The platform's frames
// are current even when Qt's widget-side copy lags after a change of
// border; before its first showing a window's own frame is estimated.
void Placement::CenterOver(QWidget* window) const {
  const QWindow* mainWindow = Main->windowHandle();
  const QRect client = mainWindow ? mainWindow->geometry() : Main->geometry();
  const QRect o = client.marginsAdded(FrameOf(Main));
  const QMargins frame = FrameOf(window);
  QRect outer(QPoint(), window->size().grownBy(frame));
  outer.moveTo(o.x() + (o.width() - outer.width()) / 2, o.y() + (o.height() - outer.height()) / 2);
  // Over a window near the screen's edge, the window is kept inside the
  // screen's available area, its title bar first.
  const QScreen* screen = QGuiApplication::screenAt(o.center());
  if (!screen) screen = Main->screen();
  if (screen) outer = InsideArea(outer, UsableArea(*screen, outer.size()));
  window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
}

namespace {

// Runs `framed` once, when the window is first activated (the window
// manager has framed it by then), unless it has been moved or hidden since.
class WhenFramed : public QObject {
 public:
  WhenFramed(QWidget* window, std::function<void()> framed)
      : QObject(window), placed_(window->geometry()), framed_(std::move(framed)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowActivate && event->type() != QEvent::Hide) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::WindowActivate && window->geometry() == placed_) framed_();
    window->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QRect placed_;
  std::function<void()> framed_;
};

}  // namespace

void Placement::KeepOver(QWidget* window) {
  if (!Secondary.contains(window)) {
    Secondary.append(window);
    Watch(window);
  }
  WindowSystem::KeepOver(window, Main);
}

void Placement::PlaceOver(QWidget* window) {
  KeepOver(window);
  const bool guessed = WindowSystem::KnowsPositions() && !FrameKnown(window);
  CenterOver(window);
  if (!guessed) return;
  // A window shown for the first time is centred with a frame guessed from
  // another window's, and window managers frame resizable windows apart
  // from fixed ones: once framed, it is centred again if its own frame
  // differs from the guess.
  const QMargins guess = FrameOf(window);
  new WhenFramed(window, [self = QPointer<Placement>(this), window, guess] {
    if (self && self->FrameKnown(window) && self->FrameOf(window) != guess) self->CenterOver(window);
  });
}
