// The Windows clocks of the core (GetLocalTime, QueryPerformanceCounter)
// checked against other Windows and C++ runtime clocks.
#include "elapsed.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace divediz {
namespace {

constexpr double kMsPerSecond = 1000.0;

TEST(WindowsClocks, LocalNowIsUtcTurnedIntoLocalTime) {
  // The reference takes the other road: UTC, converted with the current
  // time-zone rules. Run in a zone away from UTC, this tells local from UTC.
  const double now = LocalNow();
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  const double reference = DateTimeFromParts(local.wYear, local.wMonth, local.wDay, local.wHour,
                                             local.wMinute, local.wSecond, local.wMilliseconds);
  const double diffMs = (reference - now) * kMsPerDay;
  EXPECT_GE(diffMs, -1.0) << "LocalNow ahead of the local time";
  EXPECT_LT(diffMs, kMsPerSecond) << "LocalNow behind the local time";
}

TEST(WindowsClocks, MonotonicNowCountsDaysLikeSteadyClock) {
  using std::chrono::steady_clock;
  const double m0 = MonotonicNow();
  const auto s0 = steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double m1 = MonotonicNow();
  const auto s1 = steady_clock::now();
  const double monoMs = (m1 - m0) * kMsPerDay;
  const double steadyMs = std::chrono::duration<double, std::milli>(s1 - s0).count();
  EXPECT_GE(monoMs, 190.0);
  // Same span measured by two clocks: a wrong unit would be off by far more.
  EXPECT_NEAR(monoMs, steadyMs, 50.0);
}

}  // namespace
}  // namespace divediz
