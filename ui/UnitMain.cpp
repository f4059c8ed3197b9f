#include "UnitMain.h"

#include "AutoSize.h"
#include "KeyCodes.h"
#include "KeyPreview.h"
#include "UnitDebug.h"
#include "UnitHelp.h"
#include "UnitInfo.h"
#include "elapsed.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <utility>

TfrmNormal* frmNormal = nullptr;

using divediz::Switch;

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// A window shown non-modally is made visible, brought back where it was
// minimised (belonging to the main window, it has no taskbar button of its
// own to bring it back by), put in front and activated.
void ShowInFront(QWidget* window) {
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

bool IsButtonEvent(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
}

void SetTimerEnabled(QTimer* timer, bool on) {
  if (!on)
    timer->stop();
  else if (!timer->isActive())
    timer->start();
}

}  // namespace

TfrmNormal::TfrmNormal(QWidget* parent) : QWidget(parent, kFramed | Placement::FixedFrame()) {
  setupUi(this);

  // Precise timers: a coarse one may fire 5 % early or late.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(100);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setTimerType(Qt::PreciseTimer);
  Timer2->setInterval(1000);

  connect(ButStart, &QPushButton::clicked, this, &TfrmNormal::ButStartClick);
  connect(ButPause, &QPushButton::clicked, this, &TfrmNormal::ButPauseClick);
  connect(ButReset, &QPushButton::clicked, this, &TfrmNormal::ButResetClick);
  connect(butStartTiny, &QPushButton::clicked, this, &TfrmNormal::butStartTinyClick);
  connect(butPauseTiny, &QPushButton::clicked, this, &TfrmNormal::butPauseTinyClick);
  connect(butResetTiny, &QPushButton::clicked, this, &TfrmNormal::butResetTinyClick);
  connect(Button1, &QPushButton::clicked, this, &TfrmNormal::Button1Click);
  connect(butInfo, &QPushButton::clicked, this, &TfrmNormal::butInfoClick);
  connect(Timer1, &QTimer::timeout, this, &TfrmNormal::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &TfrmNormal::Timer2Timer);

  // Qt flips a checkable action before it reports the click; the handlers
  // set every check mark themselves, so the flip is undone first.
  const auto onMenu = [this](QAction* item, void (TfrmNormal::*handler)()) {
    connect(item, &QAction::triggered, this, [this, item, handler](bool checked) {
      item->setChecked(!checked);
      (this->*handler)();
    });
  };
  onMenu(MenuItem2, &TfrmNormal::MenuItem2Click);
  onMenu(MenuItem3, &TfrmNormal::MenuItem3Click);
  onMenu(MenuItem4, &TfrmNormal::MenuItem4Click);
  onMenu(MenuNormal, &TfrmNormal::MenuNormalClick);
  onMenu(MenuTiny, &TfrmNormal::MenuTinyClick);
  onMenu(StayOnTop, &TfrmNormal::StayOnTopClick);
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmNormal::PopupMenu1Popup);

  // The log is only ever appended to: no undo history to keep.
  Memo1->setUndoRedoEnabled(false);

  Place = new Placement(this, [this] {
    if (Place->OuterTopLeft() != QPoint(SavedLeft, SavedTop)) FormChangeBounds();
  });
  Place->OnKeptAboveChange([this](bool above) { FormKeptAboveChange(above); });

  // Moves without a button must reach the strip so that a drag whose
  // release went elsewhere can end.
  panTiny->setMouseTracking(true);
  panTiny->installEventFilter(this);
  PopupMenu1->installEventFilter(this);
}

void TfrmNormal::FormCreate() {
  Watch.InitStopwatch();
  LogHeight = Memo1->height();
  SetLogAreaHeight(panNormal->height() - LogHeight);
  LogFocus = Memo1->focusPolicy();
  SetLogOpen(false);
  MenuItem2->setChecked(true);
  Timer2->stop();
  lblUnruhe->hide();
  lblUnruheTiny->hide();
  panTiny->move(panTiny->x(), 0);
  panTiny->hide();
  MenuNormal->setChecked(true);
  MenuTiny->setChecked(false);
  const QPoint outer = Place->OuterTopLeft();
  SavedLeft = outer.x();
  SavedTop = outer.y();
  for (QLabel* display : {lblTime, lblTimeTiny, labInterimTime}) FitToText(display);
  AutoSize();
}

// --- the stopwatch's view ---------------------------------------------------

void TfrmNormal::ShowTime(const std::string& text) {
  const QString t = Text(text);
  SetAutoSizeCaption(lblTime, t);
  SetAutoSizeCaption(lblTimeTiny, t);
  SpeakTime(false);
}

// A screen reader hears the running display once a second, not at every
// tick, and the display of the style not in use only when it halts; a
// halted display is always read exactly. (A label with a name of its own
// announces nothing when its text changes.)
void TfrmNormal::SpeakTime(bool force) {
  const bool tiny = !panTiny->isHidden();
  for (QLabel* display : {lblTime, lblTimeTiny}) {
    const QString t = display->text();
    const bool inUse = (display == lblTimeTiny) == tiny;
    const bool newSecond = inUse && display->accessibleName().left(8) != t.left(8);
    if (force || !Timer1->isActive() || newSecond) display->setAccessibleName(t);
  }
}

void TfrmNormal::ShowInterim(const std::string& text) {
  SetAutoSizeCaption(labInterimTime, Text(text));
}

// New lines keep the end in view, unless the user has scrolled up to read
// in the open log. The closed log is not scrolled: moving the cursor to the
// end of a view with no height and scrolling it there, at every line, makes
// Qt's text layout keep over three times the memory a line takes otherwise,
// and the quit slower, for a view no one sees. It is shown at its end when
// it opens.
void TfrmNormal::AppendLog(const std::string& line) {
  QScrollBar* bar = Memo1->verticalScrollBar();
  const bool follow = LogVisible && bar->value() >= bar->maximum();
  Memo1->appendPlainText(Text(line));
  if (follow) ShowLogEnd();
}

void TfrmNormal::ShowLogEnd() {
  Memo1->moveCursor(QTextCursor::End);
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrmNormal::ClearLog() { Memo1->clear(); }

void TfrmNormal::ClearBlinkDots() {
  lblUnruhe->clear();
  lblUnruheTiny->clear();
}

void TfrmNormal::SetEnabled(Switch what, bool on) {
  switch (what) {
    case Switch::ButPause: SetButtonEnabled(ButPause, ButStart, on); break;
    case Switch::ButReset: SetButtonEnabled(ButReset, ButStart, on); break;
    case Switch::butPauseTiny: SetButtonEnabled(butPauseTiny, butStartTiny, on); break;
    case Switch::butResetTiny: SetButtonEnabled(butResetTiny, butStartTiny, on); break;
    case Switch::Timer1: SetTimerEnabled(Timer1, on); break;
    case Switch::Timer2: SetTimerEnabled(Timer2, on); break;
  }
}

// Qt hands the focus of a button being disabled to the next one in the tab
// order: after Pause that is Reset, and a stray Space would throw the
// measurement away. The style's start button takes it instead.
void TfrmNormal::SetButtonEnabled(QPushButton* button, QPushButton* start, bool on) {
  if (!on && focusWidget() == button) start->setFocus(Qt::OtherFocusReason);
  button->setEnabled(on);
}

// Where the platform does not tell positions, the debug window says so
// rather than show the ones Qt assumes. The numbers are the screen's own
// pixels, as the window system reports the window (at 150 % a window 200
// Qt units right of the screen's corner is 300 pixels right of it);
// SavedLeft and SavedTop stay in Qt's units for placing the window.
void TfrmNormal::ShowSavedPosition() {
  if (Debug) Debug->ShowPosition(Place->ScreenPosition({SavedLeft, SavedTop}));
}

// --- log area, info ---------------------------------------------------------

void TfrmNormal::ToggleLog() {
  if (LogVisible) {
    LogHeight = Memo1->height();
    SetLogAreaHeight(panNormal->height() - LogHeight);
    SetLogOpen(false);
  } else {
    SetLogAreaHeight(panNormal->height() + LogHeight);
    SetLogOpen(true);
  }
  AutoSize();
  if (LogVisible) {
    ShowLogEnd();
    Place->LogOpened();
  } else {
    Place->LogClosed();
  }
}

// The log's button says what a click does, to the eye (▼ opens, ▲ closes)
// and to a screen reader. A collapsed log takes no focus and is passed
// over by Tab (a focus inside it goes to the log's button); opened, it
// takes its place in the tab order again.
void TfrmNormal::SetLogOpen(bool open) {
  LogVisible = open;
  Button1->setText(open ? QStringLiteral("▲") : QStringLiteral("▼"));
  Button1->setAccessibleName(open ? QStringLiteral("Close log") : QStringLiteral("Open log"));
  if (!open && focusWidget() == Memo1) Button1->setFocus(Qt::OtherFocusReason);
  Memo1->setFocusPolicy(open ? LogFocus : Qt::NoFocus);
}

// panNormal's height; the log area fills what Panel1 leaves of it.
void TfrmNormal::SetLogAreaHeight(int panelHeight) {
  panNormal->resize(panNormal->width(), panelHeight);
  const int edge = panNormal->frameWidth();
  const int top = Panel1->geometry().bottom() + 1;
  Memo1->setGeometry(edge, top, panNormal->width() - 2 * edge,
                     std::max(0, panelHeight - edge - top));
}

// The window is as big as its visible panel.
void TfrmNormal::AutoSize() {
  QWidget* panel = panTiny->isHidden() ? panNormal : panTiny;
  setFixedSize(panel->size());
}

void TfrmNormal::ShowInfo() {
  if (StayOnTop->isChecked()) {
    Info->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Placement::ShowModal(Info);
    Info->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  } else {
    Placement::ShowModal(Info);
  }
}

// --- handlers ---------------------------------------------------------------

void TfrmNormal::ButStartClick() { Watch.StartOrInterim(); }
void TfrmNormal::ButPauseClick() { Watch.PauseWatch(); }
void TfrmNormal::ButResetClick() { Watch.ResetWatch(); }
void TfrmNormal::butStartTinyClick() { Watch.StartOrInterim(); }
void TfrmNormal::butPauseTinyClick() { Watch.PauseWatch(); }
void TfrmNormal::butResetTinyClick() { Watch.ResetWatch(); }
void TfrmNormal::Button1Click() { ToggleLog(); }
void TfrmNormal::butInfoClick() { ShowInfo(); }
void TfrmNormal::Timer1Timer() { Watch.Tick(); }

void TfrmNormal::Timer2Timer() {
  const QString dot = lblUnruhe->text().isEmpty() ? QStringLiteral(".") : QString();
  lblUnruhe->setText(dot);
  lblUnruheTiny->setText(dot);
}

void TfrmNormal::MenuItem2Click() { SetPattern(divediz::kPatternMs, MenuItem2, false); }
void TfrmNormal::MenuItem3Click() { SetPattern(divediz::kPatternSec, MenuItem3, false); }
void TfrmNormal::MenuItem4Click() { SetPattern(divediz::kPatternMin, MenuItem4, true); }

void TfrmNormal::SetPattern(std::string_view pattern, QAction* checked, bool dots) {
  Watch.TimePattern = pattern;
  Watch.RefreshDisplay();
  MenuItem2->setChecked(checked == MenuItem2);
  MenuItem3->setChecked(checked == MenuItem3);
  MenuItem4->setChecked(checked == MenuItem4);
  lblUnruhe->setVisible(dots);
  lblUnruheTiny->setVisible(dots);
}

void TfrmNormal::StayOnTopClick() { SetStayOnTop(!StayOnTop->isChecked(), true); }

// The window manager's own menu or another client changed it: the check
// mark follows what is true, and nothing is asked for again (a request
// still on its way would otherwise be answered by one going back).
void TfrmNormal::FormKeptAboveChange(bool above) {
  if (above != StayOnTop->isChecked()) SetStayOnTop(above, false);
}

// `ask`: the window manager is asked for it; else it has done it already.
// A help window on the screen follows at once.
void TfrmNormal::SetStayOnTop(bool on, bool ask) {
  Place->SetStayOnTop(on, ask);
  StayOnTop->setChecked(on);
}

void TfrmNormal::FormKeyPress(QChar key) { Carry(TypedCommand(key)); }

// Every released key is the debug window's last key, whatever it does.
void TfrmNormal::FormKeyUp(int virtualKey, Qt::KeyboardModifiers modifiers) {
  const KeyCommand command = ReleasedCommand(virtualKey, modifiers);
  if (command != KeyCommand::Close || Escape.Released()) Carry(command);
  if (Debug) Debug->ShowKey(virtualKey);
}

void TfrmNormal::Carry(KeyCommand command) {
  switch (command) {
    case KeyCommand::StartOrInterim: Watch.StartOrInterim(); break;
    case KeyCommand::Pause: Watch.PauseWatch(); break;
    case KeyCommand::Reset: Watch.ResetWatch(); break;
    case KeyCommand::ShowInfo: ShowInfo(); break;
    case KeyCommand::ToggleLog: ToggleLog(); break;
    case KeyCommand::ShowHelp: ShowHelp(); break;
    case KeyCommand::ShowDebug: ShowDebug(); break;
    case KeyCommand::Close: close(); break;
    case KeyCommand::None: break;
  }
}

void TfrmNormal::ShowHelp() { ShowInFront(Help); }
void TfrmNormal::ShowDebug() { ShowInFront(Debug); }

// --- style, position and dragging -------------------------------------------

void TfrmNormal::MenuNormalClick() { SetStyle(false); }
void TfrmNormal::MenuTinyClick() { SetStyle(true); }

void TfrmNormal::SetStyle(bool tiny) {
  Qt::WindowFlags flags = tiny ? kFrameless : kFramed | Placement::FixedFrame();
  flags |= windowFlags() & Qt::WindowStaysOnTopHint;
  Place->SetBorder(flags, {SavedLeft, SavedTop});
  // The new style's panel is shown before the old one is hidden; a focus
  // left in the hidden panel would let a Space act on an unseen button.
  QWidget* shown = tiny ? panTiny : panNormal;
  shown->show();
  (tiny ? panNormal : panTiny)->hide();
  if (!shown->isAncestorOf(focusWidget())) (tiny ? butStartTiny : ButStart)->setFocus(Qt::OtherFocusReason);
  AutoSize();
  // The corner stays, unless the window would leave the screen that way.
  Place->KeepInsideScreen();
  MenuTiny->setChecked(tiny);
  MenuNormal->setChecked(!tiny);
  SpeakTime(true);
}

void TfrmNormal::FormChangeBounds() {
  const QPoint outer = Place->OuterTopLeft();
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
  StayOnTop->setEnabled(Placement::CanKeepAbove() || StayOnTop->isChecked());
}

void TfrmNormal::panTinyMouseDown(QPoint cursor) { Place->BeginDrag(cursor); }
void TfrmNormal::panTinyMouseMove(Qt::MouseButtons buttons) { Place->DragMove(buttons); }
void TfrmNormal::panTinyMouseUp() { EndDrag(); }
void TfrmNormal::EndDrag() { Place->EndDrag(); }

void TfrmNormal::SetSecondaryWindows(TfrmInfo* info, TfrmHelp* help, TfrmDebug* debug) {
  Info = info;
  Help = help;
  Debug = debug;
}

// --- what the window watches ------------------------------------------------

// The window watches three objects, and each concern is read by a piece of
// its own that hands what it reads to a handler: its window object (the key
// preview; a context menu asked for from the keyboard; the right button),
// the menu (the release of the key that opened it) and the strip (dragging
// it).
bool TfrmNormal::eventFilter(QObject* watched, QEvent* event) {
  if (QKeyEvent* key = PreviewKey(this, watched, event)) return PreviewFormKey(*key);
  const QEvent::Type type = event->type();
  if (watched == windowHandle()) {
    if (type == QEvent::ContextMenu) return KeyboardMenuRequest(*static_cast<QContextMenuEvent*>(event));
    if (IsButtonEvent(type)) WindowRightButton(*static_cast<QMouseEvent*>(event));
  } else if (watched == PopupMenu1) {
    if (type == QEvent::KeyRelease) MenuKeyUp(*static_cast<QKeyEvent*>(event));
  } else if (watched == panTiny) {
    if (IsButtonEvent(type) || type == QEvent::MouseMove) StripMouse(*static_cast<QMouseEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

// Every key of the window, before the focused control, which still gets it.
// Keys for an open popup menu are the menu's (on Wayland they reach this
// window too): an Escape that closes the menu must not be taken for the
// first half of the one that ends the program.
bool TfrmNormal::PreviewFormKey(const QKeyEvent& key) {
  if (QApplication::activePopupWidget()) return false;
  if (key.type() == QEvent::KeyPress) {
    if (OpensMenu(key)) {
      MenuKeyPress(VirtualKeyCode(key));
      return true;
    }
    Escape.Pressed(key);
    if (!key.text().isEmpty()) FormKeyPress(key.text().front());
  } else if (!key.isAutoRepeat()) {
    FormKeyUp(VirtualKeyCode(key), key.modifiers());
  }
  return false;
}

// A context-menu request from the keyboard: X11 sends one along with the
// menu key's press (just before it), which opens the menu itself; Windows
// turns Shift+F10 into such a request and no key press at all. The request
// is answered once the events that came with it are handled, so the menu
// opens once, at the display, either way. Requests of the mouse go on as
// Qt sends them.
bool TfrmNormal::KeyboardMenuRequest(const QContextMenuEvent& request) {
  if (request.reason() != QContextMenuEvent::Keyboard) return false;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!QApplication::activePopupWidget() && !MenuKeyDown) PopupAtDisplay();
      },
      Qt::QueuedConnection);
  return true;
}

// The right button on the panels, read where the window gets it, before
// any control: a disabled button takes no mouse events. The panels turn
// down Qt's own context-menu requests (PreventContextMenu in the form),
// which come with the press on X11 and with the release on Windows.
void TfrmNormal::WindowRightButton(const QMouseEvent& mouse) {
  if (mouse.button() != Qt::RightButton) return;
  if (mouse.type() == QEvent::MouseButtonPress)
    PanelRightDown(mouse.position().toPoint());
  else
    PanelRightUp(mouse.globalPosition().toPoint());
}

// Presses on the strip's labels and buttons are theirs, not a drag.
void TfrmNormal::StripMouse(const QMouseEvent& mouse) {
  switch (mouse.type()) {
    case QEvent::MouseButtonPress:
      if (panTiny->childAt(mouse.position().toPoint()))
        EndDrag();
      else
        panTinyMouseDown(mouse.globalPosition().toPoint());
      break;
    case QEvent::MouseMove: panTinyMouseMove(mouse.buttons()); break;
    case QEvent::MouseButtonRelease: panTinyMouseUp(); break;
    default: break;
  }
}

// A right click on either panel, on its controls too (disabled ones
// included), opens the menu once, at its release, where the pointer is
// then: a right press on the strip's free part drags the strip until the
// release, and no release lands in a menu it opened.
void TfrmNormal::PanelRightDown(QPoint pos) {
  QWidget* hit = childAt(pos);
  RightDownOnPanel = false;
  for (QWidget* panel : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(panTiny)})
    if (panel->isVisible() && (hit == panel || panel->isAncestorOf(hit))) RightDownOnPanel = true;
}

// The release is handled (and the drag ended) before the menu opens.
void TfrmNormal::PanelRightUp(QPoint cursor) {
  if (!std::exchange(RightDownOnPanel, false)) return;
  QMetaObject::invokeMethod(
      this,
      [this, cursor] {
        if (!QApplication::activePopupWidget()) PopupAt(this, mapFromGlobal(cursor));
      },
      Qt::QueuedConnection);
}

void TfrmNormal::PopupAt(QWidget* source, const QPoint& pos) {
  EndDrag();  // the menu takes the release
  Escape.Forget();
  MenuKeyDown = 0;
  PopupMenu1->popup(source->mapToGlobal(pos));
}

// The menu key or Shift+F10 pressed in the window opens the menu; its code
// is kept for its release.
void TfrmNormal::MenuKeyPress(int virtualKey) {
  PopupAtDisplay();
  MenuKeyDown = virtualKey;
}

// The release of the key that opened the menu lands in the menu; it is
// still the last key released here, as far as the debug window goes.
void TfrmNormal::MenuKeyUp(const QKeyEvent& key) {
  const int code = VirtualKeyCode(key);
  if (key.isAutoRepeat() || code != MenuKeyDown) return;
  MenuKeyDown = 0;
  FormKeyUp(code, key.modifiers());
}

void TfrmNormal::PopupAtDisplay() {
  QLabel* display = panTiny->isHidden() ? lblTime : lblTimeTiny;
  PopupAt(display, display->rect().center());
}

// --- Qt events --------------------------------------------------------------

void TfrmNormal::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) Escape.Forget();
  QWidget::changeEvent(event);
}

void TfrmNormal::showEvent(QShowEvent* event) {
  InstallKeyPreview(this);
  if (!event->spontaneous()) Place->MainShowing();
  FormShow();
  QWidget::showEvent(event);
}

// The main window's end is the program's end, whatever else is open (the
// windows are let go by the window manager first: see CreateForms).
void TfrmNormal::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void TfrmNormal::moveEvent(QMoveEvent* event) {
  FormChangeBounds();
  QWidget::moveEvent(event);
}

void TfrmNormal::resizeEvent(QResizeEvent* event) {
  FormChangeBounds();
  QWidget::resizeEvent(event);
}
