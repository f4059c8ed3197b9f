#include "elapsed.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace divediz {
namespace {

std::string g_separator = ":";

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kDaysFrom1899To1970 = 25569;

// Milliseconds of the day, 0 ... 86400000: fraction only, absolute value,
// rounded half to even so that the result never depends on the FPU mode.
std::int64_t DayMilliseconds(double value) {
  if (!std::isfinite(value)) return 0;
  const double frac = std::fabs(value - std::trunc(value));
  const double scaled = frac * kMsPerDay;
  double whole = std::floor(scaled);
  const double rest = scaled - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<std::int64_t>(whole);
}

void PutDigits(std::string& out, std::int64_t value, int width) {
  char buf[4];
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buf, static_cast<std::size_t>(width));
}

// Length of the UTF-8 sequence that starts with this byte, 0 if invalid.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

double DateTimeFromParts(int year, int month, int day, int hour, int minute,
                         int second, int millisecond) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kDaysFrom1899To1970;
  const std::int64_t ms =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

#ifdef _WIN32

double LocalNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return DateTimeFromParts(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                           t.wMilliseconds);
}

double MonotonicNow() {
  // The performance counter keeps running through sleep and hibernation.
  static const double ticksPerDay = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) * 86400.0;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / ticksPerDay;
}

#else

double LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // localtime_r keeps the zone it first read. tzset reads it again where
  // TZ changed or, with TZ unset, where /etc/localtime is another file
  // than before (glibc compares its inode, device and time of change), so
  // that every stamp is in the zone in force at that moment.
  tzset();
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return DateTimeFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour, local.tm_min, local.tm_sec,
                           static_cast<int>(ts.tv_nsec / 1000000));
}

double MonotonicNow() {
  timespec ts{};
#ifdef CLOCK_BOOTTIME
  clock_gettime(CLOCK_BOOTTIME, &ts);
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return (static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9) / 86400.0;
}

#endif

void SetTimeSeparator(std::string_view regional) {
  const std::size_t n = regional.empty() ? 0 : Utf8Length(static_cast<unsigned char>(regional[0]));
  bool valid = n != 0 && n <= regional.size();
  for (std::size_t i = 1; valid && i < n; ++i)
    valid = (static_cast<unsigned char>(regional[i]) & 0xC0) == 0x80;
  g_separator = valid ? std::string(regional.substr(0, n)) : std::string(":");
}

const std::string& TimeSeparator() { return g_separator; }

std::string FormatElapsed(std::string_view pattern, double value) {
  const std::int64_t ms = DayMilliseconds(value);
  std::string out;
  out.reserve(pattern.size() + 3 * g_separator.size());
  for (std::size_t i = 0; i < pattern.size();) {
    const std::string_view rest = pattern.substr(i);
    if (rest.rfind("hh", 0) == 0) {
      PutDigits(out, ms / 3600000, 2);
      i += 2;
    } else if (rest.rfind("nn", 0) == 0) {
      PutDigits(out, ms % 3600000 / 60000, 2);
      i += 2;
    } else if (rest.rfind("ss", 0) == 0) {
      PutDigits(out, ms % 60000 / 1000, 2);
      i += 2;
    } else if (rest.rfind("zzz", 0) == 0) {
      PutDigits(out, ms % 1000, 3);
      i += 3;
    } else if (rest[0] == ':') {
      out += g_separator;
      ++i;
    } else {
      out += rest[0];
      ++i;
    }
  }
  return out;
}

std::string WallClockStamp(double now) { return FormatElapsed("hh:nn:ss", now); }

std::string WallClockStamp() { return WallClockStamp(LocalNow()); }

}  // namespace divediz
