// Start-up of a window program as the X server sees it: starts the program, waits for the first
// top-level window it maps, and prints the time from the start to that map in milliseconds. After a
// further idle wait it prints the program's resident memory, then ends it.
// Usage: bench_map_watch [--idle-ms N] PROGRAM [ARGUMENTS...]   (DISPLAY must name an X server)
// Output: one line "mapped_ms=123.4 idle_rss_kib=45678".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct TConnectionEnd {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Waits for a MapNotify of a window that is not override-redirect (menus and tool tips are).
bool WaitForMap(xcb_connection_t* connection, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const int fd = xcb_get_file_descriptor(connection);
  while (Clock::now() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                          reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect == 0;
      std::free(event);
      if (mapped) return true;
    }
    if (xcb_connection_has_error(connection)) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval slice{0, 1000};
    select(fd + 1, &readable, nullptr, nullptr, &slice);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int idleMs = 2000;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--idle-ms") == 0) {
    idleMs = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: bench_map_watch [--idle-ms N] PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const std::unique_ptr<xcb_connection_t, TConnectionEnd> connection(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(connection.get())) {
    std::fprintf(stderr, "bench_map_watch: no X server\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection.get(), screen->root, XCB_CW_EVENT_MASK, &mask);
  // A round trip, so the event mask is in force before the program starts.
  std::free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  if (pid < 0) return 1;
  const bool mapped = WaitForMap(connection.get(), 30000);
  const double mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (mapped) std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
  const long rss = ResidentKiB(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!mapped) {
    std::fprintf(stderr, "bench_map_watch: no window was mapped\n");
    return 1;
  }
  std::printf("mapped_ms=%.1f idle_rss_kib=%ld\n", mappedMs, rss);
  return 0;
}
