// Drives the real main window in-process, for the measures that need a
// look inside: instructions per display tick, tick regularity and the
// growth of the log. BENCH_MODE picks the measure (see probe.h); "log"
// takes BENCH_LINES interim times, each one log line, as fast as the
// window lets it, painting between every 100 of them, with the log open or,
// with BENCH_LOG_STATE=closed, closed as after start-up; then it quits and
// times the quit.
#include "Forms.h"
#include "UnitMain.h"
#include "elapsed.h"
#include "probe.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  divediz::SetTimeSeparator(":");
  CreateForms();
  frmNormal->show();
  const char* mode = std::getenv("BENCH_MODE");
  const char* pattern = std::getenv("BENCH_PATTERN");
  int code = 0;
  if (mode && std::strcmp(mode, "log") == 0) {
    const char* lines = std::getenv("BENCH_LINES");
    QTimer::singleShot(200, [lines] {
      if (!probe::LogClosed()) frmNormal->ToggleLog();
      probe::MeasureLog([] { frmNormal->Watch.StartOrInterim(); }, frmNormal->Memo1,
                        lines ? std::atoi(lines) : 100000);
      probe::BeginQuit();
      QApplication::quit();
    });
    code = QApplication::exec();
    DestroyForms();
    probe::EndQuit();
    return code;
  } else {
    // The blink-dot pattern, as chosen from the popup menu.
    if (pattern && std::strcmp(pattern, "hh:nn") == 0) frmNormal->MenuItem4Click();
    frmNormal->Watch.StartOrInterim();
    probe::Attach(frmNormal->Timer1);
    code = QApplication::exec();
  }
  DestroyForms();
  return code;
}
