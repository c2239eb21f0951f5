// Renderer of one media id into one window: converts each picture on the
// pushing (decoding) thread, scaled to the drawing rectangle (SetRect) when
// there is one, and hands the pictures, in order, to the window's
// surface on the GUI thread, one per paint: the next one is handed over only
// after the window had its turn to paint the previous one. A GUI thread that
// falls behind by more than kMaxWaiting pictures loses the oldest waiting.
//
// The local camera's pictures come instead through ShowLatest: the capturing
// thread only leaves the picture there (newest wins), and a thread of the
// renderer converts it, at the rectangle's size, once the window has taken
// the previous one. So the camera's thread, which also encodes, never
// converts, and no picture is converted that the window would not paint.
// A window that draws for itself (IDirectVideoTarget) gets these pictures
// on that thread, and the remote ones on the decoding thread, converted
// straight into the window's drawing memory: without the GUI thread.
//
// The windows get their pictures on the GUI thread in turns shared by all
// renderers, at most one turn per display frame (PresentHub in the source):
// a picture coming while the last turn is less than a frame old waits for
// the next, so that the pictures of many tiles cost the GUI thread one
// wake-up and the toolkit one paint and one flush to the display, not one
// each. Each turn gives every renderer with a waiting picture's window its
// next one; the turn begins by painting what the last one handed over.
#pragma once

#include <QImage>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/media/I420ToBgra.h"
#include "components/media/ImagePool.h"
#include "components/media/VideoFrame.h"
#include "components/media/VideoRender.h"

namespace kz::media {

class PictureScaler;

class PresentHub;

class VideoRenderer final : public IVideoRender {
 public:
  static constexpr std::size_t kMaxWaiting = 4;
  static constexpr int kMaxSide = 8192;  // a larger drawing rectangle is ignored
  VideoRenderer(WORD mediaId, HWND32 hwnd, UINT msgBase);
  ~VideoRenderer();

  // Any thread: converts the frame and schedules a present on the GUI thread.
  void PushFrame(const FramePtr& frame);
  // Any thread: the newest picture, converted later on the renderer's own
  // thread; a picture not yet converted when the next comes is never converted.
  void ShowLatest(const FramePtr& frame);
  void SetPaused(bool paused);
  // A new receive of the same media id: later pictures go to hwnd, and the
  // first of them is announced with msgBase. The object stays the same, so a
  // window still holding it never holds a dangling renderer.
  void Retarget(HWND32 hwnd, UINT msgBase);

  void Repaint() override;
  int SaveSnapshot(const QString& path) override;
  QImage Snapshot() override;
  void SetRect(const RECT* rect) override;
  void SetHighlight(bool on) override;

  // Pictures dropped because the GUI thread fell behind.
  std::uint64_t Skipped() const;
  // Pictures converted so far (benchmarks and tests).
  std::uint64_t Converted() const;
  // Images made for converted pictures so far; the rest reused earlier ones.
  std::uint64_t ImagesMade() const;
  // Images kept back for the next pictures now.
  std::size_t ImagesSpare() const;

 private:
  friend class PresentHub;
  struct State {
    std::mutex lock;
    struct Picture {
      QImage image;  // converted, at the drawing rectangle's size when one is set
      QSize source;  // the stream's size
    };
    QImage latest;                // the newest picture (repaint)
    FramePtr source;              // its decoded original (snapshot)
    std::deque<Picture> waiting;  // pushed, not yet handed to the surface
    std::uint64_t skipped = 0;
    RECT rect{};
    bool highlight = false;
    bool paused = false;
    bool presentQueued = false;
    bool firstPosted = false;
    HWND32 hwnd = 0;
    UINT msgBase = 0;
    I420ToBgra converter;  // remote pictures, at their own size or scaled
    ImagePool images;
    std::uint64_t converted = 0;
    WORD mediaId = 0;
    // ShowLatest: the newest picture not yet converted, and whether a
    // converted one is still on its way to the window.
    FramePtr newest;
    bool handingOver = false;
    bool converting = false;  // the converter thread runs (ShowLatest's pictures)
    bool stop = false;
    std::condition_variable wake;  // the converter's
  };
  // The converter thread of ShowLatest.
  static void ConvertLatest(const std::shared_ptr<State>& state, WORD mediaId);
  // The picture, converted to the rectangle's size (the picture's own when
  // the rectangle is empty or too large) with the scaler's flags into an
  // image of the pool; null on failure.
  static QImage Convert(I420ToBgra& converter, ImagePool& pool, const VideoFrame& frame, const RECT& rect,
                        int flags);
  // The size a picture is converted to for rect.
  static QSize TargetSize(const VideoFrame& frame, const RECT& rect);
  // Converts into image at its size; false on failure (a picture too small
  // to show among them).
  static bool ConvertInto(I420ToBgra& converter, const VideoFrame& frame, QImage& image, int flags);
  // The own picture's way: converted at its size, then resampled (PictureScaler).
  static bool ConvertInto(PictureScaler& scaler, const VideoFrame& frame, QImage& image, int flags);
  // Under the lock: a remote picture converted straight into the window's
  // own drawing memory and shown (IDirectVideoTarget); false: the window
  // does not draw for itself now, the picture goes the surface's way.
  static bool DrawDirect(State& state, const FramePtr& frame);
  // Under the lock: a converted picture joins the queue for the window.
  // true: a present must be scheduled.
  static bool Queue(State& state, QImage image, const FramePtr& frame);
  // GUI thread: hands the next waiting picture to the window.
  static void Present(const std::shared_ptr<State>& state);
  // The window has a picture waiting: the next turn hands it over.
  static void SchedulePresent(const std::shared_ptr<State>& state);

  WORD m_mediaId;
  std::shared_ptr<State> m_state;
  std::once_flag m_converterStarted;
  std::thread m_converter;
};

}  // namespace kz::media
