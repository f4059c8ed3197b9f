// The stopwatch window: both styles, the log area, the timers, the popup
// menu, the keyboard and dragging of the tiny strip.
//
// The names come from the program's design and are kept so that each can
// be traced there: a kind prefix and a role (But/but button, lbl/lab label,
// pan panel, Menu menu item, frm window) or the designer's default name
// with a number; handlers are control + event.
//   TfrmNormal / frmNormal   this window's class / its one instance
//   panNormal, panTiny       the two styles: the framed window, the strip
//   Panel1                   the normal style's displays and buttons
//   lblTime, lblTimeTiny     the elapsed time of each style
//   labInterimTime           the last interim time
//   lblUnruhe(Tiny)          the dot that blinks in the minutes pattern
//   ButStart/Pause/Reset     Start (also interim, continue), Pause, Reset;
//                            butStartTiny ... the strip's S, P, R
//   Button1, butInfo         opens/closes the log; the info window
//   Memo1                    the event log
//   PopupMenu1               the right-click menu: MenuItem1 "Time Pattern"
//                            (MenuItem2/3/4: ms, s, min), MenuItem5 "Style"
//                            (MenuNormal, MenuTiny), StayOnTop
//   Timer1, Timer2           the 100 ms display tick; the 1 s blink
//   FormCreate, FormShow     set-up once created; on every showing
//   FormChangeBounds         on every move or resize: records SavedLeft and
//                            SavedTop, the outer top-left corner
//   FormKeyPress, FormKeyUp  typed characters (s p r i l); released keys by
//                            their Windows code (Escape, F1, Ctrl+Alt+D)
//   panTinyMouse...          dragging the strip
// In the debug window, lblX and lblY show SavedLeft and SavedTop, Label3
// the code of the last key released here.
#pragma once

#include "KeyCommands.h"
#include "Placement.h"
#include "stopwatch.h"
#include "ui_UnitMain.h"

#include <QCursor>
#include <QWidget>
#include <string_view>

class QContextMenuEvent;
class QMouseEvent;
class QTimer;
class TfrmDebug;
class TfrmHelp;
class TfrmInfo;

class TfrmNormal : public QWidget, public Ui::TfrmNormal, public divediz::StopwatchView {
  Q_OBJECT

 public:
  explicit TfrmNormal(QWidget* parent = nullptr);

  void FormCreate();

  // What the stopwatch drives.
  void ShowTime(const std::string& text) override;
  void ShowInterim(const std::string& text) override;
  void AppendLog(const std::string& line) override;
  void ClearLog() override;
  void ClearBlinkDots() override;
  void SetEnabled(divediz::Switch what, bool on) override;

  void ToggleLog();
  void ShowInfo();
  void ShowHelp();
  void ShowDebug();
  void PopupAtDisplay();

  // Handlers, named after their control and event.
  void ButStartClick();
  void ButPauseClick();
  void ButResetClick();
  void butStartTinyClick();
  void butPauseTinyClick();
  void butResetTinyClick();
  void Button1Click();
  void butInfoClick();
  void Timer1Timer();
  void Timer2Timer();
  void MenuItem2Click();
  void MenuItem3Click();
  void MenuItem4Click();
  void StayOnTopClick();
  void FormKeptAboveChange(bool above);
  void MenuNormalClick();
  void MenuTinyClick();
  void FormChangeBounds();
  void FormShow();
  void PopupMenu1Popup();
  void FormKeyPress(QChar key);
  void FormKeyUp(int virtualKey, Qt::KeyboardModifiers modifiers);
  // cursor: where the press happened; the cursor may have moved on by the
  // time the press is handled.
  void panTinyMouseDown(QPoint cursor = QCursor::pos());
  void panTinyMouseMove(Qt::MouseButtons buttons);
  void panTinyMouseUp();
  // A press that starts no drag, or the popup menu opening, ends a drag.
  void EndDrag();

  // The windows this one opens and writes to (none until they exist).
  void SetSecondaryWindows(TfrmInfo* info, TfrmHelp* help, TfrmDebug* debug);

  divediz::Stopwatch Watch{*this};
  Placement* Place;  // where this window and the ones it opens go
  QTimer* Timer1;
  QTimer* Timer2;

  int LogHeight = 0;
  bool LogVisible = false;
  int SavedLeft = 0;
  int SavedTop = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // A single, fixed border with a close button and nothing else; none at all
  // for the strip.
  static constexpr Qt::WindowFlags kFramed = Qt::Window | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                             Qt::WindowCloseButtonHint;
  static constexpr Qt::WindowFlags kFrameless = Qt::Window | Qt::FramelessWindowHint;

  void SetPattern(std::string_view pattern, QAction* checked, bool dots);
  void SetButtonEnabled(QPushButton* button, QPushButton* start, bool on);
  void ShowLogEnd();
  void Carry(KeyCommand command);
  void SpeakTime(bool force);
  void SetStyle(bool tiny);
  void ShowSavedPosition();
  void OfferStayOnTop();
  void SetStayOnTop(bool on, bool ask);
  void SetLogOpen(bool open);
  void SetLogAreaHeight(int panelHeight);
  void AutoSize();
  void PopupAt(QWidget* source, const QPoint& pos);
  void PanelRightDown(QPoint pos);
  void PanelRightUp(QPoint cursor);
  void MenuKeyPress(int virtualKey);
  void MenuKeyUp(const QKeyEvent& key);

  // What eventFilter watches, one piece a source, each handing what it
  // reads to a handler: the window's keys (true: the key opened the menu
  // and goes no further), a context menu asked for from the keyboard (true:
  // answered), the right button on the window, the strip's mouse.
  bool PreviewFormKey(const QKeyEvent& key);
  bool KeyboardMenuRequest(const QContextMenuEvent& request);
  void WindowRightButton(const QMouseEvent& mouse);
  void StripMouse(const QMouseEvent& mouse);

  Qt::FocusPolicy LogFocus = Qt::StrongFocus;  // the log's, while it is open
  EscapeRule Escape;
  int MenuKeyDown = 0;  // the key that opened the menu, until its release
  bool RightDownOnPanel = false;  // the right button went down on a panel
  TfrmInfo* Info = nullptr;
  TfrmHelp* Help = nullptr;
  TfrmDebug* Debug = nullptr;
};

extern TfrmNormal* frmNormal;
