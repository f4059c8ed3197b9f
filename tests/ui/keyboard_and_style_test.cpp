// Keyboard shortcuts through the main window's key preview, the help and
// debug windows they open, the tiny style and dragging the strip.
#include "KeyCodes.h"
#include "forms_fixture.h"

#include <QCursor>
#include <QTimer>

// init creates fresh forms for every test and cleanup releases them, so no window state, log line
// or clock reading carries over from one test to the next.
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
    // Start holds the focus, so a Space that reaches the focused control clicks Start.
    frmNormal->ButStart->setFocus();
  }
  void cleanup() { f.Destroy(); }

  // Each row types its keys in order and lists the labels its log lines leave. "SPSR" logs Start,
  // Pause, Continue, Reset and then a "---" line. p and r while reset log nothing. l twice leaves
  // the log closed, and only the s between them is logged.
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
    // The clocks move one second before every key, so each logged line is taken at a later moment
    // than the one before.
    for (QChar c : keys) {
      f.clocks.Advance(1);
      Type(c.toLatin1());
    }
    QStringList got;
    // A "---" line is kept whole. Any other line is cut to characters 12 to 21 and trimmed, which
    // leaves its label, e.g. "Interim" without its padding.
    for (const QString& line : f.LogLines()) got << (line == "---" ? line : line.mid(12, 10).trimmed());
    QCOMPARE(got, labels);
    QCOMPARE(frmNormal->LogVisible, logOpen);
    // The height shows whether the log is open: 342 when open, 87 when collapsed.
    QCOMPARE(frmNormal->height(), logOpen ? 342 : 87);
  }

  void keysDoNotStealTheFocusedControlsKey() {
    // Space still clicks the focused button after the preview saw it.
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_Space);
    // Exactly one line, from Start's click, shows that the key preview saw Space and still let it
    // reach the focused button.
    QCOMPARE(f.LogLines().size(), 1);
  }

  void iOpensTheModalInfo() {
    bool wasOpen = false;
    // The info window is modal, so Type('i') does not return until it closes. This callback,
    // queued beforehand, runs inside that modal loop, records whether frmInfo was shown as the
    // active modal window, and then closes it so that Type can return.
    QTimer::singleShot(0, frmInfo, [&] {
      wasOpen = frmInfo->isVisible() && QApplication::activeModalWidget() == frmInfo;
      frmInfo->close();
    });
    Type('i');
    QVERIFY(wasOpen);
    QVERIFY(!frmInfo->isVisible());
  }

  // The code of each released key, as Windows numbers it; `keysym` is the
  // X11 key symbol where Qt's key alone does not tell the key.
  void releasedKeyCodes_data() {
    // Modifiers travel as a plain int so that the rows can give 0, the keypad flag or Shift as
    // integers.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<int>("code");
    const int keypad = Qt::KeypadModifier;
    const struct {
      const char* name;
      int key, modifiers;
      quint32 keysym;
      int code;
    } rows[] = {
        {"S", Qt::Key_S, 0, 0, 83},           {"A", Qt::Key_A, 0, 0, 65},
        {"Z", Qt::Key_Z, 0, 0, 90},           {"d", Qt::Key_D, 0, 0, 68},
        {"0", Qt::Key_0, 0, 0, 48},           {"7", Qt::Key_7, 0, 0, 55},
        {"keypad 7", Qt::Key_7, keypad, 0, 103},
        {"keypad *", Qt::Key_Asterisk, keypad, 0, 106},
        {"shifted 8", Qt::Key_Asterisk, Qt::ShiftModifier, 0, 56},
        {"shifted 1", Qt::Key_Exclam, Qt::ShiftModifier, 0, 49},
        {"F1", Qt::Key_F1, 0, 0, 112},        {"F2", Qt::Key_F2, 0, 0, 113},
        {"F24", Qt::Key_F24, 0, 0, 135},      {"Escape", Qt::Key_Escape, 0, 0, 27},
        {"Space", Qt::Key_Space, 0, 0, 32},   {"Shift", Qt::Key_Shift, 0, 0, 16},
        {"Control", Qt::Key_Control, 0, 0, 17}, {"Alt", Qt::Key_Alt, 0, 0, 18},
        {"Return", Qt::Key_Return, 0, 0, 13}, {"Left", Qt::Key_Left, 0, 0, 37},
        {"Delete", Qt::Key_Delete, 0, 0, 46}, {"comma", Qt::Key_Comma, 0, 0, 188},
        {"left Super", Qt::Key_Meta, 0, 0xffeb, 91},
        {"right Super", Qt::Key_Meta, 0, 0xffec, 92},
        {"Menu", Qt::Key_Menu, 0, 0, 93},
        {"Browser Back", Qt::Key_Back, 0, 0, 166}, {"Browser Home", Qt::Key_HomePage, 0, 0, 172},
        {"Mute", Qt::Key_VolumeMute, 0, 0, 173}, {"Volume Down", Qt::Key_VolumeDown, 0, 0, 174},
        {"Volume Up", Qt::Key_VolumeUp, 0, 0, 175}, {"Next", Qt::Key_MediaNext, 0, 0, 176},
        {"Previous", Qt::Key_MediaPrevious, 0, 0, 177}, {"Stop", Qt::Key_MediaStop, 0, 0, 178},
        {"Play", Qt::Key_MediaPlay, 0, 0, 179}, {"Play/Pause", Qt::Key_MediaTogglePlayPause, 0, 0, 179},
        {"Mail", Qt::Key_LaunchMail, 0, 0, 180}, {"Media", Qt::Key_LaunchMedia, 0, 0, 181},
        {"Launch0", Qt::Key_Launch0, 0, 0, 182}, {"Launch1", Qt::Key_Launch1, 0, 0, 183},
        {"My Computer", Qt::Key_LaunchMedia, 0, 0x1008ff33, 182},
        {"Calculator", Qt::Key_Calculator, 0, 0x1008ff1d, 183},
        {"unknown", Qt::Key_MediaRecord, 0, 0, 0},
    };
    // Rows with the same Qt key differ by modifiers or keysym. Keypad 7 and plain 7 get different
    // codes, as do left and right Super. Play and Play/Pause share one code, and a key with no
    // known code gives 0.
    for (const auto& r : rows) QTest::newRow(r.name) << r.key << r.modifiers << r.keysym << r.code;
  }
  void releasedKeyCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, keysym);
    QFETCH(int, code);
    // The release carries no scan code and no native modifiers, only the row's keysym as the
    // native virtual key, so the code has to come from the Qt key, the modifiers and that keysym.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), 0, keysym, 0);
    QCoreApplication::sendEvent(FormsFixture::MainWindow(), &release);
    QCOMPARE(frmDebug->Label3->text(), QString::number(code));
    // The code is written to Label3 while the debug window stays hidden: releasing a key records
    // it without showing the window.
    QVERIFY(!frmDebug->isVisible());  // written while hidden
  }

  // F1 shows the help window at its fixed size, centred on the main window to within one pixel on
  // each axis.
  void f1ShowsHelpCentredAndEscapeHidesIt() {
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_F1);
    QVERIFY(frmHelp->isVisible());
    QCOMPARE(frmHelp->size(), QSize(319, 271));
    QVERIFY(FormsFixture::Centred(frmHelp->geometry(), frmNormal->geometry()));
    // A second F1 leaves still one help window, and its release still records 112.
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_F1);  // twice: still one window
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("112"));
    // Escape sent to the help window's own native window hides only help, while the main window
    // stays open.
    QTest::keyClick(frmHelp->windowHandle(), Qt::Key_Escape);
    QVERIFY(!frmHelp->isVisible());
    QVERIFY(frmNormal->isVisible());
  }

  // Only Ctrl and Alt held together with D show the debug window, with Shift allowed besides.
  // Every row still records the D release as 68.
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
    // Press and release are sent bare, with the modifiers on both events, so the release still
    // sees Ctrl and Alt held, as a user's release would.
    FormsFixture::Key(QEvent::KeyRelease, Qt::Key_D, mods);  // the modifiers are still held
    QCOMPARE(frmDebug->isVisible(), shown);
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("68"));
  }

  void escapeEndsOnlyWithItsPressToo() {
    // A release of Escape whose press never came here does not end the program, so EndsTheProgram
    // gives up. Its code 27 still reaches the debug window.
    QVERIFY(!EndsTheProgram([] {  // its press went to a menu
      FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Escape);
    }));
    QVERIFY(frmNormal->isVisible());
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("27"));
    // A full click, press and then release, ends the program and hides the main window.
    QVERIFY(EndsTheProgram([] { QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_Escape); }));
    QVERIFY(!frmNormal->isVisible());
  }

  // A key held down repeats, each repeat a release and a press marked as
  // repeated (X11 sends both): only the last release, as the key is let
  // go, is a key released. Escape held ends the program then, and the
  // repeats are no last key for the debug window.
  void heldKeyIsReleasedOnceLetGo() {
    // A first release of A makes 65 the last code, so a later change shows which of the releases
    // that follow were counted.
    FormsFixture::Key(QEvent::KeyRelease, Qt::Key_A);
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("65"));
    QVERIFY(!EndsTheProgram([] {
      FormsFixture::Key(QEvent::KeyPress, Qt::Key_Escape);
      // After the real press come three rounds of release and press, each marked as a repeat. None
      // of them counts as a release, so the program keeps running and the last code stays 65.
      for (int i = 0; i < 3; ++i)
        for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
          QKeyEvent repeat(type, Qt::Key_Escape, {}, QString(), true);
          QCoreApplication::sendEvent(FormsFixture::MainWindow(), &repeat);
        }
    }));
    QVERIFY(frmNormal->isVisible());
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("65"));
    // The final release, which is not a repeat, ends the program, because the Escape press was
    // recorded in the earlier loop. It also writes 27.
    QVERIFY(EndsTheProgram([] { FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Escape); }));
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("27"));
  }

  void debugWindowPlacementAndLabels() {
    // The debug window starts at the screen's origin with a fixed size and fixed label positions,
    // and Label1 keeps its design caption.
    QCOMPARE(frmDebug->pos(), QPoint(0, 0));
    QCOMPARE(frmDebug->size(), QSize(262, 157));
    const struct {
      QLabel* label;
      QPoint pos;
    } labels[] = {{frmDebug->lblX, {18, 10}}, {frmDebug->lblY, {20, 35}}, {frmDebug->Label1, {24, 54}},
                  {frmDebug->Label2, {24, 79}}, {frmDebug->Label3, {72, 128}}, {frmDebug->Label4, {11, 128}}};
    for (const auto& l : labels) QCOMPARE(l.label->pos(), l.pos);
    QCOMPARE(frmDebug->Label1->text(), QStringLiteral("Label1"));
    // Moving the main window's outer corner writes that corner to lblX and lblY, e.g. (120, 80)
    // gives "120" and "80".
    FormsFixture::PlaceOuter(frmNormal, {120, 80});
    QCOMPARE(frmDebug->lblX->text(), QStringLiteral("120"));
    QCOMPARE(frmDebug->lblY->text(), QStringLiteral("80"));
    // Shown, moved, closed and shown again, the window keeps (300, 200), so the placement at the
    // origin happens only on the first show.
    frmDebug->show();
    frmDebug->move(300, 200);
    frmDebug->close();
    frmDebug->show();
    QCOMPARE(frmDebug->pos(), QPoint(300, 200));  // placed only once
  }

  void styleSwitchKeepsTheOuterCorner() {
    // The tiny style makes the window frameless at 184 by 25 with only the strip showing. The
    // outer corner stays at (150, 120) even though the frame is gone, and SavedLeft and SavedTop
    // hold that same corner.
    FormsFixture::PlaceOuter(frmNormal, {150, 120});
    // The log is opened first, so coming back to the normal style shows the open height of 342.
    frmNormal->ToggleLog();
    frmNormal->MenuTiny->trigger();
    QVERIFY(frmNormal->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!frmNormal->panTiny->isHidden() && frmNormal->panNormal->isHidden());
    QCOMPARE(frmNormal->size(), QSize(184, 25));
    QCOMPARE(frmNormal->panTiny->geometry(), QRect(0, 0, 184, 25));
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(150, 120));
    QCOMPARE(QPoint(frmNormal->SavedLeft, frmNormal->SavedTop), QPoint(150, 120));
    QVERIFY(frmNormal->MenuTiny->isChecked() && !frmNormal->MenuNormal->isChecked());
    // 's' starts the watch from inside the strip, which enables the tiny Pause button.
    Type('s');  // shortcuts work the same in the strip
    QVERIFY(frmNormal->butPauseTiny->isEnabled());
    // Choosing the style already in use moves and resizes nothing.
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
    // The grip must hit no child widget; otherwise the press would go to a control and start no
    // drag.
    const QPoint grip(108, 12);  // between the time and the buttons
    QVERIFY(!strip->childAt(grip));
    const QPoint press = strip->mapToGlobal(grip);
    QCursor::setPos(press);
    QTest::mousePress(strip, Qt::LeftButton, {}, grip);
    QVERIFY(frmNormal->Place->IsDragging());
    // Five steps of (20, 10) take the cursor 100 right and 50 down from the press, and the window
    // follows by the same amount, from (200, 100) to (300, 150).
    for (int step = 1; step <= 5; ++step) {
      QCursor::setPos(press + step * QPoint(20, 10));
      // The event's own points stay at the grip, and only the real cursor moves, so the window
      // reaching (300, 150) shows that the drag follows the cursor position.
      QMouseEvent move(QEvent::MouseMove, grip, strip->mapToGlobal(grip), Qt::NoButton,
                       Qt::LeftButton, {});
      QApplication::sendEvent(strip, &move);
    }
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(300, 150));
    // The debug labels follow each move of the drag.
    QCOMPARE(frmDebug->lblX->text(), QStringLiteral("300"));
    QCOMPARE(frmDebug->lblY->text(), QStringLiteral("150"));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, grip);
    QVERIFY(!frmNormal->Place->IsDragging());
    // Going back to the normal style keeps the corner the drag left.
    frmNormal->MenuNormalClick();
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(300, 150));  // the switch keeps the dragged place
  }

  // Presses on the strip's time label and Start button belong to those controls and start no drag.
  // The object name identifies which one failed.
  void pressesOnTheStripsControlsDoNotDrag() {
    frmNormal->MenuTinyClick();
    for (QWidget* w : {static_cast<QWidget*>(frmNormal->lblTimeTiny),
                       static_cast<QWidget*>(frmNormal->butStartTiny)}) {
      QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3));
      QVERIFY2(!frmNormal->Place->IsDragging(), qPrintable(w->objectName()));
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3));
    }
  }

  // A right press on the strip starts a drag and opens PopupMenu1, which takes the release. Once
  // the menu is closed, the next move arrives with no button held, and that alone ends the drag
  // without moving the window.
  void aDragEndsWhenItsReleaseWentElsewhere() {
    frmNormal->MenuTinyClick();
    FormsFixture::PlaceOuter(frmNormal, {200, 100});
    QWidget* strip = frmNormal->panTiny;
    QCursor::setPos(strip->mapToGlobal(QPoint(108, 12)));
    QTest::mousePress(strip, Qt::RightButton, {}, QPoint(108, 12));
    QVERIFY(frmNormal->Place->IsDragging());
    frmNormal->PopupMenu1->close();
    QCursor::setPos(strip->mapToGlobal(QPoint(108, 12)) + QPoint(40, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(148, 52), QCursor::pos(), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(strip, &move);
    QVERIFY(!frmNormal->Place->IsDragging());
    QCOMPARE(FormsFixture::Outer(frmNormal), QPoint(200, 100));
  }
};

QTEST_MAIN(KeyboardAndStyleTest)
#include "keyboard_and_style_test.moc"
