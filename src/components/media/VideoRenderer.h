// Renderer of one media id into one window: keeps the latest frame and hands
// it to the window's surface on the GUI thread.
#pragma once

#include <QImage>
#include <memory>
#include <mutex>

#include "components/media/VideoFrame.h"
#include "components/media/VideoRender.h"

struct SwsContext;

namespace kz::media {

class VideoRenderer final : public IVideoRender {
 public:
  VideoRenderer(WORD mediaId, HWND32 hwnd, UINT msgBase);
  ~VideoRenderer();

  // Any thread: converts the frame and schedules a present on the GUI thread.
  void PushFrame(const FramePtr& frame);
  void SetPaused(bool paused);
  // A new receive of the same media id: later pictures go to hwnd, and the
  // first of them is announced with msgBase. The object stays the same, so a
  // window still holding it never holds a dangling renderer.
  void Retarget(HWND32 hwnd, UINT msgBase);

  void Repaint() override;
  int SaveSnapshot(const QString& path) override;
  void SetRect(const RECT* rect) override;
  void SetHighlight(bool on) override;

 private:
  struct State {
    std::mutex lock;
    QImage latest;
    RECT rect{};
    bool highlight = false;
    bool paused = false;
    bool presentQueued = false;
    bool firstPosted = false;
    HWND32 hwnd = 0;
    UINT msgBase = 0;
    SwsContext* sws = nullptr;
  };
  static void Present(const std::shared_ptr<State>& state, WORD mediaId);

  WORD m_mediaId;
  std::shared_ptr<State> m_state;
};

}  // namespace kz::media
