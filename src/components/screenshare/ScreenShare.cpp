#include "components/screenshare/ScreenShare.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "components/ComponentHandlers.h"
#include "components/cs/MediaTicket.h"
#include "components/media/H264Encoder.h"
#include "components/media/I420ToBgra.h"
#include "components/media/ImagePool.h"
#include "components/media/SwScaleLibrary.h"
#include "components/screenshare/XTestInput.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"
#include "platform/x11/ScreenGrabber.h"

namespace kz::screenshare {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Pure parts
// ---------------------------------------------------------------------------

bool IsAcceptedControlEvent(const ST_REMOTE_CTRL_EVENT& e) {
  if (e.byType != kCtrlEventType) return false;
  if (e.byKind == kCtrlKindKey) return e.wMessage == kMsgKeyDown || e.wMessage == kMsgKeyUp;
  if (e.byKind == kCtrlKindMouse) {
    return (e.wMessage >= kMsgMouseMove && e.wMessage <= kMsgRButtonDblClk) || e.wMessage == kMsgMouseWheel;
  }
  return false;
}

ScreenPlacement PlaceScreenPicture(QSize picture, QSize client, BYTE mode, int offsetX, int offsetY) {
  ScreenPlacement p;
  if (picture.isEmpty() || client.isEmpty()) return p;
  const int pw = picture.width(), ph = picture.height(), w = client.width(), h = client.height();
  if (mode == kDisplayFit) {
    const float sx = static_cast<float>(w) / pw, sy = static_cast<float>(h) / ph;
    const float s = sy < sx ? sy : sx;
    const int tw = static_cast<int>(pw * s), th = static_cast<int>(ph * s);
    p.source = QRect(0, 0, pw, ph);
    p.target = QRect((w - tw) / 2, (h - th) / 2, tw, th);
  } else if (mode == kDisplayOneToOne) {
    // Centred when smaller than the client, else the scrolled part.
    const int mx = w > pw ? (w - pw) / 2 : 0, my = h > ph ? (h - ph) / 2 : 0;
    const int ox = std::clamp(offsetX, 0, std::max(0, pw - w)), oy = std::clamp(offsetY, 0, std::max(0, ph - h));
    const int vw = std::min(pw, w), vh = std::min(ph, h);
    p.source = QRect(ox, oy, vw, vh);
    p.target = QRect(mx, my, vw, vh);
  } else {
    p.source = QRect(0, 0, pw, ph);
    p.target = QRect(0, 0, w, h);
  }
  return p;
}

bool MapControlPoint(const ControlArea& area, int x, int y, QPoint* root) {
  if (x < 0 || y < 0 || area.captured.isEmpty()) return false;
  // A peer's offsets are compared with the area's size before they are added
  // to its corner, so no sum can leave the int range.
  if (static_cast<qint64>(x) >= area.captured.width() || static_cast<qint64>(y) >= area.captured.height())
    return false;
  const QPoint p = area.captured.topLeft() + QPoint(x, y);
  if (!area.windows.empty() &&
      std::none_of(area.windows.begin(), area.windows.end(), [&](const QRect& r) { return r.contains(p); })) {
    return false;
  }
  *root = p;
  return true;
}

// ---------------------------------------------------------------------------
// Viewer surfaces (GUI thread)
// ---------------------------------------------------------------------------

namespace {
std::map<HWND32, IScreenViewSurface*>& Surfaces() {
  static std::map<HWND32, IScreenViewSurface*> surfaces;
  return surfaces;
}
}  // namespace

void RegisterScreenViewSurface(HWND32 hwnd, IScreenViewSurface* surface) {
  if (hwnd != 0 && surface != nullptr) Surfaces()[hwnd] = surface;
}
void UnregisterScreenViewSurface(HWND32 hwnd) { Surfaces().erase(hwnd); }
IScreenViewSurface* FindScreenViewSurface(HWND32 hwnd) {
  auto it = Surfaces().find(hwnd);
  return it == Surfaces().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// The object
// ---------------------------------------------------------------------------

struct CScreenShare::View {
  std::mutex lock;
  QImage latest;
  QSize announced;  // the size last told to the viewer
  HWND32 viewer = 0;
  int offsetX = 0, offsetY = 0, full = 0;
  BYTE mode = kDisplayFit;
  bool queued = false;
  kz::media::I420ToBgra converter;
  // The pictures' images, reused once the viewer let them go: a new 1080p
  // image a picture is 8 MB the client maps afresh (large blocks are mapped
  // one by one, see KeepLargeBlocksMapped) and faults in page by page, which
  // cost 20 to 45 ms a picture where the conversion itself takes about 1.
  kz::media::ImagePool images;
  // How old the pictures were, from capture, once converted and once handed
  // to the viewer: the longest since the last report in the log.
  Clock::time_point latestCaptured{};
  std::int64_t latestIndex = -1, presentedIndex = -1;
  double convertedAge = 0, presentedAge = 0;
  int converted = 0, presented = 0;
  Clock::time_point reported = Clock::now();
};

CScreenShare::CScreenShare()
    : m_transport(kz::media::MediaTransport::Sinks{
          [this](WORD id, const kz::media::FramePtr& f) { OnPicture(id, f); },
          nullptr,
          [this](WORD from, const std::vector<std::uint8_t>& data) { OnFeedback(from, data); }}),
      m_view(std::make_shared<View>()) {}

CScreenShare::~CScreenShare() { Logout(); }

void CScreenShare::Report(int status) {
  if (m_handler != nullptr) m_handler->OnScreenShareState(status);
}

int CScreenShare::Login(const char* server, WORD port, WORD myUserId, int /*channel*/,
                        IRemoteControlHandler* handler, HWND32 viewer) {
  Logout();
  m_handler = handler;
  m_myUserId = myUserId;
  {
    std::lock_guard lock(m_view->lock);
    m_view->viewer = viewer;
  }
  if (server == nullptr || myUserId == 0 || (myUserId & 7) != 0) {
    if (handler != nullptr) handler->OnScreenLogin(1);
    return 0;
  }
  m_netStop = false;
  m_netThread = std::thread(&CScreenShare::NetLoop, this, std::string(server, strnlen(server, 38)), port,
                            static_cast<WORD>(myUserId + kScreenMediaChannel));
  return 1;
}

namespace {

// A TCP connection within five seconds, or -1; stop ends the wait.
int ConnectTo(const std::string& server, WORD port, const std::atomic<bool>& stop) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (port == 0 || inet_pton(AF_INET, server.c_str(), &addr.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  bool ok = r == 0;
  if (r < 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    for (int i = 0; i < 50 && !stop && (r = poll(&p, 1, 100)) == 0; ++i) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    ok = r > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void CScreenShare::NetLoop(std::string server, WORD port, WORD mediaId) {
  pthread_setname_np(pthread_self(), "kz-screen-net");
  bool reported = false;
  bool everJoined = false;
  int attempts = 0;
  // The relay may refuse a join while the conference login's ticket is still
  // on its way, and a connection may drop: the loop joins again after a pause.
  while (!m_netStop) {
    DWORD room = 0;
    const bool haveRoom = kzcs::FindMediaTicketRoom(static_cast<WORD>(mediaId & ~7), room);
    const int fd = haveRoom ? ConnectTo(server, port, m_netStop) : -1;
    if (fd >= 0) {
      LOG_INFO("screen share %u connected to %s:%u", mediaId, server.c_str(), port);
      if (!reported && m_handler != nullptr) m_handler->OnScreenLogin(0);
      reported = true;
      // Only a join on a later connection is a re-join; the first connection's
      // join must not read as one when the sending starts on it later (the
      // controller would announce the screen to the whole room, also an
      // assistance's control share).
      const bool again = everJoined;
      bool rejoinReported = false;
      m_transport.Run(fd, server, mediaId, room, [&] {
        // A join after a drop: the sharer announces his screen again, the viewer asks for it again.
        if (again && !rejoinReported && m_transport.Joined()) {
          rejoinReported = true;
          if (m_handler != nullptr && m_sending) m_handler->OnScreenSenderMsg(1, 0);
          if (m_handler != nullptr && m_recvMediaId != 0) m_handler->OnScreenReceiverMsg(1, 0);
        }
        if (m_transport.Joined()) everJoined = true;
        return m_netStop.load();
      });
      ::close(fd);
      if (m_netStop) break;
      LOG_WARN("screen share %u: the connection to the screen server ended; joining again", mediaId);
    } else if (!reported && (haveRoom || ++attempts >= 50)) {
      // No ticket after five seconds: the conference login is not there.
      LOG_INFO("screen share %u: %s:%u not reached yet", mediaId, server.c_str(), port);
      if (m_handler != nullptr) m_handler->OnScreenLogin(1);
      reported = true;
    }
    const int pause = haveRoom ? 10 : 1;  // waiting for the ticket: look again soon
    for (int i = 0; i < pause && !m_netStop; ++i) std::this_thread::sleep_for(100ms);
  }
}

void CScreenShare::Logout() {
  StopSend();
  StopRecv(0);
  m_netStop = true;
  m_transport.Wake();
  if (m_netThread.joinable()) m_netThread.join();
}

void CScreenShare::SetShareMode(int mode, int /*option*/, int frameRate, int monitor, int /*switchNow*/) {
  QRect monitorRect;
  // Screens are read on the GUI thread; the capture thread gets the rectangle.
  if (monitor > 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
      QGuiApplication::platformName() == QLatin1String("xcb")) {
    const auto screens = QGuiApplication::screens();
    if (monitor <= screens.size()) {
      const QScreen* s = screens[monitor - 1];
      const QRect g = s->geometry();
      const qreal dpr = s->devicePixelRatio();
      monitorRect = QRect(static_cast<int>(g.x() * dpr), static_cast<int>(g.y() * dpr),
                          static_cast<int>(g.width() * dpr), static_cast<int>(g.height() * dpr));
    }
  }
  std::lock_guard lock(m_cfgLock);
  m_mode = mode == kShareModeProgram ? kShareModeProgram : kShareModeDesktop;
  m_frameRate = frameRate >= 10 ? 10 : 5;
  m_monitorRect = monitorRect;
  // A new choice of windows follows (AddShareWindow); a switch takes effect at the next frame.
  m_windows.clear();
}

void CScreenShare::AddShareWindow(DWORD /*processId*/, HWND32 window) {
  if (window == 0) return;
  std::lock_guard lock(m_cfgLock);
  if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) m_windows.push_back(window);
}

int CScreenShare::StartSend(int /*value*/) {
  if (m_sendThread.joinable()) return 1;  // already running: the settings switch it
  m_sendStop = false;
  m_sentPictures = 0;
  m_sendThread = std::thread(&CScreenShare::SendLoop, this);
  return 1;
}

void CScreenShare::StopSend() {
  if (!m_sendThread.joinable()) return;
  {
    std::lock_guard lock(m_sendWaitLock);
    m_sendStop = true;
  }
  m_sendWake.notify_all();
  m_sendThread.join();
  const bool wasSending = m_sending.exchange(false);
  {
    std::lock_guard lock(m_ctrlLock);
    m_allowInput = false;
    m_peers.clear();
    m_area = {};
  }
  if (wasSending) Report(1);
}

void CScreenShare::SendLoop() {
  pthread_setname_np(pthread_self(), "kz-screen-cap");
  kz::x11::ScreenGrabber capture;
  if (!capture.IsOpen()) {
    LOG_WARN("screen share: no X11 display to capture");
    Report(2);
    return;
  }
  kz::media::H264Encoder encoder;
  SwsContext* sws = nullptr;
  // The picture handed to the encoder, which copies it: made again only when
  // the shared area changes size.
  std::shared_ptr<kz::media::VideoFrame> frame;
  std::int64_t index = 0;
  auto next = Clock::now();
  // The capture's own cost, every five seconds in the log (cumulative, so
  // that any two lines give the figures between them).
  auto reported = next;
  double longestSent = 0, latestBehind = 0;
  auto report = [&] {
    timespec thread{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double process = static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                           static_cast<double>(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    LOG_INFO(
        "screen capture: %lld frames, %lld blocking X requests, capture thread %.3f s, process %.3f s; "
        "longest from capture to sent %.0f ms, latest start behind its time %.0f ms",
        static_cast<long long>(index), capture.BlockingRequests(),
        static_cast<double>(thread.tv_sec) + static_cast<double>(thread.tv_nsec) / 1e9, process, longestSent,
        latestBehind);
    longestSent = latestBehind = 0;
  };
  while (!m_sendStop) {
    if (Clock::now() - reported >= std::chrono::seconds(5)) {
      reported = Clock::now();
      report();
    }
    int rate;
    int mode;
    QRect monitor;
    std::vector<HWND32> windows;
    {
      std::lock_guard lock(m_cfgLock);
      rate = m_frameRate;
      mode = m_mode;
      monitor = m_monitorRect;
      windows = m_windows;
    }
    ControlArea area;
    if (mode == kShareModeProgram) {
      for (HWND32 w : windows) {
        const QRect r = capture.WindowRect(w);
        if (!r.isEmpty()) {
          area.windows.push_back(r);
          area.captured |= r;
        }
      }
      if (area.windows.empty()) {
        LOG_INFO("screen share: the shared windows are gone");
        Report(4);
        break;
      }
    } else {
      area.captured = monitor.isEmpty() ? capture.ScreenRect() : monitor;
    }
    const QRect grabbed = kz::x11::EvenAreaInside(area.captured, capture.ScreenRect());
    const Clock::time_point captured = Clock::now();
    latestBehind = std::max(latestBehind, std::chrono::duration<double, std::milli>(captured - next).count());
    if (!grabbed.isEmpty() && capture.Grab(grabbed)) {
      // The sharer's own full-screen bar and its tab are his controls, not
      // part of what he shows.
      capture.LeaveOutMarkedWindows();
      const std::uint8_t* pixels = capture.Pixels();
      const int stride = capture.Stride();
      area.captured = grabbed;
      const int w = grabbed.width(), h = grabbed.height();
      if (!encoder.IsOpen() || encoder.Settings().width != w || encoder.Settings().height != h ||
          encoder.Settings().frameRate != rate) {
        kz::media::EncoderSettings s;
        s.width = w;
        s.height = h;
        s.frameRate = rate;
        // Screens are mostly still: about 0.08 bit a pixel a frame, within 300..3000 kbit/s.
        s.bitRateKbps = std::clamp(static_cast<int>(static_cast<long long>(w) * h * rate / 12500), 300, 3000);
        s.keyInterval = rate * 4;
        encoder.Close();
        if (!encoder.Open(s)) {
          Report(3);
          break;
        }
      }
      if (!frame || frame->width != w || frame->height != h) frame = kz::media::VideoFrame::MakeI420(w, h);
      sws = kz::swscale::sws_getCachedContext(sws, w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_POINT,
                                              nullptr, nullptr, nullptr);
      if (sws != nullptr) {
        const std::uint8_t* src[1] = {pixels};
        const int srcStride[1] = {stride};
        std::uint8_t* dst[3] = {frame->Y(), frame->U(), frame->V()};
        const int dstStride[3] = {w, w / 2, w / 2};
        kz::swscale::sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        frame->captured = captured;
        frame->index = index++;
        for (const auto& packet : encoder.Encode(*frame, m_transport.TakeKeyFrameRequest())) {
          m_transport.SendVideo(packet);
        }
        longestSent =
            std::max(longestSent, std::chrono::duration<double, std::milli>(Clock::now() - captured).count());
        {
          std::lock_guard lock(m_ctrlLock);
          m_area = area;
        }
        if (m_transport.Joined()) {
          ++m_sentPictures;
          if (!m_sending.exchange(true)) Report(0);
        }
      }
    }
    next += std::chrono::milliseconds(1000 / rate);
    const auto now = Clock::now();
    if (next < now) next = now;  // a slow frame is not caught up with a burst
    // One wake-up a frame: waking in short steps to look at the stop flag
    // cost the capture thread about a tenth of its time at 400x300.
    std::unique_lock lock(m_sendWaitLock);
    m_sendWake.wait_until(lock, next, [this] { return m_sendStop.load(); });
  }
  kz::swscale::sws_freeContext(sws);
}

void CScreenShare::AnswerControl(int allow) {
  std::lock_guard lock(m_ctrlLock);
  m_allowInput = allow != 0;
  LOG_INFO("screen share: remote input %s", m_allowInput ? "allowed" : "refused");
}

void CScreenShare::SetControlPeer(WORD userId, int allowed) {
  std::lock_guard lock(m_ctrlLock);
  if (allowed)
    m_peers.insert(static_cast<WORD>(userId & ~7));
  else
    m_peers.erase(static_cast<WORD>(userId & ~7));
}

void CScreenShare::ClearControlPeers() {
  std::lock_guard lock(m_ctrlLock);
  m_peers.clear();
}

void CScreenShare::OnFeedback(WORD fromMediaId, const std::vector<std::uint8_t>& data) {
  ST_REMOTE_CTRL_EVENT e{};
  if (data.size() < sizeof e) {
    ++m_refused;
    return;
  }
  std::memcpy(&e, data.data(), sizeof e);
  const WORD user = static_cast<WORD>(fromMediaId & ~7);
  QPoint root;
  bool mapped = false;
  {
    std::lock_guard lock(m_ctrlLock);
    const bool entitled = m_sending && m_allowInput && (fromMediaId & 7) == kScreenMediaChannel &&
                          m_peers.count(user) != 0 && IsAcceptedControlEvent(e);
    if (!entitled) {
      ++m_refused;
      return;
    }
    if (e.byKind == kCtrlKindMouse && e.wMessage != kMsgMouseWheel) {
      mapped = MapControlPoint(m_area, e.nParam1, e.nParam2, &root);
      if (!mapped) {
        ++m_refused;
        return;
      }
    }
  }
  if (!m_input) m_input = std::make_unique<XTestInput>();
  if (!m_input->IsOpen()) {
    ++m_refused;
    return;
  }
  if (e.byKind == kCtrlKindKey) {
    if (m_input->Key(e.nParam1, e.wMessage == kMsgKeyDown))
      ++m_injected;
    else
      ++m_refused;
    return;
  }
  if (e.wMessage == kMsgMouseWheel) {
    m_input->Wheel(e.nParam1 == 1);
    ++m_injected;
    return;
  }
  m_input->MoveTo(root);
  switch (e.wMessage) {
    case kMsgLButtonDown:
      m_input->Button(1, true);
      break;
    case kMsgLButtonUp:
      m_input->Button(1, false);
      break;
    case kMsgLButtonDblClk:  // the second press of a double click
      m_input->Button(1, true);
      m_input->Button(1, false);
      break;
    case kMsgRButtonDown:
      m_input->Button(3, true);
      break;
    case kMsgRButtonUp:
      m_input->Button(3, false);
      break;
    case kMsgRButtonDblClk:
      m_input->Button(3, true);
      m_input->Button(3, false);
      break;
    default:
      break;
  }
  ++m_injected;
}

// ---------------------------------------------------------------------------
// Receiving
// ---------------------------------------------------------------------------

int CScreenShare::StartRecv(WORD userId, int /*channel*/) {
  if (userId == 0 || (userId & 7) != 0 || userId == m_myUserId || m_myUserId == 0) return 0;
  const WORD mediaId = static_cast<WORD>(userId + kScreenMediaChannel);
  const WORD old = m_recvMediaId.exchange(mediaId);
  if (old != 0 && old != mediaId) m_transport.SetWanted(old, 0);
  {
    std::lock_guard lock(m_view->lock);
    m_view->latest = QImage();
    m_view->announced = QSize();
  }
  m_transport.SetWanted(mediaId, kz::media::kKindVideo);
  LOG_INFO("screen share: receiving %u", mediaId);
  return 1;
}

void CScreenShare::StopRecv(int /*value*/) {
  const WORD old = m_recvMediaId.exchange(0);
  if (old != 0) m_transport.SetWanted(old, 0);
  HWND32 viewer;
  {
    std::lock_guard lock(m_view->lock);
    m_view->latest = QImage();
    m_view->announced = QSize();
    viewer = m_view->viewer;
  }
  m_view->images.Release();
  if (old == 0) return;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (IScreenViewSurface* s = FindScreenViewSurface(viewer)) s->PresentScreen(QImage(), QRect(), QRect());
}

QSize CScreenShare::ReceivedPictureSize() const {
  std::lock_guard lock(m_view->lock);
  return m_view->latest.size();
}

std::uint64_t CScreenShare::ViewImagesMade() const {
  return m_view->images.Made();
}

void CScreenShare::OnPicture(WORD mediaId, const kz::media::FramePtr& frame) {
  if (!frame || mediaId != m_recvMediaId) return;
  if (m_pictureObserver) m_pictureObserver(frame);
  // Only the newest picture is shown: converting one that a newer frame
  // already follows is the viewer's largest cost a picture at 1080p, and
  // under a short processor it kept the viewer seconds behind.
  if (frame->newerWaiting) return;
  // An image nobody holds any more: the viewer still paints the last one.
  QImage image = m_view->images.Take(QSize(frame->width, frame->height));
  bool queue = false;
  {
    std::lock_guard lock(m_view->lock);
    if (image.isNull() ||
        !m_view->converter.Convert(*frame, image.bits(), static_cast<int>(image.bytesPerLine())))
      return;
    m_view->latest = std::move(image);
    m_view->latestCaptured = frame->captured;
    m_view->latestIndex = frame->index;
    ++m_view->converted;
    m_view->convertedAge =
        std::max(m_view->convertedAge,
                 std::chrono::duration<double, std::milli>(Clock::now() - frame->captured).count());
    queue = !m_view->queued;
    m_view->queued = true;
  }
  auto* app = QCoreApplication::instance();
  if (!queue || app == nullptr) return;
  std::weak_ptr<View> weak = m_view;
  QMetaObject::invokeMethod(
      app,
      [weak] {
        if (auto view = weak.lock()) Present(view);
      },
      Qt::QueuedConnection);
}

void CScreenShare::Present(const std::shared_ptr<View>& view) {
  QImage image;
  HWND32 viewer;
  int ox, oy;
  BYTE mode;
  bool announce = false;
  {
    std::lock_guard lock(view->lock);
    view->queued = false;
    image = view->latest;
    viewer = view->viewer;
    ox = view->offsetX;
    oy = view->offsetY;
    mode = view->mode;
    const auto now = Clock::now();
    if (view->latestIndex != view->presentedIndex) {
      view->presentedIndex = view->latestIndex;
      ++view->presented;
      view->presentedAge = std::max(
          view->presentedAge, std::chrono::duration<double, std::milli>(now - view->latestCaptured).count());
    }
    if (now - view->reported >= std::chrono::seconds(5) && view->converted > 0) {
      LOG_INFO(
          "screen view: %d pictures converted, %d handed to the viewer in %.1f s; longest from capture %.0f "
          "ms "
          "converted, %.0f ms handed over",
          view->converted, view->presented, std::chrono::duration<double>(now - view->reported).count(),
          view->convertedAge, view->presentedAge);
      view->reported = now;
      view->converted = view->presented = 0;
      view->convertedAge = view->presentedAge = 0;
    }
    if (!image.isNull() && image.size() != view->announced) {
      view->announced = image.size();
      announce = true;
    }
  }
  if (image.isNull()) return;
  // The viewer learns the size first, so its scroll state fits the picture it then gets.
  if (announce) {
    LOG_INFO("screen share: a %dx%d picture shown", image.width(), image.height());
    kz::PostMessage(viewer, WM_SCREEN_PICTURE_SIZE, image.width(), image.height());
  }
  IScreenViewSurface* surface = FindScreenViewSurface(viewer);
  if (surface == nullptr) return;
  const ScreenPlacement p = PlaceScreenPicture(image.size(), surface->ScreenViewSize(), mode, ox, oy);
  surface->PresentScreen(image, p.source, p.target);
}

void CScreenShare::SetViewState(int offsetX, int offsetY, int full) {
  {
    std::lock_guard lock(m_view->lock);
    m_view->offsetX = offsetX;
    m_view->offsetY = offsetY;
    m_view->full = full;
  }
  Present(m_view);
}

void CScreenShare::SetDisplayMode(BYTE mode) {
  std::lock_guard lock(m_view->lock);
  m_view->mode = mode;
}

void CScreenShare::SendControlEvent(const BYTE* record, int length) {
  const WORD target = m_recvMediaId;
  if (record == nullptr || length != static_cast<int>(sizeof(ST_REMOTE_CTRL_EVENT)) || target == 0) return;
  m_transport.SendAppFeedback(target, record, static_cast<std::size_t>(length));
}

IJVScreenShare* JVScreenShare_Create() { return new CScreenShare(); }
void JVScreenShare_Destroy(IJVScreenShare* share) { delete share; }

}  // namespace kz::screenshare

#include "components/screenshare/ScreenShareObject.h"

namespace kz::screenshare {

CScreenShareObject::CScreenShareObject(IJVScreenShare* share)
    : m_share(share != nullptr ? share : JVScreenShare_Create()), m_owned(share == nullptr) {}

CScreenShareObject::~CScreenShareObject() {
  if (m_owned) JVScreenShare_Destroy(m_share);
}

void CScreenShare::GetStatTotals(UINT64* sent, UINT64* received, bool reset) {
  // The transport counts the screen's packets as video, retransmissions included.
  const auto t = m_transport.TakeTotals(reset);
  if (sent != nullptr) *sent += t.sentVideo + t.sentAudio;
  if (received != nullptr) *received += t.recvVideo + t.recvAudio;
}

}  // namespace kz::screenshare
