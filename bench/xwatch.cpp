// xwatch: starts a program on the current X display and reports, as
// "key=value" lines, when its first top-level window was mapped and when it
// was first drawn into (the first Damage event after the map), both in ms
// from just before exec. Optionally it then waits until --rss-at ms after
// exec and reads the program's memory, counts its context switches (all
// threads) over --idle ms, and finally terminates it.
//   xwatch [--rss-at MS] [--idle MS] -- program [args...]
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// "Key:  123 kB" lines of /proc/<pid>/status or smaps_rollup.
long ProcField(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

// Voluntary plus involuntary context switches of every thread: each one is
// a wake-up or a preemption of the program.
long ContextSwitches(pid_t pid) {
  long total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(dir, ec)) {
    const std::string status = task.path().string() + "/status";
    total += ProcField(status, "voluntary_ctxt_switches") +
             ProcField(status, "nonvoluntary_ctxt_switches");
  }
  return total;
}

}  // namespace

int main(int argc, char* argv[]) {
  long rssAt = -1, idle = 0;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "--rss-at") && i + 1 < argc) rssAt = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc) idle = std::atol(argv[++i]);
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: xwatch [--rss-at MS] [--idle MS] -- program [args...]\n");
    return 2;
  }
  char** command = argv + i + 1;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "xwatch: cannot open the display\n");
    return 2;
  }
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  if (!damage || !damage->present) {
    std::fprintf(stderr, "xwatch: the X server has no DAMAGE extension\n");
    return 2;
  }
  xcb_discard_reply(c, xcb_damage_query_version(c, 1, 1).sequence);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
  xcb_discard_reply(c, xcb_get_input_focus(c).sequence);
  xcb_flush(c);

  const Clock::time_point t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(command[0], command);
    _exit(127);
  }

  // New top-level windows are watched from their creation on; the program
  // needs many requests between creating a window and mapping it.
  std::set<xcb_window_t> watched;
  xcb_window_t mapped = XCB_NONE;
  double mapMs = -1, paintMs = -1;
  const int fd = xcb_get_file_descriptor(c);
  while (paintMs < 0 && MsSince(t0) < 20000) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 50);
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      const int type = ev->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
        if (e->parent == root && !e->override_redirect) {
          const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(c, e->window, XCB_CW_EVENT_MASK, &mask);
          xcb_damage_create(c, xcb_generate_id(c), e->window,
                            XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
          xcb_flush(c);
          watched.insert(e->window);
        }
      } else if (type == XCB_MAP_NOTIFY) {
        const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
        if (mapped == XCB_NONE && e->event == e->window && watched.count(e->window)) {
          mapped = e->window;
          mapMs = MsSince(t0);
        }
      } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
        const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
        if (mapped != XCB_NONE && e->drawable == mapped) paintMs = MsSince(t0);
      }
      std::free(ev);
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "xwatch: %s ended before it was drawn\n", command[0]);
      return 1;
    }
  }
  std::printf("map_ms=%.2f\npaint_ms=%.2f\n", mapMs, paintMs);

  const std::string proc = "/proc/" + std::to_string(pid);
  if (rssAt >= 0) {
    const double wait = static_cast<double>(rssAt) - MsSince(t0);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
    std::printf("rss_kib=%ld\nrss_anon_kib=%ld\nrss_file_kib=%ld\npss_kib=%ld\n",
                ProcField(proc + "/status", "VmRSS"), ProcField(proc + "/status", "RssAnon"),
                ProcField(proc + "/status", "RssFile"), ProcField(proc + "/smaps_rollup", "Pss"));
  }
  if (idle > 0) {
    const long before = ContextSwitches(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(idle));
    std::printf("idle_ms=%ld\nidle_switches=%ld\n", idle, ContextSwitches(pid) - before);
  }
  std::fflush(stdout);
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
  xcb_disconnect(c);
  return paintMs < 0 ? 1 : 0;
}
