// The stopwatch window: both styles, the log area, the timers, the popup
// menu, the keyboard and dragging of the tiny strip.
#pragma once

#include "stopwatch.h"
#include "ui_UnitMain.h"

#include <QCursor>
#include <QMargins>
#include <QWidget>
#include <string_view>

class QTimer;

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

  divediz::Stopwatch Watch{*this};
  QTimer* Timer1;
  QTimer* Timer2;

  int LogHeight = 0;
  bool LogVisible = false;
  int SavedLeft = 0;
  int SavedTop = 0;
  bool Dragging = false;
  int DragOffsetX = 0;
  int DragOffsetY = 0;
  int DragStartLeft = 0;
  int DragStartTop = 0;
  Qt::MouseButtons DragButtons;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  enum class Placement { ScreenCenter, Designed };

  // A single, fixed border with a close button and nothing else; none at all
  // for the strip.
  static constexpr Qt::WindowFlags kFramed = Qt::Window | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                             Qt::WindowCloseButtonHint;
  static constexpr Qt::WindowFlags kFrameless = Qt::Window | Qt::FramelessWindowHint;

  void SetPattern(std::string_view pattern, QAction* checked, bool dots);
  void SetButtonEnabled(QPushButton* button, QPushButton* start, bool on);
  void ShowLogEnd();
  void KeepInsideScreen();
  static bool IsMenuKey(const QKeyEvent& key);
  void SpeakTime(bool force);
  void SetStyle(bool tiny);
  void SetNativeFlags(Qt::WindowFlags flags);
  void ShowSavedPosition();
  void OfferStayOnTop();
  void SetLogAreaHeight(int panelHeight);
  void AutoSize();
  void CenterOnScreen();
  void PopupAt(QWidget* source, const QPoint& pos);
  QPoint CursorInClient() const;
  QMargins Frame() const;
  QPoint OuterTopLeft() const;
  void MoveOuterTo(int left, int top);

  Placement Position = Placement::ScreenCenter;
  QMargins FrameMargins;  // of the framed style, kept while the strip shows
  bool EscapeDown = false;
};

extern TfrmNormal* frmNormal;
