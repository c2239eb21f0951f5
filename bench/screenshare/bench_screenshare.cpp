// Desktop sharing figures on a private 1920x1080 Xvfb whose screen changes
// all the time (moving rectangles drawn 20 times a second):
// - capture + conversion + H.264 encoding per frame and the processor share of
//   that work at 5 and 10 frames a second (XShm, the component's settings);
// - capture-to-view latency: a sharer and a viewer through a real
//   meeting-service, from the capture time of a picture to its decoding at the
//   viewer, and the processor share of the sharing process.
// Usage: bench_screenshare [seconds per row, default 4]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/ComponentHandlers.h"
#include "components/cs/CsManager.h"
#include "components/media/H264Encoder.h"
#include "components/screenshare/ScreenShare.h"
#include "platform/x11/ScreenGrabber.h"
#include "service/MeetingService.h"

extern "C" {
#include <libswscale/swscale.h>
}

// X11 last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

// Runs two kinds of measurement against one virtual X server that main starts before anything else
// needs a display. The first grabs, converts and encodes on the main thread, so that thread's
// processor clock covers the loop. The second logs a sharer and a viewer in to a service inside
// this same process and times pictures between them, so its processor figure is for the whole
// process. One painter thread keeps the screen changing through both, and it has to end before the
// server is stopped.
extern char** environ;

using Clock = std::chrono::steady_clock;
using namespace kz::screenshare;

namespace {

// Returns the server's process id, or 0 when the pipe or the spawn fails. With -displayfd the
// server picks a free display number itself and writes it with a newline once it is ready, so the
// read below also serves as the wait for start-up.
pid_t StartXvfb(std::string* display) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only the child may keep the write end: the read below then ends at end of file if the server
  // exits without writing a number.
  close(fds[1]);
  if (rc != 0) return 0;
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  *display = ":" + number;
  // XOpenDisplay(nullptr) in the painter finds the server through this variable.
  setenv("DISPLAY", display->c_str(), 1);
  return pid;
}

// Moving coloured rectangles over the whole screen, 20 times a second.
class Painter {
 public:
  // The connection is opened, used and closed on the new thread alone.
  void Start() {
    m_thread = std::thread([this] {
      Display* d = XOpenDisplay(nullptr);
      if (!d) return;
      const Window root = DefaultRootWindow(d);
      XSetWindowAttributes a{};
      a.override_redirect = True;
      Window w = XCreateWindow(d, root, 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &a);
      XMapWindow(d, w);
      GC gc = XCreateGC(d, w, 0, nullptr);
      for (int t = 0; !m_stop; ++t) {
        for (int i = 0; i < 12; ++i) {
          XSetForeground(d, gc, static_cast<unsigned long>((i * 0x3A5F17 + t * 0x010203) & 0xFFFFFF));
          // Rectangle 3 at step 10 lands at x = (471 + 130) % 1800 = 601, y = (267 + 70) % 1000 =
          // 337. Older rectangles are not erased, and those reaching past the edge are clipped by
          // the window.
          XFillRectangle(d, w, gc, (i * 157 + t * 13) % 1800, (i * 89 + t * 7) % 1000, 240, 160);
        }
        // Xlib buffers requests; without the flush the drawing would reach the server late and in
        // bursts.
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      XFreeGC(d, gc);
      XCloseDisplay(d);
    });
  }
  // May wait for the rest of a 50 ms sleep before the thread sees the flag.
  ~Painter() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Counts the calling thread only, so both readings of a difference must come from the same thread.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// User plus system time of all threads here; the X server is a process of its own and is not in
// it.
double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Nearest rank on a sorted copy: for 20 values, p 0.5 gives index 10 and p 0.99 gives index 19,
// the largest. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// The sharer's per-frame work, paced like the component.
void CaptureEncodeRow(int rate, int seconds) {
  kz::x11::ScreenGrabber capture;
  kz::media::H264Encoder encoder;
  const QRect screen = capture.ScreenRect();
  kz::media::EncoderSettings s;
  s.width = screen.width();
  s.height = screen.height();
  s.frameRate = rate;
  // 1920x1080 gives 829 kbit/s at 5 frames a second and 1658 at 10, both inside the limits.
  s.bitRateKbps = std::clamp(s.width * s.height * rate / 12500, 300, 3000);
  s.keyInterval = rate * 4;
  encoder.Open(s);
  SwsContext* sws = nullptr;
  std::vector<double> grabMs, encodeMs;
  std::size_t bytes = 0;
  const double cpu0 = ThreadCpuSeconds();
  const auto start = Clock::now();
  auto next = start;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    const auto t0 = Clock::now();
    const QRect got = kz::x11::EvenAreaInside(screen, screen);
    if (got.isEmpty() || !capture.Grab(got)) break;
    const std::uint8_t* px = capture.Pixels();
    const int stride = capture.Stride();
    const auto t1 = Clock::now();
    auto frame = kz::media::VideoFrame::MakeI420(got.width(), got.height());
    // The context is reused while sizes and formats stay the same, so it is set up in the first
    // round only. Point sampling is enough, as the size does not change.
    sws = sws_getCachedContext(sws, got.width(), got.height(), AV_PIX_FMT_BGRA, got.width(), got.height(),
                               AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    const std::uint8_t* src[1] = {px};
    const int srcStride[1] = {stride};
    std::uint8_t* dst[3] = {frame->Y(), frame->U(), frame->V()};
    const int dstStride[3] = {got.width(), got.width() / 2, got.width() / 2};
    sws_scale(sws, src, srcStride, 0, got.height(), dst, dstStride);
    for (const auto& p : encoder.Encode(*frame)) bytes += p.data.size();
    const auto t2 = Clock::now();
    grabMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    encodeMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    // Steps along a fixed schedule instead of from the present time, so one slow frame does not
    // delay all later ones.
    next += std::chrono::milliseconds(1000 / rate);
    std::this_thread::sleep_until(next);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpu0;
  sws_freeContext(sws);
  std::printf("capture+encode %dx%d at %2d fps: XShm grab p50 %.1f ms p99 %.1f ms | convert+encode p50 %.1f ms "
              "p99 %.1f ms | %.0f kbit/s | thread CPU %.0f %% of a core (%s)\n",
              screen.width(), screen.height(), rate, Percentile(grabMs, 0.5), Percentile(grabMs, 0.99),
              Percentile(encodeMs, 0.5), Percentile(encodeMs, 0.99), bytes * 8 / wall / 1000, 100 * cpu / wall,
              capture.UsesShm() ? "XShm" : "XGetImage");
}

struct NullHandler : IRemoteControlHandler {
  std::atomic<int> started{0};
  void OnScreenLogin(int) override {}
  // State 0 is what LatencyRow waits for before it measures.
  void OnScreenShareState(int s) override {
    if (s == 0) ++started;
  }
  void OnScreenSendRequest(int) override {}
  int OnScreenReceiverMsg(int, int) override { return 0; }
  int OnScreenSenderMsg(int, int) override { return 0; }
};

// Keeps Qt events running until done() holds, and returns false once ms have passed. The condition
// is tested before the clock, so one that already holds succeeds at once.
bool Pump(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void LatencyRow(CMeetingService& service, int rate, int seconds) {
  ICsManager* csA = JV_CreateCsManager();
  ICsManager* csB = JV_CreateCsManager();
  csA->Login("127.0.0.1", service.Port(), 1, "sharer", "", CS_LOGIN_NUMBER);
  csB->Login("127.0.0.1", service.Port(), 1, "viewer", "", CS_LOGIN_NUMBER);
  ST_ROOM_INFO a{}, b{};
  csA->GetRoomInfo(&a);
  csB->GetRoomInfo(&b);
  // Declared before the two shares, which get pointers to them at login, and therefore destroyed
  // after them.
  NullHandler ha, hb;
  CScreenShare sharer, viewer;
  std::mutex lock;
  std::vector<double> latencyMs;
  viewer.SetPictureObserver([&](const kz::media::FramePtr& f) {
    // Both ends run in one process, so the two times come from the same steady clock and can be
    // subtracted.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - f->captured).count();
    std::lock_guard l(lock);
    latencyMs.push_back(ms);
  });
  sharer.Login("127.0.0.1", service.Port(), a.wMyUserID, 0, &ha, 0);
  viewer.Login("127.0.0.1", service.Port(), b.wMyUserID, 0, &hb, 0);
  Pump([&] { return sharer.IsJoined() && viewer.IsJoined(); }, 15000);
  sharer.SetShareMode(kShareModeDesktop, 2, rate, 0, 0);
  viewer.StartRecv(a.wMyUserID, 0);
  sharer.StartSend(0);
  Pump([&] { return ha.started > 0; }, 15000);
  {
    // Pictures that arrived during start-up are dropped, so the percentiles cover the measured
    // time only.
    std::lock_guard l(lock);
    latencyMs.clear();
  }
  const double cpu0 = ProcessCpuSeconds();
  const auto start = Clock::now();
  // The limit lies 5 s beyond the wanted time, so normally the condition ends the wait. Events
  // must keep running meanwhile, which a plain sleep would prevent.
  Pump([&] { return Clock::now() - start > std::chrono::seconds(seconds); }, seconds * 1000 + 5000);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpu0;
  sharer.StopSend();
  viewer.StopRecv(1);
  std::vector<double> copy;
  {
    // The observer may still be adding values, so the figures are worked out on a copy.
    std::lock_guard l(lock);
    copy = latencyMs;
  }
  std::printf("capture-to-view 1920x1080 at %2d fps: %zu pictures, p50 %.1f ms, p99 %.1f ms | process CPU "
              "(sharer, viewer, service, painter) %.0f %% of a core\n",
              rate, copy.size(), Percentile(copy, 0.5), Percentile(copy, 0.99), 100 * cpu / wall);
  sharer.Logout();
  viewer.Logout();
  JV_DestroyCsManager(csA);
  JV_DestroyCsManager(csB);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  // Has to be set before QGuiApplication is built, which chooses its platform plugin then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string display;
  const pid_t xvfb = StartXvfb(&display);
  if (xvfb == 0) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  QGuiApplication app(argc, argv);
  {
    Painter painter;
    painter.Start();
    // Gives the painter time to map its window and draw before the first grab.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int rate : {5, 10}) CaptureEncodeRow(rate, seconds);
    CServiceConfig config;
    CServiceRoom room;
    room.id = 1;
    room.name = "bench";
    config.rooms.push_back(room);
    CMeetingService service(config);
    if (!service.Start(0)) return 1;
    for (int rate : {5, 10}) LatencyRow(service, rate, seconds);
    service.Stop();
  }
  // The block above has ended, so the painter has closed its connection. Xlib's default handler
  // would end this process if the server went away under an open one in use.
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return 0;
}
