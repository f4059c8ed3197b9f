// The seam's native side on X11, spoken through Qt's own connection to the
// X server; on any other Qt platform of the same build (Wayland, offscreen)
// Qt alone decides.
#include "WindowSystemNative.h"
#include "WindowSystemRoot.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace WindowSystem {

namespace {

bool IsX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// What the X11 window manager says of itself on the root window (EWMH).
// Made where needed: the connection is Qt's, and the root and the atoms
// are asked of the X server once in the program's life.
struct X11Desktop {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;

  X11Desktop() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    c = x11->connection();
    root = OwnRoot();
  }

  // The root window of the program's own X screen (the second one on
  // DISPLAY=:0.1, or with -display :0.1): the root of its windows, kept
  // once one of them has told it. Before it has any, the first screen's.
  xcb_window_t OwnRoot() const {
    static xcb_window_t known = 0;
    if (known) return known;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!window->handle()) continue;
      xcb_generic_error_t* error = nullptr;  // a window another client destroyed
      const Reply<xcb_get_geometry_reply_t> geometry(
          xcb_get_geometry_reply(c, xcb_get_geometry(c, window->winId()), &error), &std::free);
      std::free(error);
      if (geometry) return known = geometry->root;
    }
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }

  // An atom of the display, asked for once.
  xcb_atom_t Atom(const char* name) const {
    static QHash<QByteArray, xcb_atom_t> atoms;
    if (const auto it = atoms.constFind(name); it != atoms.cend()) return *it;
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    if (!reply) return XCB_ATOM_NONE;  // asked again next time
    atoms.insert(name, reply->atom);
    return reply->atom;
  }

  // A window's property; none where the window is gone.
  QByteArray Property(xcb_window_t window, const char* name, xcb_atom_t type) const {
    return Property(window, Atom(name), type);
  }
  QByteArray Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), &error),
        &std::free);
    std::free(error);
    if (!reply) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
  }

  xcb_window_t WindowProperty(xcb_window_t window, const char* name) const {
    const QByteArray value = Property(window, name, XCB_ATOM_WINDOW);
    xcb_window_t named = 0;
    if (value.size() == sizeof named) std::memcpy(&named, value.constData(), sizeof named);
    return named;
  }

  // The window manager's check window, which names it; 0 without one. The
  // root names the check window, and the check window names itself: a
  // window manager that was killed leaves the root naming a window that is
  // gone (or, once its number is used again, another client's).
  xcb_window_t Check() const {
    const xcb_window_t check = WindowProperty(root, "_NET_SUPPORTING_WM_CHECK");
    return check && WindowProperty(check, "_NET_SUPPORTING_WM_CHECK") == check ? check : 0;
  }

  QByteArray ManagerName() const {
    const xcb_window_t check = Check();
    return check ? Property(check, "_NET_WM_NAME", Atom("UTF8_STRING")) : QByteArray();
  }

  bool Supports(const char* name) const {
    if (!Check()) return false;  // no window manager: nothing is supported
    const QByteArray list = Property(root, "_NET_SUPPORTED", XCB_ATOM_ATOM);
    const xcb_atom_t atom = Atom(name);
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list.constData());
    for (qsizetype i = 0; i < list.size() / qsizetype(sizeof(xcb_atom_t)); ++i)
      if (atoms[i] == atom) return true;
    return false;
  }
};

// The window manager's estimate of the frame it will put around the
// window (EWMH's _NET_REQUEST_FRAME_EXTENTS): asked of it through the root
// window, answered as the window's _NET_FRAME_EXTENTS (left, right, top,
// bottom, in the screen's pixels), read here until it is there. Qt reads
// the X server's events on a thread of its own, so the answer is looked
// for by asking the X server for the property, not among the events.
QMargins RequestedFrame(const QWidget* window, int limit) {
  const QWindow* handle = window->windowHandle();
  if (!IsX11() || !handle || !handle->handle()) return {};
  const X11Desktop x;
  // KWin 5 neither lists it nor answers it: no wait there.
  if (!x.c || !x.Supports("_NET_REQUEST_FRAME_EXTENTS")) return {};
  const xcb_window_t id = xcb_window_t(handle->winId());
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = x.Atom("_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(x.c, 0, x.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(x.c);
  const QDeadlineTimer deadline(limit);
  for (;;) {
    const QByteArray extents = x.Property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (extents.size() == 4 * qsizetype(sizeof(uint32_t))) {
      uint32_t e[4];
      std::memcpy(e, extents.constData(), sizeof e);
      const qreal ratio = handle->devicePixelRatio() > 0 ? handle->devicePixelRatio() : 1;
      const auto units = [ratio](uint32_t pixels) {
        return int(std::min<qint64>(qRound64(pixels / ratio), 1 << 24));
      };
      return QMargins(units(e[0]), units(e[2]), units(e[1]), units(e[3]));
    }
    if (deadline.hasExpired()) return {};
    QThread::msleep(2);
  }
}

bool Mapped(xcb_window_t window);

// Leaves the window out of taskbars and Alt+Tab: an unmapped window lists
// _NET_WM_STATE_SKIP_TASKBAR in its _NET_WM_STATE; a shown one (`shown`)
// whose state lacks it asks the window manager to add it (EWMH).
void SkipTaskbar(QWidget* window, bool shown) {
  const X11Desktop x;
  const QWindow* handle = window->windowHandle();
  if (!x.c || !handle || !handle->handle()) return;
  const xcb_window_t id = xcb_window_t(handle->winId());
  if (shown != Mapped(id)) return;
  const xcb_atom_t skip = x.Atom("_NET_WM_STATE_SKIP_TASKBAR");
  QByteArray state = x.Property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
  const auto* begin = reinterpret_cast<const xcb_atom_t*>(state.constData());
  const auto* end = begin + state.size() / qsizetype(sizeof skip);
  if (std::find(begin, end, skip) != end) return;
  if (!shown) {
    state.append(reinterpret_cast<const char*>(&skip), sizeof skip);
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, id, x.Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(state.size() / qsizetype(sizeof skip)), state.constData());
    return;
  }
  xcb_client_message_event_t ask{};
  ask.response_type = XCB_CLIENT_MESSAGE;
  ask.format = 32;
  ask.window = id;
  ask.type = x.Atom("_NET_WM_STATE");
  ask.data.data32[0] = 1;  // _NET_WM_STATE_ADD
  ask.data.data32[1] = skip;
  ask.data.data32[3] = 1;  // asked by the application
  xcb_send_event(x.c, 0, x.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ask));
}

// The native window a window has now, 0 without one. Qt's X11 side makes a
// new one in place of the old when a shown window changes its stacking;
// the widget's own number (internalWinId) may then be the old one's.
xcb_window_t NativeWindow(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle && handle->handle() ? xcb_window_t(handle->winId()) : 0;
}

// An event's kind, and whether another client sent it (SendEvent marks
// those: anyone can forge one).
uint8_t Kind(const xcb_generic_event_t* event) { return event->response_type & 0x7f; }
bool Forged(const xcb_generic_event_t* event) { return event->response_type & 0x80; }

// Whether the window is mapped now, as the X server says; a window that
// is gone is not.
bool Mapped(xcb_window_t window) {
  const X11Desktop x;
  if (!x.c) return false;
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), &error),
      &std::free);
  std::free(error);
  return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

// The window's ICCCM state, WM_STATE, as the window manager sets it while
// it manages the window: Normal or Iconic; Withdrawn (or none at all) once
// it has let go of it, or for a window that is gone.
enum class WmState : uint32_t { Withdrawn = 0, Normal = 1, Iconic = 3 };
WmState StateOf(const X11Desktop& x, xcb_window_t window) {
  const xcb_atom_t wmState = x.Atom("WM_STATE");
  const QByteArray state = x.Property(window, wmState, wmState);
  uint32_t value = 0;
  if (state.size() >= qsizetype(sizeof value)) std::memcpy(&value, state.constData(), sizeof value);
  return WmState(value);
}

// A forged ConfigureNotify (any client can send one) tells a position
// only, as window managers use it: its size is replaced by the window's
// real one before Qt reads it, so that no client can make the program
// take a size it never asked for.
void KeepRealSize(xcb_configure_notify_event_t* event) {
  const X11Desktop x;
  if (!x.c) return;
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, event->window), &error), &std::free);
  std::free(error);
  if (!geometry) return;
  event->width = geometry->width;
  event->height = geometry->height;
}

// Watches for windows of the program that another client destroyed or
// withdrew, and for forged resizes; every native event of the program
// passes here first. It lives as long as the application object.
class OtherClientsWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit OtherClientsWatch(QCoreApplication* app) : QObject(app) { app->installNativeEventFilter(this); }

  struct Watched {
    QPointer<QWidget> window;
    Withdrawn withdrawn;
  };
  QList<Watched> windows;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if (Forged(event)) {
      if (Kind(event) == XCB_CONFIGURE_NOTIFY)
        KeepRealSize(reinterpret_cast<xcb_configure_notify_event_t*>(event));
    } else if (Kind(event) == XCB_DESTROY_NOTIFY) {
      Gone(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window, true);
    } else if (Kind(event) == XCB_UNMAP_NOTIFY) {
      Gone(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window, false);
    }
    return false;
  }

 private:
  // A window unmapped is looked at once the window manager has had a
  // moment (a menu, which no window manager handles, at once): the
  // program's own hiding (Qt no longer shows it then), the window manager
  // iconifying it or moving it into a new frame (mapped again at once) are
  // no withdrawal.
  void Gone(xcb_window_t gone, bool destroyed) {
    for (const Watched& w : std::as_const(windows)) {
      if (!w.window || NativeWindow(w.window) != gone) continue;
      QPointer<QWidget> window = w.window;
      const Withdrawn withdrawn = w.withdrawn;
      if (destroyed) {
        QMetaObject::invokeMethod(window, [window] { LetGo(window, true); }, Qt::QueuedConnection);
        continue;
      }
      const int settles = window->windowType() == Qt::Popup ? 0 : kWithdrawalSettles;
      QTimer::singleShot(settles, window, [window, gone, withdrawn] {
        if (!window->isVisible() || NativeWindow(window) != gone || Mapped(gone) ||
            StateOf(X11Desktop(), gone) == WmState::Iconic)
          return;
        if (withdrawn == Withdrawn::MapAgain) {
          const X11Desktop x;
          xcb_map_window(x.c, gone);
          xcb_flush(x.c);
        } else {
          LetGo(window, false);
        }
      });
    }
  }
  static constexpr int kWithdrawalSettles = 150;  // ms
};

// Tells when the window manager may have changed one of a window's
// properties: at most one call waits in the event loop, however many
// changes another client makes meanwhile.
class PropertyWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  PropertyWatch(QWidget* window, QList<QByteArray> names, std::function<void()> changed)
      : QObject(window), window_(window), names_(std::move(names)), changed_(std::move(changed)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~PropertyWatch() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (pending_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (Kind(event) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->window != NativeWindow(window_)) return false;
    for (const QByteArray& name : std::as_const(names_)) {
      if (notify->atom != X11Desktop().Atom(name.constData())) continue;
      pending_ = true;
      QMetaObject::invokeMethod(this, [this] {
        pending_ = false;
        changed_();
      }, Qt::QueuedConnection);
      break;
    }
    return false;
  }

 private:
  QWidget* window_;
  QList<QByteArray> names_;
  std::function<void()> changed_;
  bool pending_ = false;
};

// Whether the window's _NET_WM_STATE lists _NET_WM_STATE_ABOVE.
bool StateAbove(const QWidget* window) {
  const xcb_window_t id = NativeWindow(window);
  if (!id) return false;
  const X11Desktop x;
  const QByteArray list = x.Property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
  const auto* begin = reinterpret_cast<const xcb_atom_t*>(list.constData());
  const auto* end = begin + list.size() / qsizetype(sizeof(xcb_atom_t));
  return std::find(begin, end, x.Atom("_NET_WM_STATE_ABOVE")) != end;
}

// The left and top of the window's frame in pixels, its outer corner at
// `outer`: Qt tells them in its units.
QPoint FramePixels(const QWidget* window, QPoint outer) {
  const QPoint frame = window->geometry().topLeft() - outer;
  const qreal factor = window->devicePixelRatioF();
  return QPoint(qRound(frame.x() * factor), qRound(frame.y() * factor));
}

// The top-left corner of the window's client area on the X screen, as the
// X server has it; none for a window without a native one (or gone).
std::optional<QPoint> X11ClientCorner(const QWidget* window) {
  const xcb_window_t id = NativeWindow(window);
  const X11Desktop x;
  if (!id || !x.c) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_translate_coordinates_reply_t> reply(
      xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, id, x.OwnRoot(), 0, 0), &error),
      &std::free);
  std::free(error);
  if (!reply) return std::nullopt;
  return QPoint(reply->dst_x, reply->dst_y);
}

}  // namespace

namespace Native {

bool CanKeepAbove() {
  if (IsX11()) {
    const X11Desktop x;
    return x.c && x.Supports("_NET_WM_STATE_ABOVE");
  }
  return true;
}

bool MovesOwnWindows() {
  // wlroots' X window manager (sway and its kin) keeps X windows where the
  // compositor put them; it honours _NET_WM_MOVERESIZE only.
  if (IsX11()) {
    const X11Desktop x;
    return !x.c || x.ManagerName() != "wlroots wm";
  }
  return true;
}

std::optional<QMargins> Frame(const QWindow&) { return std::nullopt; }

QMargins AskedFrame(const QWidget* window, int limit) { return RequestedFrame(window, limit); }

void KeepOver(QWidget* window, const QWidget* owner) {
  // Qt's X11 side tells the owner only of dialogs and tool windows, and
  // clears it from others as it shows them: an ordinary window (help) gets
  // WM_TRANSIENT_FOR once it is shown, which window managers follow.
  // Taskbars and Alt+Tab (libwnck, openbox) list an ordinary window even
  // with an owner: it asks to be left out (_NET_WM_STATE_SKIP_TASKBAR),
  // in its state before it is mapped (Qt keeps what it finds there), and
  // of the window manager once shown, where the state has lost it.
  if (IsX11()) {
    SkipTaskbar(window, false);
    QMetaObject::invokeMethod(
        window,
        [window, owner = QPointer<const QWidget>(owner)] {
          const X11Desktop x;
          if (!x.c || !owner || !window->isVisible()) return;
          const xcb_window_t ownerId = owner->winId();
          xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window->winId(), XCB_ATOM_WM_TRANSIENT_FOR,
                              XCB_ATOM_WINDOW, 32, 1, &ownerId);
          SkipTaskbar(window, true);
          xcb_flush(x.c);
        },
        Qt::QueuedConnection);
  }
}

void CloseWhenTakenAway(QWidget* window, Withdrawn withdrawn) {
  static QPointer<OtherClientsWatch> watch;
  if (!watch) watch = new OtherClientsWatch(QCoreApplication::instance());
  watch->windows.removeIf([window](const OtherClientsWatch::Watched& w) {
    return w.window.isNull() || w.window == window;
  });
  watch->windows.append({window, withdrawn});
}

void KeepMenuKeysInOpenMenus() {}

QByteArray KeyboardLayout(const QKeyEvent& event) {
  if (!IsX11()) return {};
  const X11Desktop x;
  if (!x.c) return {};
  // Rules, model, layouts, variants, options, each ended by a NUL, as
  // setxkbmap and the X server set them; the layouts comma-separated, one
  // per group. A key event's state carries its group in bits 13 and 14.
  const QList<QByteArray> names = x.Property(x.root, "_XKB_RULES_NAMES", XCB_ATOM_STRING).split('\0');
  if (names.size() < 3) return {};
  const QList<QByteArray> layouts = names[2].split(',');
  const qsizetype group = (event.nativeModifiers() >> 13) & 3;
  return group < layouts.size() ? layouts[group].trimmed() : QByteArray();
}

// The window manager tells the frame's extents, and whether the frame is
// there at all, in these properties.
void OnFrameChange(QWidget* window, std::function<void()> changed) {
  new PropertyWatch(window, {"_NET_FRAME_EXTENTS", "WM_STATE", "_NET_WM_STATE"}, std::move(changed));
}

void OnKeptAboveChange(QWidget* window, std::function<void(bool)> changed) {
  if (!IsX11()) return;
  new PropertyWatch(window, {"_NET_WM_STATE"}, [window, changed = std::move(changed), told = false]() mutable {
    const bool above = StateAbove(window);
    if (above != told) changed(told = above);
  });
}

Qt::WindowFlags FixedFrame() { return {}; }

bool PlacesInPixels() { return false; }

std::optional<QPoint> CornerPixels(const QWidget* window, const QScreen* screen, QPoint outer) {
  // The X server's own numbers, which a way through Qt's units and back
  // may miss by a pixel at a scale such as 150 %; unless they are not yet
  // those of the place Qt has asked for (the window manager has still to
  // move the window there).
  if (!screen || !IsX11()) return std::nullopt;
  const std::optional<QPoint> client = X11ClientCorner(window);
  if (!client) return std::nullopt;
  const QPoint pixels = *client - FramePixels(window, outer);
  const QPoint off = PixelsToUnits(*screen, pixels) - outer;
  if (std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1) return pixels;
  return std::nullopt;
}

void WatchPresses() {}

std::optional<QPoint> PressPixels() { return std::nullopt; }

std::optional<QPoint> CursorPixels() {
  if (!IsX11()) return std::nullopt;
  const X11Desktop x;
  if (!x.c) return std::nullopt;
  const Reply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(x.c, xcb_query_pointer(x.c, x.OwnRoot()), nullptr), &std::free);
  if (reply && reply->same_screen) return QPoint(reply->root_x, reply->root_y);
  return std::nullopt;
}

bool MoveToPixels(QWidget* window, QPoint corner) {
  // A frameless window's corner is its client's, whatever gravity the
  // window manager applies to the request.
  const QWindow* handle = window->windowHandle();
  if (!IsX11() || !handle || !handle->handle() || !window->windowFlags().testFlag(Qt::FramelessWindowHint))
    return false;
  const X11Desktop x;
  if (!x.c) return false;
  const uint32_t values[] = {uint32_t(int32_t(corner.x())), uint32_t(int32_t(corner.y()))};
  xcb_configure_window(x.c, NativeWindow(window), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(x.c);
  return true;
}

void AwaitWithdrawal(int limit) {
  if (!IsX11()) return;
  const X11Desktop x;
  if (!x.c || !x.Check()) return;  // no window manager (or a dead one): nobody to wait for
  // The X server carries out a client's requests in order: once the window
  // manager's change of WM_STATE shows here, whatever it asked before on
  // the windows' earlier announcements has been carried out too, and the
  // windows those named may go.
  const QDeadlineTimer deadline(limit);
  for (;;) {
    bool waiting = false;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
      if (window->handle() && StateOf(x, xcb_window_t(window->winId())) != WmState::Withdrawn)
        waiting = true;
    if (!waiting || deadline.hasExpired()) return;
    QThread::msleep(2);
  }
}

}  // namespace Native

QByteArray RootWindowProperty(const QByteArray& display, const char* name) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return {};
  xcb_connection_t* c = x11->connection();
  int number = 0, screen = 0;
  char* host = nullptr;
  if (!xcb_parse_display(display.constData(), &host, &number, &screen)) return {};
  std::free(host);
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (; roots.rem && screen > 0; --screen) xcb_screen_next(&roots);
  if (!roots.rem) return {};
  const Reply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr), &std::free);
  if (!atom || !atom->atom) return {};
  const Reply<xcb_get_property_reply_t> property(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, roots.data->root, atom->atom, XCB_ATOM_STRING, 0, 128),
          nullptr),
      &std::free);
  if (!property) return {};
  return QByteArray(static_cast<const char*>(xcb_get_property_value(property.get())),
                    xcb_get_property_value_length(property.get()));
}

}  // namespace WindowSystem
