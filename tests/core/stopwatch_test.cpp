/*
 * Checks Stopwatch against a RecordingView and FakeClocks that move only when a test advances
 * them. Each test gets a watch that is already initialised. It drives StartOrInterim, PauseWatch,
 * ResetWatch, Tick or RefreshDisplay between clock steps, then compares the recorded view calls,
 * log lines, displays and state. A log line is the elapsed time in the current TimePattern, a
 * padded label and the wall time truncated to whole seconds. A parameterised table pins down each
 * of the three operations in each of the three states.
 */
#include "stopwatch.h"

#include "elapsed.h"
#include "fake_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace divediz {
namespace {

using testing::FakeClocks;
using testing::RecordingView;
using Calls = std::vector<std::string>;

class StopwatchTest : public ::testing::Test {
 protected:
  // clocks and view are declared before watch, so both exist when it is built; the init calls land
  // in view and stay there for the first TakeCalls.
  StopwatchTest() : watch(view, clocks.Make()) { watch.InitStopwatch(); }

  // Brings the watch into a state at 14:00:10 wall time, 10 s into a run.
  void Reach(WatchState state) {
    // A RESET watch skips the run, so its clock stays at 14:00:00, and the table's Start after 2.5
    // s logs 14:00:02.
    if (state != WatchState::RESET) {
      watch.StartOrInterim();
      clocks.Advance(10);
      watch.Tick();
    }
    if (state == WatchState::PAUSE) watch.PauseWatch();
    // Drops the setup's calls and log lines so each check sees only what follows.
    view.TakeCalls();
    view.log.clear();
  }

  FakeClocks clocks;
  RecordingView view;
  Stopwatch watch;
};

TEST_F(StopwatchTest, InitShowsZerosClearsTheLogAndDisablesInOrder) {
  EXPECT_EQ(view.TakeCalls(), (Calls{"ShowTime 00:00:00.000", "ShowInterim 00:00:00.000",
                                     "ClearLog", "Disable ButPause", "Disable ButReset",
                                     "Disable butPauseTiny", "Disable butResetTiny"}));
  EXPECT_EQ(watch.State, WatchState::RESET);
  EXPECT_EQ(watch.TimePattern, "hh:nn:ss.zzz");
}

// Every operation in every state: the next state and the exact calls.
struct Transition {
  WatchState from;
  const char* op;
  WatchState to;
  Calls calls;
  // gtest uses this to print a parameter in failure messages.
  friend void PrintTo(const Transition& t, std::ostream* os) {
    *os << StateName(t.from) << " " << t.op;
  }
};

class StateTable : public StopwatchTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(StateTable, FollowsTheTable) {
  const Transition& t = GetParam();
  Reach(t.from);
  // The extra 2.5 s tells the states apart: a running watch reads 12.500, a paused one still shows
  // 10.000, and the wall reads 14:00:12.
  clocks.Advance(2.5);
  const std::string op = t.op;
  if (op == "StartOrInterim") watch.StartOrInterim();
  if (op == "PauseWatch") watch.PauseWatch();
  if (op == "ResetWatch") watch.ResetWatch();
  EXPECT_EQ(view.TakeCalls(), t.calls);
  EXPECT_EQ(watch.State, t.to);
}

// Every move into START ends by enabling these four buttons in this order.
const Calls kEnableAll = {"Enable ButPause", "Enable ButReset", "Enable butPauseTiny",
                          "Enable butResetTiny"};

// Takes a by value, so the shared lists stay untouched.
Calls Join(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The calls after the Reset line, the same whether the run was going or paused.
const Calls kResetTail = {"Disable Timer1", "Disable Timer2", "ShowTime 00:00:00.000",
                          "ShowInterim 00:00:00.000", "AppendLog ---", "ClearBlinkDots",
                          "Disable ButReset", "Disable ButPause", "Disable butResetTiny",
                          "Disable butPauseTiny"};

// Operations that change nothing, such as Pause from RESET or PAUSE, make no calls at all.
INSTANTIATE_TEST_SUITE_P(
    EveryOperationInEveryState, StateTable,
    ::testing::Values(
        Transition{WatchState::RESET, "StartOrInterim", WatchState::START,
                   Join({"Enable Timer1", "Enable Timer2", "ShowTime 00:00:00.000",
                         "AppendLog 00:00:00.000 Start    14:00:02"},
                        kEnableAll)},
        Transition{WatchState::START, "StartOrInterim", WatchState::START,
                   Join({"ShowInterim 00:00:12.500",
                         "AppendLog 00:00:12.500 Interim  14:00:12"},
                        kEnableAll)},
        Transition{WatchState::PAUSE, "StartOrInterim", WatchState::START,
                   Join({"Enable Timer1", "Enable Timer2", "ShowTime 00:00:10.000",
                         "AppendLog 00:00:10.000 Continue 14:00:12"},
                        kEnableAll)},
        Transition{WatchState::RESET, "PauseWatch", WatchState::RESET, {}},
        Transition{WatchState::START, "PauseWatch", WatchState::PAUSE,
                   {"Disable Timer1", "Disable Timer2", "ShowTime 00:00:12.500",
                    "AppendLog 00:00:12.500 Pause    14:00:12", "Disable ButPause",
                    "Disable butPauseTiny"}},
        Transition{WatchState::PAUSE, "PauseWatch", WatchState::PAUSE, {}},
        Transition{WatchState::RESET, "ResetWatch", WatchState::RESET, {}},
        Transition{WatchState::START, "ResetWatch", WatchState::RESET,
                   Join({"AppendLog 00:00:12.500 Reset    14:00:12"}, kResetTail)},
        Transition{WatchState::PAUSE, "ResetWatch", WatchState::RESET,
                   Join({"AppendLog 00:00:10.000 Reset    14:00:12"}, kResetTail)}),
    [](const ::testing::TestParamInfo<Transition>& info) {
      // Joins the state's name and the op with an underscore so each of the nine rows gets its own
      // test name.
      return std::string(StateName(info.param.from)) + "_" + info.param.op;
    });

// Traced: Interim at 3.12 s. Pause comes at 3.12 + 4.38 = 7.5 s, wall 14:00:07.5. The 4.5 s pause
// adds nothing, so Continue shows 7.500 at 14:00:12. Reset comes 1.5 s later at 9.000, wall
// 14:00:13.5, shown as 14:00:13.
TEST_F(StopwatchTest, AFullRunLogsTheDocumentedLines) {
  watch.StartOrInterim();
  clocks.Advance(3.12);
  watch.StartOrInterim();
  clocks.Advance(4.38);
  watch.PauseWatch();
  clocks.Advance(4.5);
  watch.StartOrInterim();
  clocks.Advance(1.5);
  watch.ResetWatch();
  EXPECT_EQ(view.log, (std::vector<std::string>{
                          "00:00:00.000 Start    14:00:00", "00:00:03.120 Interim  14:00:03",
                          "00:00:07.500 Pause    14:00:07", "00:00:07.500 Continue 14:00:12",
                          "00:00:09.000 Reset    14:00:13", "---"}));
  EXPECT_EQ(view.time, "00:00:00.000");
  EXPECT_EQ(view.interim, "00:00:00.000");
}

// Pause must read the clock itself. The last Tick saw 10.030, yet the frozen display and the Pause
// line both read 10.030 + 0.070 = 10.100, and the 20 s paused never count.
TEST_F(StopwatchTest, PausedTimeIsExcludedAndTheDisplayFreezesAtThePauseValue) {
  watch.StartOrInterim();
  clocks.Advance(10.03);
  watch.Tick();  // the last tick lags the pause by 70 ms
  clocks.Advance(0.07);
  watch.PauseWatch();
  EXPECT_EQ(view.time, "00:00:10.100");
  EXPECT_EQ(view.log.back().substr(0, 12), view.time);
  clocks.Advance(20);
  watch.RefreshDisplay();
  EXPECT_EQ(view.time, "00:00:10.100");
  watch.StartOrInterim();
  EXPECT_EQ(view.log.back(), "00:00:10.100 Continue 14:00:30");
  clocks.Advance(5);
  watch.StartOrInterim();
  EXPECT_EQ(view.interim, "00:00:15.100");
  watch.Tick();
  EXPECT_EQ(view.time, "00:00:15.100");
}

// One Start and three interims a second apart give four lines, the last at 3.000.
TEST_F(StopwatchTest, RepeatedStartsLogInterims) {
  watch.StartOrInterim();
  for (int i = 0; i < 3; ++i) {
    clocks.Advance(1);
    watch.StartOrInterim();
  }
  ASSERT_EQ(view.log.size(), 4u);
  EXPECT_EQ(view.log[3], "00:00:03.000 Interim  14:00:03");
}

// At 65.4 s in, switching the pattern and refreshing reformats both displays, while the Start line
// already logged keeps the old pattern.
TEST_F(StopwatchTest, PatternChangeAppliesToLaterLinesOnly) {
  watch.StartOrInterim();
  clocks.Advance(65.4);
  watch.Tick();
  watch.TimePattern = kPatternMin;
  watch.RefreshDisplay();
  EXPECT_EQ(view.time, "00:01");
  EXPECT_EQ(view.interim, "00:00");
  watch.StartOrInterim();
  watch.TimePattern = kPatternSec;
  watch.PauseWatch();
  EXPECT_EQ(view.log, (std::vector<std::string>{"00:00:00.000 Start    14:00:00",
                                                "00:01 Interim  14:01:05",
                                                "00:01:05 Pause    14:01:05"}));
}

// Elapsed time counts from the monotonic reading taken at Start, so a large uptime still gives a
// zero Start line.
TEST_F(StopwatchTest, TheStartLineShowsZeroWhateverTheClockSays) {
  clocks.monotonic = 1e9 * testing::kSecond;  // a long uptime
  watch.StartOrInterim();
  EXPECT_EQ(view.log.back(), "00:00:00.000 Start    14:00:00");
}

// Elapsed time follows the monotonic clock only. An hour added to the wall moves the Interim stamp
// to 15:00:30, and two hours taken off give 13:01:00 while the elapsed time reads a plain minute.
TEST_F(StopwatchTest, WallClockJumpsMoveTheStampsButNotTheElapsedTime) {
  watch.StartOrInterim();
  clocks.Advance(30);
  clocks.wall += 1.0 / 24;  // summer time begins
  watch.Tick();
  EXPECT_EQ(view.time, "00:00:30.000");
  watch.StartOrInterim();
  EXPECT_EQ(view.log.back(), "00:00:30.000 Interim  15:00:30");
  clocks.Advance(30);
  clocks.wall -= 2.0 / 24;  // clock set back past the start
  watch.PauseWatch();
  EXPECT_EQ(view.log.back(), "00:01:00.000 Pause    13:01:00");
}

// A run of 3 days, 2 h and 0.5 s shows as 02:00:00.500, since the hours field holds no days; the
// wall moves 2 h to 16:00:00 with the half second dropped.
TEST_F(StopwatchTest, RunsAcrossDaysWrappingTheHours) {
  watch.StartOrInterim();
  clocks.Advance(3 * 86400 + 2 * 3600 + 0.5);
  watch.Tick();
  EXPECT_EQ(view.time, "02:00:00.500");
  watch.ResetWatch();
  EXPECT_EQ(view.log[1], "02:00:00.500 Reset    16:00:00");
}

// Runs all 27 sequences of three operations and checks the switches against the state reached.
TEST_F(StopwatchTest, ButtonsAndTimersFollowTheStateAfterEverySequence) {
  const std::function<void()> ops[] = {[&] { watch.StartOrInterim(); },
                                       [&] { watch.PauseWatch(); },
                                       [&] { watch.ResetWatch(); }};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) {
        // Returns to RESET so every sequence starts from the same state.
        watch.ResetWatch();
        for (int i : {a, b, c}) ops[i]();
        const WatchState s = watch.State;
        const bool running = s == WatchState::START;
        EXPECT_EQ(view.IsEnabled(Switch::Timer1), running);
        EXPECT_EQ(view.IsEnabled(Switch::Timer2), running);
        EXPECT_EQ(view.IsEnabled(Switch::ButPause), running);
        EXPECT_EQ(view.IsEnabled(Switch::butPauseTiny), running);
        // The reset buttons stay on while paused, unlike the pause buttons.
        EXPECT_EQ(view.IsEnabled(Switch::ButReset), s != WatchState::RESET);
        EXPECT_EQ(view.IsEnabled(Switch::butResetTiny), s != WatchState::RESET);
      }
}

}  // namespace
}  // namespace divediz
