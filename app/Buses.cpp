#include "Buses.h"

#include "Messages.h"
#include "WindowSystemRoot.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address that names no bus: the program goes without one.
constexpr char kNoBus[] = "disabled:";

// The one place the session bus's address is written.
void NameSessionBus(const QByteArray& address) { qputenv("DBUS_SESSION_BUS_ADDRESS", address); }

// The address of the user's standard session bus, $XDG_RUNTIME_DIR/bus
// (or /run/user/UID/bus) escaped as D-Bus addresses require; empty where
// the directory is not an absolute path or no bus listens there.
QByteArray StandardBusAddress() {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) runtime = "/run/user/" + QByteArray::number(getuid());
  const QByteArray socket = runtime + "/bus";
  struct stat st {};
  if (!runtime.startsWith('/') || stat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
    return {};
  return "unix:path=" + socket.toPercentEncoding("/*", "~");
}

}  // namespace

void AvoidBusAutolaunch() {
  // With no bus named, libdbus starts one through dbus-launch: files under
  // ~/.dbus and daemons outliving the program. The user's standard bus is
  // named instead; where none runs, an address of no known kind, which
  // libdbus and GDBus refuse without starting anything: the program simply
  // goes without.
  if (!qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty()) return;
  const QByteArray address = StandardBusAddress();
  NameSessionBus(address.isEmpty() ? QByteArray(kNoBus) : address);
}

#else

void AvoidBusAutolaunch() {}

#endif

#if defined(Q_OS_LINUX)
#include <QByteArray>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QString>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{3};  // for each bus

// The accessibility bus for Qt: empty for none; whether one named was
// refused.
QByteArray accessibilityBus;
bool busRefused = false;
QByteArray display;  // the X display Qt is asked for

// The socket of a bus address's first entry where it is unix:path= (a
// socket that exists) or unix:abstract=, with the address's %-escapes
// undone; none for other kinds (tcp:, autolaunch:, disabled: ...).
std::optional<sockaddr_un> LocalSocket(const QByteArray& address) {
  const QByteArray entry = address.split(';').value(0);
  if (!entry.startsWith("unix:")) return std::nullopt;
  for (const QByteArray& pair : entry.mid(5).split(',')) {
    const qsizetype equals = pair.indexOf('=');
    const QByteArray key = pair.left(equals);
    const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
    sockaddr_un socket{};
    socket.sun_family = AF_UNIX;
    if (equals < 0 || value.isEmpty() || value.contains('\0') ||
        value.size() >= qsizetype(sizeof socket.sun_path) - 1)
      continue;
    struct stat st {};
    if (key == "path" && stat(value.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      std::memcpy(socket.sun_path, value.constData(), value.size());
      return socket;
    }
    if (key == "abstract") {  // a name after a zero byte
      std::memcpy(socket.sun_path + 1, value.constData(), value.size());
      return socket;
    }
  }
  return std::nullopt;
}

socklen_t Length(const sockaddr_un& socket) {
  const std::size_t name = socket.sun_path[0] ? std::strlen(socket.sun_path)
                                              : 1 + std::strlen(socket.sun_path + 1);
  return socklen_t(offsetof(sockaddr_un, sun_path) + name);
}

// A connection to a bus that gives up at its deadline.
class Talk {
 public:
  explicit Talk(const sockaddr_un& socket) : deadline_(Clock::now() + kPatience) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&socket), Length(socket)) != 0 &&
        errno != EINPROGRESS)
      Close();
  }
  ~Talk() { Close(); }
  Talk(const Talk&) = delete;
  Talk& operator=(const Talk&) = delete;

  bool Send(const QByteArray& data) {
    for (qsizetype sent = 0; sent < data.size();) {
      if (!Ready(POLLOUT)) return false;
      const ssize_t n = send(fd_, data.constData() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      sent += n > 0 ? n : 0;
    }
    return true;
  }

  // The next line of the sign-in, without its CR LF.
  std::optional<QByteArray> Line() {
    qsizetype end;
    while ((end = received_.indexOf("\r\n")) < 0)
      if (!Receive()) return std::nullopt;
    const QByteArray line = received_.left(end);
    received_.remove(0, end + 2);
    return line;
  }

  // The next message (D-Bus wire format).
  struct Message {
    char type;
    QByteArray body;
    bool bigEndian;
  };
  std::optional<Message> Next() {
    if (!Have(16)) return std::nullopt;
    const bool big = received_[0] == 'B';
    const quint32 body = Number(received_, 4, big), fields = Number(received_, 12, big);
    if (body > (1u << 20) || fields > (1u << 20)) return std::nullopt;  // no bus says that
    const qsizetype start = 16 + ((fields + 7) & ~7u);
    if (!Have(start + body)) return std::nullopt;
    Message message{received_[1], received_.mid(start, body), big};
    received_.remove(0, start + body);
    return message;
  }

  static quint32 Number(const QByteArray& data, qsizetype at, bool big) {
    quint32 n = 0;
    std::memcpy(&n, data.constData() + at, sizeof n);
    return big ? qFromBigEndian(n) : qFromLittleEndian(n);
  }

 private:
  bool Ready(short events) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (fd_ < 0 || left.count() <= 0) return false;
      pollfd p{fd_, events, 0};
      const int n = poll(&p, 1, int(left.count()));
      if (n > 0) return !(p.revents & (POLLERR | POLLNVAL)) && (p.revents & (events | POLLHUP));
      if (n < 0 && errno != EINTR) return false;
    }
  }

  bool Receive() {
    char chunk[4096];
    if (!Ready(POLLIN)) return false;
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) received_.append(chunk, n);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
  }

  bool Have(qsizetype size) {
    while (received_.size() < size)
      if (!Receive()) return false;
    return true;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  Clock::time_point deadline_;
  QByteArray received_;
};

// A method call without arguments, in the D-Bus wire format.
QByteArray MethodCall(quint32 serial, const char* destination, const char* path,
                      const char* interface, const char* member) {
  const auto number = [](QByteArray& to, quint32 n) {
    n = qToLittleEndian(n);
    to.append(reinterpret_cast<const char*>(&n), sizeof n);
  };
  const auto pad = [](QByteArray& to) {
    while (to.size() % 8) to += '\0';
  };
  struct Field {
    char code, type;
    const char* value;
  };
  QByteArray fields;
  for (const Field& field : {Field{'\1', 'o', path}, Field{'\6', 's', destination},
                             Field{'\2', 's', interface}, Field{'\3', 's', member}}) {
    pad(fields);
    fields += field.code;
    fields += QByteArray("\1", 1) + field.type + '\0';
    number(fields, quint32(std::strlen(field.value)));
    fields += QByteArray(field.value) + '\0';
  }
  QByteArray message("l\1\2\1", 4);  // little endian, a call, not starting the service, version 1
  number(message, 0);
  number(message, serial);
  number(message, quint32(fields.size()));
  message += fields;
  pad(message);
  return message;
}

enum class Answer { None, Bus, ServiceSilent, NoService, Service };

// Signs in to the bus with the user's id and says Hello (Bus where it
// answers); with `ask`, then asks the accessibility service for its bus,
// whose address goes to `reply`.
Answer Ask(const sockaddr_un& socket, bool ask, QByteArray* reply = nullptr) {
  Talk talk(socket);
  const QByteArray uid = QByteArray::number(geteuid()).toHex();
  QByteArray calls = MethodCall(1, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "Hello");
  if (ask) calls += MethodCall(2, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  if (!talk.Send(QByteArray("\0AUTH EXTERNAL ", 15) + uid + "\r\n")) return Answer::None;
  const std::optional<QByteArray> line = talk.Line();
  if (!line || !line->startsWith("OK ") || !talk.Send("BEGIN\r\n" + calls)) return Answer::None;
  // Replies (2) and errors (3) come in the order of the calls; signals
  // (the bus's NameAcquired) may come between.
  bool helloAnswered = false;
  while (const std::optional<Talk::Message> message = talk.Next()) {
    if (message->type != 2 && message->type != 3) continue;
    if (!helloAnswered) {
      if (message->type != 2) return Answer::None;
      if (!ask) return Answer::Bus;
      helloAnswered = true;
      continue;
    }
    if (message->type == 3 || message->body.size() < 4) return Answer::NoService;
    *reply = message->body.mid(4, Talk::Number(message->body, 0, message->bigEndian));
    return Answer::Service;
  }
  return helloAnswered ? Answer::ServiceSilent : Answer::None;
}

// Takes the bus where it is a local socket (with `pathOnly`, one in the
// file system) that answers; says why not otherwise.
void Consider(const QByteArray& bus, const char* namedBy, bool pathOnly = false) {
  const std::optional<sockaddr_un> socket = LocalSocket(bus);
  if (!socket || (pathOnly && !socket->sun_path[0]))
    Say("the accessibility bus " + Quoted(bus) + namedBy + " is not a local socket; going without it");
  else if (Ask(*socket, false) != Answer::Bus)
    Say("the accessibility bus " + Quoted(bus) + namedBy + " does not answer; going without it");
  else
    accessibilityBus = bus;
  busRefused = accessibilityBus.isEmpty();
}

// The AT_SPI_BUS property of the root window of Qt's X screen, where Qt
// runs on X11: an accessibility bus any X client can name.
QByteArray RootWindowBus() { return WindowSystem::RootWindowProperty(display, "AT_SPI_BUS"); }

void TurnOffSessionBus() { NameSessionBus(kNoBus); }

}  // namespace

void CheckBuses(const QByteArray& requestedDisplay) {
  accessibilityBus.clear();
  busRefused = false;
  display = requestedDisplay;
  const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  QByteArray serviceBus;
  if (const std::optional<sockaddr_un> socket = LocalSocket(session)) {
    switch (Ask(*socket, true, &serviceBus)) {
      case Answer::None:
        Say("the session bus " + Quoted(session) + " does not answer; going without it");
        TurnOffSessionBus();
        break;
      case Answer::ServiceSilent:  // Qt would wait for it, 25 s a question
        Say("the accessibility service on the session bus does not answer; going without "
            "the session bus");
        TurnOffSessionBus();
        break;
      default:
        break;
    }
  }
  // AT_SPI_BUS_ADDRESS comes first for Qt, as for other toolkits.
  const QByteArray named = qgetenv("AT_SPI_BUS_ADDRESS");
  if (!named.isEmpty())
    Consider(named, " (AT_SPI_BUS_ADDRESS)");
  else if (!serviceBus.isEmpty())
    Consider(serviceBus, "");
}

void UseCheckedAccessibilityBus() {
  // Qt's accessibility opens its bus under the connection name "a11y", to
  // the address it finds: AT_SPI_BUS_ADDRESS, the session's accessibility
  // service, or the AT_SPI_BUS property of the X root window, which any X
  // client can set (to a socket that never answers, or to autolaunch:,
  // which starts a bus of its own). Qt takes an open connection of that
  // name as it is, so the one opened here, to the bus checked above or to
  // none, is the only one it uses. With no bus found, the root window's is
  // checked the same way; with none there either, Qt is left to find the
  // service should it start later.
  const bool sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS") != kNoBus;
  if (accessibilityBus.isEmpty() && !busRefused && sessionBus) {  // without, Qt reads none
    const QByteArray root = RootWindowBus();
    if (root.isEmpty()) return;
    Consider(root, " (the root window's AT_SPI_BUS)", true);
  }
  const QByteArray bus = accessibilityBus.isEmpty() ? QByteArray(kNoBus) : accessibilityBus;
  QDBusConnection::connectToBus(QString::fromLocal8Bit(bus), QStringLiteral("a11y"));
}

#else

void CheckBuses(const QByteArray&) {}
void UseCheckedAccessibilityBus() {}

#endif
