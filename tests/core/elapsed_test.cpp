#include "elapsed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace divediz {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMs = 1.0 / 86400000.0;

struct SeparatorGuard {
  explicit SeparatorGuard(std::string_view s) { SetTimeSeparator(s); }
  ~SeparatorGuard() { SetTimeSeparator(":"); }
};

struct Case {
  const char* pattern;
  double value;
  const char* expected;
  friend void PrintTo(const Case& c, std::ostream* os) {
    *os << c.pattern << " -> " << c.expected;
  }
};

class FormatElapsedTable : public ::testing::TestWithParam<Case> {};

TEST_P(FormatElapsedTable, RendersExactly) {
  const Case& c = GetParam();
  EXPECT_EQ(FormatElapsed(c.pattern, c.value), c.expected)
      << c.pattern << " of " << c.value * 86400.0 << " s";
}

const Case kCases[] = {
    {"hh:nn:ss.zzz", 0, "00:00:00.000"},
    {"hh:nn:ss", 0, "00:00:00"},
    {"hh:nn", 0, "00:00"},
    {"hh:nn:ss.zzz", 5.25 * kSecond, "00:00:05.250"},
    {"hh:nn:ss.zzz", 3723.004 * kSecond, "01:02:03.004"},
    {"hh:nn", 3723.004 * kSecond, "01:02"},
    // only the millisecond count is rounded; the fields truncate it
    {"hh:nn:ss", 59.4 * kSecond, "00:00:59"},
    {"hh:nn", 59.4 * kSecond, "00:00"},
    {"hh:nn:ss.zzz", 59.9996 * kSecond, "00:01:00.000"},
    {"hh:nn:ss", 59.9996 * kSecond, "00:01:00"},
    // half a millisecond rounds to the even neighbour
    {"hh:nn:ss.zzz", 2.5 * kMs, "00:00:00.002"},
    {"hh:nn:ss.zzz", 3.5 * kMs, "00:00:00.004"},
    {"hh:nn:ss.zzz", 0.4 * kMs, "00:00:00.000"},
    // whole days are dropped, hours never carry into days
    {"hh:nn:ss.zzz", 1.0 + 1 * kSecond, "00:00:01.000"},
    {"hh:nn:ss.zzz", 1.0, "00:00:00.000"},
    {"hh:nn:ss.zzz", 25.0 / 24.0, "01:00:00.000"},
    {"hh:nn", 3.0 + 23.5 / 24.0, "23:30"},
    // a clock set back gives negatives: absolute value of the fraction
    {"hh:nn:ss.zzz", -0.5 * kSecond, "00:00:00.500"},
    {"hh:nn:ss.zzz", -1.0 - 2 * kSecond, "00:00:02.000"},
    // so close to a whole day that it rounds up to 86400000 ms
    {"hh:nn:ss.zzz", 1.0 - 0.2 * kMs, "24:00:00.000"},
    {"hh:nn", 1.0 - 0.2 * kMs, "24:00"},
    // wall-clock instants: days from 1899-12-30 plus the time of day
    {"hh:nn:ss", 46371.0 + (14 * 3600 + 15 * 60 + 7) * kSecond, "14:15:07"},
    // non-finite values render as zero
    {"hh:nn:ss.zzz", std::numeric_limits<double>::quiet_NaN(), "00:00:00.000"},
    {"hh:nn:ss.zzz", std::numeric_limits<double>::infinity(), "00:00:00.000"},
    {"hh:nn:ss", -std::numeric_limits<double>::infinity(), "00:00:00"},
    {"hh:nn:ss.zzz", std::numeric_limits<double>::max(), "00:00:00.000"},
    {"hh:nn:ss.zzz", std::numeric_limits<double>::denorm_min(), "00:00:00.000"},
};

INSTANTIATE_TEST_SUITE_P(Patterns, FormatElapsedTable, ::testing::ValuesIn(kCases));

TEST(FormatElapsed, FixedWidthForEveryPattern) {
  for (double s : {0.0, 0.0004, 9.9995, 3599.9999, 86399.9994, 123456.789}) {
    EXPECT_EQ(FormatElapsed("hh:nn:ss.zzz", s * kSecond).size(), 12u) << s;
    EXPECT_EQ(FormatElapsed("hh:nn:ss", s * kSecond).size(), 8u) << s;
    EXPECT_EQ(FormatElapsed("hh:nn", s * kSecond).size(), 5u) << s;
  }
}

TEST(TimeSeparator, ReplacesColonsButNeverTheFullStop) {
  SeparatorGuard dot(".");
  EXPECT_EQ(FormatElapsed("hh:nn:ss.zzz", 5.25 * kSecond), "00.00.05.250");
  SetTimeSeparator("h");
  EXPECT_EQ(FormatElapsed("hh:nn", 3723 * kSecond), "01h02");
}

TEST(TimeSeparator, TakesTheFirstCharacterOfTheRegionalSetting) {
  SeparatorGuard guard(":");
  const struct {
    const char* regional;
    const char* separator;
  } table[] = {
      {":", ":"},
      {".", "."},
      {"::", ":"},
      {"", ":"},
      {"\xE2\x88\xB6x", "\xE2\x88\xB6"},  // U+2236 RATIO, kept whole
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xE2\x88", ":"},  // cut-off sequence
      {"\x80:", ":"},     // stray continuation byte
  };
  for (const auto& row : table) {
    SetTimeSeparator(row.regional);
    EXPECT_EQ(TimeSeparator(), row.separator) << row.regional;
  }
  SetTimeSeparator("\xE2\x88\xB6");
  EXPECT_EQ(FormatElapsed("hh:nn", 0), "00\xE2\x88\xB6" "00");
}

TEST(Clocks, LocalNowCountsDaysFrom1899AndMatchesTheCalendar) {
  EXPECT_DOUBLE_EQ(DateTimeFromParts(1899, 12, 30, 0, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(DateTimeFromParts(1900, 1, 1, 12, 0, 0, 0), 2.5);
  EXPECT_DOUBLE_EQ(DateTimeFromParts(2000, 1, 1, 0, 0, 0, 0), 36526.0);
  EXPECT_EQ(WallClockStamp(DateTimeFromParts(2026, 12, 15, 14, 15, 7, 999)), "14:15:07");
  const double now = LocalNow();
  EXPECT_GT(now, DateTimeFromParts(2020, 1, 1, 0, 0, 0, 0));
  EXPECT_LT(now, DateTimeFromParts(2200, 1, 1, 0, 0, 0, 0));
}

#ifndef _WIN32
// The universal time now in days from 1899-12-30, read without any zone.
double UtcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm utc{};
  gmtime_r(&ts.tv_sec, &utc);
  return DateTimeFromParts(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                           utc.tm_min, utc.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

// Puts TZ back as it was when the test ends.
struct ZoneGuard {
  ZoneGuard() {
    if (const char* tz = std::getenv("TZ")) saved = tz;
  }
  ~ZoneGuard() {
    if (saved)
      setenv("TZ", saved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved;
};

// A zone that changes while the program runs is the zone of the next
// reading: here TZ changes (the program itself sees /etc/localtime
// replaced, which glibc finds the same way).
TEST(Clocks, LocalNowFollowsAChangeOfZone) {
  const ZoneGuard guard;
  LocalNow();  // the zone is read once at least
  const struct {
    const char* tz;
    double hours;  // ahead of universal time
  } zones[] = {{"UTC0", 0}, {"EAST-5", 5}, {"WEST+3:30", -3.5}, {"UTC0", 0}, {"EAST-5", 5}};
  for (const auto& zone : zones) {
    setenv("TZ", zone.tz, 1);
    const double before = UtcNow();
    const double local = LocalNow() - zone.hours / 24.0;
    const double after = UtcNow();
    EXPECT_TRUE(local >= before - kMs / 2 && local <= after + kMs / 2)
        << zone.tz << ": " << WallClockStamp(local) << " not between "
        << WallClockStamp(before) << " and " << WallClockStamp(after);
  }
}
#endif

TEST(Clocks, MonotonicNeverGoesBack) {
  double last = MonotonicNow();
  for (int i = 0; i < 1000; ++i) {
    const double now = MonotonicNow();
    ASSERT_GE(now, last);
    last = now;
  }
  EXPECT_GT(last, 0.0);
}

}  // namespace
}  // namespace divediz
