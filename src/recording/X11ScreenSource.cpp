/*
 * Reads a rectangle of the X screen through an x11::ScreenGrabber held behind Impl. Open makes the
 * grabber, SetArea fits the wanted rectangle into the root window and keeps it in m_area, and Grab
 * reads that area, after which Pixels and Stride describe the picture. With no open grabber these
 * calls give false, null or zero.
 */
#include "recording/X11ScreenSource.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/x11/ScreenGrabber.h"

namespace kz::recording {

struct CX11ScreenSource::Impl {
  std::unique_ptr<x11::ScreenGrabber> grabber;
};

CX11ScreenSource::CX11ScreenSource() : m(std::make_unique<Impl>()) {}

CX11ScreenSource::~CX11ScreenSource() = default;

bool CX11ScreenSource::Open(const std::string& display) {
  Close();
  auto grabber = std::make_unique<x11::ScreenGrabber>(display.c_str());
  // The grabber is stored only once its display is open, so a non-null pointer is what IsOpen
  // takes as open.
  if (!grabber->IsOpen()) return false;
  m->grabber = std::move(grabber);
  return true;
}

void CX11ScreenSource::Close() {
  m->grabber.reset();
}

bool CX11ScreenSource::IsOpen() const {
  return m->grabber != nullptr;
}

ScreenRect CX11ScreenSource::RootRect() const {
  if (!m->grabber) return {};
  const QRect r = m->grabber->ScreenRect();
  return {r.x(), r.y(), r.width(), r.height()};
}

bool CX11ScreenSource::WindowRect(unsigned long window, ScreenRect* rect) const {
  if (!m->grabber) return false;
  const QRect r = m->grabber->WindowRect(window);
  // An empty rectangle counts as a missing window, and *rect keeps its old value.
  if (r.isEmpty()) return false;
  *rect = {r.x(), r.y(), r.width(), r.height()};
  return true;
}

bool CX11ScreenSource::SetArea(const ScreenRect& want) {
  if (!m->grabber) return false;
  const ScreenRect root = RootRect();
  ScreenRect a = want;
  // On a root 1920 wide, x = 1910 becomes 1904 and the width is then cut to 16. The inner max
  // keeps the upper bound from going below 0 on a tiny root, which the size test then refuses.
  a.x = std::clamp(a.x, 0, std::max(0, root.width - 16));
  a.y = std::clamp(a.y, 0, std::max(0, root.height - 16));
  a.width = std::min(a.width, root.width - a.x);
  a.height = std::min(a.height, root.height - a.y);
  if (a.width < 16 || a.height < 16) return false;
  m_area = a;
  const int depth = m->grabber->Depth();
  if (depth != 24 && depth != 32) {
    LOG_WARN("recording: screen depth %d is not supported", depth);
    return false;
  }
  return true;
}

bool CX11ScreenSource::Grab() {
  if (!m->grabber || m_area.width <= 0) return false;
  if (!m->grabber->Grab(QRect(m_area.x, m_area.y, m_area.width, m_area.height))) return false;
  if (m_bDrawCursor) m->grabber->DrawCursor();
  return true;
}

const std::uint8_t* CX11ScreenSource::Pixels() const {
  return m->grabber ? m->grabber->Pixels() : nullptr;
}

int CX11ScreenSource::Stride() const {
  return m->grabber ? m->grabber->Stride() : 0;
}

bool CX11ScreenSource::UsesShm() const {
  return m->grabber && m->grabber->UsesShm();
}

}  // namespace kz::recording
