#include "components/media/VideoRenderer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kz::media {

IVideoSurface* FindVideoSurface(HWND32 hwnd);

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
  std::lock_guard lock(m_state->lock);
  sws_freeContext(m_state->sws);
  m_state->sws = nullptr;
  // A present still queued holds only a weak reference and finds nothing to do.
}

void VideoRenderer::PushFrame(const FramePtr& frame) {
  if (!frame) return;
  QImage image(frame->width, frame->height, QImage::Format_RGB32);
  bool queue = false;
  {
    std::lock_guard lock(m_state->lock);
    if (m_state->paused) return;
    m_state->sws =
        sws_getCachedContext(m_state->sws, frame->width, frame->height, AV_PIX_FMT_YUV420P, frame->width,
                             frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_state->sws) return;
    const uint8_t* src[3] = {frame->Y(), frame->U(), frame->V()};
    int srcStride[3] = {frame->width, frame->width / 2, frame->width / 2};
    uint8_t* dst[1] = {image.bits()};
    int dstStride[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(m_state->sws, src, srcStride, 0, frame->height, dst, dstStride);
    m_state->latest = std::move(image);
    queue = !m_state->presentQueued;
    m_state->presentQueued = true;
  }
  auto* app = QCoreApplication::instance();
  if (!queue || !app) return;
  // Painting belongs to the GUI thread; the latest frame wins when it is slow.
  std::weak_ptr<State> weak = m_state;
  QMetaObject::invokeMethod(
      app,
      [weak, id = m_mediaId] {
        if (auto state = weak.lock()) Present(state, id);
      },
      Qt::QueuedConnection);
}

void VideoRenderer::Present(const std::shared_ptr<State>& state, WORD mediaId) {
  QImage image;
  RECT rect;
  HWND32 hwnd;
  UINT msgBase;
  bool highlight, first = false;
  {
    std::lock_guard lock(state->lock);
    state->presentQueued = false;
    image = state->latest;
    rect = state->rect;
    highlight = state->highlight;
    hwnd = state->hwnd;
    msgBase = state->msgBase;
    if (!image.isNull() && !state->firstPosted) first = state->firstPosted = true;
  }
  if (image.isNull()) return;
  if (IVideoSurface* surface = FindVideoSurface(hwnd)) surface->PresentVideoFrame(image, rect, highlight);
  // The first picture carries its size: width in the low word, height in the high word.
  if (first)
    kz::PostMessage(hwnd, msgBase, mediaId,
                    static_cast<LPARAM>((image.width() & 0xFFFF) | ((image.height() & 0xFFFF) << 16)));
}

void VideoRenderer::SetPaused(bool paused) {
  std::lock_guard lock(m_state->lock);
  m_state->paused = paused;
}

void VideoRenderer::Repaint() {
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
  QImage image;
  {
    std::lock_guard lock(m_state->lock);
    image = m_state->latest;
  }
  return !image.isNull() && image.save(path) ? 1 : 0;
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
