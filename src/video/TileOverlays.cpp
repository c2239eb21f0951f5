/*
 * Paints the participant's name and the status icon over a video tile. The label draws its text
 * into an image and blends that on later paints, until the text, colour, size or pixel ratio
 * changes. The icon takes its picture through PaintImage, which stores the pointer and the opacity
 * and requests a repaint. The polling flag decides both which picture is loaded and whether clicks
 * go through to the tile or close the video.
 */
#include "video/TileOverlays.h"

#include <QMouseEvent>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"

namespace {
double Scale() {
  return kz::ui::SafeScale(g_fExchangePW);
}
}  // namespace

// =============================================================================
// Name label
// =============================================================================

CDlgUserName::CDlgUserName(QWidget* parent) : QWidget(parent) {
  // Mouse input passes through the label to the tile under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  const QSize size = LabelSize(Scale());
  setGeometry(0, static_cast<int>(70 * Scale()), size.width(), size.height());
  m_font = g_fontDefault;
  const int s = static_cast<int>(Scale());
  // The scale is cut to a whole number first, so the font grows in steps: 16 pixels at scale 1 or
  // 1.5, 28 at scale 2.
  m_font.setPixelSize(12 + 4 * s * s);
}

QSize CDlgUserName::LabelSize(double s) {
  return {static_cast<int>(170 * s), static_cast<int>(45 * s)};
}

// The repaint requested here finds that the colour differs from m_textColor and draws the text
// anew.
void CDlgUserName::SetColor(COLORREF color) {
  m_red = GetRValue(color);
  m_green = GetGValue(color);
  m_blue = GetBValue(color);
  update();
}

void CDlgUserName::paintEvent(QPaintEvent* /*e*/) {
  // Leaves the stored image alone, so the same text set again later can still use it.
  if (m_strText.isEmpty()) return;
  // The label is painted again with every picture of its tile: the text is
  // laid out and drawn once into an image, which each paint then only blends.
  const qreal dpr = devicePixelRatioF();
  const QColor color(m_red, m_green, m_blue);
  // The image is sized in device pixels to stay sharp: a 170x45 label at pixel ratio 1.5 needs
  // 255x68.
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (m_text.isNull() || m_textDrawn != m_strText || m_textColor != color || m_text.size() != pixels ||
      m_text.devicePixelRatio() != dpr) {
    ++m_nTextPaints;
    m_text = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter below works in the widget's logical coordinates.
    m_text.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels; without the fill they would show around the text.
    m_text.fill(Qt::transparent);
    m_textDrawn = m_strText;
    m_textColor = color;
    QPainter t(&m_text);
    t.setRenderHint(QPainter::TextAntialiasing);
    t.setRenderHint(QPainter::Antialiasing);
    t.setFont(m_font);
    t.setPen(color);
    const int left = static_cast<int>(8 * Scale());
    t.drawText(QRect(left, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_strText);
  }
  QPainter(this).drawImage(0, 0, m_text);
}

// =============================================================================
// Status icon
// =============================================================================

CDlgVideoStatus::CDlgVideoStatus(int polling, QWidget* parent)
    : QWidget(parent), m_bPolling(polling == 1 ? 1 : 0) {
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  // A polling mark is only a mark: clicks reach the tile.
  if (m_bPolling) setAttribute(Qt::WA_TransparentForMouseEvents);
  const int side = static_cast<int>(22 * Scale());
  setGeometry(0, 0, side, side);
  PaintImage(ImageForLanguage(), true, 100);
}

// The close mark is the same in every language. The polling mark has its own picture for English
// and traditional Chinese, and every other language gets 986.
const QImage* CDlgVideoStatus::ImageForLanguage() const {
  if (!m_bPolling) return g_ConfigManger.LoadPNG(918);
  switch (g_ConfigManger.GetLanguage()) {
    case LANGUAGE_ENGLISH:
      return g_ConfigManger.LoadPNG(1004);
    case LANGUAGE_TRADITIONAL_CHINESE:
      return g_ConfigManger.LoadPNG(1010);
    default:
      return g_ConfigManger.LoadPNG(986);
  }
}

// Any mode other than 1 counts as the close mark. The picture shown is not changed here: a resize
// or, in polling mode, RefreshImage loads the one for the new mode.
void CDlgVideoStatus::SetPollingMode(int mode) {
  const int polling = mode == 1 ? 1 : 0;
  if (polling == m_bPolling) return;
  m_bPolling = polling;
  setAttribute(Qt::WA_TransparentForMouseEvents, m_bPolling != 0);
}

void CDlgVideoStatus::RefreshImage() {
  if (m_bPolling) PaintImage(ImageForLanguage(), true, 100);
}

int CDlgVideoStatus::PaintImage(const QImage* image, bool /*full*/, int percent) {
  if (image == nullptr || image->isNull()) {
    // Dropping the old picture makes paintEvent draw nothing, instead of leaving an outdated mark
    // on the tile.
    m_pShown = nullptr;
    update();
    return 0;
  }
  if (percent < 0 || percent > 100) percent = 100;
  // Maps percent to 0..254: 50 gives 127, which paintEvent turns into an opacity of about one
  // half.
  m_nAlpha = static_cast<int>(percent * 2.54);
  // Only the pointer is kept, so the image must stay alive until another one replaces it.
  m_pShown = image;
  update();
  return 1;
}

void CDlgVideoStatus::paintEvent(QPaintEvent* /*e*/) {
  if (m_pShown == nullptr) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(m_nAlpha / 255.0);
  // The picture is stretched over the whole window.
  p.drawImage(rect(), *m_pShown);
}

void CDlgVideoStatus::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Loads the picture for the current mode and language again, and resets the opacity to 100
  // percent whatever an earlier PaintImage call had set.
  PaintImage(ImageForLanguage(), true, 100);
}

void CDlgVideoStatus::mousePressEvent(QMouseEvent* e) {
  if (!m_bPolling && e->button() == Qt::LeftButton) {
    // The mark hides before the callback runs, and nothing of this widget is used after the
    // callback returns.
    hide();
    e->accept();
    if (m_onClose) m_onClose();
    return;
  }
  // The base class ignores the press, so Qt offers it to the tile, for instance after a right
  // click on the close mark.
  QWidget::mousePressEvent(e);
}
