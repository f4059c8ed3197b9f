/*
 * Implements measurement hooks that are chosen through environment variables. Attach makes the
 * tick timer's timeout run one of two shared-state lambdas. One counts instructions under
 * callgrind and the other times the intervals between ticks; each skips warm-up ticks, prints
 * "key=value" lines and quits the event loop. MeasureLog drives the log itself and reports CPU
 * time per line, resident memory and the final text size. BeginQuit and EndQuit share one
 * file-scope time point, so BeginQuit must run first.
 */
#include "probe.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace probe {
namespace {

// Ticks up to this count are left out of every tick measure.
constexpr int kWarmUpTicks = 10;  // first paints, font and glyph caches

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  // An unset or empty variable gives the fallback.
  return v && *v ? std::atoi(v) : fallback;
}

// Nearest rank on a sorted copy, so v must not be empty: for 5 values and p=0.5 the index is
// (0.5*4+0.5) truncated, which is 2; for 100 values and p=0.99 it is 98.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

double ThreadCpuMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Instructions are counted from inside the tick handler of one tick to the
// same place N ticks later: N whole tick cycles, painting included.
void CountInstructions(QTimer* tick, int ticks) {
  // Shared so that the count outlives this function and survives each copy of the lambda.
  auto seen = std::make_shared<int>(0);
  QObject::connect(tick, &QTimer::timeout, tick, [seen, ticks] {
    const int n = ++*seen;
    // With ticks=100, counting starts on the 10th timeout and stats are dumped on the 110th, which
    // covers exactly 100 cycles.
    if (n == kWarmUpTicks) {
      CALLGRIND_START_INSTRUMENTATION;
      CALLGRIND_ZERO_STATS;
    } else if (n == kWarmUpTicks + ticks) {
      CALLGRIND_DUMP_STATS_AT("ticks");
      CALLGRIND_STOP_INSTRUMENTATION;
      std::printf("ticks=%d\n", ticks);
      std::fflush(stdout);
      QCoreApplication::quit();
    }
  });
}

// Intervals between successive timeouts, as the event loop delivers them.
void TimeIntervals(QTimer* tick, int ticks) {
  struct State {
    std::vector<double> intervals;
    std::chrono::steady_clock::time_point last;
    int seen = 0;
  };
  auto s = std::make_shared<State>();
  s->intervals.reserve(static_cast<std::size_t>(ticks));
  QObject::connect(tick, &QTimer::timeout, tick, [s, ticks] {
    const auto now = std::chrono::steady_clock::now();
    // The first interval stored is from tick 10 to tick 11, because last was set on tick 10.
    if (++s->seen > kWarmUpTicks)
      s->intervals.push_back(std::chrono::duration<double, std::milli>(now - s->last).count());
    s->last = now;
    if (static_cast<int>(s->intervals.size()) < ticks) return;
    std::vector<double> off;
    // Offset from a 100 ms period: an interval of 103.2 ms gives 3.2.
    for (double d : s->intervals) off.push_back(std::abs(d - 100.0));
    std::printf("ticks=%d\ninterval_p50_ms=%.3f\ninterval_min_ms=%.3f\ninterval_max_ms=%.3f\n"
                "offset_p99_ms=%.3f\noffset_max_ms=%.3f\n",
                ticks, Percentile(s->intervals, 0.5),
                *std::min_element(s->intervals.begin(), s->intervals.end()),
                *std::max_element(s->intervals.begin(), s->intervals.end()),
                Percentile(off, 0.99), *std::max_element(off.begin(), off.end()));
    std::fflush(stdout);
    QCoreApplication::quit();
  });
}

}  // namespace

void Attach(QTimer* tick) {
  const char* mode = std::getenv("BENCH_MODE");
  if (!mode) return;
  const int ticks = EnvInt("BENCH_TICKS", 100);
  // Only "callgrind" and "ticks" do anything; BENCH_TICKS defaults to 100.
  if (std::strcmp(mode, "callgrind") == 0) CountInstructions(tick, ticks);
  if (std::strcmp(mode, "ticks") == 0) TimeIntervals(tick, ticks);
}

void MeasureLog(const std::function<void()>& appendOne, QPlainTextEdit* log, int lines) {
  constexpr int kBatch = 1000;
  // One line is appended and painted before the baseline, so the first append is kept out of the
  // timings and out of the memory reading.
  QApplication::processEvents();
  appendOne();
  QApplication::processEvents();
  const long before = ResidentKiB();
  // CPU time of this thread, so that other programs on a busy machine do
  // not show up as a slower log. Microseconds per line, one entry a batch.
  std::vector<double> perLine;
  // Whole batches only: lines=2500 runs 3 batches, which is 3000 lines.
  for (int done = 0; done < lines; done += kBatch) {
    const double t0 = ThreadCpuMicroseconds();
    for (int i = 0; i < kBatch; ++i) {
      appendOne();
      // Paints at i=99, 199, …, inside the timed span.
      if (i % 100 == 99) QApplication::processEvents();
    }
    perLine.push_back((ThreadCpuMicroseconds() - t0) / kBatch);
  }
  const long after = ResidentKiB();
  const auto text = log->toPlainText().toUtf8().size();
  // Medians of the first and the last ten batches: single batches jitter.
  const std::size_t k = std::min<std::size_t>(10, perLine.size());
  const double first = Percentile({perLine.begin(), perLine.begin() + k}, 0.5);
  const double last = Percentile({perLine.end() - k, perLine.end()}, 0.5);
  std::printf("lines=%d\nfirst_us_per_line=%.3f\nlast_us_per_line=%.3f\n"
              "median_batch_us_per_line=%.3f\nrss_before_kib=%ld\nrss_after_kib=%ld\n"
              "text_bytes=%lld\n",
              lines, first, last, Percentile(perLine, 0.5), before, after,
              static_cast<long long>(text));
  std::fflush(stdout);
}

bool LogClosed() {
  const char* state = std::getenv("BENCH_LOG_STATE");
  return state && std::strcmp(state, "closed") == 0;
}

namespace {
// Set by BeginQuit and read by EndQuit.
std::chrono::steady_clock::time_point QuitAsked;
}

void BeginQuit() { QuitAsked = std::chrono::steady_clock::now(); }

void EndQuit() {
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - QuitAsked);
  std::printf("quit_ms=%.3f\n", ms.count());
  std::fflush(stdout);
}

// Gives -1 when the file cannot be opened or has no VmRSS line.
long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
}

}  // namespace probe
