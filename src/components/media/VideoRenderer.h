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
  HWND32 Window() const { return m_hwnd; }
  UINT MessageBase() const { return m_msgBase; }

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
    SwsContext* sws = nullptr;
  };
  static void Present(const std::shared_ptr<State>& state, WORD mediaId, HWND32 hwnd, UINT msgBase);

  WORD m_mediaId;
  HWND32 m_hwnd;
  UINT m_msgBase;
  std::shared_ptr<State> m_state;
};

}  // namespace kz::media
