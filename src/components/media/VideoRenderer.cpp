#include "components/media/VideoRenderer.h"

#include <pthread.h>

#include <QBasicTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "components/media/PictureCounts.h"
#include "components/media/PictureScaler.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/SanitizerHints.h"

namespace kz::media {

IVideoSurface* FindVideoSurface(HWND32 hwnd);

namespace {

// The wake of the present hub: pictures are waiting for their windows.
const QEvent::Type kPresentEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PresentEvent : QEvent {
  PresentEvent() : QEvent(kPresentEvent) {}
  ~PresentEvent() override { TakeOverEvent(this); }
};

// The window's notice of its first picture, which carries the stream's
// size: width in the low word, height in the high word.
void PostFirstPicture(HWND32 hwnd, UINT msgBase, WORD mediaId, QSize size) {
  kz::PostMessage(hwnd, msgBase, mediaId,
                  static_cast<LPARAM>((size.width() & 0xFFFF) | ((size.height() & 0xFFFF) << 16)));
}

}  // namespace

// Turns in which the windows get their renderers' pictures on the GUI thread.
// A renderer with a waiting picture joins the list; the first to join wakes
// the GUI thread with an event (posted at low priority: it comes after the
// paint requests already made). A turn runs at once when the last one is at
// least a display frame old, else a timer starts it when it is. While turns
// hand pictures over, that timer ticks once a display frame and pictures
// that come meanwhile only join the list: a stream costs the GUI thread one
// wake-up a turn, not an event and a timer of its own a picture. The first
// turn that finds no picture stops the ticks; nothing runs while no picture
// waits.
class PresentHub : public QObject {
 public:
  // Lives on the application's thread for the rest of the process.
  static PresentHub& Get() {
    static std::once_flag once;
    static PresentHub* hub = nullptr;
    std::call_once(once, [] {
      hub = new PresentHub;
      if (auto* app = QCoreApplication::instance()) hub->moveToThread(app->thread());
    });
    return *hub;
  }

  // Any thread.
  void Add(std::weak_ptr<VideoRenderer::State> state) {
    {
      std::lock_guard lock(m_lock);
      m_pending.push_back(std::move(state));
      if (m_armed) return;
      m_armed = true;
    }
    auto* event = new PresentEvent;
    HandOverEvent(event);
    QCoreApplication::postEvent(this, event, Qt::LowEventPriority);
  }

 protected:
  bool event(QEvent* e) override {
    TakeOverEvent(e);
    if (e->type() != kPresentEvent) return QObject::event(e);
    if (m_period == 0) m_period = FramePeriodMs();
    const qint64 since = m_lastTurn.isValid() ? m_lastTurn.elapsed() : m_period;
    if (since >= m_period)
      Turn();
    else
      Tick(m_period - since);
    return true;
  }

  void timerEvent(QTimerEvent* e) override {
    if (e->timerId() != m_timer.timerId()) return QObject::timerEvent(e);
    Turn();
  }

 private:
  // The display's frame time, at most 1/60 s: every picture of a 30 or 50
  // frames/s stream gets its turn.
  static qint64 FramePeriodMs() {
    double hz = 60;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      if (QScreen* screen = gui->primaryScreen()) hz = std::clamp(screen->refreshRate(), 60.0, 240.0);
    return std::max<qint64>(4, static_cast<qint64>(1000.0 / hz));
  }

  void Turn() {
    // What the last turn handed over is painted before a newer picture
    // replaces it in the same window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    m_lastTurn.start();
    std::vector<std::weak_ptr<VideoRenderer::State>> turn;
    {
      std::lock_guard lock(m_lock);
      turn.swap(m_pending);
    }
    // A renderer with more waiting joins again, for the next turn.
    for (const auto& weak : turn)
      if (auto state = weak.lock()) VideoRenderer::Present(state);
    std::lock_guard lock(m_lock);
    if (turn.empty() && m_pending.empty()) {
      m_armed = false;
      m_timer.stop();
    } else {
      Tick(m_period);
    }
  }

  // The next turns every ms (the timer runs on until a turn finds nothing).
  void Tick(qint64 ms) {
    if (m_timer.isActive() && m_tickMs == ms) return;
    m_tickMs = ms;
    m_timer.start(static_cast<int>(ms), Qt::PreciseTimer, this);
  }

  std::mutex m_lock;
  std::vector<std::weak_ptr<VideoRenderer::State>> m_pending;
  bool m_armed = false;  // a wake or the ticks are on their way: nobody else posts
  // GUI thread only.
  QBasicTimer m_timer;
  QElapsedTimer m_lastTurn;
  qint64 m_period = 0;
  qint64 m_tickMs = 0;
};

VideoRenderer::VideoRenderer(WORD mediaId, HWND32 hwnd, UINT msgBase)
    : m_mediaId(mediaId), m_state(std::make_shared<State>()) {
  m_state->mediaId = mediaId;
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
  // A present still queued holds only a weak reference and finds nothing to do.
}

QSize VideoRenderer::TargetSize(const VideoFrame& frame, const RECT& r) {
  // Scaled while converting to the rectangle the window draws it in, so that
  // the GUI thread paints it unscaled.
  const bool toRect = r.right - r.left > 0 && r.bottom - r.top > 0 && r.right - r.left <= kMaxSide &&
                      r.bottom - r.top <= kMaxSide;
  return toRect ? QSize(r.right - r.left, r.bottom - r.top) : QSize(frame.width, frame.height);
}

bool VideoRenderer::ConvertInto(I420ToBgra& converter, const VideoFrame& frame, QImage& image, int flags) {
  if (image.isNull() || image.format() != QImage::Format_RGB32) return false;
  return converter.Scale(frame, image.bits(), image.width(), image.height(),
                         static_cast<int>(image.bytesPerLine()), flags);
}

bool VideoRenderer::ConvertInto(PictureScaler& scaler, const VideoFrame& frame, QImage& image, int flags) {
  if (image.isNull() || image.format() != QImage::Format_RGB32) return false;
  return scaler.Scale(frame, image.bits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()),
                      flags);
}

QImage VideoRenderer::Convert(I420ToBgra& converter, ImagePool& pool, const VideoFrame& frame, const RECT& r,
                              int flags) {
  QImage image = pool.Take(TargetSize(frame, r));
  if (!ConvertInto(converter, frame, image, flags)) return {};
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
  bool schedule = false, first = false;
  HWND32 hwnd = 0;
  UINT msgBase = 0;
  {
    // Converted here, on the decoding thread.
    std::lock_guard lock(m_state->lock);
    if (m_state->paused) return;
    CountPictureOffered();
    if (DrawDirect(*m_state, frame)) {
      CountPictureShown();
      first = !m_state->firstPosted;
      m_state->firstPosted = true;
      hwnd = m_state->hwnd;
      msgBase = m_state->msgBase;
    } else {
      QImage image = Convert(m_state->converter, m_state->images, *frame, m_state->rect, SWS_BILINEAR);
      if (image.isNull()) return;
      schedule = Queue(*m_state, std::move(image), frame);
    }
  }
  if (first) PostFirstPicture(hwnd, msgBase, m_mediaId, QSize(frame->width, frame->height));
  if (schedule) SchedulePresent(m_state);
}

bool VideoRenderer::DrawDirect(State& state, const FramePtr& frame) {
  auto direct = FindDirectVideoTarget(state.hwnd);
  if (!direct) return false;
  if (!direct->Draw(TargetSize(*frame, state.rect), state.highlight,
                    [&](QImage& into) { return ConvertInto(state.converter, *frame, into, SWS_BILINEAR); }))
    return false;
  ++state.converted;
  state.latest = QImage();
  state.source = frame;
  // Pictures still waiting for the GUI thread are older than this one; the
  // images kept back for them are of no use while the window draws.
  state.waiting.clear();
  state.images.Release();
  return true;
}

void VideoRenderer::ShowLatest(const FramePtr& frame) {
  if (!frame) return;
  std::call_once(m_converterStarted,
                 [this] {
                   {
                     std::lock_guard lock(m_state->lock);
                     m_state->converting = true;
                   }
                   m_converter = std::thread(ConvertLatest, m_state, m_mediaId);
                 });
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
  PictureScaler scaler;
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
    // A repaint asked for while it is drawn shows this one again, not the one
    // before it.
    state->source = frame;
    lock.unlock();
    // The own picture is mostly shown smaller than captured, where the fast
    // filter costs half as much and looks the same; a large own picture is
    // resampled by the scaler's own kernels.
    constexpr int kFilter = SWS_FAST_BILINEAR;
    // A window that draws for itself gets it here, without the GUI thread.
    auto direct = FindDirectVideoTarget(hwnd);
    if (direct && direct->Draw(TargetSize(*frame, rect), highlight,
                               [&](QImage& into) { return ConvertInto(scaler, *frame, into, kFilter); })) {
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
    // The pool is the renderer's; its own lock keeps it.
    QImage image = state->images.Take(TargetSize(*frame, rect));
    if (!ConvertInto(scaler, *frame, image, kFilter)) image = QImage();
    lock.lock();
    if (image.isNull() || state->paused) {
      state->handingOver = false;
      continue;
    }
    if (Queue(*state, std::move(image), frame)) {
      lock.unlock();
      SchedulePresent(state);
      lock.lock();
    }
  }
}

void VideoRenderer::SchedulePresent(const std::shared_ptr<State>& state) {
  if (!QCoreApplication::instance()) {
    {
      std::lock_guard lock(state->lock);
      state->presentQueued = false;
      state->handingOver = false;
    }
    state->wake.notify_one();
    return;
  }
  // Painting belongs to the GUI thread. The hub holds only a weak reference:
  // a renderer gone meanwhile leaves it nothing to do.
  PresentHub::Get().Add(state);
}

void VideoRenderer::Present(const std::shared_ptr<State>& state) {
  QImage image;
  QSize size;
  RECT rect;
  HWND32 hwnd;
  UINT msgBase;
  WORD mediaId;
  bool highlight, first = false, more = false, newer = false;
  {
    std::lock_guard lock(state->lock);
    mediaId = state->mediaId;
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
  // The next picture in the next turn, after the window's paint of this one.
  if (more) SchedulePresent(state);
}

std::uint64_t VideoRenderer::Skipped() const {
  std::lock_guard lock(m_state->lock);
  return m_state->skipped;
}

std::uint64_t VideoRenderer::ImagesMade() const {
  return m_state->images.Made();
}

std::size_t VideoRenderer::ImagesSpare() const {
  return m_state->images.Spares();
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
      if (m_state->converting) {
        if (!m_state->newest) m_state->newest = m_state->source;
        m_state->wake.notify_one();
        return;
      }
    }
    if (m_state->source && !m_state->converting && !m_state->paused) {
      // The last remote picture, drawn again by a window that draws for
      // itself (its pane was shown, moved or got new overlays), here; or,
      // once it no longer does, converted for the window's own painting
      // when the window drew it last.
      const FramePtr frame = m_state->source;
      if (DrawDirect(*m_state, frame)) return;
      if (m_state->latest.isNull())
        m_state->latest = Convert(m_state->converter, m_state->images, *frame, m_state->rect, SWS_BILINEAR);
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
  I420ToBgra converter;
  if (image.isNull() || !converter.Convert(*frame, image.bits(), static_cast<int>(image.bytesPerLine())))
    return {};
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
