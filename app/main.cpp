// Divediz: start-up. The four windows are created in order, only the main
// window is shown, and the program ends when the main window closes.
#include "Buses.h"
#include "CommandLine.h"
#include "Diagnostics.h"
#include "Environment.h"
#include "Forms.h"
#include "RegionalSeparator.h"
#include "SessionManager.h"
#include "UnitMain.h"
#include "WindowIcon.h"
#include "elapsed.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  if (const std::optional<int> done = HandleCommandLine(argc, argv)) return *done;
  KeepRunningWithoutStandardError();
  DropSavedSession(argc, argv);  // nothing is kept between runs
  AvoidBusAutolaunch();
  AvoidRuntimeFolderCreation();
  ChoosePlatform(argc, argv);  // X11 in a Wayland session, unless the user chose
  RefuseWhatQtCannotTake(argc, argv);
  CheckBuses(RequestedDisplay(argc, argv));
  CheckSessionManager(argc, argv);
  BeginOpeningDisplay(argc, argv);
  QApplication app(argc, argv);
  EndOpeningDisplay();
  UseCheckedAccessibilityBus();
  AskNeverToBeRestarted();
  QApplication::setApplicationName(QStringLiteral("Divediz"));
  QApplication::setApplicationVersion(QStringLiteral(DIVEDIZ_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("io.github.divediz.Divediz"));

  QApplication::setWindowIcon(WindowIcon());

  // The regional time separator, read once.
  divediz::SetTimeSeparator(RegionalTimeSeparator().toStdString());

  CreateForms();
  frmNormal->show();
  const int exitCode = QApplication::exec();
  DestroyForms();
  return exitCode;
}
