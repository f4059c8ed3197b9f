// Creates the program's four windows as start-up does, with clocks that only
// move when a test says so, and releases them afterwards.
#pragma once

#include "Forms.h"
#include "UnitDebug.h"
#include "UnitHelp.h"
#include "UnitInfo.h"
#include "UnitMain.h"
#include "fake_view.h"

#include <QApplication>
#include <QTest>
#include <QKeyEvent>
#include <QTimer>

#include <functional>

// Runs the action in the application's own loop, as the program runs, and
// tells whether the program ended there: QCoreApplication::quit ends only a
// running loop. Qt's own end with the last window is held off, as another of
// the program's windows may be open then.
inline bool EndsTheProgram(const std::function<void()>& action) {
  const bool onLast = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QTimer::singleShot(0, qApp, action);
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  giveUp.start(500);
  const int code = QApplication::exec();
  QGuiApplication::setQuitOnLastWindowClosed(onLast);
  return code == 0;
}

struct FormsFixture {
  divediz::testing::FakeClocks clocks;

  void Create() {
    clocks = {};
    CreateForms();
    frmNormal->Watch.SetClocks(clocks.Make());
  }
  void ShowMain() {
    frmNormal->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmNormal));
  }
  void Destroy() { DestroyForms(); }

  // Moves both clocks, then lets the display tick as Timer1 would.
  void Tick(double seconds) {
    clocks.Advance(seconds);
    frmNormal->Timer1Timer();
  }

  static QString Log() { return frmNormal->Memo1->toPlainText(); }
  static QStringList LogLines() {
    const QString log = Log();
    return log.isEmpty() ? QStringList() : log.split(u'\n');
  }
  static QWindow* MainWindow() { return frmNormal->windowHandle(); }

  // The outer corner as the platform has it now (QWidget::pos() keeps the
  // frame it knew last, which lags when the frame comes or goes).
  static QPoint Outer(const QWidget* w) { return w->windowHandle()->framePosition(); }
  static void PlaceOuter(QWidget* w, QPoint p) {
    w->windowHandle()->setFramePosition(p);
    QCoreApplication::processEvents();  // the platform reports the move back
  }

  // One key event to the native window, without the modifier presses and
  // releases that QTest adds around it.
  static void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {},
                  QWindow* window = MainWindow()) {
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(window, &event);
  }

  // Centres agree to the pixel that an odd difference in size leaves over.
  static bool Centred(const QRect& a, const QRect& b) {
    return qAbs(a.center().x() - b.center().x()) <= 1 && qAbs(a.center().y() - b.center().y()) <= 1;
  }
};
