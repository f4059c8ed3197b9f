// Divediz: start-up. The four windows are created in order, only the main
// window is shown, and the program ends when the main window closes.
#include "Buses.h"
#include "Forms.h"
#include "RegionalSeparator.h"
#include "StartUp.h"
#include "UnitMain.h"
#include "WindowSystem.h"
#include "elapsed.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
  if (const std::optional<int> done = HandleCommandLine(argc, argv)) return *done;
  KeepRunningWithoutStandardError();
  AvoidBusAutolaunch();
  AvoidRuntimeFolderCreation();
  WindowSystem::ChoosePlatform(argc, argv);  // X11 in a Wayland session, unless the user chose
  RefuseWhatQtCannotTake(argc, argv);
  CheckBuses(WindowSystem::RequestedDisplay(argc, argv));
  BeginOpeningDisplay(argc, argv);
  QApplication app(argc, argv);
  EndOpeningDisplay();
  UseCheckedAccessibilityBus();
  QApplication::setApplicationName(QStringLiteral("Divediz"));
  QApplication::setApplicationVersion(QStringLiteral(DIVEDIZ_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("io.github.divediz.Divediz"));

  // Window icons up to 64 px; the large sizes are for the desktop entry's
  // icon theme, and decoding them here would slow the start.
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64})
    icon.addFile(QStringLiteral(":/icons/divediz-%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);

  // The regional time separator, read once.
  divediz::SetTimeSeparator(RegionalTimeSeparator().toStdString());

  CreateForms();
  frmNormal->show();
  const int exitCode = QApplication::exec();
  DestroyForms();
  return exitCode;
}
