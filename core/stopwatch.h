// The stopwatch: one measurement with start, interim, pause, continue and
// reset, a running display and an event log, told against an abstract view
// so that it runs without any window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace divediz {

inline constexpr std::string_view kPatternMs = "hh:nn:ss.zzz";
inline constexpr std::string_view kPatternSec = "hh:nn:ss";
inline constexpr std::string_view kPatternMin = "hh:nn";

enum class WatchState { RESET, START, PAUSE };
const char* StateName(WatchState state);

// The controls the stopwatch switches on and off, by the main window's names.
enum class Switch { ButPause, ButReset, butPauseTiny, butResetTiny, Timer1, Timer2 };
const char* SwitchName(Switch what);

class StopwatchView {
 public:
  virtual ~StopwatchView() = default;
  virtual void ShowTime(const std::string& text) = 0;
  virtual void ShowInterim(const std::string& text) = 0;
  virtual void AppendLog(const std::string& line) = 0;
  virtual void ClearLog() = 0;
  virtual void ClearBlinkDots() = 0;
  virtual void SetEnabled(Switch what, bool on) = 0;
};

// Elapsed time is measured on the monotonic clock so that summer time or a
// clock setting cannot bend it; the wall clock only stamps the log lines.
struct Clocks {
  std::function<double()> wall;       // days, local date and time
  std::function<double()> monotonic;  // days, arbitrary origin
  static Clocks System();
};

class Stopwatch {
 public:
  explicit Stopwatch(StopwatchView& view, Clocks clocks = Clocks::System());

  // For tests and tools that drive time by hand.
  void SetClocks(Clocks clocks) { clocks_ = std::move(clocks); }

  void InitStopwatch();
  void StartOrInterim();
  void PauseWatch();
  void ResetWatch();
  void Tick();
  void RefreshDisplay();

  WatchState State = WatchState::RESET;
  std::string TimePattern{kPatternMs};
  double StartTime = 0;  // on the monotonic clock
  double CurrentElapsed = 0;
  double InterimElapsed = 0;
  double PauseElapsed = 0;
  double EventElapsed = 0;

 private:
  double Elapsed() const;
  std::string Show(double value) const;
  std::string LogLine(double value, std::string_view label) const;
  void EnableTimers(bool on);

  StopwatchView& view_;
  Clocks clocks_;
};

}  // namespace divediz
