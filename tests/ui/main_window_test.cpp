// The main window: start-up state, buttons driving the stopwatch, the log
// area, the display patterns, the blink dot and always-on-top.
#include "forms_fixture.h"

#include <QFontInfo>
#include <QRawFont>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Whether the face drawn is an italic one, as its file says: bit 1 of the
// 'head' table's macStyle. (A font's italic flag only tells how the face
// was asked for: the info button asks for its face by style name.)
bool FaceIsItalic(const QFont& font) {
  // In the OpenType head table, macStyle is a big-endian 16-bit field at byte offset 44, so byte
  // 45 holds its low bits, where 0x02 is the italic bit; a table shorter than 46 bytes, as when
  // the face has none, counts as not italic.
  const QByteArray head = QRawFont::fromFont(font).fontTable("head");
  return head.size() >= 46 && (static_cast<uchar>(head[45]) & 0x02) != 0;
}

}  // namespace

// Each test function and each data row gets freshly created forms, because Qt Test calls init
// before it and cleanup after it, so no state carries over between them.
class MainWindowTest : public QObject {
  Q_OBJECT
  FormsFixture f;

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() { f.Destroy(); }

  // A desktop font larger than the fixed places hold is taken at the size
  // they were laid out for, its family kept; a smaller one stays.
  void defaultFontHeldToTheFixedPlaces_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<qreal>("wantPoints");
    QTest::addColumn<int>("wantPixels");
    // Point sizes above 9 are held to 9 and smaller ones are kept, so 18 pt and 14 pt both give 9
    // pt while 7.5 pt stays. A pixel size is held to 12, so 24 px gives 12 px and 10 px stays; -1
    // marks the kind of size that is not set.
    QTest::newRow("18 pt") << 18.0 << -1 << 9.0 << -1;
    QTest::newRow("14 pt") << 14.0 << -1 << 9.0 << -1;
    QTest::newRow("9 pt") << 9.0 << -1 << 9.0 << -1;
    QTest::newRow("7.5 pt") << 7.5 << -1 << 7.5 << -1;
    QTest::newRow("24 px") << -1.0 << 24 << -1.0 << 12;
    QTest::newRow("10 px") << -1.0 << 10 << -1.0 << 10;
  }
  void defaultFontHeldToTheFixedPlaces() {
    QFETCH(qreal, points);
    QFETCH(int, pixels);
    QFETCH(qreal, wantPoints);
    QFETCH(int, wantPixels);
    // The forms from init were built under the old application font, so they are destroyed and
    // built again under the desktop font for the check.
    f.Destroy();
    // The application font is put back before any QCOMPARE, because a failing compare returns at
    // once and would leave this font in place for the tests after it.
    const QFont before = QApplication::font();
    QFont desktop(QStringLiteral("DejaVu Sans"));
    if (points > 0) desktop.setPointSizeF(points);
    else desktop.setPixelSize(pixels);
    QApplication::setFont(desktop);
    f.Create();
    const QFont held = QApplication::font();
    const QFont button = frmNormal->ButStart->font();
    QApplication::setFont(before);
    QCOMPARE(held.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(held.pointSizeF(), wantPoints);
    QCOMPARE(held.pixelSize(), wantPixels);
    // The button takes the held font as it is, so widgets built after Create inherit the reduced
    // size and not the desktop one.
    QCOMPARE(button, held);
  }

  void startUpState() {
    QVERIFY(frmInfo && frmDebug && frmHelp);
    QCOMPARE(frmNormal->windowTitle(), QStringLiteral(" Divediz - v0.5"));
    QCOMPARE(frmNormal->size(), QSize(280, 87));
    QCOMPARE(frmNormal->panNormal->geometry(), QRect(0, 0, 280, 87));
    QCOMPARE(frmNormal->Panel1->geometry(), QRect(1, 1, 278, 85));
    // The log is collapsed to zero height at start. LogHeight is the height it gets when opened,
    // so 87 + 255 = 342, the window height that logToggleKeepsLinesAndHeight expects.
    QCOMPARE(frmNormal->Memo1->height(), 0);
    QCOMPARE(frmNormal->LogHeight, 255);
    QVERIFY(!frmNormal->LogVisible);
    QCOMPARE(frmNormal->Button1->text(), QStringLiteral("▼"));
    QVERIFY(frmNormal->ButStart->isEnabled());
    QVERIFY(frmNormal->butStartTiny->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(frmNormal->ButPause), static_cast<QWidget*>(frmNormal->ButReset),
                       static_cast<QWidget*>(frmNormal->butPauseTiny),
                       static_cast<QWidget*>(frmNormal->butResetTiny)})
      QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(frmNormal->lblTime->text(), QStringLiteral("00:00:00.000"));
    QCOMPARE(frmNormal->labInterimTime->text(), QStringLiteral("00:00:00.000"));
    QVERIFY(frmNormal->Memo1->toPlainText().isEmpty());
    QVERIFY(frmNormal->lblUnruhe->isHidden());
    QCOMPARE(frmNormal->lblUnruhe->text(), QStringLiteral("."));
    QVERIFY(frmNormal->panTiny->isHidden());
    QCOMPARE(frmNormal->panTiny->y(), 0);
    QVERIFY(frmNormal->MenuItem2->isChecked());
    QVERIFY(frmNormal->MenuNormal->isChecked() && !frmNormal->MenuTiny->isChecked());
    QVERIFY(!frmNormal->StayOnTop->isChecked());
    QVERIFY(!frmNormal->Timer1->isActive() && !frmNormal->Timer2->isActive());
    QCOMPARE(frmNormal->Timer1->interval(), 100);
    QCOMPARE(frmNormal->Timer2->interval(), 1000);
    QCOMPARE(frmNormal->Timer1->timerType(), Qt::PreciseTimer);
    QCOMPARE(frmNormal->ButStart->toolTip(), QStringLiteral("Start/Zwischenzeit"));
    QVERIFY(!frmInfo->isVisible() && !frmHelp->isVisible() && !frmDebug->isVisible());
    QVERIFY(frmNormal->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!frmNormal->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!frmNormal->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The same minimum and maximum size make the window fixed-size, which matches the missing
    // maximize button.
    QCOMPARE(frmNormal->minimumSize(), frmNormal->maximumSize());
  }

  void fontsAreFixedPitchAtTheirPixelSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("lblTime") << "lblTime" << 27 << true << false;
    QTest::newRow("lblUnruhe") << "lblUnruhe" << 27 << true << false;
    QTest::newRow("labInterimTime") << "labInterimTime" << 11 << false << false;
    QTest::newRow("Memo1") << "Memo1" << 11 << false << false;
    QTest::newRow("Button1") << "Button1" << 13 << true << false;
    QTest::newRow("butInfo") << "butInfo" << 19 << true << true;
    QTest::newRow("lblTimeTiny") << "lblTimeTiny" << 13 << false << false;
    QTest::newRow("lblUnruheTiny") << "lblUnruheTiny" << 13 << false << false;
  }
  void fontsAreFixedPitchAtTheirPixelSizes() {
    QFETCH(QString, name);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    // The widget is looked up by object name, so a renamed widget fails the QVERIFY instead of
    // dereferencing null.
    auto* w = frmNormal->findChild<QWidget*>(name);
    QVERIFY(w);
    const QFontInfo info(w->font());
    QCOMPARE(w->font().family(), QStringLiteral("Courier New"));
    // QFontInfo describes the face actually resolved, not the one requested, so a missing Courier
    // New that falls back to a proportional face fails here, and the family it got is printed.
    QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
    QCOMPARE(info.pixelSize(), pixels);
    QCOMPARE(info.bold(), bold);
    // info.italic() is not used because butInfo asks for its face by style name, so only the
    // face's own head table tells whether it is italic.
    QCOMPARE(FaceIsItalic(w->font()), italic);
  }

  void buttonsDriveTheStopwatch() {
    QTest::mouseClick(frmNormal->ButStart, Qt::LeftButton);
    QVERIFY(frmNormal->Timer1->isActive() && frmNormal->Timer2->isActive());
    QVERIFY(frmNormal->ButPause->isEnabled() && frmNormal->butResetTiny->isEnabled());
    // The display shows the stopwatch time from the fixture's clocks, so 3.12 s reads exactly
    // 00:00:03.120 on both the normal and the tiny display.
    f.Tick(3.12);
    QCOMPARE(frmNormal->lblTime->text(), QStringLiteral("00:00:03.120"));
    QCOMPARE(frmNormal->lblTimeTiny->text(), QStringLiteral("00:00:03.120"));
    QTest::mouseClick(frmNormal->ButStart, Qt::LeftButton);
    QCOMPARE(frmNormal->labInterimTime->text(), QStringLiteral("00:00:03.120"));
    f.clocks.Advance(4.38);
    // Pause refreshes the display itself without a tick: 3.12 + 4.38 = 7.500.
    QTest::mouseClick(frmNormal->ButPause, Qt::LeftButton);
    QVERIFY(!frmNormal->Timer1->isActive() && !frmNormal->ButPause->isEnabled());
    QCOMPARE(frmNormal->lblTime->text(), QStringLiteral("00:00:07.500"));
    // The wall clock moves on while the stopwatch stays paused. The wall clock reads 7.5 + 4.5 =
    // 12 s when the stopwatch continues, then 13.5 s at reset, where the stopwatch shows 7.5 + 1.5
    // = 9.000.
    f.clocks.Advance(4.5);
    frmNormal->butStartTinyClick();  // the strip's twin does the same
    f.clocks.Advance(1.5);
    QTest::mouseClick(frmNormal->ButReset, Qt::LeftButton);
    // Each log line holds the stopwatch time, the event name padded to eight characters, and the
    // time of day truncated to whole seconds. Reset adds a "---" line.
    QCOMPARE(f.LogLines(), (QStringList{"00:00:00.000 Start    14:00:00", "00:00:03.120 Interim  14:00:03",
                                        "00:00:07.500 Pause    14:00:07", "00:00:07.500 Continue 14:00:12",
                                        "00:00:09.000 Reset    14:00:13", "---"}));
    QCOMPARE(frmNormal->lblTime->text(), QStringLiteral("00:00:00.000"));
    QVERIFY(!frmNormal->ButReset->isEnabled() && !frmNormal->butPauseTiny->isEnabled());
  }

  void logToggleKeepsLinesAndHeight() {
    frmNormal->ButStartClick();
    QTest::mouseClick(frmNormal->Button1, Qt::LeftButton);
    QCOMPARE(frmNormal->size(), QSize(280, 342));
    // The log sits at y 86, directly under Panel1 (1 + 85), and spans the same 278 px width.
    QCOMPARE(frmNormal->Memo1->geometry(), QRect(1, 86, 278, 255));
    QCOMPARE(frmNormal->Button1->text(), QStringLiteral("▲"));
    QVERIFY(frmNormal->LogVisible);
    QTest::mouseClick(frmNormal->Button1, Qt::LeftButton);
    QCOMPARE(frmNormal->size(), QSize(280, 87));
    // A line appended while the log is collapsed must still be there when ToggleLog opens the log
    // again.
    frmNormal->ButPauseClick();  // appended while collapsed
    frmNormal->ToggleLog();
    QCOMPARE(frmNormal->size(), QSize(280, 342));
    QCOMPARE(f.LogLines(), (QStringList{"00:00:00.000 Start    14:00:00", "00:00:00.000 Pause    14:00:00"}));
  }

  void patternHandlers_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("interim");
    QTest::addColumn<bool>("dots");
    QTest::newRow("00:00:00.000") << 2 << "01:01:05.250" << "00:00:03.000" << false;
    QTest::newRow("00:00:00") << 3 << "01:01:05" << "00:00:03" << false;
    QTest::newRow("00:00") << 4 << "01:01" << "00:00" << true;
  }
  void patternHandlers() {
    QFETCH(int, item);
    QFETCH(QString, time);
    QFETCH(QString, interim);
    QFETCH(bool, dots);
    frmNormal->MenuItem4Click();  // start from another pattern
    frmNormal->MenuItem3Click();
    frmNormal->ButStartClick();
    f.Tick(3);
    frmNormal->ButStartClick();
    // The total is 3 + 3662.25 = 3665.25 s, which is 1 h 1 min 5.25 s. The patterns show it as
    // 01:01:05.250, 01:01:05 or 01:01, and the interim 3 s the same way.
    f.Tick(3662.25);
    QAction* items[] = {frmNormal->MenuItem2, frmNormal->MenuItem3, frmNormal->MenuItem4};
    // Item values 2 to 4 index MenuItem2 to MenuItem4.
    items[item - 2]->trigger();  // through the menu's own path
    QCOMPARE(frmNormal->lblTime->text(), time);
    QCOMPARE(frmNormal->lblTimeTiny->text(), time);
    QCOMPARE(frmNormal->labInterimTime->text(), interim);
    for (int i = 0; i < 3; ++i) QCOMPARE(items[i]->isChecked(), i == item - 2);
    QCOMPARE(frmNormal->lblUnruhe->isVisibleTo(frmNormal), dots);
    // panTiny is hidden, so the tiny dot's own hidden flag is checked instead of its effective
    // visibility.
    QCOMPARE(!frmNormal->lblUnruheTiny->isHidden(), dots);
    items[item - 2]->trigger();  // the same choice again changes nothing
    for (int i = 0; i < 3; ++i) QCOMPARE(items[i]->isChecked(), i == item - 2);
    QCOMPARE(frmNormal->lblTime->text(), time);
    frmNormal->ButPauseClick();
    // The Pause line's time of day is 14:00:00 plus 3665.25 s, truncated to 15:01:05.
    QCOMPARE(f.LogLines().last(), time + " Pause    15:01:05");
  }

  void minutesPatternAfterStartUpAndAfterReset() {
    frmNormal->MenuItem4Click();
    QCOMPARE(frmNormal->lblTime->text(), QStringLiteral("00:00"));
    // The label is sized to the pattern's exact text width, so the dot placed after it follows the
    // shorter pattern.
    QCOMPARE(frmNormal->lblTime->width(), QFontMetrics(frmNormal->lblTime->font()).horizontalAdvance("00:00"));
    QCOMPARE(frmNormal->lblUnruhe->text(), QStringLiteral("."));  // shown though nothing runs
    QVERIFY(frmNormal->lblUnruhe->isVisible());
    frmNormal->ButStartClick();
    frmNormal->ButResetClick();
    QVERIFY(frmNormal->lblUnruhe->text().isEmpty());
    QVERIFY(frmNormal->lblUnruheTiny->text().isEmpty());
  }

  void blinkDotToggles() {
    frmNormal->MenuItem4Click();
    frmNormal->ButStartClick();
    QCOMPARE(frmNormal->lblUnruhe->text(), QStringLiteral("."));  // start leaves it alone
    // Each Timer2Timer call flips the dot, so starting from "." it reads "", ".", "".
    const QString expected[] = {"", ".", ""};
    for (const QString& e : expected) {
      frmNormal->Timer2Timer();
      QCOMPARE(frmNormal->lblUnruhe->text(), e);
      QCOMPARE(frmNormal->lblUnruheTiny->text(), e);
    }
    frmNormal->ButPauseClick();
    QVERIFY(frmNormal->lblUnruhe->text().isEmpty());  // pause keeps it
    QVERIFY(!frmNormal->Timer2->isActive());
  }

  void timersReallyTickOnlyWhileRunning() {
    // Real clocks and real timers are used here instead of the fixture's clocks, so QTRY polls for
    // up to 2 s until a Timer1 tick changes the display.
    frmNormal->Watch.SetClocks(divediz::Clocks::System());
    frmNormal->ButStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(frmNormal->lblTime->text() != QStringLiteral("00:00:00.000"), 2000);
    frmNormal->ButPauseClick();
    const QString frozen = frmNormal->lblTime->text();
    // 250 ms covers more than two 100 ms Timer1 intervals, so a timer still running after pause
    // would change the text.
    QTest::qWait(250);
    QCOMPARE(frmNormal->lblTime->text(), frozen);
    // The wall clock is the system's here: any time of day, but the whole line.
    const QRegularExpression line(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(frozen) + QStringLiteral(" Pause    \\d\\d:\\d\\d:\\d\\d")));
    QVERIFY2(line.match(f.LogLines().last()).hasMatch(), qPrintable(f.LogLines().last()));
  }

  void stayOnTopOnlyChangesStacking() {
    const QRect before = frmNormal->geometry();
    // The native window is kept so the test can show that the flag change reaches the same QWindow
    // and does not re-create it.
    QWindow* native = frmNormal->windowHandle();
    frmNormal->StayOnTop->trigger();
    QVERIFY(frmNormal->StayOnTop->isChecked());
    QVERIFY(frmNormal->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(native->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(frmNormal->windowHandle(), native);  // not re-created
    QVERIFY(frmNormal->isVisible());
    QCOMPARE(frmNormal->geometry(), before);
    frmNormal->StayOnTop->trigger();
    QVERIFY(!frmNormal->StayOnTop->isChecked());
    QVERIFY(!native->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(frmNormal->geometry(), before);
  }

  void displayDoesNotFloodScreenReaders() {
    frmNormal->ButStartClick();
    QStringList names;
    // 25 ticks of 0.1 s cover 2.5 s. The accessible name changes only at whole seconds, and
    // repeats are skipped, so just 0, 1 and 2 s are recorded.
    for (int i = 0; i < 25; ++i) {
      f.Tick(0.1);
      if (names.isEmpty() || names.last() != frmNormal->lblTime->accessibleName())
        names << frmNormal->lblTime->accessibleName();
    }
    QCOMPARE(names, (QStringList{"00:00:00.000", "00:00:01.000", "00:00:02.000"}));
    frmNormal->ButPauseClick();
    // Once paused, the accessible name carries the full display text again, milliseconds included.
    QCOMPARE(frmNormal->lblTime->accessibleName(), frmNormal->lblTime->text());
  }

  void closingTheMainWindowEndsTheProgram() {
    QVERIFY(EndsTheProgram([] { frmNormal->close(); }));
    QVERIFY(!frmNormal->isVisible());
  }
};

// QTEST_MAIN builds the application object and runs every private slot in order. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
