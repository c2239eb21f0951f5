#include "video/DlgVideo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/media/VideoRender.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

using kz::video::ASPECT_FILL;

namespace {

QRect Q(const RECT& rc) { return kz::wnd::ToQRect(rc); }

QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF ReadNameColor() {
  const QString ini = g_ConfigManger.GetClientIniPath();
  if (ini.isEmpty()) return 0;
  auto read = [&](const char* key) { return kz::profile::ReadInt(ini, "VideoTextColor", key, 0); };
  return RGB(read("red"), read("green"), read("blue"));
}

}  // namespace

CDlgVideo::CDlgVideo(QWidget* parent, int kind) : kz::CWndBase(parent), m_nKind(kind), m_pDockParent(parent) {
  // The tile paints every pixel itself; Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  m_nameColor = ReadNameColor();
  kz::media::RegisterVideoSurface(GetSafeHwnd(), this);
  OnMessage(WM_VIDEO_FIRSTFRAME, [this](WPARAM, LPARAM) -> LRESULT {
    m_bFirstFrame = 1;
    update();
    return 0;
  });
  OnMessage(kz::video::WM_VIDEO_STOPFOREVIDEO, [this](WPARAM, LPARAM) -> LRESULT {
    OnStopRecForeVideo();
    return 1;
  });
  OnMessage(kz::video::WM_VIDEO_RECVNOTICE, [](WPARAM, LPARAM) -> LRESULT { return 1; });
}

CDlgVideo::~CDlgVideo() {
  kz::media::UnregisterVideoSurface(GetSafeHwnd());
  m_pRender = nullptr;
  m_wMediaID = 0;
}

std::unique_ptr<kz::video::ILayoutTile> CDlgVideo::CreateLayoutTile(int index, QWidget* parent) {
  auto tile = std::make_unique<CDlgVideo>(parent, kz::video::VIDEO_TILE_LAYOUT);
  tile->SetWindowTag(index);
  return tile;
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

void CDlgVideo::SetMediaID(WORD mediaId) {
  m_pRender = nullptr;
  m_frame = QImage();
  m_wMediaID = mediaId;
  if (mediaId == 0) {
    m_bHover = false;
    m_bFirstFrame = 0;
    m_nRecvParam = 0;
    m_nAspect = ASPECT_FILL;
    m_bPaused = 0;
  }
  UpdateLabel();
  update();
}

void CDlgVideo::SetNextMediaID(WORD mediaId, bool stopPrevious) {
  if (m_wNextMediaID != 0 && stopPrevious && m_pHost != nullptr)
    m_pHost->ReleasePendingVideo(m_wNextMediaID, m_nIndex);
  m_wNextMediaID = mediaId;
}

void CDlgVideo::SetRender(void* renderer) {
  if (renderer == nullptr) {
    m_pRender = nullptr;
    m_frame = QImage();
    update();
    return;
  }
  if (m_wMediaID == 0) return;
  m_pRender = static_cast<IVideoRender*>(renderer);
  ApplyVideoRect();
  if (m_nKind == kz::video::VIDEO_TILE_FLOAT) m_bLabelShown = false;
  update();
}

void CDlgVideo::SetCaption(const QString& caption) {
  // The caption is cut to what the name label can hold.
  m_strCaption = caption.left(69);
  UpdateLabel();
  update(Q(kz::video::NameLabelRect(kz::wnd::GetClientRect(this), g_fExchangePW)));
}

void CDlgVideo::SetVideoPaused(int paused) {
  m_bPaused = paused;
  if (!paused) m_bFirstFrame = 0;
  UpdateLabel();
  update();
}

void CDlgVideo::SetEnlarged(int enlarged) {
  m_bEnlarged = enlarged;
  ApplyVideoRect();
}

void CDlgVideo::SetNameShown(int shown) {
  if (shown == m_bNameShown || m_strCaption.isEmpty() || m_pRender == nullptr) return;
  m_bNameShown = shown;
  UpdateLabel();
  update();
}

void CDlgVideo::SetNameColor(COLORREF color) {
  m_nameColor = color;
  if (m_bNameShown && !m_strCaption.isEmpty() && m_pRender != nullptr) {
    UpdateLabel();
    update();
  }
}

void CDlgVideo::ShowNameLabel(BOOL show) {
  m_bLabelShown = show && LabelAllowed();
  update();
}

bool CDlgVideo::IsNameVisible() const {
  const QWidget* main = m_pDockParent != nullptr ? m_pDockParent->window() : window();
  return m_bSizeOk && main != nullptr && main->isVisible();
}

bool CDlgVideo::LabelAllowed() const {
  const QWidget* main = m_pDockParent != nullptr ? m_pDockParent->window() : window();
  return g_AppInfo.nShowVideoName != 0 && m_bNameShown && m_nKind == kz::video::VIDEO_TILE_LAYOUT &&
         !(main != nullptr && main->isMinimized()) && m_wMediaID != 0 && m_bPaused == 0 && IsNameVisible();
}

void CDlgVideo::UpdateLabel() { m_bLabelShown = LabelAllowed(); }

void CDlgVideo::PostEnlarge() {
  if (m_pHost != nullptr) m_pHost->OnTileEnlarge(this, m_wMediaID, m_bEnlarged);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void CDlgVideo::MoveTo(const RECT& rc, bool repaint) {
  kz::wnd::MoveWindow(this, rc);
  // Where the tile is in its top-level window: what a screenshot of the
  // meeting window is checked against.
  const QPoint origin = isWindow() ? QPoint(0, 0) : mapTo(window(), QPoint(0, 0));
  LOG_DEBUG("CDlgVideo::MoveTo tag=%d media=%d window rect=%d,%d,%d,%d", m_nIndex, m_wMediaID, origin.x(),
            origin.y(), width(), height());
  if (repaint) update();
}

void CDlgVideo::SetPopupMode(bool popup) {
  if (popup == IsPopupMode()) return;
  const bool visible = isVisible();
  if (popup) {
    // Floating: a frameless tool window over the main window, never smaller
    // than a readable picture.
    setParent(m_pDockParent != nullptr ? m_pDockParent->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint);
    setMinimumSize(kz::video::kFloatMinWidth, kz::video::kFloatMinHeight);
    setWindowOpacity(254.0 / 255.0);
  } else {
    setMinimumSize(0, 0);
    setParent(m_pDockParent, Qt::Widget);
    setWindowOpacity(1.0);
  }
  if (visible) show();
}

void CDlgVideo::ApplyVideoRect() {
  const bool fullClient = m_bEnlarged || m_nKind == kz::video::VIDEO_TILE_FLOAT;
  m_rcVideo = kz::video::VideoRect(kz::wnd::GetClientRect(this), fullClient, false, m_nAspect);
  if (m_pRender != nullptr) m_pRender->SetRect(&m_rcVideo);
  m_bSizeOk = m_rcVideo.Width() >= 10 && m_rcVideo.Height() >= 10;
}

void CDlgVideo::ApplyAspect(int mode) {
  if (mode < kz::video::ASPECT_FILL || mode > kz::video::ASPECT_16_9) return;
  m_nAspect = mode;
  const RECT rc = kz::video::VideoRect(kz::wnd::GetClientRect(this), m_bEnlarged != 0, false, mode);
  m_rcVideo = rc;
  if (m_pRender != nullptr) m_pRender->SetRect(&rc);
  update();
}

void CDlgVideo::RepositionOverlays(int /*unused*/) {
  const RECT R = kz::wnd::GetWindowRect(this);
  m_rcCycleIcon = kz::video::CycleIconRect(R, g_fExchangePW);
  m_rcNameLabel = kz::video::NameLabelRect(R, g_fExchangePW);
}

void CDlgVideo::resizeEvent(QResizeEvent* e) {
  kz::CWndBase::resizeEvent(e);
  RepositionOverlays(-1);
  ApplyVideoRect();
  UpdateLabel();
  update();
}

void CDlgVideo::moveEvent(QMoveEvent* e) {
  kz::CWndBase::moveEvent(e);
  RepositionOverlays(-1);
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void CDlgVideo::PresentVideoFrame(const QImage& frame, const RECT& rect, bool highlight) {
  if (m_pRender == nullptr || m_wMediaID == 0 || m_bPaused) return;
  m_frame = frame;
  m_rcFrame = rect;
  m_bHighlight = highlight;
  // Qt merges the requests of one turn of the event loop into one paint.
  const RECT target = (rect.Width() > 0 && rect.Height() > 0) ? rect : m_rcVideo;
  update(Q(target));
}

void CDlgVideo::PaintPlaceholder(QPainter& p, const RECT& client) {
  p.fillRect(Q(client), QColor(248, 248, 248));
  const double s = g_fExchangePW > 0 ? g_fExchangePW : 1.0;
  const QImage* img = m_bPaused ? g_ConfigManger.LoadScaledPNG(1040) : g_ConfigManger.LoadPNG(196);
  const bool english = g_ConfigManger.GetLanguage() == LANGUAGE_ENGLISH;
  const int boxW = static_cast<int>((m_bPaused ? 200 : (english ? 86 : 56)) * s);
  const QString text = m_bPaused ? m_strCaption : GetLangText(2947);
  if (img != nullptr && !img->isNull()) {
    const auto place = kz::video::PlaceholderLayout(client, img->width(), img->height(), boxW, s);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(Q(place.image), *img);
    QFont font = g_fontDefault;
    font.setPixelSize(std::max(1, static_cast<int>(16 * s)));
    p.setFont(font);
    p.setPen(QColor(205, 204, 204));
    // The box is a minimum; a longer text stays centred rather than cut.
    QRect box = Q(place.text);
    box.setLeft(0);
    box.setRight(width());
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  p.setPen(QPen(QColor(232, 232, 232), 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

void CDlgVideo::paintEvent(QPaintEvent* /*e*/) {
  ++m_nPaints;
  QPainter p(this);
  const RECT client = kz::wnd::GetClientRect(this);
  if (m_pRender == nullptr) {
    PaintPlaceholder(p, client);
  } else {
    const RECT inner{1, 1, client.right - 1, client.bottom - 1};
    // Before the first picture the tile is black, as are the letter-box bars.
    if (!m_bFirstFrame || m_frame.isNull() || m_nAspect != ASPECT_FILL)
      p.fillRect(m_bEnlarged ? Q(client) : Q(inner), Qt::black);
    if (!m_frame.isNull()) {
      const RECT want = (m_rcFrame.Width() > 0 && m_rcFrame.Height() > 0) ? m_rcFrame : m_rcVideo;
      const QRect target = Q(want);
      // The decoding thread already scaled the picture to the rectangle;
      // anything else is drawn scaled without smoothing to stay cheap.
      if (m_frame.size() == target.size())
        p.drawImage(target.topLeft(), m_frame);
      else
        p.drawImage(target, m_frame);
    }
    if (!m_bEnlarged) {
      p.setPen(QColor(232, 232, 232));
      p.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }
    if (m_bHighlight) {
      p.setPen(QPen(QColor(0x33, 0x85, 0xED), 2));
      p.drawRect(Q(m_rcVideo).adjusted(1, 1, -1, -1));
    }
  }
  if (m_bLabelShown && !m_strCaption.isEmpty()) {
    const double s = g_fExchangePW > 0 ? g_fExchangePW : 1.0;
    const QRect label(0, 0, static_cast<int>(170 * s), static_cast<int>(45 * s));
    QFont font = g_fontDefault;
    font.setPixelSize(std::max(1, static_cast<int>(14 * s)));
    p.setFont(font);
    const QString shown = QFontMetrics(font).elidedText(m_strCaption, Qt::ElideRight, label.width() - 16);
    const QRect band(label.left() + 4, label.top() + 4, QFontMetrics(font).horizontalAdvance(shown) + 12,
                     QFontMetrics(font).height() + 6);
    p.fillRect(band, QColor(0, 0, 0, 110));
    p.setPen(m_nameColor == 0 ? QColor(Qt::white) : ToColor(m_nameColor));
    p.drawText(band, Qt::AlignCenter, shown);
  }
  if (m_bCycleIconShown) {
    const RECT R = kz::wnd::GetWindowRect(this);
    RECT icon = m_rcCycleIcon;
    icon.left -= R.left, icon.right -= R.left, icon.top -= R.top, icon.bottom -= R.top;
    p.fillRect(Q(icon), QColor(0x33, 0x85, 0xED, 200));
  }
}

// ---------------------------------------------------------------------------
// Mouse and keys
// ---------------------------------------------------------------------------

int CDlgVideo::OnNcHitTest(QPoint screenPt) {
  if (m_nKind != kz::video::VIDEO_TILE_LAYOUT || !IsPopupMode()) return HTCLIENT;
  const QPoint pt = mapFromGlobal(screenPt);
  // The 7-pixel border is not a handle; the body drags the floating tile.
  const bool body = pt.x() >= 7 && pt.y() >= 7 && pt.x() < width() - 7 && pt.y() < height() - 7;
  return body ? HTCAPTION : HTCLIENT;
}

void CDlgVideo::mousePressEvent(QMouseEvent* e) {
  if (m_nKind != kz::video::VIDEO_TILE_LAYOUT || e->button() != Qt::LeftButton) {
    if (m_nKind != kz::video::VIDEO_TILE_PREVIEW) kz::CWndBase::mousePressEvent(e);
    return;
  }
  if (IsPopupMode()) {
    kz::CWndBase::mousePressEvent(e);
    return;
  }
  m_bDragArmed = m_wMediaID != 0 && m_pHost != nullptr && m_pHost->CanDrag();
  m_pressGlobal = e->globalPosition().toPoint();
  e->accept();
}

void CDlgVideo::mouseReleaseEvent(QMouseEvent* e) {
  if (m_bDragArmed && e->button() == Qt::LeftButton) {
    m_bDragArmed = false;
    const QPoint to = e->globalPosition().toPoint();
    if ((to - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance() && m_pHost != nullptr) {
      m_pHost->OnTileDrop(POINT{m_pressGlobal.x(), m_pressGlobal.y()}, POINT{to.x(), to.y()});
    }
    e->accept();
    return;
  }
  kz::CWndBase::mouseReleaseEvent(e);
}

void CDlgVideo::mouseMoveEvent(QMouseEvent* e) {
  if (m_nKind != kz::video::VIDEO_TILE_PREVIEW && m_wMediaID != 0 && !m_bHover) {
    m_bHover = m_nKind == kz::video::VIDEO_TILE_FLOAT ||
               (!m_bCycling && m_pHost != nullptr && m_pHost->CanEnlarge());
  }
  kz::CWndBase::mouseMoveEvent(e);
}

void CDlgVideo::leaveEvent(QEvent* e) {
  m_bHover = false;
  kz::CWndBase::leaveEvent(e);
}

RECT CDlgVideo::GetHoverPanelRect() const {
  return kz::video::HoverPanelRect(kz::wnd::GetWindowRect(this), g_fExchangePW, 10);
}

void CDlgVideo::mouseDoubleClickEvent(QMouseEvent* e) {
  m_bDragArmed = false;
  if (m_nKind != kz::video::VIDEO_TILE_LAYOUT || IsPopupMode() || m_pHost == nullptr || !m_pHost->CanEnlarge()) return;
  if (m_wMediaID == 0 && !m_bEnlarged) return;
  m_bEnlarged = m_bEnlarged ? 0 : 1;
  PostEnlarge();
  e->accept();
}

bool CDlgVideo::PreTranslateKey(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space) return true;
  return (e->modifiers() & Qt::ControlModifier) && key != Qt::Key_ScrollLock;
}

void CDlgVideo::StopCycling(BOOL /*leave*/) {
  m_bCycling = 0;
  m_bCycleIconShown = false;
  if (m_wNextMediaID != 0 && m_pHost != nullptr) m_pHost->ReleasePendingVideo(m_wNextMediaID, m_nIndex);
  m_wNextMediaID = 0;
  if (m_pHost != nullptr) m_pHost->OnTileStoppedCycling(this, m_wMediaID);
  update();
}

void CDlgVideo::OnStopRecForeVideo() {
  // Only a polling tile waiting for its next video switches.
  if (!m_bCycling || m_wNextMediaID == 0) return;
  const WORD next = m_wNextMediaID;
  const WORD current = m_wMediaID;
  if (current != 0 && m_pHost != nullptr) m_pHost->ReleasePendingVideo(current, -1);
  LOG_DEBUG("OnStopRecForeVideo接收到底层消息2，hwnd=%x", GetSafeHwnd());
  SetMediaID(next);
  m_wNextMediaID = 0;
  m_bFirstFrame = 1;
}
