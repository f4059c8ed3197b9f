// A seeded random storm of user actions and timer ticks on the real window,
// checked after every step against the state table and a model of the log.
#include "elapsed.h"
#include "forms_fixture.h"

#include <QRegularExpression>
#include <random>

namespace {

using divediz::WatchState;

// What the log must gain from one operation, by the state before it.
struct Model {
  // The elapsed span as the display shows it: milliseconds as the day fraction FormatElapsed
  // takes, e.g. 1500 / kMsPerDay.
  WatchState state = WatchState::RESET;
  std::int64_t elapsedMs = 0;  // the measured span, advanced only while running
  std::string pattern = "hh:nn:ss.zzz";  // the one the menu last chose

  QString Shown() const {
    return QString::fromStdString(divediz::FormatElapsed(pattern, double(elapsedMs) / divediz::kMsPerDay));
  }

  // Returns the unstamped log lines op ('s', 'p' or 'r') adds and moves to the state after it; an
  // op with no effect, like 'p' while paused, adds none.
  QStringList Expect(char op) {
    const auto line = [this](const char* label) { return Shown() + label; };
    QStringList lines;
    switch (op) {
      case 's':
        // Only a start from reset measures from zero again; after a pause the kept span goes on.
        if (state == WatchState::RESET) elapsedMs = 0;
        lines << line(state == WatchState::RESET   ? " Start    "
                      : state == WatchState::PAUSE ? " Continue "
                                                   : " Interim  ");
        if (state == WatchState::RESET) lines.last().replace(0, lines.last().indexOf(' '), Zero());
        state = WatchState::START;
        break;
      case 'p':
        if (state != WatchState::START) break;
        lines << line(" Pause    ");
        state = WatchState::PAUSE;
        break;
      case 'r':
        if (state == WatchState::RESET) break;
        // A reset also closes the run's block with a '---' line, which takes no stamp.
        lines << line(" Reset    ") << QStringLiteral("---");
        state = WatchState::RESET;
        break;
    }
    return lines;
  }
  QString Zero() const { return QString::fromStdString(divediz::FormatElapsed(pattern, 0)); }
};

}  // namespace

class StormTest : public QObject {
  Q_OBJECT
  FormsFixture f;

  // Pause and both timers go with running, Reset with any state but reset, on both panels; Start
  // stays enabled.
  void CheckControls(WatchState state) {
    const bool running = state == WatchState::START;
    QCOMPARE(frmNormal->Watch.State, state);
    QCOMPARE(frmNormal->Timer1->isActive(), running);
    QCOMPARE(frmNormal->Timer2->isActive(), running);
    QCOMPARE(frmNormal->ButPause->isEnabled(), running);
    QCOMPARE(frmNormal->butPauseTiny->isEnabled(), running);
    QCOMPARE(frmNormal->ButReset->isEnabled(), state != WatchState::RESET);
    QCOMPARE(frmNormal->butResetTiny->isEnabled(), state != WatchState::RESET);
    QVERIFY(frmNormal->ButStart->isEnabled() && frmNormal->butStartTiny->isEnabled());
  }

 private slots:
  void init() {
    f.Create();
    f.ShowMain();
  }
  void cleanup() { f.Destroy(); }

  void randomStorm() {
    // The seed is printed so a failing storm can be replayed through DIVEDIZ_STORM_SEED with the
    // same actions.
    const unsigned seed = qEnvironmentVariableIsSet("DIVEDIZ_STORM_SEED")
                              ? qEnvironmentVariableIntValue("DIVEDIZ_STORM_SEED")
                              : 20261215u;
    qInfo("storm seed %u", seed);
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Model model;
    QString log;
    const struct {
      QAction* item;
      const char* pattern;
    } patterns[] = {{frmNormal->MenuItem2, "hh:nn:ss.zzz"},
                    {frmNormal->MenuItem3, "hh:nn:ss"},
                    {frmNormal->MenuItem4, "hh:nn"}};

    for (int step = 0; step < 4000; ++step) {
      const bool tiny = frmNormal->MenuTiny->isChecked();
      char op = 0;  // the stopwatch operation the action should end in
      // Of ten equal draws: three button clicks on the panel in use, a key, the log, a pattern,
      // the layout, and three time steps; a disabled button ignores its click as Expect ignores
      // the op.
      switch (pick(10)) {
        case 0: QTest::mouseClick(tiny ? frmNormal->butStartTiny : frmNormal->ButStart, Qt::LeftButton); op = 's'; break;
        case 1: QTest::mouseClick(tiny ? frmNormal->butPauseTiny : frmNormal->ButPause, Qt::LeftButton); op = 'p'; break;
        case 2: QTest::mouseClick(tiny ? frmNormal->butResetTiny : frmNormal->ButReset, Qt::LeftButton); op = 'r'; break;
        // Upper-case keys must act as the lower-case ones, so op is lowered only after the key is
        // typed.
        case 3: op = "sprSPR"[pick(6)]; QTest::keyClick(f.MainWindow(), op); op = char(std::tolower(op)); break;
        case 4: QTest::keyClick(f.MainWindow(), 'l'); break;
        case 5: {
          const auto& chosen = patterns[pick(3)];
          chosen.item->trigger();
          model.pattern = chosen.pattern;
          break;
        }
        case 6: (pick(2) ? frmNormal->MenuTiny : frmNormal->MenuNormal)->trigger(); break;
        default: {
          // Time passes in whole milliseconds, now and then a day or more.
          const int ms = pick(20) == 0 ? pick(4) * 86400000 + pick(86400000) : pick(3000);
          f.clocks.Advance(ms / 1000.0);
          if (model.state == WatchState::START) model.elapsedMs += ms;
          // The timer slots run by hand, each only while its timer is active.
          if (frmNormal->Timer1->isActive()) frmNormal->Timer1Timer();
          if (frmNormal->Timer2->isActive()) frmNormal->Timer2Timer();
          break;
        }
      }
      QStringList expected = op ? model.Expect(op) : QStringList();
      const QString stamp = QString::fromStdString(divediz::WallClockStamp(f.clocks.wall));
      for (QString& line : expected)
        if (line != "---") line += stamp;

      const QString now = FormsFixture::Log();
      QVERIFY2(now.startsWith(log), qPrintable(QStringLiteral("log rewritten at step %1").arg(step)));
      // Only what follows the log seen so far counts, less the newline joining it to the old text,
      // which an empty old log lacks.
      const QString added = now.mid(log.size()).remove(0, log.isEmpty() ? 0 : 1);
      QCOMPARE(added.isEmpty() ? QStringList() : added.split(u'\n'), expected);
      log = now;
      CheckControls(model.state);
      // While running, a tick must bring the display to the model's span in the last chosen
      // pattern.
      if (model.state == WatchState::START) {
        frmNormal->Timer1Timer();
        QCOMPARE(frmNormal->lblTime->text(), model.Shown());
      }
      const QSize size = frmNormal->MenuTiny->isChecked() ? QSize(184, 25)
                         : frmNormal->LogVisible          ? QSize(280, 342)
                                                          : QSize(280, 87);
      QCOMPARE(frmNormal->size(), size);
    }
  }

  void severalDaysOfInjectedTime() {
    frmNormal->ButStartClick();
    // Seventy-seven hourly ticks: whole days drop out of the shown hours, leaving 05:00:00.000,
    // while the stamps go from 14:00:00 to 19:00:00.
    for (int hour = 1; hour <= 3 * 24 + 5; ++hour) f.Tick(3600);
    QCOMPARE(frmNormal->lblTime->text(), QStringLiteral("05:00:00.000"));
    frmNormal->ButStartClick();
    frmNormal->ButPauseClick();
    // Two paused days move the wall clock but not the span, so Continue still shows 05:00:00.000
    // at 19:00:00; 61.5 s more give 05:01:01.500 at 19:01:01.
    f.Tick(86400 * 2);
    frmNormal->ButStartClick();
    f.Tick(61.5);
    frmNormal->ButResetClick();
    QCOMPARE(FormsFixture::LogLines(),
             (QStringList{"00:00:00.000 Start    14:00:00", "05:00:00.000 Interim  19:00:00",
                          "05:00:00.000 Pause    19:00:00", "05:00:00.000 Continue 19:00:00",
                          "05:01:01.500 Reset    19:01:01", "---"}));
  }
};

QTEST_MAIN(StormTest)
#include "storm_test.moc"
