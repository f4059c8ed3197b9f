// FormatElapsed runs on every display tick and for every log line; one
// call should stay far below a microsecond.
#include "elapsed.h"
#include "stopwatch.h"

#include <benchmark/benchmark.h>

namespace {

void Format(benchmark::State& state, std::string_view pattern) {
  divediz::SetTimeSeparator(":");
  double value = (3723.004) / 86400.0;  // 01:02:03.004
  for (auto _ : state) {
    benchmark::DoNotOptimize(divediz::FormatElapsed(pattern, value));
    value += 0.1 / 86400.0;
  }
}

void BM_FormatElapsed_ms(benchmark::State& s) { Format(s, divediz::kPatternMs); }
void BM_FormatElapsed_sec(benchmark::State& s) { Format(s, divediz::kPatternSec); }
void BM_FormatElapsed_min(benchmark::State& s) { Format(s, divediz::kPatternMin); }

}  // namespace

BENCHMARK(BM_FormatElapsed_ms);
BENCHMARK(BM_FormatElapsed_sec);
BENCHMARK(BM_FormatElapsed_min);
BENCHMARK_MAIN();
