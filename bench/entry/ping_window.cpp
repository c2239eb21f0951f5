// Pings every top-level window of one process with _NET_WM_PING every few
// milliseconds, as a window manager does, and prints the longest time in
// which no answer came. A Qt program answers the ping on its GUI thread, so
// that time is the GUI thread's longest silence. The windows are found by
// their _NET_WM_PID among the root's children (no window manager) and looked
// for again every 50 ms, so that a window shown later (the meeting window
// after a room click) is pinged too.
// Usage: bench-entry-ping PID SECONDS [INTERVAL_MS]
// Prints "ready" once the first answer came, then, SECONDS later,
// "longest MS at MS answers N windows N" (times from "ready").
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
  const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// The root's children whose _NET_WM_PID is `pid`.
std::set<xcb_window_t> WindowsOf(xcb_connection_t* c, xcb_window_t root, xcb_atom_t pidAtom, uint32_t pid) {
  std::set<xcb_window_t> found;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int n = xcb_query_tree_children_length(tree);
  std::vector<xcb_get_property_cookie_t> cookies;
  for (int i = 0; i < n; ++i) cookies.push_back(xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1));
  for (int i = 0; i < n; ++i) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(c, cookies[static_cast<std::size_t>(i)], nullptr);
    if (p && xcb_get_property_value_length(p) == 4 &&
        *static_cast<uint32_t*>(xcb_get_property_value(p)) == pid)
      found.insert(children[i]);
    std::free(p);
  }
  std::free(tree);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PID SECONDS [INTERVAL_MS]\n", argv[0]);
    return 2;
  }
  const auto pid = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const double seconds = std::atof(argv[2]);
  const int interval = argc > 3 ? std::atoi(argv[3]) : 5;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
  // Qt sends its answer to the root for the root's structure listeners (and
  // the window manager's redirect).
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);

  std::set<xcb_window_t> windows, ever;
  Clock::time_point lastScan{}, nextPing = Clock::now(), ready{}, lastAnswer{}, end{};
  bool started = false;
  double longest = 0, longestAt = 0;
  long answers = 0;
  uint32_t serial = 0;
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto now = Clock::now();
    if (started && now >= end) break;
    if (!started && now >= giveUp) {
      std::fprintf(stderr, "no answer from process %u\n", pid);
      return 1;
    }
    if (now - lastScan >= std::chrono::milliseconds(50)) {
      windows = WindowsOf(c, root, pidAtom, pid);
      ever.insert(windows.begin(), windows.end());
      lastScan = now;
    }
    if (now >= nextPing) {
      ++serial;
      for (xcb_window_t w : windows) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = protocols;
        m.data.data32[0] = ping;
        m.data.data32[1] = serial;
        m.data.data32[2] = w;
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
      }
      xcb_flush(c);
      nextPing = now + std::chrono::milliseconds(interval);
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    const int wait = static_cast<int>(std::max<double>(0, Ms(nextPing - Clock::now())));
    ::poll(&fd, 1, wait);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->type == protocols && m->data.data32[0] == ping && ever.count(m->data.data32[2])) {
          const auto at = Clock::now();
          if (!started) {
            started = true;
            ready = at;
            end = at + std::chrono::microseconds(static_cast<long>(seconds * 1e6));
            std::printf("ready\n");
            std::fflush(stdout);
          } else if (Ms(at - lastAnswer) > longest) {
            longest = Ms(at - lastAnswer);
            longestAt = Ms(lastAnswer - ready);
          }
          lastAnswer = at;
          ++answers;
        }
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c)) {
      std::fprintf(stderr, "the X connection broke\n");
      return 1;
    }
  }
  // Silence up to the end counts too.
  if (Ms(end - lastAnswer) > longest) {
    longest = Ms(end - lastAnswer);
    longestAt = Ms(lastAnswer - ready);
  }
  std::printf("longest %.0f at %.0f answers %ld windows %zu\n", longest, longestAt, answers, ever.size());
  xcb_disconnect(c);
  return 0;
}
