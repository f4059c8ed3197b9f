// A view that records every call the stopwatch makes, in order, and clocks
// that only move when told to.
#pragma once

#include "elapsed.h"
#include "stopwatch.h"

#include <string>
#include <utility>
#include <vector>

namespace divediz::testing {

// One second in the clocks' unit, which is a day, so Advance(1) moves each clock by 1/86400.
inline constexpr double kSecond = 1.0 / 86400.0;

struct FakeClocks {
  double wall = DateTimeFromParts(2026, 12, 15, 14, 0, 0, 0);
  double monotonic = 0.25;  // boot-time origin, unrelated to the wall clock

  // Moves both clocks by the same amount, so elapsed time and wall stamps stay in step; a test
  // that wants them apart edits wall or monotonic directly.
  void Advance(double seconds) {
    wall += seconds * kSecond;
    monotonic += seconds * kSecond;
  }
  Clocks Make() {
    // The lambdas capture this, so the FakeClocks must outlive every Clocks made from it.
    return Clocks{[this] { return wall; }, [this] { return monotonic; }};
  }
};

class RecordingView : public StopwatchView {
 public:
  void ShowTime(const std::string& t) override { Record("ShowTime " + t); time = t; }
  void ShowInterim(const std::string& t) override { Record("ShowInterim " + t); interim = t; }
  void AppendLog(const std::string& l) override { Record("AppendLog " + l); log.push_back(l); }
  void ClearLog() override { Record("ClearLog"); log.clear(); }
  void ClearBlinkDots() override { Record("ClearBlinkDots"); }
  void SetEnabled(Switch what, bool on) override {
    Record(std::string(on ? "Enable " : "Disable ") + SwitchName(what));
    enabled[static_cast<int>(what)] = on;
  }
  bool IsEnabled(Switch what) const { return enabled[static_cast<int>(what)]; }

  // Hands back the calls so far and leaves the list empty, so each check sees only what happened
  // since the last take.
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::string time, interim;
  // Indexed by the Switch's integer value, so every Switch must be below 6; all start disabled.
  bool enabled[6] = {false, false, false, false, false, false};

 private:
  void Record(std::string s) { calls.push_back(std::move(s)); }
};

}  // namespace divediz::testing
