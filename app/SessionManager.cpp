#include "SessionManager.h"

#include "CommandLine.h"
#include "Messages.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <QByteArray>
#include <QByteArrayList>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{3};  // as for each bus

// The sockets of SESSION_MANAGER's local entries, comma separated, in the
// order libICE tries them: "local/HOST:@NAME" an abstract name,
// "local/HOST:PATH" the abstract name PATH and then the socket at PATH,
// "unix/HOST:PATH" the socket at PATH.
QList<sockaddr_un> LocalSockets(const QByteArray& value) {
  QList<sockaddr_un> sockets;
  const auto add = [&sockets](const QByteArray& name, bool abstract) {
    sockaddr_un socket{};
    socket.sun_family = AF_UNIX;
    struct stat st {};
    if (abstract)  // a name after a zero byte
      std::memcpy(socket.sun_path + 1, name.constData(), name.size());
    else if (stat(name.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
      std::memcpy(socket.sun_path, name.constData(), name.size());
    else
      return;
    sockets += socket;
  };
  for (const QByteArray& entry : value.split(',')) {
    const qsizetype slash = entry.indexOf('/'), colon = entry.indexOf(':', slash + 1);
    const QByteArray kind = entry.left(slash), path = entry.mid(colon + 1);
    if (slash < 0 || colon < 0 || (kind != "local" && kind != "unix") || path.isEmpty() ||
        path.contains('\0') || path.size() >= qsizetype(sizeof(sockaddr_un::sun_path)) - 1)
      continue;
    if (kind == "local" && path.startsWith('@')) {
      add(path.mid(1), true);
      continue;
    }
    if (kind == "local") add(path, true);
    add(path, false);
  }
  return sockets;
}

socklen_t Length(const sockaddr_un& socket) {
  const std::size_t name = socket.sun_path[0] ? std::strlen(socket.sun_path)
                                              : 1 + std::strlen(socket.sun_path + 1);
  return socklen_t(offsetof(sockaddr_un, sun_path) + name);
}

enum class Answer { NoSocket, Silent, Answers };

// Waits until the socket is ready for `events` or the deadline passes.
bool Ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, int(left.count()));
    if (n > 0) return !(p.revents & (POLLERR | POLLNVAL)) && (p.revents & (events | POLLHUP));
    if (n < 0 && errno != EINTR) return false;
  }
}

// Connects to the first socket that takes the connection (as libICE does)
// and waits for the ICE byte-order message a manager sends each client
// first of all. A manager that stopped taking connections (its queue of
// them full) keeps the connection waiting: that, too, is no answer.
Answer Ask(const QList<sockaddr_un>& sockets) {
  for (const sockaddr_un& socket : sockets) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Answer::NoSocket;
    const Clock::time_point deadline = Clock::now() + kPatience;
    const bool waiting =
        connect(fd, reinterpret_cast<const sockaddr*>(&socket), Length(socket)) != 0;
    if (waiting && errno != EAGAIN && errno != EINPROGRESS) {
      ::close(fd);
      continue;
    }
    int error = 0;
    socklen_t size = sizeof error;
    const bool connected =
        !waiting || (Ready(fd, POLLOUT, deadline) &&
                     getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0);
    unsigned char message[8];
    std::size_t got = 0;
    while (connected && got < sizeof message && Ready(fd, POLLIN, deadline)) {
      const ssize_t r = recv(fd, message + got, sizeof message - got, 0);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r <= 0) break;
      got += std::size_t(r);
    }
    ::close(fd);
    // Major opcode 0 (ICE itself), minor opcode 1 (ByteOrder).
    return got == sizeof message && message[0] == 0 && message[1] == 1 ? Answer::Answers
                                                                        : Answer::Silent;
  }
  return Answer::NoSocket;
}

}  // namespace

#endif

void CheckSessionManager([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#if defined(Q_OS_LINUX)
  const QByteArray named = qgetenv("SESSION_MANAGER");
  if (named.isEmpty() || !TriesX11(argc, argv)) return;  // only X11 joins it
  // Other kinds (tcp/) and sockets that take no connection are left to
  // libICE, which gives those up at once.
  if (Ask(LocalSockets(named)) != Answer::Silent) return;
  Say("the session manager " + Quoted(named) + " (SESSION_MANAGER) does not answer; going "
      "without it");
  qunsetenv("SESSION_MANAGER");  // Qt joins none then
#endif
}

void AskNeverToBeRestarted() {
#ifndef QT_NO_SESSIONMANAGER
  // Qt tells the manager the hint after it asked the program to save its
  // state, each time it asks.
  const auto never = [](QSessionManager& manager) {
    manager.setRestartHint(QSessionManager::RestartNever);
  };
  QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp, never,
                   Qt::DirectConnection);
  QObject::connect(qGuiApp, &QGuiApplication::saveStateRequest, qGuiApp, never,
                   Qt::DirectConnection);
#endif
}
