#include "CommandLine.h"

#include <QByteArrayList>
#include <QtGlobal>
#include <cstring>

namespace {

// The value of the last `-name value` or `--name value` on the command line.
std::optional<QByteArray> Option(int argc, char* argv[], const char* name) {
  std::optional<QByteArray> value;
  for (int i = 1; i + 1 < argc; ++i) {
    const char* arg = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
    if (arg[0] == '-' && !std::strcmp(arg + 1, name)) value = argv[++i];
  }
  return value;
}

}  // namespace

std::optional<QByteArray> RequestedPlatform(int argc, char* argv[]) {
  if (const auto platform = Option(argc, argv, "platform")) return platform;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return std::nullopt;  // as Qt reads it
  return qgetenv("QT_QPA_PLATFORM");
}

bool TriesX11(int argc, char* argv[]) {
  const std::optional<QByteArray> platforms = RequestedPlatform(argc, argv);
  if (!platforms) return true;
  for (const QByteArray& platform : platforms->split(';'))
    if (platform.trimmed().startsWith("xcb")) return true;
  return false;
}

QByteArray RequestedDisplay(int argc, char* argv[]) {
  return Option(argc, argv, "display").value_or(qgetenv("DISPLAY"));
}

void ChoosePlatform(int argc, char* argv[]) {
  if (RequestedPlatform(argc, argv)) return;
  const bool wayland = qgetenv("XDG_SESSION_TYPE") == "wayland" ||
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!wayland || RequestedDisplay(argc, argv).isEmpty()) return;
  // Native Wayland stays the way in when XWayland does not answer.
  qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}
