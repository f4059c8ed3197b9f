// Where the secondary windows open and how a drag of the strip ends, on the
// offscreen platform (the desktops' own rules are run end to end).
#include "KeyPreview.h"
#include "WindowSystem.h"
#include "forms_fixture.h"

#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <limits>

class PlacementTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  static QRect Available() { return frmNormal->screen()->availableGeometry(); }

  // Shows info (modally, read from inside) or help; returns its outer frame
  // and whether it belonged to the main window while shown.
  static std::pair<QRect, bool> Open(const QString& which) {
    std::pair<QRect, bool> seen;
    const auto read = [&seen](QWidget* w) {
      seen = {w->frameGeometry(),
              w->windowHandle()->transientParent() == frmNormal->windowHandle()};
    };
    if (which == "info") {
      QTimer::singleShot(0, frmInfo, [&] {
        read(frmInfo);
        frmInfo->close();
      });
      frmNormal->ShowInfo();
    } else {
      frmHelp->show();
      read(frmHelp);
      frmHelp->close();
    }
    return seen;
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() { f.Destroy(); }

  // Centred over the main window where that fits, else moved the least
  // needed to lie inside the screen's available area.
  void secondaryWindowsInsideTheScreen_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<QString>("corner");
    for (const char* which : {"info", "help"})
      for (bool tiny : {false, true})
        for (const char* corner : {"middle", "top left", "bottom right"})
          QTest::addRow("%s %s %s", which, tiny ? "tiny" : "normal", corner) << which << tiny << corner;
  }
  void secondaryWindowsInsideTheScreen() {
    QFETCH(QString, which);
    QFETCH(bool, tiny);
    QFETCH(QString, corner);
    if (tiny) frmNormal->MenuTinyClick();
    const QRect area = Available();
    const QSize main = frmNormal->frameGeometry().size();
    const QPoint at = corner == "middle"     ? area.center() - QPoint(main.width(), main.height()) / 2
                      : corner == "top left" ? area.topLeft()
                                             : area.bottomRight() - QPoint(main.width(), main.height()) + QPoint(1, 1);
    FormsFixture::PlaceOuter(frmNormal, at);
    const auto [outer, owned] = Open(which);
    QVERIFY2(area.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(outer.x()).arg(outer.y())
                                                  .arg(outer.width()).arg(outer.height())));
    if (corner == "middle") QVERIFY(FormsFixture::Centred(outer, frmNormal->frameGeometry()));
    QVERIFY(owned);
  }

  // The help window belongs to the main window each time it is shown, also
  // after the main window changed its style (a new native window on some
  // platforms), and stays on top while the main window does.
  void helpBelongsToTheMainWindowAcrossStyles() {
    QVERIFY(Open("help").second);
    frmNormal->MenuTinyClick();
    frmNormal->StayOnTopClick();
    QVERIFY(Open("help").second);
    QVERIFY(frmHelp->windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // above the main window
    frmNormal->StayOnTopClick();
    QVERIFY(Open("help").second);
    QVERIFY(!frmHelp->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }

  void frameOfAWindow() {
    const QMargins framed = frmNormal->Place->FrameOf(frmNormal);
    frmNormal->MenuTinyClick();
    QCOMPARE(frmNormal->Place->FrameOf(frmNormal), QMargins());
    // Never shown: the frame a framed window had is the estimate, not the
    // strip's none.
    QVERIFY(!frmHelp->isVisible());
    QCOMPARE(frmNormal->Place->FrameOf(frmHelp), framed);
  }

  void insideArea_data() {
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<QRect>("inside");
    const QRect area(0, 0, 800, 600);
    QTest::newRow("inside already") << QRect(10, 10, 100, 50) << QRect(10, 10, 100, 50);
    QTest::newRow("off the top left") << QRect(-175, -155, 330, 300) << QRect(0, 0, 330, 300);
    QTest::newRow("off the bottom right") << QRect(700, 580, 330, 300) << QRect(470, 300, 330, 300);
    QTest::newRow("larger than the area") << QRect(-50, -50, 900, 700) << QRect(0, 0, 900, 700);
    // Rectangles a window manager or another client may cause: no
    // arithmetic on them may overflow.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    QTest::newRow("from one end of int to the other")
        << QRect(QPoint(lo, lo), QPoint(hi, hi)) << QRect(QPoint(0, 0), QPoint(hi, hi));
    QTest::newRow("at the far bottom right")
        << QRect(QPoint(hi - 99, hi - 49), QPoint(hi, hi)) << QRect(700, 550, 100, 50);
    QTest::newRow("at the far top left")
        << QRect(QPoint(lo, lo), QPoint(lo + 99, lo + 49)) << QRect(0, 0, 100, 50);
  }
  void insideArea() {
    QFETCH(QRect, outer);
    QFETCH(QRect, inside);
    QCOMPARE(Placement::InsideArea(outer, QRect(0, 0, 800, 600)), inside);
  }

  // Where the main window goes as the log opens and closes ("l") and the
  // style changes: the strip stays put as the log opens and closes; a style
  // switch keeps the outer corner, unless the window would leave the
  // screen's available area. On the offscreen screen (800 x 800, all
  // available, 2 px frames) the framed window is 284 x 91 outside, 284 x
  // 346 with the log open; the strip is 184 x 25.
  void styleAndLogKeepTheWindowOnTheScreen_data() {
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<QPoint>>("corners");  // the outer corner after each step
    using P = QList<QPoint>;
    QTest::newRow("log closed and opened in the strip moves nothing")
        << false << QPoint(100, 700) << "l tiny l l normal"
        << P{{100, 454}, {100, 454}, {100, 454}, {100, 454}, {100, 454}};
    QTest::newRow("log opened under the low strip, framed style")
        << true << QPoint(100, 770) << "l normal l" << P{{100, 770}, {100, 454}, {100, 454}};
    QTest::newRow("strip in the bottom right corner, framed style")
        << true << QPoint(616, 775) << "normal tiny" << P{{516, 709}, {516, 709}};
    QTest::newRow("framed window partly off the left, strip")
        << false << QPoint(-100, 100) << "tiny normal" << P{{0, 100}, {0, 100}};
  }
  void styleAndLogKeepTheWindowOnTheScreen() {
    QFETCH(bool, tiny);
    QFETCH(QPoint, at);
    QFETCH(QString, steps);
    QFETCH(QList<QPoint>, corners);
    QCOMPARE(Available(), QRect(0, 0, 800, 800));
    QCOMPARE(frmNormal->Place->FrameOf(frmNormal), QMargins(2, 2, 2, 2));
    if (tiny) frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, at);
    QList<QPoint> seen;
    for (const QString& step : steps.split(u' ')) {
      if (step == "l") frmNormal->FormKeyPress(u'l');
      if (step == "tiny") frmNormal->MenuTinyClick();
      if (step == "normal") frmNormal->MenuNormalClick();
      QCoreApplication::processEvents();
      seen << FormsFixture::Outer(frmNormal);
    }
    QCOMPARE(seen, corners);
  }

  void alwaysOnTopOfferedWhereItWorks() {
    // The offscreen platform stacks as asked: offered, and when chosen the
    // window itself is asked to stay above.
    QVERIFY(frmNormal->StayOnTop->isEnabled());
    frmNormal->StayOnTop->trigger();
    QVERIFY(frmNormal->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    frmNormal->StayOnTop->trigger();
    QCOMPARE(frmDebug->lblX->text(), QString::number(frmNormal->SavedLeft));
  }

  // The menu opening during a drag (from the keyboard) ends it; a later
  // press on the time label (no drag) and a move must not move the strip.
  void aDragLeftPendingByTheMenuMovesNothing_data() {
    QTest::addColumn<bool>("menuCloses");
    QTest::newRow("menu still open") << false;
    QTest::newRow("menu closed") << true;
  }
  void aDragLeftPendingByTheMenuMovesNothing() {
    QFETCH(bool, menuCloses);
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {200, 100});
    QWidget* strip = frmNormal->panTiny;
    const QPoint grip(108, 12);
    QCursor::setPos(strip->mapToGlobal(grip));
    frmNormal->panTinyMouseDown();
    QVERIFY(frmNormal->Place->IsDragging());
    frmNormal->PopupAtDisplay();
    QVERIFY(!frmNormal->Place->IsDragging());
    if (menuCloses) frmNormal->PopupMenu1->close();
    QLabel* label = frmNormal->lblTimeTiny;
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
    QCursor::setPos(label->mapToGlobal(QPoint(3, 3)) + QPoint(40, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(43, 33), QCursor::pos(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(strip, &move);
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(200, 100));
    frmNormal->PopupMenu1->close();
  }

  // The drag is measured from where the press happened, even when the
  // cursor has moved on before the press is handled (a quick drag under a
  // busy window manager).
  void aDragStartsWhereThePressWas() {
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {200, 100});
    QWidget* strip = frmNormal->panTiny;
    const QPoint grip(108, 12);
    const QPoint press = strip->mapToGlobal(grip);
    QCursor::setPos(press + QPoint(20, 10));  // already one step on
    QTest::mousePress(strip, Qt::LeftButton, {}, grip);  // reported at `press`
    QVERIFY(frmNormal->Place->IsDragging());
    QCursor::setPos(press + QPoint(100, 50));
    QMouseEvent move(QEvent::MouseMove, grip, press, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(strip, &move);
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(300, 150));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, grip);
  }

  // A press on one of the strip's controls while a drag is in progress ends
  // that drag; so does a move with only another button held.
  void aPressThatStartsNoDragEndsTheDrag() {
    frmNormal->MenuTinyClick();
    QWidget* strip = frmNormal->panTiny;
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(108, 12));
    QVERIFY(frmNormal->Place->IsDragging());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), strip->mapToGlobal(QPointF(20, 10)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(strip, &press);  // (20, 10) is on the time label
    QVERIFY(!frmNormal->Place->IsDragging());

    // A drag begun with the left button, whose release went elsewhere.
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(108, 12));
    QVERIFY(frmNormal->Place->IsDragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 20), strip->mapToGlobal(QPointF(140, 20)),
                     Qt::NoButton, Qt::RightButton, {});
    QApplication::sendEvent(strip, &move);
    QVERIFY(!frmNormal->Place->IsDragging());
  }
};

QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
