/*
 * Paints a button from one of two images over an optional rounded body, replacing the caption
 * drawing of the base class. Each image has a raw pointer used for drawing and, when it was read
 * from a file, an owning pointer that keeps it alive; SetNormal and SetHover change both together.
 * The file and id loaders go through these two and end in SetBkColor, which redraws.
 */
#include "ui/JVGdiBtnImage.h"

#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"

CJVGdiBtnImage::CJVGdiBtnImage(QWidget* parent, int nID) : CJVGdiBtn(parent, nID) {}

CJVGdiBtnImage::~CJVGdiBtnImage() = default;

CJVGdiBtnImage* CJVGdiBtnImage::SetBkColor(bool bUse, COLORREF clr) {
  m_bUseImageBk = bUse;
  if (bUse) m_clrImageBk = clr;
  Redraw();
  return this;
}

void CJVGdiBtnImage::SetNormal(const QImage* image, std::unique_ptr<QImage> owned) {
  m_pImage = image;
  m_ownImage = std::move(owned);  // drops a previous file image; cached images are never owned
}

void CJVGdiBtnImage::SetHover(const QImage* image, std::unique_ptr<QImage> owned) {
  m_pHoverImage = image;
  m_ownHoverImage = std::move(owned);
}

CJVGdiBtnImage* CJVGdiBtnImage::SetImageFile(const QString& normal, const QString& hover, bool bUse,
                                             COLORREF clr) {
  if (!normal.isNull()) {
    auto img = std::make_unique<QImage>(normal);
    // The raw pointer is taken before the move, because img could already be empty if both were
    // written as arguments of one call.
    const QImage* p = img.get();
    SetNormal(p, std::move(img));
  }
  if (!hover.isNull()) {
    auto img = std::make_unique<QImage>(hover);
    const QImage* p = img.get();
    SetHover(p, std::move(img));
  }
  return SetBkColor(bUse, clr);
}

CJVGdiBtnImage* CJVGdiBtnImage::SetImageId(UINT nNormal, UINT nHover, bool bUse, COLORREF clr) {
  // Passing nullptr as the owner also frees an image loaded earlier from a file.
  if (nNormal) SetNormal(g_ConfigManger.LoadPNG(nNormal), nullptr);
  if (nHover) SetHover(g_ConfigManger.LoadPNG(nHover), nullptr);
  return SetBkColor(bUse, clr);
}

void CJVGdiBtnImage::FreeImage() {
  SetNormal(nullptr, nullptr);
}

CJVGdiBtnImage* CJVGdiBtnImage::SetShowHover(bool bShow) {
  m_bShowHover = bShow;
  Redraw();
  return this;
}

CJVGdiBtnImage* CJVGdiBtnImage::SetFullSize() {
  m_bHalfSize = 0;
  return this;
}

void CJVGdiBtnImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  if (m_clrImageBk != 0) {
    const QColor c = ColorFromRef(m_clrImageBk);
    DrawRoundRect(p, 0, 0, width(), height(), 5, c, 1, true, c);
  }
  // Both states need the normal image, because its size also places the second one. Without it, or
  // when its file failed to load, only the body shows.
  if (!m_pImage || m_pImage->isNull()) return;
  const double s = g_SkinStyle.dScale > 0 ? g_SkinStyle.dScale : g_fExchangePW;
  if (m_bShowHover && m_pHoverImage && !m_pHoverImage->isNull()) {
    const QRect r = kz::ui::GdiImagePlacement(size(), m_pImage->size(), s, m_bHalfSize, false);
    p.drawImage(r, *m_pHoverImage);
    return;
  }
  p.drawImage(kz::ui::GdiImagePlacement(size(), m_pImage->size(), s, m_bHalfSize, true), *m_pImage);
}
