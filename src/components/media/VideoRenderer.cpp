#include "components/media/VideoRenderer.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <mutex>

#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/SanitizerHints.h"

namespace kz::media {

IVideoSurface* FindVideoSurface(HWND32 hwnd);

namespace {

const QEvent::Type kPresentEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A present waiting on the GUI thread. Posted at low priority: it comes after
// the paint request of the picture handed over before it, so each picture is
// painted before the next replaces it in the window.
struct PresentEvent : QEvent {
  PresentEvent(std::function<void()> run) : QEvent(kPresentEvent), run(std::move(run)) {}
  ~PresentEvent() override { TakeOverEvent(this); }
  std::function<void()> run;
};

class PresentSink : public QObject {
 public:
  bool event(QEvent* e) override {
    TakeOverEvent(e);
    if (e->type() != kPresentEvent) return QObject::event(e);
    static_cast<PresentEvent*>(e)->run();
    return true;
  }
};

// Lives on the application's thread for the rest of the process.
QObject* Sink() {
  static std::once_flag once;
  static PresentSink* sink = nullptr;
  std::call_once(once, [] {
    sink = new PresentSink;
    if (auto* app = QCoreApplication::instance()) sink->moveToThread(app->thread());
  });
  return sink;
}

// The window's notice of its first picture, which carries the stream's
// size: width in the low word, height in the high word.
void PostFirstPicture(HWND32 hwnd, UINT msgBase, WORD mediaId, QSize size) {
  kz::PostMessage(hwnd, msgBase, mediaId,
                  static_cast<LPARAM>((size.width() & 0xFFFF) | ((size.height() & 0xFFFF) << 16)));
}

}  // namespace

VideoRenderer::VideoRenderer(WORD mediaId, HWND32 hwnd, UINT msgBase)
    : m_mediaId(mediaId), m_state(std::make_shared<State>()) {
  m_state->hwnd = hwnd;
  m_state->msgBase = msgBase;
}

void VideoRenderer::Retarget(HWND32 hwnd, UINT msgBase) {
  std::lock_guard lock(m_state->lock);
  if (m_state->hwnd == hwnd && m_state->msgBase == msgBase) return;
  m_state->hwnd = hwnd;
  m_state->msgBase = msgBase;
  m_state->firstPosted = false;
}

VideoRenderer::~VideoRenderer() {
  {
    std::lock_guard lock(m_state->lock);
    m_state->stop = true;
  }
  m_state->wake.notify_all();
  if (m_converter.joinable()) m_converter.join();
  std::lock_guard lock(m_state->lock);
  kz::swscale::sws_freeContext(m_state->sws);
  m_state->sws = nullptr;
  // A present still queued holds only a weak reference and finds nothing to do.
}

QSize VideoRenderer::TargetSize(const VideoFrame& frame, const RECT& r) {
  // Scaled while converting to the rectangle the window draws it in, so that
  // the GUI thread paints it unscaled.
  const bool toRect = r.right - r.left > 0 && r.bottom - r.top > 0 && r.right - r.left <= kMaxSide &&
                      r.bottom - r.top <= kMaxSide;
  return toRect ? QSize(r.right - r.left, r.bottom - r.top) : QSize(frame.width, frame.height);
}

bool VideoRenderer::ConvertInto(SwsContext*& sws, const VideoFrame& frame, QImage& image, int flags) {
  if (image.isNull() || image.format() != QImage::Format_RGB32) return false;
  sws = kz::swscale::sws_getCachedContext(sws, frame.width, frame.height, AV_PIX_FMT_YUV420P, image.width(),
                                          image.height(), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
  if (!sws) return false;
  const uint8_t* src[3] = {frame.Y(), frame.U(), frame.V()};
  int srcStride[3] = {frame.width, frame.width / 2, frame.width / 2};
  uint8_t* dst[1] = {image.bits()};
  int dstStride[1] = {static_cast<int>(image.bytesPerLine())};
  kz::swscale::sws_scale(sws, src, srcStride, 0, frame.height, dst, dstStride);
  return true;
}

QImage VideoRenderer::Convert(SwsContext*& sws, const VideoFrame& frame, const RECT& r, int flags) {
  QImage image(TargetSize(frame, r), QImage::Format_RGB32);
  if (!ConvertInto(sws, frame, image, flags)) return {};
  return image;
}

bool VideoRenderer::Queue(State& state, QImage image, const FramePtr& frame) {
  ++state.converted;
  state.latest = image;
  state.source = frame;
  state.waiting.push_back({std::move(image), QSize(frame->width, frame->height)});
  if (state.waiting.size() > kMaxWaiting) {
    state.waiting.pop_front();
    ++state.skipped;
  }
  const bool schedule = !state.presentQueued;
  state.presentQueued = true;
  return schedule;
}

void VideoRenderer::PushFrame(const FramePtr& frame) {
  if (!frame) return;
  bool schedule = false;
  {
    // Converted here, on the decoding thread.
    std::lock_guard lock(m_state->lock);
    if (m_state->paused) return;
    QImage image = Convert(m_state->sws, *frame, m_state->rect, SWS_BILINEAR);
    if (image.isNull()) return;
    schedule = Queue(*m_state, std::move(image), frame);
  }
  if (schedule) SchedulePresent(m_state, m_mediaId);
}

void VideoRenderer::ShowLatest(const FramePtr& frame) {
  if (!frame) return;
  std::call_once(m_converterStarted,
                 [this] { m_converter = std::thread(ConvertLatest, m_state, m_mediaId); });
  bool wake;
  {
    std::lock_guard lock(m_state->lock);
    if (m_state->paused) return;
    m_state->newest = frame;
    wake = !m_state->handingOver;
  }
  if (wake) m_state->wake.notify_one();
}

void VideoRenderer::ConvertLatest(const std::shared_ptr<State>& state, WORD mediaId) {
  pthread_setname_np(pthread_self(), "kz-preview");  // found by name in benchmarks
  SwsContext* sws = nullptr;
  std::unique_lock lock(state->lock);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stop || (state->newest && !state->handingOver); });
    if (state->stop) break;
    FramePtr frame = std::move(state->newest);
    const RECT rect = state->rect;
    const HWND32 hwnd = state->hwnd;
    const bool highlight = state->highlight;
    // Until the window took this picture, newer ones only replace each other.
    state->handingOver = true;
    lock.unlock();
    // The own picture is mostly shown smaller than captured: the fast
    // filter costs half as much there and looks the same at that size.
    constexpr int kFilter = SWS_FAST_BILINEAR;
    // A window that draws for itself gets it here, without the GUI thread.
    auto direct = FindDirectVideoTarget(hwnd);
    if (direct && direct->Draw(TargetSize(*frame, rect), highlight,
                               [&](QImage& into) { return ConvertInto(sws, *frame, into, kFilter); })) {
      lock.lock();
      ++state->converted;
      state->latest = QImage();
      state->source = frame;
      state->handingOver = false;
      if (state->firstPosted || state->hwnd != hwnd) continue;
      state->firstPosted = true;
      const UINT msgBase = state->msgBase;
      lock.unlock();
      PostFirstPicture(hwnd, msgBase, mediaId, QSize(frame->width, frame->height));
      lock.lock();
      continue;
    }
    QImage image = Convert(sws, *frame, rect, kFilter);
    lock.lock();
    if (image.isNull() || state->paused) {
      state->handingOver = false;
      continue;
    }
    if (Queue(*state, std::move(image), frame)) {
      lock.unlock();
      SchedulePresent(state, mediaId);
      lock.lock();
    }
  }
  lock.unlock();
  kz::swscale::sws_freeContext(sws);
}

void VideoRenderer::SchedulePresent(const std::shared_ptr<State>& state, WORD mediaId) {
  if (!QCoreApplication::instance()) {
    {
      std::lock_guard lock(state->lock);
      state->presentQueued = false;
      state->handingOver = false;
    }
    state->wake.notify_one();
    return;
  }
  // Painting belongs to the GUI thread. A queued present holds only a weak
  // reference: a renderer gone meanwhile leaves it nothing to do.
  std::weak_ptr<State> weak = state;
  auto* event = new PresentEvent([weak, mediaId] {
    if (auto s = weak.lock()) Present(s, mediaId);
  });
  HandOverEvent(event);
  QCoreApplication::postEvent(Sink(), event, Qt::LowEventPriority);
}

void VideoRenderer::Present(const std::shared_ptr<State>& state, WORD mediaId) {
  QImage image;
  QSize size;
  RECT rect;
  HWND32 hwnd;
  UINT msgBase;
  bool highlight, first = false, more = false, newer = false;
  {
    std::lock_guard lock(state->lock);
    if (!state->waiting.empty()) {
      image = std::move(state->waiting.front().image);
      size = state->waiting.front().source;
      state->waiting.pop_front();
    }
    more = !state->waiting.empty();
    state->presentQueued = more;
    // The window has its picture: the converter may make the next (woken
    // only if one is already waiting; else the camera's next picture wakes it).
    state->handingOver = false;
    newer = state->newest != nullptr;
    rect = state->rect;
    highlight = state->highlight;
    hwnd = state->hwnd;
    msgBase = state->msgBase;
    if (!image.isNull() && !state->firstPosted) first = state->firstPosted = true;
  }
  if (newer) state->wake.notify_one();
  if (image.isNull()) return;
  if (IVideoSurface* surface = FindVideoSurface(hwnd)) surface->PresentVideoFrame(image, rect, highlight);
  if (first) PostFirstPicture(hwnd, msgBase, mediaId, size);
  // The next picture after the window's paint request for this one.
  if (more) SchedulePresent(state, mediaId);
}

std::uint64_t VideoRenderer::Skipped() const {
  std::lock_guard lock(m_state->lock);
  return m_state->skipped;
}

std::uint64_t VideoRenderer::Converted() const {
  std::lock_guard lock(m_state->lock);
  return m_state->converted;
}

void VideoRenderer::SetPaused(bool paused) {
  std::lock_guard lock(m_state->lock);
  m_state->paused = paused;
  if (paused) {
    m_state->waiting.clear();
    m_state->newest.reset();
  }
}

void VideoRenderer::Repaint() {
  {
    // Shown last by the window itself: the converter shows that picture again
    // (drawn by the window, or handed to its surface if it no longer draws).
    std::lock_guard lock(m_state->lock);
    if (m_state->latest.isNull() && m_state->source) {
      if (m_state->paused) return;
      if (!m_state->newest) m_state->newest = m_state->source;
      m_state->wake.notify_one();
      return;
    }
  }
  QImage image;
  RECT rect;
  HWND32 hwnd;
  bool highlight;
  {
    std::lock_guard lock(m_state->lock);
    image = m_state->latest;
    rect = m_state->rect;
    highlight = m_state->highlight;
    hwnd = m_state->hwnd;
  }
  if (image.isNull()) return;
  if (IVideoSurface* surface = FindVideoSurface(hwnd)) surface->PresentVideoFrame(image, rect, highlight);
}

int VideoRenderer::SaveSnapshot(const QString& path) {
  const QImage image = Snapshot();
  return !image.isNull() && image.save(path) ? 1 : 0;
}

QImage VideoRenderer::Snapshot() {
  FramePtr frame;
  {
    std::lock_guard lock(m_state->lock);
    frame = m_state->source;
  }
  if (!frame) return {};
  // At the stream's own size, whatever the window's.
  QImage image(frame->width, frame->height, QImage::Format_RGB32);
  SwsContext* sws =
      kz::swscale::sws_getContext(frame->width, frame->height, AV_PIX_FMT_YUV420P, frame->width,
                                  frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws || image.isNull()) {
    kz::swscale::sws_freeContext(sws);
    return {};
  }
  const uint8_t* src[3] = {frame->Y(), frame->U(), frame->V()};
  int srcStride[3] = {frame->width, frame->width / 2, frame->width / 2};
  uint8_t* dst[1] = {image.bits()};
  int dstStride[1] = {static_cast<int>(image.bytesPerLine())};
  kz::swscale::sws_scale(sws, src, srcStride, 0, frame->height, dst, dstStride);
  kz::swscale::sws_freeContext(sws);
  return image;
}

void VideoRenderer::SetRect(const RECT* rect) {
  if (!rect) return;
  std::lock_guard lock(m_state->lock);
  m_state->rect = *rect;
}

void VideoRenderer::SetHighlight(bool on) {
  std::lock_guard lock(m_state->lock);
  m_state->highlight = on;
}

}  // namespace kz::media
