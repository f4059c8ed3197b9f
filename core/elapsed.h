// Elapsed time and its rendering: days as doubles, one formatter for every
// time text the program shows.
#pragma once

#include <string>
#include <string_view>

namespace divediz {

// Date-time and elapsed values are double-precision days. Instants count
// whole days from 1899-12-30 (local time); the fraction is the time of day.
inline constexpr double kMsPerDay = 86400000.0;

// Current local wall-clock date and time, millisecond resolution.
double LocalNow();

// A monotonic clock in days that keeps counting through system suspend.
// Only differences of its readings mean anything.
double MonotonicNow();

// Days from 1899-12-30 for a civil local date and time.
double DateTimeFromParts(int year, int month, int day, int hour, int minute,
                         int second, int millisecond);

// The time separator replaces every ":" in a pattern. Set once at start-up
// from the regional setting: its first character (UTF-8 aware), ":" when
// the setting is empty or unreadable.
void SetTimeSeparator(std::string_view regional);
const std::string& TimeSeparator();

// Renders the time-of-day part of a value with a pattern made of "hh", "nn",
// "ss", "zzz", ":" and "."; any other character is copied as it stands.
// Non-finite values render as zero.
std::string FormatElapsed(std::string_view pattern, double value);

// "hh:nn:ss" of the given instant, or of LocalNow().
std::string WallClockStamp(double now);
std::string WallClockStamp();

}  // namespace divediz
