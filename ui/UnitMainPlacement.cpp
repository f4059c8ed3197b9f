// The main window's placement: its two styles, the recorded position of its
// outer corner, and dragging the tiny strip.
#include "FormSupport.h"
#include "UnitDebug.h"
#include "UnitMain.h"
#include "WindowSystem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

void TfrmNormal::MenuNormalClick() { SetStyle(false); }
void TfrmNormal::MenuTinyClick() { SetStyle(true); }

void TfrmNormal::SetStyle(bool tiny) {
  Position = Placement::Designed;
  MoveOuterTo(SavedLeft, SavedTop);
  Qt::WindowFlags flags = tiny ? kFrameless : kFramed;
  flags |= windowFlags() & Qt::WindowStaysOnTopHint;
  if (flags != windowFlags()) {
    // Window managers keep the client area in place when the frame comes or
    // goes; the client is moved by the frame's size so that the outer
    // corner stays where it is.
    if (!windowFlags().testFlag(Qt::FramelessWindowHint)) FrameMargins = Frame();
    SetNativeFlags(flags);
    const QMargins frame = tiny ? QMargins() : FrameMargins;
    setGeometry(SavedLeft + frame.left(), SavedTop + frame.top(), width(), height());
  }
  // The new style's panel is shown before the old one is hidden; a focus
  // left in the hidden panel would let a Space act on an unseen button.
  QWidget* shown = tiny ? panTiny : panNormal;
  shown->show();
  (tiny ? panNormal : panTiny)->hide();
  if (!shown->isAncestorOf(focusWidget())) (tiny ? butStartTiny : ButStart)->setFocus(Qt::OtherFocusReason);
  AutoSize();
  MenuTiny->setChecked(tiny);
  MenuNormal->setChecked(!tiny);
  SpeakTime(true);
}

// Border and stacking are told to the existing native window, which keeps
// it in place, wherever the platform allows that.
void TfrmNormal::SetNativeFlags(Qt::WindowFlags flags) { WindowSystem::SetFlags(this, flags); }

void TfrmNormal::FormChangeBounds() {
  const QPoint outer = OuterTopLeft();
  SavedLeft = outer.x();
  SavedTop = outer.y();
  ShowSavedPosition();
}

void TfrmNormal::FormShow() {
  ShowSavedPosition();
  OfferStayOnTop();
}

// The window manager may have changed since the window was shown.
void TfrmNormal::PopupMenu1Popup() { OfferStayOnTop(); }

// Offered only where the desktop can keep the window above others; once on,
// it can always be turned off.
void TfrmNormal::OfferStayOnTop() {
  StayOnTop->setEnabled(WindowSystem::CanKeepAbove() || StayOnTop->isChecked());
}

// --- dragging the tiny strip ------------------------------------------------

// The cursor mapped with the client-to-screen offset; only differences of
// these readings are used, so the offset cancels out.
QPoint TfrmNormal::CursorInClient() const { return QCursor::pos() + geometry().topLeft(); }

void TfrmNormal::panTinyMouseDown(QPoint cursor) {
  const QPoint outer = OuterTopLeft();
  const QPoint client = cursor + geometry().topLeft();  // as CursorInClient maps it
  DragOffsetX = client.x() - outer.x();
  DragOffsetY = client.y() - outer.y();
  DragStartLeft = outer.x();
  DragStartTop = outer.y();
  DragButtons = QGuiApplication::mouseButtons();
  Dragging = true;
  // Where the desktop ignores the program's moves, the compositor or window
  // manager moves the strip until the release and the program only hears
  // of the new place.
  if (WindowSystem::StartSystemMove(this)) Dragging = false;
}

void TfrmNormal::panTinyMouseMove(Qt::MouseButtons buttons) {
  if (!Dragging) return;
  // The release of the button that began the drag went elsewhere (a popup
  // menu took it): the drag is over.
  if (!(buttons & DragButtons)) {
    Dragging = false;
    return;
  }
  const int left = DragStartLeft + CursorInClient().x() - OuterTopLeft().x() - DragOffsetX;
  MoveOuterTo(left, OuterTopLeft().y());
  const int top = DragStartTop + CursorInClient().y() - OuterTopLeft().y() - DragOffsetY;
  MoveOuterTo(OuterTopLeft().x(), top);
}

void TfrmNormal::panTinyMouseUp() { EndDrag(); }

void TfrmNormal::EndDrag() { Dragging = false; }

// --- window position ----------------------------------------------------------
// Left and top are those of the outer frame. Qt learns the frame from the
// window manager some time after the window appears and its own frame
// position can lag behind that, so the corner is worked out here from the
// client geometry and the frame the platform reports now.

QMargins TfrmNormal::Frame() const { return WindowSystem::FrameOf(this); }

QPoint TfrmNormal::OuterTopLeft() const {
  const QMargins frame = Frame();
  return geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void TfrmNormal::MoveOuterTo(int left, int top) {
  const QMargins frame = Frame();
  const QRect target(left + frame.left(), top + frame.top(), width(), height());
  if (target != geometry()) setGeometry(target);
}

// Once the window manager has told the frame, the outer corner may differ
// from the one recorded. (Should another client destroy the window, the
// program ends as if it had been closed: see CreateForms.)
bool TfrmNormal::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  if (WindowSystem::MayTellFrame(type, message)) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (OuterTopLeft() != QPoint(SavedLeft, SavedTop)) FormChangeBounds();
        },
        Qt::QueuedConnection);
  }
  return QWidget::nativeEvent(type, message, result);
}

void TfrmNormal::CenterOnScreen() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  // The frame is not known before the first showing, so the client area is
  // what gets centred; it is placed directly rather than by frame position.
  const QRect area = s->availableGeometry();
  setGeometry(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2,
              width(), height());
}

void TfrmNormal::moveEvent(QMoveEvent* event) {
  FormChangeBounds();
  QWidget::moveEvent(event);
}

void TfrmNormal::resizeEvent(QResizeEvent* event) {
  FormChangeBounds();
  QWidget::resizeEvent(event);
}
