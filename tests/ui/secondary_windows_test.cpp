// The info, help and debug windows.
#include "RegionalSeparator.h"
#include "forms_fixture.h"

#include <QTimer>

class SecondaryWindowsTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  // Runs `inside` once the modal info window is open, then closes it with
  // `close` unless that is empty.
  template <class Inside>
  void WithInfoOpen(Inside inside) {
    QTimer::singleShot(0, frmInfo, [inside] {
      QVERIFY(frmInfo->isVisible());
      inside();
      if (frmInfo->isVisible()) frmInfo->close();
    });
    frmNormal->butInfo->click();
    QVERIFY(!frmInfo->isVisible());
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() { f.Destroy(); }

  void infoSizesItselfToTheText() {
    // Eight lines, the last one's break not opening a ninth.
    QCOMPARE(frmInfo->lblInfo->text(),
             QStringLiteral("Divediz 0.5\nWritten by the Divediz developers\nOne stopwatch, one span of time\n"
                            "\nBuild with:\n- C++20 and GCC\n- Qt 6 Widgets\n- CMake and Ninja"));
    WithInfoOpen([] {});
    const QSize text = frmInfo->lblInfo->sizeHint();
    QCOMPARE(frmInfo->lblInfo->geometry(), QRect(QPoint(10, 10), text));
    QCOMPARE(frmInfo->size(), text + QSize(20, 10 + 10 + 22 + 5));
    const QRect ok = frmInfo->butOK->geometry();
    QCOMPARE(ok.size(), QSize(64, 22));
    QCOMPARE(frmInfo->height() - ok.bottom() - 1, 5);
    QVERIFY(qAbs(ok.center().x() - frmInfo->rect().center().x()) <= 1);
    QCOMPARE(frmInfo->windowTitle(), QStringLiteral("Divediz - Info"));
    QVERIFY(frmInfo->windowFlags().testFlag(Qt::Tool));
  }

  void infoCloseTriggers_data() {
    QTest::addColumn<QString>("trigger");
    for (const char* t : {"OK", "text", "window", "Escape", "close"}) QTest::newRow(t) << QString(t);
  }
  void infoCloseTriggers() {
    QFETCH(QString, trigger);
    bool closedByTrigger = false;
    WithInfoOpen([&] {
      QVERIFY(FormsFixture::Centred(frmInfo->frameGeometry(), frmNormal->frameGeometry()));
      if (trigger == "OK") QTest::mouseClick(frmInfo->butOK, Qt::LeftButton);
      if (trigger == "text") QTest::mouseClick(frmInfo->lblInfo, Qt::LeftButton);
      if (trigger == "window") QTest::mouseClick(frmInfo, Qt::LeftButton, {}, QPoint(3, frmInfo->height() - 3));
      if (trigger == "Escape") {
        QTest::keyPress(frmInfo->windowHandle(), Qt::Key_Escape);
        QVERIFY(frmInfo->isVisible());  // closes on the release
        QTest::keyRelease(frmInfo->windowHandle(), Qt::Key_Escape);
      }
      if (trigger == "close") frmInfo->close();
      closedByTrigger = !frmInfo->isVisible();
    });
    QVERIFY(closedByTrigger);
    QVERIFY(frmNormal->isVisible());  // the main window's Escape state is untouched
  }

  void displayKeepsTickingBehindTheInfo() {
    frmNormal->Watch.SetClocks(divediz::Clocks::System());
    frmNormal->ButStartClick();
    WithInfoOpen([] {
      const QString before = frmNormal->lblTime->text();
      QTRY_VERIFY_WITH_TIMEOUT(frmNormal->lblTime->text() != before, 2000);
      // the main window takes no input meanwhile
      QTest::keyClick(frmNormal->windowHandle(), 'p');
      QVERIFY(frmNormal->Timer1->isActive());
    });
    QCOMPARE(FormsFixture::LogLines().size(), 1);
  }

  // Whether `window` stays on top, by its own flags and by its native
  // window's (which the desktop is told).
  static QList<bool> OnTop(const QWidget* window) {
    const QWindow* native = window->windowHandle();
    return {window->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
            native && native->flags().testFlag(Qt::WindowStaysOnTopHint)};
  }

  // Kept on top while open, the main window's own stacking left as it was.
  void infoHonoursAlwaysOnTop() {
    const QList<bool> above{true, true}, normal{false, false};
    frmNormal->StayOnTopClick();
    WithInfoOpen([&] {
      QCOMPARE(OnTop(frmInfo), above);
      QCOMPARE(OnTop(frmNormal), above);
    });
    // Hidden, by its own flags (Qt tells the native window at the next
    // showing).
    QVERIFY(!frmInfo->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(OnTop(frmNormal), above);
    frmNormal->StayOnTopClick();
    WithInfoOpen([&] {
      QCOMPARE(OnTop(frmInfo), normal);
      QCOMPARE(OnTop(frmNormal), normal);
    });
  }

  void helpContent() {
    QCOMPARE(frmHelp->windowTitle(), QStringLiteral("Divediz - Help"));
    QCOMPARE(frmHelp->Memo1->toPlainText().split(u'\n'),
             (QStringList{"Shortcuts:", "s = Start/Interim", "p = Pause/Stop", "r = Reset", "i = Info",
                          "l = Protokollfenster"}));
    QVERIFY(frmHelp->Memo1->isReadOnly());
    frmHelp->show();
    QCOMPARE(frmHelp->Memo1->geometry(), QRect(10, 10, 299, 251));
    QCOMPARE(frmHelp->Memo1->palette().color(QPalette::Base), frmHelp->palette().color(QPalette::Window));
  }

  void helpIsCentredAtEachShowing() {
    frmHelp->show();
    frmHelp->close();
    FormsFixture::PlaceOuter(frmNormal, {200, 200});  // where the help window fits around it
    frmHelp->show();
    QVERIFY(FormsFixture::Centred(frmHelp->frameGeometry(), frmNormal->frameGeometry()));
  }

  // F1 and Ctrl+Alt+D bring their window back from minimised, in front and
  // active, whether it was minimised or not (the offscreen platform keeps
  // the state the program sets).
  void shortcutsBringBackMinimisedWindows_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("title");
    QTest::newRow("F1, help") << int(Qt::Key_F1) << 0 << "Divediz - Help";
    QTest::newRow("Ctrl+Alt+D, debug") << int(Qt::Key_D) << int(Qt::ControlModifier | Qt::AltModifier)
                                       << "frmDebug";
  }
  void shortcutsBringBackMinimisedWindows() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, title);
    QWidget* window = title == frmHelp->windowTitle() ? static_cast<QWidget*>(frmHelp) : frmDebug;
    for (const bool minimised : {false, true}) {
      window->show();
      if (minimised) window->showMinimized();
      QCOMPARE(window->isMinimized(), minimised);
      frmNormal->activateWindow();
      FormsFixture::Key(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
      QCOMPARE(window->windowState() & Qt::WindowMinimized, Qt::WindowStates());
      QVERIFY(window->isVisible());
      QTRY_COMPARE(QApplication::activeWindow(), window);
      window->close();
    }
  }

  // The secondary windows belong to the main window (one taskbar button for
  // the program), the debug window too, which stays where it was put.
  void secondaryWindowsBelongToTheMainWindow() {
    frmDebug->show();
    frmHelp->show();
    for (QWidget* window : {static_cast<QWidget*>(frmHelp), static_cast<QWidget*>(frmDebug)})
      QCOMPARE(window->windowHandle()->transientParent(), frmNormal->windowHandle());
    QCOMPARE(FormsFixture::Outer(frmDebug), QPoint(0, 0));
    bool belongs = false;
    WithInfoOpen([&belongs] { belongs = frmInfo->windowHandle()->transientParent() == frmNormal->windowHandle(); });
    QVERIFY(belongs);
  }

  void timeSeparatorFromRegionalFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    QTest::newRow("24 h") << "HH:mm:ss" << ":";
    QTest::newRow("dots") << "HH.mm.ss" << ".";
    QTest::newRow("12 h") << "h:mm:ss AP" << ":";
    QTest::newRow("unit letter") << "HH 'h' mm" << ":";
    QTest::newRow("hour word") << "H時mm分ss秒" << ":";
    QTest::newRow("two marks") << "HH::mm" << ":";
    QTest::newRow("digit") << "HH0mm" << ":";
    QTest::newRow("ratio sign") << "HH∶mm" << "∶";
    QTest::newRow("none") << "HHmmss" << ":";
    QTest::newRow("empty") << "" << ":";
  }
  void timeSeparatorFromRegionalFormats() {
    QFETCH(QString, format);
    QFETCH(QString, separator);
    QCOMPARE(TimeSeparatorFromFormat(format), separator);
  }

  // The separator each locale's users get: their clocks' punctuation,
  // never an hour word.
  void timeSeparatorOfLocales_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("separator");
    for (const char* name : {"ja_JP", "ko_KR", "th_TH", "fr_CA", "en_US", "de_DE", "C"})
      QTest::newRow(name) << name << ":";
    QTest::newRow("fi_FI") << "fi_FI" << ".";
  }
  void timeSeparatorOfLocales() {
    QFETCH(QString, locale);
    QFETCH(QString, separator);
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QString got = TimeSeparatorFromFormat(QLocale().timeFormat(QLocale::ShortFormat));
    QLocale::setDefault(saved);
    QCOMPARE(got, separator);
  }
};

QTEST_MAIN(SecondaryWindowsTest)
#include "secondary_windows_test.moc"
