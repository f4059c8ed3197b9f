// Keyboard shortcuts through the main window's key preview, the help and
// debug windows they open, the tiny style and dragging the strip.
#include "KeyCodes.h"
#include "forms_fixture.h"

#include <QCursor>
#include <QTimer>

class KeyboardAndStyleTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  // Keys go to the native window, as the platform delivers them, so the
  // preview sees them before the focused button.
  static void Type(char c) { QTest::keyClick(FormsFixture::MainWindow(), c); }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
    frmNormal->ButStart->setFocus();
  }
  void cleanup() { f.Destroy(); }

  void characterKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("logOpen");
    QTest::newRow("s four times") << "ssss" << QStringList{"Start", "Interim", "Interim", "Interim"} << false;
    QTest::newRow("upper case") << "SPSR" << QStringList{"Start", "Pause", "Continue", "Reset", "---"} << false;
    QTest::newRow("p and r while reset") << "prPR" << QStringList{} << false;
    QTest::newRow("l toggles") << "lsl" << QStringList{"Start"} << false;
    QTest::newRow("L opens") << "L" << QStringList{} << true;
    QTest::newRow("others ignored") << "xdq1.," << QStringList{} << false;
  }
  void characterKeys() {
    QFETCH(QString, keys);
    QFETCH(QStringList, labels);
    QFETCH(bool, logOpen);
    for (QChar c : keys) {
      f.clocks.Advance(1);
      Type(c.toLatin1());
    }
    QStringList got;
    for (const QString& line : f.LogLines()) got << (line == "---" ? line : line.mid(12, 10).trimmed());
    QCOMPARE(got, labels);
    QCOMPARE(frmNormal->LogVisible, logOpen);
    QCOMPARE(frmNormal->height(), logOpen ? 342 : 87);
  }

  void keysDoNotStealTheFocusedControlsKey() {
    // Space still clicks the focused button after the preview saw it.
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_Space);
    QCOMPARE(f.LogLines().size(), 1);
  }

  void iOpensTheModalInfo() {
    bool wasOpen = false;
    QTimer::singleShot(0, frmInfo, [&] {
      wasOpen = frmInfo->isVisible() && QApplication::activeModalWidget() == frmInfo;
      frmInfo->close();
    });
    Type('i');
    QVERIFY(wasOpen);
    QVERIFY(!frmInfo->isVisible());
  }

  void releasedKeyCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::newRow("S") << int(Qt::Key_S) << 0 << 83;
    QTest::newRow("d") << int(Qt::Key_D) << 0 << 68;
    QTest::newRow("7") << int(Qt::Key_7) << 0 << 55;
    QTest::newRow("keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 103;
    QTest::newRow("F2") << int(Qt::Key_F2) << 0 << 113;
    QTest::newRow("F24") << int(Qt::Key_F24) << 0 << 135;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << 0 << 16;
    QTest::newRow("Control") << int(Qt::Key_Control) << 0 << 17;
    QTest::newRow("Alt") << int(Qt::Key_Alt) << 0 << 18;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 13;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 37;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 46;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << 188;
    QTest::newRow("shifted 1") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 49;
    QTest::newRow("unknown") << int(Qt::Key_MediaPlay) << 0 << 0;
  }
  void releasedKeyCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    FormsFixture::Key(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(frmDebug->Label3->text(), QString::number(code));
    QVERIFY(!frmDebug->isVisible());  // written while hidden
  }

  void f1ShowsHelpCentredAndEscapeHidesIt() {
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_F1);
    QVERIFY(frmHelp->isVisible());
    QCOMPARE(frmHelp->size(), QSize(319, 271));
    QVERIFY(FormsFixture::Centred(frmHelp->geometry(), frmNormal->geometry()));
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_F1);  // twice: still one window
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("112"));
    QTest::keyClick(frmHelp->windowHandle(), Qt::Key_Escape);
    QVERIFY(!frmHelp->isVisible());
    QVERIFY(frmNormal->isVisible());
  }

  void ctrlAltDShowsDebug_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Ctrl+Alt") << int(Qt::ControlModifier | Qt::AltModifier) << true;
    QTest::newRow("Ctrl+Alt+Shift") << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt") << int(Qt::AltModifier) << false;
    QTest::newRow("plain") << 0 << false;
  }
  void ctrlAltDShowsDebug() {
    QFETCH(int, modifiers);
    QFETCH(bool, shown);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    FormsFixture::Key(QEvent::KeyPress, Qt::Key_D, mods);
    FormsFixture::Key(QEvent::KeyRelease, Qt::Key_D, mods);  // the modifiers are still held
    QCOMPARE(frmDebug->isVisible(), shown);
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("68"));
  }

  void escapeEndsOnlyWithItsPressToo() {
    FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Escape);  // its press went to a menu
    QVERIFY(frmNormal->isVisible());
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("27"));
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_Escape);
    QVERIFY(!frmNormal->isVisible());
  }

  void debugWindowPlacementAndLabels() {
    QCOMPARE(frmDebug->pos(), QPoint(0, 0));
    QCOMPARE(frmDebug->size(), QSize(262, 157));
    const struct {
      QLabel* label;
      QPoint pos;
    } labels[] = {{frmDebug->lblX, {18, 10}}, {frmDebug->lblY, {20, 35}}, {frmDebug->Label1, {24, 54}},
                  {frmDebug->Label2, {24, 79}}, {frmDebug->Label3, {72, 128}}, {frmDebug->Label4, {11, 128}}};
    for (const auto& l : labels) QCOMPARE(l.label->pos(), l.pos);
    QCOMPARE(frmDebug->Label1->text(), QStringLiteral("Label1"));
    FormsFixture::PlaceOuter(frmNormal, {120, 80});
    QCOMPARE(frmDebug->lblX->text(), QStringLiteral("120"));
    QCOMPARE(frmDebug->lblY->text(), QStringLiteral("80"));
    frmDebug->show();
    frmDebug->move(300, 200);
    frmDebug->close();
    frmDebug->show();
    QCOMPARE(frmDebug->pos(), QPoint(300, 200));  // placed only once
  }

  void styleSwitchKeepsTheOuterCorner() {
    FormsFixture::PlaceOuter(frmNormal, {150, 120});
    frmNormal->ToggleLog();
    frmNormal->MenuTiny->trigger();
    QVERIFY(frmNormal->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!frmNormal->panTiny->isHidden() && frmNormal->panNormal->isHidden());
    QCOMPARE(frmNormal->size(), QSize(184, 25));
    QCOMPARE(frmNormal->panTiny->geometry(), QRect(0, 0, 184, 25));
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(150, 120));
    QCOMPARE(QPoint(frmNormal->SavedLeft, frmNormal->SavedTop), QPoint(150, 120));
    QVERIFY(frmNormal->MenuTiny->isChecked() && !frmNormal->MenuNormal->isChecked());
    Type('s');  // shortcuts work the same in the strip
    QVERIFY(frmNormal->butPauseTiny->isEnabled());
    frmNormal->MenuTiny->trigger();  // again: nothing changes
    QCOMPARE(QRect(FormsFixture::Outer(frmNormal), frmNormal->size()), QRect(150, 120, 184, 25));
    frmNormal->MenuNormal->trigger();
    QVERIFY(!frmNormal->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(frmNormal->size(), QSize(280, 342));
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(150, 120));
    QVERIFY(frmNormal->MenuNormal->isChecked() && !frmNormal->MenuTiny->isChecked());
  }

  void draggingTheStrip() {
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {200, 100});
    QWidget* strip = frmNormal->panTiny;
    const QPoint grip(108, 12);  // between the time and the buttons
    QVERIFY(!strip->childAt(grip));
    const QPoint press = strip->mapToGlobal(grip);
    QCursor::setPos(press);
    QTest::mousePress(strip, Qt::LeftButton, {}, grip);
    QVERIFY(frmNormal->Dragging);
    for (int step = 1; step <= 5; ++step) {
      QCursor::setPos(press + step * QPoint(20, 10));
      QMouseEvent move(QEvent::MouseMove, grip, strip->mapToGlobal(grip), Qt::NoButton,
                       Qt::LeftButton, {});
      QApplication::sendEvent(strip, &move);
    }
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(300, 150));
    QCOMPARE(frmDebug->lblX->text(), QStringLiteral("300"));
    QCOMPARE(frmDebug->lblY->text(), QStringLiteral("150"));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, grip);
    QVERIFY(!frmNormal->Dragging);
    frmNormal->MenuNormalClick();
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(300, 150));  // the switch keeps the dragged place
  }

  void pressesOnTheStripsControlsDoNotDrag() {
    frmNormal->MenuTinyClick();
    for (QWidget* w : {static_cast<QWidget*>(frmNormal->lblTimeTiny),
                       static_cast<QWidget*>(frmNormal->butStartTiny)}) {
      QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3));
      QVERIFY2(!frmNormal->Dragging, qPrintable(w->objectName()));
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3));
    }
  }

  void aDragEndsWhenItsReleaseWentElsewhere() {
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {200, 100});
    QWidget* strip = frmNormal->panTiny;
    QCursor::setPos(strip->mapToGlobal(QPoint(108, 12)));
    QTest::mousePress(strip, Qt::RightButton, {}, QPoint(108, 12));
    QVERIFY(frmNormal->Dragging);
    frmNormal->PopupMenu1->close();
    QCursor::setPos(strip->mapToGlobal(QPoint(108, 12)) + QPoint(40, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(148, 52), QCursor::pos(), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(strip, &move);
    QVERIFY(!frmNormal->Dragging);
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(200, 100));
  }

  void keyCodeTableCornerCases() {
    QCOMPARE(VirtualKeyCode(Qt::Key_Escape, false), 27);
    QCOMPARE(VirtualKeyCode(Qt::Key_F1, false), 112);
    QCOMPARE(VirtualKeyCode(Qt::Key_A, false), 65);
    QCOMPARE(VirtualKeyCode(Qt::Key_Z, false), 90);
    QCOMPARE(VirtualKeyCode(Qt::Key_0, false), 48);
    QCOMPARE(VirtualKeyCode(Qt::Key_Asterisk, true), 106);
    QCOMPARE(VirtualKeyCode(Qt::Key_Asterisk, false), 56);
    QCOMPARE(VirtualKeyCode(Qt::Key_Space, false), 32);
  }
};

QTEST_MAIN(KeyboardAndStyleTest)
#include "keyboard_and_style_test.moc"
