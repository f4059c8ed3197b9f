/*
 * Runs a state machine in which StartOrInterim leads from RESET or PAUSE to START, PauseWatch from
 * START to PAUSE, and ResetWatch back to RESET. Elapsed time is the monotonic clock minus
 * StartTime. Continuing moves StartTime back by PauseElapsed, so paused time is not counted. All
 * output goes through the view. Each log line is the formatted elapsed value, a 10-character label
 * and a wall-clock stamp.
 */
#include "stopwatch.h"

#include "elapsed.h"

namespace divediz {

// Values outside the enumerators give "?".
const char* StateName(WatchState state) {
  switch (state) {
    case WatchState::RESET: return "RESET";
    case WatchState::START: return "START";
    case WatchState::PAUSE: return "PAUSE";
  }
  return "?";
}

const char* SwitchName(Switch what) {
  switch (what) {
    case Switch::ButPause: return "ButPause";
    case Switch::ButReset: return "ButReset";
    case Switch::butPauseTiny: return "butPauseTiny";
    case Switch::butResetTiny: return "butResetTiny";
    case Switch::Timer1: return "Timer1";
    case Switch::Timer2: return "Timer2";
  }
  return "?";
}

Clocks Clocks::System() { return Clocks{&LocalNow, &MonotonicNow}; }

Stopwatch::Stopwatch(StopwatchView& view, Clocks clocks)
    : view_(view), clocks_(std::move(clocks)) {}

// Meaningful only after StartOrInterim has set StartTime.
double Stopwatch::Elapsed() const { return clocks_.monotonic() - StartTime; }

std::string Stopwatch::Show(double value) const { return FormatElapsed(TimePattern, value); }

// A value of 5.25 s with the label " Interim  " at 14:15:07 gives "00:00:05.250 Interim
// 14:15:07"; each label is 10 characters wide, so the stamps line up.
std::string Stopwatch::LogLine(double value, std::string_view label) const {
  std::string line = Show(value);
  line += label;
  line += WallClockStamp(clocks_.wall());
  return line;
}

void Stopwatch::EnableTimers(bool on) {
  view_.SetEnabled(Switch::Timer1, on);
  view_.SetEnabled(Switch::Timer2, on);
}

// Leaves the timers and StartTime untouched.
void Stopwatch::InitStopwatch() {
  TimePattern = kPatternMs;
  CurrentElapsed = 0;
  view_.ShowTime(Show(CurrentElapsed));
  InterimElapsed = 0;
  view_.ShowInterim(Show(InterimElapsed));
  view_.ClearLog();
  State = WatchState::RESET;
  view_.SetEnabled(Switch::ButPause, false);
  view_.SetEnabled(Switch::ButReset, false);
  view_.SetEnabled(Switch::butPauseTiny, false);
  view_.SetEnabled(Switch::butResetTiny, false);
}

void Stopwatch::StartOrInterim() {
  switch (State) {
    case WatchState::RESET:
      StartTime = clocks_.monotonic();
      EnableTimers(true);
      view_.ShowTime(Show(Elapsed()));
      // Logs 0 rather than Elapsed(), so the start line reads exactly zero.
      view_.AppendLog(LogLine(0, " Start    "));
      InterimElapsed = 0;
      break;
    case WatchState::PAUSE:
      // Paused at 30 s with the monotonic clock now at 100 s, StartTime becomes 70 s and Elapsed()
      // resumes from 30 s.
      StartTime = clocks_.monotonic() - PauseElapsed;
      EnableTimers(true);
      EventElapsed = Elapsed();
      view_.ShowTime(Show(EventElapsed));
      view_.AppendLog(LogLine(EventElapsed, " Continue "));
      break;
    case WatchState::START:
      // StartTime is unchanged, so the running time carries on.
      InterimElapsed = Elapsed();
      view_.ShowInterim(Show(InterimElapsed));
      view_.AppendLog(LogLine(InterimElapsed, " Interim  "));
      break;
  }
  view_.SetEnabled(Switch::ButPause, true);
  view_.SetEnabled(Switch::ButReset, true);
  view_.SetEnabled(Switch::butPauseTiny, true);
  view_.SetEnabled(Switch::butResetTiny, true);
  State = WatchState::START;
}

void Stopwatch::PauseWatch() {
  // Does nothing unless the watch is running.
  if (State != WatchState::START) return;
  EnableTimers(false);
  PauseElapsed = Elapsed();
  // The frozen display shows exactly the value the pause line logs.
  CurrentElapsed = PauseElapsed;
  view_.ShowTime(Show(CurrentElapsed));
  view_.AppendLog(LogLine(PauseElapsed, " Pause    "));
  view_.SetEnabled(Switch::ButPause, false);
  view_.SetEnabled(Switch::butPauseTiny, false);
  State = WatchState::PAUSE;
}

void Stopwatch::ResetWatch() {
  if (State == WatchState::RESET) return;
  // Once paused, Elapsed() would include the paused time, so the frozen value is logged instead.
  EventElapsed = State == WatchState::PAUSE ? PauseElapsed : Elapsed();
  view_.AppendLog(LogLine(EventElapsed, " Reset    "));
  EnableTimers(false);
  view_.ShowTime(Show(0));
  view_.ShowInterim(Show(0));
  view_.AppendLog("---");
  view_.ClearBlinkDots();
  view_.SetEnabled(Switch::ButReset, false);
  view_.SetEnabled(Switch::ButPause, false);
  view_.SetEnabled(Switch::butResetTiny, false);
  view_.SetEnabled(Switch::butPauseTiny, false);
  CurrentElapsed = 0;
  InterimElapsed = 0;
  State = WatchState::RESET;
}

void Stopwatch::Tick() {
  // Read from the clock on every tick, so late or missed ticks do not add up.
  CurrentElapsed = Elapsed();
  view_.ShowTime(Show(CurrentElapsed));
}

// Redraws the stored values without reading a clock, for example after TimePattern changes.
void Stopwatch::RefreshDisplay() {
  view_.ShowTime(Show(CurrentElapsed));
  view_.ShowInterim(Show(InterimElapsed));
}

}  // namespace divediz
