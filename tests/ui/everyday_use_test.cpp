// Faults met in everyday use: where the focus goes when a button greys out
// or the style changes, the log following its end and giving back the room
// it took, keys of other layouts, the keyboard's ways to
// the menu, and an Escape remembered from elsewhere.
#include "KeyCodes.h"
#include "forms_fixture.h"

#include <QMenu>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

class EverydayUseTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  static QStringList Labels() {
    QStringList got;
    for (const QString& line : FormsFixture::LogLines())
      got << (line == "---" ? line : line.mid(12, 10).trimmed());
    return got;
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
    frmNormal->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmNormal));
  }
  void cleanup() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    f.Destroy();
  }

  // A Space after clicking Pause (or P in the strip) continues the run; it
  // never reaches Reset.
  void spaceAfterPauseDoesNotReset_data() {
    QTest::addColumn<bool>("tiny");
    QTest::newRow("normal") << false;
    QTest::newRow("tiny") << true;
  }
  void spaceAfterPauseDoesNotReset() {
    QFETCH(bool, tiny);
    if (tiny) frmNormal->MenuTinyClick();
    QPushButton* start = tiny ? frmNormal->butStartTiny : frmNormal->ButStart;
    QPushButton* pause = tiny ? frmNormal->butPauseTiny : frmNormal->ButPause;
    QTest::mouseClick(start, Qt::LeftButton);
    f.clocks.Advance(2);
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(frmNormal->focusWidget(), start);
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_Space);
    QCOMPARE(Labels(), (QStringList{"Start", "Pause", "Continue"}));
    // Reset greys out itself; the focus again goes to start, not on to the
    // log's toggle or the info button.
    QPushButton* reset = tiny ? frmNormal->butResetTiny : frmNormal->ButReset;
    QTest::mouseClick(reset, Qt::LeftButton);
    QCOMPARE(frmNormal->focusWidget(), start);
  }

  // After a style switch the focus is on the shown style's start button,
  // whichever button of the other style had it: a Space then takes an
  // interim instead of pausing or resetting the run unseen.
  void styleSwitchFocusesTheShownStart_data() {
    QTest::addColumn<bool>("toTiny");
    QTest::addColumn<int>("focused");  // start, pause, reset of the style left
    for (bool toTiny : {true, false})
      for (int b : {0, 1, 2})
        QTest::addRow("%s, %s focused", toTiny ? "to tiny" : "to normal",
                      b == 0 ? "start" : b == 1 ? "pause" : "reset")
            << toTiny << b;
  }
  void styleSwitchFocusesTheShownStart() {
    QFETCH(bool, toTiny);
    QFETCH(int, focused);
    if (!toTiny) frmNormal->MenuTinyClick();
    frmNormal->Watch.StartOrInterim();
    const QList<QPushButton*> left =
        toTiny ? QList<QPushButton*>{frmNormal->ButStart, frmNormal->ButPause, frmNormal->ButReset}
               : QList<QPushButton*>{frmNormal->butStartTiny, frmNormal->butPauseTiny, frmNormal->butResetTiny};
    left[focused]->setFocus();
    QCOMPARE(frmNormal->focusWidget(), left[focused]);
    toTiny ? frmNormal->MenuTinyClick() : frmNormal->MenuNormalClick();
    QPushButton* start = toTiny ? frmNormal->butStartTiny : frmNormal->ButStart;
    QCOMPARE(frmNormal->focusWidget(), start);
    QVERIFY(start->isVisible());
    f.clocks.Advance(1);
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key_Space);
    QCOMPARE(Labels(), (QStringList{"Start", "Interim"}));
  }

  // Opening the log shows its newest lines; they stay in view as more come
  // unless the user has scrolled up to read.
  void logShowsItsEnd() {
    for (int i = 0; i < 40; ++i) {
      f.clocks.Advance(1);
      frmNormal->ButStartClick();
    }
    QScrollBar* bar = frmNormal->Memo1->verticalScrollBar();
    frmNormal->ToggleLog();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    frmNormal->ButStartClick();
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(3);
    frmNormal->ButStartClick();
    QCOMPARE(bar->value(), 3);
    bar->setValue(bar->maximum());
    frmNormal->ButStartClick();
    QCOMPARE(bar->value(), bar->maximum());
    // Closed and opened again: the end, lines added meanwhile included.
    frmNormal->ToggleLog();
    frmNormal->ButStartClick();
    frmNormal->ToggleLog();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(frmNormal->Memo1->textCursor().atEnd());
  }

  // The log's font (the form's family, then its pixel size) reaches its
  // text only when the log is first shown: until then the text keeps the
  // font a new text starts with.
  void logTextTakesItsFontWhenFirstShown() {
    f.Destroy();
    f.Create();
    QCOMPARE(frmNormal->Memo1->font().pixelSize(), 11);
    QCOMPARE(frmNormal->Memo1->document()->defaultFont(), QTextDocument().defaultFont());
    f.ShowMain();
    QCOMPARE(frmNormal->Memo1->document()->defaultFont(), frmNormal->Memo1->font());
  }

  // The log and the help text are laid out in their own fonts once shown,
  // whatever happened while they were hidden.
  void textsAreShownInTheirFonts() {
    frmNormal->ButStartClick();  // a line while the log is collapsed
    frmNormal->ToggleLog();
    QCOMPARE(frmNormal->Memo1->document()->defaultFont(), frmNormal->Memo1->font());
    QCOMPARE(QPair(frmNormal->Memo1->font().family(), frmNormal->Memo1->font().pixelSize()),
             QPair(QStringLiteral("Courier New"), 11));
    QCOMPARE(FormsFixture::LogLines().size(), 1);
    frmHelp->show();
    QCOMPARE(frmHelp->Memo1->document()->defaultFont(), frmHelp->Memo1->font());
    QCOMPARE(frmHelp->Memo1->document()->lineCount(), 6);
    frmHelp->hide();
  }

  // The debug window's numbers, written while it is hidden, are fitted
  // when it is shown.
  void hiddenDebugNumbersFitWhenShown() {
    frmNormal->MenuTinyClick();  // a new position and a wider number
    FormsFixture::PlaceOuter(frmNormal, {1234, 567});
    frmDebug->show();
    for (QLabel* label : {frmDebug->lblX, frmDebug->lblY})
      QCOMPARE(label->size(), label->sizeHint());
    frmDebug->hide();
  }

  // The displays are fitted to their text from the start (the strip's when
  // it is first shown): a first change of pattern moves nothing but the
  // text's own end.
  void displaysFitTheirTextFromTheStart() {
    for (QLabel* display : {frmNormal->lblTime, frmNormal->labInterimTime})
      QCOMPARE(display->size(), display->sizeHint());
    frmNormal->MenuTinyClick();
    QCOMPARE(frmNormal->lblTimeTiny->size(), frmNormal->lblTimeTiny->sizeHint());
    frmNormal->MenuNormalClick();
    const QRect interim = frmNormal->labInterimTime->geometry();
    frmNormal->MenuItem3Click();
    frmNormal->MenuItem2Click();
    QCOMPARE(frmNormal->labInterimTime->geometry(), interim);
  }

  // Keys of a Cyrillic layout report the code of the same physical key on
  // a US keyboard, as Windows does; Latin layouts keep their own meaning.
  void keysOfOtherLayouts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<int>("code");
    QTest::newRow("Cyrillic ve on D") << 0x412 << 40 << 68;
    QTest::newRow("Cyrillic ef on A") << 0x424 << 38 << 65;
    QTest::newRow("Cyrillic ha on [") << 0x425 << 34 << 219;
    QTest::newRow("Cyrillic io on `") << 0x401 << 49 << 192;
    QTest::newRow("Greek delta on D") << 0x394 << 40 << 68;
    QTest::newRow("AZERTY e acute on 2") << 0xC9 << 11 << 50;
    QTest::newRow("AZERTY A on Q") << int(Qt::Key_A) << 24 << 65;
    QTest::newRow("unknown position") << 0x412 << 200 << 0;
  }
  void keysOfOtherLayouts() {
    QFETCH(int, key);
    QFETCH(int, scanCode);
    QFETCH(int, code);
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, quint32(scanCode), 0, 0);
    QCOMPARE(VirtualKeyCode(event), code);
  }

  void ctrlAltOnTheDKeyOfACyrillicLayout() {
    QWindow* w = FormsFixture::MainWindow();
    QKeyEvent press(QEvent::KeyPress, 0x412, Qt::ControlModifier | Qt::AltModifier, 40, 0, 0);
    QKeyEvent release(QEvent::KeyRelease, 0x412, Qt::ControlModifier | Qt::AltModifier, 40, 0, 0);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
    QVERIFY(frmDebug->isVisible());
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("68"));
  }

  // The menu key and Shift+F10 both open the menu, once, at the display;
  // F10 alone and Ctrl+Shift+F10 do not.
  void keyboardOpensTheMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<bool>("opens");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << 0 << false << true;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("Shift+F10 in the strip") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true << true;
    QTest::newRow("F10") << int(Qt::Key_F10) << 0 << false << false;
    QTest::newRow("Ctrl+Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier | Qt::ControlModifier)
                                    << false << false;
  }
  void keyboardOpensTheMenu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, tiny);
    QFETCH(bool, opens);
    if (tiny) frmNormal->MenuTinyClick();
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    QTest::keyClick(FormsFixture::MainWindow(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(shown.size(), opens ? 1 : 0);
    if (!opens) return;
    QVERIFY(frmNormal->PopupMenu1->isVisible());
    QLabel* display = tiny ? frmNormal->lblTimeTiny : frmNormal->lblTime;
    QCOMPARE(frmNormal->PopupMenu1->pos(), display->mapToGlobal(display->rect().center()));
  }

  // A context-menu request from the keyboard with no key press with it
  // (Windows makes one of Shift+F10) opens the menu at the display, the
  // focus in the open log too (whose own menu it is not); one that comes
  // with the menu key's press (X11 sends both, the request first) opens
  // nothing more.
  void keyboardMenuRequestOpensTheMenuOnce_data() {
    QTest::addColumn<bool>("withMenuKey");
    QTest::addColumn<bool>("tiny");
    QTest::addColumn<bool>("inTheLog");
    QTest::newRow("request alone") << false << false << false;
    QTest::newRow("request alone in the strip") << false << true << false;
    QTest::newRow("request alone in the open log") << false << false << true;
    QTest::newRow("request with the menu key") << true << false << false;
  }
  void keyboardMenuRequestOpensTheMenuOnce() {
    QFETCH(bool, withMenuKey);
    QFETCH(bool, tiny);
    QFETCH(bool, inTheLog);
    if (tiny) frmNormal->MenuTinyClick();
    if (inTheLog) {
      frmNormal->ToggleLog();
      frmNormal->Memo1->setFocus(Qt::OtherFocusReason);
      QCOMPARE(QApplication::focusWidget(), frmNormal->Memo1);
    }
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), frmNormal->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(FormsFixture::MainWindow(), &request);
    if (withMenuKey) FormsFixture::Key(QEvent::KeyPress, Qt::Key_Menu);
    QCoreApplication::processEvents();
    QLabel* display = tiny ? frmNormal->lblTimeTiny : frmNormal->lblTime;
    QCOMPARE(QPair(int(shown.size()), frmNormal->PopupMenu1->pos()),
             QPair(1, display->mapToGlobal(display->rect().center())));
    QCOMPARE(QApplication::activePopupWidget(), frmNormal->PopupMenu1);
    if (withMenuKey) {  // the key's release, in the menu, is still the last key here
      FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Menu, {}, frmNormal->PopupMenu1->windowHandle());
      QCOMPARE(frmDebug->Label3->text(), QStringLiteral("93"));
    }
    frmNormal->PopupMenu1->close();
  }

  // A request of the mouse (a platform sends one with a right click) opens
  // nothing of itself: the right button opens the menu, where the pointer
  // is at its release (right_button_test).
  void mouseMenuRequestOpensNothing() {
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), frmNormal->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(FormsFixture::MainWindow(), &request);
    QCoreApplication::processEvents();
    QCOMPARE(QPair(int(shown.size()), QApplication::activePopupWidget()), QPair(0, static_cast<QWidget*>(nullptr)));
  }

  // The menu keys' codes reach the debug window although their releases
  // land in the menu they opened; the menu opens once.
  void menuKeysShowTheirCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("code");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << 0 << "93";
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "121";
  }
  void menuKeysShowTheirCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, code);
    FormsFixture::Key(QEvent::KeyRelease, Qt::Key_A);
    QCOMPARE(frmDebug->Label3->text(), QStringLiteral("65"));
    QSignalSpy shown(frmNormal->PopupMenu1, &QMenu::aboutToShow);
    FormsFixture::Key(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::activePopupWidget(), frmNormal->PopupMenu1);
    // A Shift let go first is the menu's alone.
    if (modifiers) FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Shift, {}, frmNormal->PopupMenu1->windowHandle());
    FormsFixture::Key(QEvent::KeyRelease, key, {}, frmNormal->PopupMenu1->windowHandle());
    QCOMPARE(frmDebug->Label3->text(), code);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(QApplication::activePopupWidget(), frmNormal->PopupMenu1);
  }

  // A window that opening the log pushed up to fit the screen goes back
  // when the log closes, unless the user moved it meanwhile.
  void closingTheLogUndoesItsPush_data() {
    QTest::addColumn<bool>("movedMeanwhile");
    QTest::newRow("left alone") << false;
    QTest::newRow("moved meanwhile") << true;
  }
  void closingTheLogUndoesItsPush() {
    QFETCH(bool, movedMeanwhile);
    const QRect area = frmNormal->screen()->availableGeometry();
    const QPoint low(area.left() + 100, area.bottom() - 150);
    FormsFixture::PlaceOuter(frmNormal, low);
    frmNormal->ToggleLog();
    QCoreApplication::processEvents();
    const QPoint pushed = FormsFixture::Outer(frmNormal);
    QCOMPARE(pushed.x(), low.x());
    QVERIFY2(pushed.y() < low.y(), "the open log did not fit where the window stood");
    const QPoint moved(area.left() + 40, area.top() + 30);
    if (movedMeanwhile) FormsFixture::PlaceOuter(frmNormal, moved);
    frmNormal->ToggleLog();
    QCoreApplication::processEvents();
    QCOMPARE(FormsFixture::Outer(frmNormal), movedMeanwhile ? moved : low);
    // A later open and close that fits pushes nothing and moves nothing.
    frmNormal->ToggleLog();
    frmNormal->ToggleLog();
    QCoreApplication::processEvents();
    QCOMPARE(FormsFixture::Outer(frmNormal), movedMeanwhile ? moved : low);
  }

  // An Escape pressed here and released in another window is forgotten:
  // a later Escape that only closes the menu does not end the program.
  void escapeFromBeforeAFocusChangeIsForgotten() {
    FormsFixture::Key(QEvent::KeyPress, Qt::Key_Escape);
    frmHelp->show();
    frmHelp->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmHelp));
    FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Escape, {}, frmHelp->windowHandle());
    frmNormal->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmNormal));
    // The menu is open: its Escape press is the menu's, and the release
    // that follows here ends nothing.
    frmNormal->PopupAtDisplay();
    QVERIFY(QApplication::activePopupWidget());
    FormsFixture::Key(QEvent::KeyPress, Qt::Key_Escape);
    frmNormal->PopupMenu1->close();
    QVERIFY(!EndsTheProgram([] { FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Escape); }));
    QVERIFY(frmNormal->isVisible());
    // A whole Escape in the main window still ends it.
    QVERIFY(EndsTheProgram([] {
      FormsFixture::Key(QEvent::KeyPress, Qt::Key_Escape);
      FormsFixture::Key(QEvent::KeyRelease, Qt::Key_Escape);
    }));
    QVERIFY(!frmNormal->isVisible());
  }
};

QTEST_MAIN(EverydayUseTest)
#include "everyday_use_test.moc"
