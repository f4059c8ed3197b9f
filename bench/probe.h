// Measurement hooks shared by the floor's probe build and the window
// harness. The mode comes from the environment so that both programs are
// driven the same way:
//   BENCH_MODE=callgrind  count instructions over BENCH_TICKS ticks (run
//                         under valgrind --tool=callgrind --instr-atstart=no)
//   BENCH_MODE=ticks      time BENCH_TICKS intervals of the tick timer
// Results go to stdout as "key=value" lines; the program then quits.
#pragma once

#include <functional>

class QPlainTextEdit;
class QTimer;

namespace probe {

// Starts the measurement named by BENCH_MODE on a timer that is already
// ticking; does nothing when BENCH_MODE is unset or unknown.
void Attach(QTimer* tick);

// Appends `lines` log lines through `appendOne` in batches of 1000,
// letting the window paint after every 100, and prints the CPU time per line
// over the first and the last 10,000 lines, the resident memory before and after,
// and the size of the text that ended up in `log`.
void MeasureLog(const std::function<void()>& appendOne, QPlainTextEdit* log, int lines);

// Whether the log is measured closed (BENCH_LOG_STATE=closed) or open.
bool LogClosed();

// The quit's time, from asking the event loop to end until the windows are
// gone, printed as "quit_ms" by EndQuit.
void BeginQuit();
void EndQuit();

// Resident set size of this process in KiB (VmRSS).
long ResidentKiB();

}  // namespace probe
