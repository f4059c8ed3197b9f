// The right button on the main window's panels: a click anywhere on them
// (on a disabled button too) opens the popup menu once, at the release, and
// a right drag on the strip moves it first; no release chooses an entry.
#include "forms_fixture.h"

#include <QCursor>
#include <QMenu>
#include <QSignalSpy>

class RightButtonTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  // What a press of the button (the right one unless told) at `at` (the
  // main window's client coordinates) and its release there open: the
  // menu's corner, or none.
  // Where a control is clicked: the panels' free places (between the
  // display and "i", between the time and "S"), else its middle.
  static QPoint PlaceOn(const QWidget& widget, const QString& control) {
    if (control == "Panel1") return {229, 29};
    if (control == "panTiny") return {107, 11};
    return widget.rect().center();
  }
  static std::optional<QPoint> Click(QPoint at, Qt::MouseButton button = Qt::RightButton) {
    QWindow* window = FormsFixture::MainWindow();
    QTest::mousePress(window, button, {}, at);
    QCoreApplication::processEvents();
    if (frmNormal->PopupMenu1->isVisible()) return QPoint(-1, -1);  // opened at the press
    QTest::mouseRelease(window, button, {}, at);
    QCoreApplication::processEvents();
    if (!frmNormal->PopupMenu1->isVisible()) return std::nullopt;
    return frmNormal->PopupMenu1->pos();
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() {
    frmNormal->PopupMenu1->close();
    f.Destroy();
  }

  void aRightClickOnThePanelsOpensTheMenuAtTheRelease_data() {
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<QString>("control");
    for (const char* name : {"ButStart", "ButPause", "ButReset", "Button1", "butInfo", "lblTime",
                             "labInterimTime", "Panel1"})
      QTest::newRow(name) << false << name;
    for (const char* name : {"butStartTiny", "butPauseTiny", "butResetTiny", "lblTimeTiny", "panTiny"})
      QTest::newRow(name) << true << name;
  }
  void aRightClickOnThePanelsOpensTheMenuAtTheRelease() {
    QFETCH(bool, tiny);
    QFETCH(QString, control);
    if (tiny) frmNormal->MenuTinyClick();
    auto* widget = frmNormal->findChild<QWidget*>(control);
    QVERIFY(widget);
    const QPoint at = widget->mapTo(frmNormal, PlaceOn(*widget, control));
    QCOMPARE(frmNormal->childAt(at), widget);
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    const std::optional<QPoint> corner = Click(at);
    QCOMPARE(corner, std::optional<QPoint>(frmNormal->mapToGlobal(at)));
    QCOMPARE(shown.count(), 1);
  }

  // The other buttons open no menu, on the panels' free places or on a
  // disabled button (which takes no click of its own either).
  void otherButtonsOpenNoMenu_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<QString>("control");
    QTest::newRow("left on Panel1") << int(Qt::LeftButton) << false << "Panel1";
    QTest::newRow("left on the disabled Pause") << int(Qt::LeftButton) << false << "ButPause";
    QTest::newRow("middle on Panel1") << int(Qt::MiddleButton) << false << "Panel1";
    QTest::newRow("left on panTiny") << int(Qt::LeftButton) << true << "panTiny";
  }
  void otherButtonsOpenNoMenu() {
    QFETCH(int, button);
    QFETCH(bool, tiny);
    QFETCH(QString, control);
    if (tiny) frmNormal->MenuTinyClick();
    auto* widget = frmNormal->findChild<QWidget*>(control);
    QVERIFY(widget);
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    QCOMPARE(Click(widget->mapTo(frmNormal, PlaceOn(*widget, control)), Qt::MouseButton(button)),
             std::nullopt);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(FormsFixture::LogLines(), QStringList());
  }

  // The log below the panels keeps its own menu.
  void aRightClickInTheLogOpensNoPopupMenu() {
    frmNormal->ToggleLog();
    const QPoint at = frmNormal->Memo1->geometry().center();
    QCOMPARE(Click(at), std::nullopt);
  }

  // A right press on the strip's free part drags the strip; the menu opens
  // at the release, at the pointer over the dragged strip, and that release
  // chooses nothing.
  void aRightDragMovesTheStripAndOpensTheMenuAtTheRelease() {
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {200, 100});
    QWidget* strip = frmNormal->panTiny;
    const QPoint grip(108, 12);
    const QPoint press = strip->mapToGlobal(grip);
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    QSignalSpy chosen(frmNormal->PopupMenu1, &QMenu::triggered);
    QCursor::setPos(press);
    QTest::mousePress(FormsFixture::MainWindow(), Qt::RightButton, {}, strip->mapTo(frmNormal, grip));
    QVERIFY(frmNormal->Place->IsDragging());
    for (int step = 1; step <= 5; ++step) {
      QCursor::setPos(press + step * QPoint(8, 11));
      QMouseEvent move(QEvent::MouseMove, grip, strip->mapToGlobal(grip), Qt::NoButton, Qt::RightButton, {});
      QApplication::sendEvent(strip, &move);
      QCoreApplication::processEvents();
      QVERIFY2(!frmNormal->PopupMenu1->isVisible(), qPrintable(QString("step %1").arg(step)));
    }
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(240, 155));
    QTest::mouseRelease(FormsFixture::MainWindow(), Qt::RightButton, {}, strip->mapTo(frmNormal, grip));
    QVERIFY(!frmNormal->Place->IsDragging());
    QCoreApplication::processEvents();
    QVERIFY(frmNormal->PopupMenu1->isVisible());
    QCOMPARE(frmNormal->PopupMenu1->pos(), press + QPoint(40, 55));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(240, 155));
    QVERIFY(!frmNormal->StayOnTop->isChecked());
  }
};

QTEST_MAIN(RightButtonTest)
#include "right_button_test.moc"
