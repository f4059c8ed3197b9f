// Two screens side by side with different scales (offscreen platform, see
// two_screens.json; QT_SCREEN_SCALE_FACTORS=1;2): Qt keeps each screen's
// corner where its pixels put it and halves distances on the right one.
// The debug window shows the screens' own pixels.
#include "UnitDebug.h"
#include "forms_fixture.h"

#include <QGuiApplication>
#include <QScreen>

class ScaledScreensTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  static QScreen* Screen(int i) { return QGuiApplication::screens().at(i); }

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(Screen(0)->devicePixelRatio(), 1.0);
    QCOMPARE(Screen(1)->devicePixelRatio(), 2.0);
    QCOMPARE(Screen(1)->geometry(), QRect(1000, 0, 500, 400));  // pixels 1000..1999
  }
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() { f.Destroy(); }

  // lblX and lblY are the pixels of the screen the window is on: Qt's units
  // on the unscaled screen, twice the distance from the corner on the other.
  void debugNumbersAreScreenPixels_data() {
    QTest::addColumn<QPoint>("outer");
    QTest::addColumn<QPoint>("pixels");
    QTest::addRow("left screen, scale 1") << QPoint(120, 80) << QPoint(120, 80);
    QTest::addRow("right screen, scale 2") << QPoint(1100, 150) << QPoint(1200, 300);
  }
  void debugNumbersAreScreenPixels() {
    QFETCH(QPoint, outer);
    QFETCH(QPoint, pixels);
    frmNormal->MenuTinyClick();  // frameless: the outer corner is the window's
    FormsFixture::PlaceOuter(frmNormal, outer);
    QCOMPARE(QPoint(frmNormal->SavedLeft, frmNormal->SavedTop), outer);  // Qt's units
    QCOMPARE(QPair(frmDebug->lblX->text(), frmDebug->lblY->text()),
             QPair(QString::number(pixels.x()), QString::number(pixels.y())));
  }

  // A drag from the unscaled screen onto the scaled one goes on in the
  // screens' pixels: the strip's corner is where the cursor is, in pixels,
  // less the grab's distance from the corner at the press, in pixels (108,
  // 12 on the unscaled screen), wherever the corner lands. In Qt's units
  // the cursor and the corner would be mapped by different screens' scales
  // where the strip straddles the edge.
  void aDragAcrossTheScreensGoesOnInPixels_data() {
    QTest::addColumn<QPoint>("cursor");  // in Qt's units
    QTest::addColumn<QPoint>("pixels");  // the strip's corner
    QTest::addColumn<QPoint>("corner");  // the same in Qt's units
    QTest::addRow("still on the left screen") << QPoint(990, 150) << QPoint(882, 138) << QPoint(882, 138);
    QTest::addRow("strip straddling the edge") << QPoint(1060, 150) << QPoint(1012, 288) << QPoint(1006, 144);
    QTest::addRow("strip on the right screen") << QPoint(1300, 200) << QPoint(1492, 388) << QPoint(1246, 194);
  }
  void aDragAcrossTheScreensGoesOnInPixels() {
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, pixels);
    QFETCH(QPoint, corner);
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {700, 100});
    QWidget* strip = frmNormal->panTiny;
    const QPoint grip(108, 12);
    QCursor::setPos(strip->mapToGlobal(grip));
    QTest::mousePress(strip, Qt::LeftButton, {}, grip);
    QVERIFY(frmNormal->Place->IsDragging());
    QCursor::setPos(cursor);
    QMouseEvent move(QEvent::MouseMove, grip, cursor, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(strip, &move);
    QCoreApplication::processEvents();
    QCOMPARE(FormsFixture::Outer(frmNormal), corner);
    QCOMPARE(frmNormal->geometry().topLeft(), corner);
    QCOMPARE(QPair(frmDebug->lblX->text(), frmDebug->lblY->text()),
             QPair(QString::number(pixels.x()), QString::number(pixels.y())));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, grip);
  }
};

QTEST_MAIN(ScaledScreensTest)
#include "scaled_screens_test.moc"
