#include "video/DlgVideo.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <any>
#include <system_error>
#include <thread>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/media/PictureCounts.h"
#include "components/media/VideoRender.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/widgets/WndBase.h"
#include "ui/ControlStateRules.h"
#include "ui/DlgPopSwitch.h"
#include "video/DlgCameraCtrl.h"
#include "video/DlgSpeek.h"
#include "video/DlgVoiceIncentive.h"
#include "video/TileOverlays.h"
#include "video/VideoPane.h"

using kz::video::ASPECT_FILL;

namespace {

QRect Q(const RECT& rc) { return kz::wnd::ToQRect(rc); }

kz::video::CameraPadFactory& PadFactory() {
  static kz::video::CameraPadFactory factory;
  return factory;
}

// The meeting's camera pad as the tile sees it; it lives as long as the pad.
class CCameraPadAdapter final : public QObject, public kz::video::ICameraPad {
 public:
  CCameraPadAdapter(CDlgCameraCtrl* pad, QWidget* tile) : QObject(pad), m_pad(pad), m_tile(tile) {}
  QWidget* Widget() override { return m_pad; }
  void SetMediaID(WORD mediaId) override { m_pad->SetMediaID(mediaId, m_tile); }

 private:
  CDlgCameraCtrl* m_pad;
  QWidget* m_tile;
};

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
  OnMessage(kz::video::kSnapshotSavedMsg, [this](WPARAM saved, LPARAM, std::any& path) -> LRESULT {
    if (auto* p = std::any_cast<QString>(&path)) OnSnapshotSaved(saved != 0, *p);
    return 0;
  });
  OnMessage(WM_VIDEO_FIRSTFRAME, [this](WPARAM, LPARAM) -> LRESULT {
    m_bFirstFrame = 1;
    update();
    return 0;
  });
  OnMessage(kz::video::kVideoPaneMsg, [this](WPARAM, LPARAM) -> LRESULT {
    if (m_pPane != nullptr) m_pPane->OnShowMessage();
    // The pane draws the pictures now: the one kept for painting here is of
    // no more use (the renderer hands one over again when the pane goes).
    if (m_pPane != nullptr && m_pPane->IsShown()) m_frame = QImage();
    return 0;
  });
  OnMessage(kz::video::WM_VIDEO_STOPFOREVIDEO, [this](WPARAM, LPARAM) -> LRESULT {
    OnStopRecForeVideo();
    return 1;
  });
  OnMessage(kz::video::WM_VIDEO_RECVNOTICE, [](WPARAM, LPARAM) -> LRESULT { return 1; });
  OnMessage(kz::video::WM_CAMERACTRL_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    CloseCameraPad();
    return 0;
  });
  // Commands of the tile menu.
  OnMessage(0x0111, [this](WPARAM w, LPARAM) -> LRESULT {
    OnMenuCommand(static_cast<int>(LOWORD(w)));
    return 0;
  });
  setAttribute(Qt::WA_AcceptTouchEvents);
  CreateOverlays();
}

void CDlgVideo::CreateOverlays() {
  // Overlays are children of the tile: painted over the video, moved and
  // stacked with it, never windows of their own.
  m_pNameLabel = new CDlgUserName(this);
  m_pNameLabel->SetOwner(this);
  m_pNameLabel->hide();
  if (m_nKind == kz::video::VIDEO_TILE_PREVIEW) return;
  m_pStatusIcon = new CDlgVideoStatus(m_nKind == kz::video::VIDEO_TILE_FLOAT ? 0 : 1, this);
  m_pStatusIcon->hide();
  if (m_nKind == kz::video::VIDEO_TILE_FLOAT)
    m_pStatusIcon->SetOnClose([this] {
      if (m_wMediaID != 0 && m_onCloseVideo) m_onCloseVideo(m_wMediaID);
    });
}

void CDlgVideo::SetVoiceTag(CDlgVoiceIncentive* tag) { m_pVoiceTag = tag; }

CDlgVoiceIncentive* CDlgVideo::GetVoiceTag() const { return m_pVoiceTag.data(); }

void CDlgVideo::ShowCycleIcon(BOOL show) {
  if (m_pStatusIcon == nullptr || !m_pStatusIcon->IsPollingMode()) return;
  if (show && m_bCycling) {
    PlaceOverlays();
    m_pStatusIcon->show();
    m_pStatusIcon->raise();
  } else {
    m_pStatusIcon->hide();
  }
}

void CDlgVideo::RefreshCycleIcon() {
  if (m_pStatusIcon != nullptr) m_pStatusIcon->RefreshImage();
}

void CDlgVideo::PlaceOverlays() {
  const double s = kz::ui::SafeScale(g_fExchangePW);
  const QRect client = rect();
  if (m_pNameLabel != nullptr) {
    const QSize size = CDlgUserName::LabelSize(s);
    m_pNameLabel->setGeometry(client.isEmpty() ? QRect() : QRect(QPoint(0, 0), size));
  }
  if (m_pStatusIcon != nullptr) {
    if (m_pStatusIcon->IsPollingMode()) {
      // Same place as the polling mark's rectangle, in the tile's own coordinates.
      const RECT R{0, 0, width(), height()};
      m_pStatusIcon->setGeometry(Q(kz::video::CycleIconRect(R, s)));
    } else {
      const int side = static_cast<int>(22 * s);
      m_pStatusIcon->setGeometry(width() - side, 0, side, side);
    }
  }
}

void CDlgVideo::ShowLabelWidget() {
  if (m_pNameLabel == nullptr) return;
  if (m_bLabelShown && !m_strCaption.isEmpty()) {
    m_pNameLabel->SetUserName(m_strCaption);
    m_pNameLabel->SetColor(m_nameColor);
    m_pNameLabel->show();
    m_pNameLabel->raise();
  } else {
    m_pNameLabel->hide();
  }
}

CDlgVideo::~CDlgVideo() {
  // A camera pad that closes stops a moving camera; the speaking tag is the
  // main window's and only lets go of this tile.
  CloseCameraPad();
  if (m_pVoiceTag != nullptr && m_pVoiceTag->parentWidget() != this) m_pVoiceTag->hide();
  m_pVoiceTag = nullptr;
  delete m_pMenu;
  m_pMenu = nullptr;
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
  const bool changed = m_wMediaID != mediaId;
  m_wMediaID = mediaId;
  if (changed && mediaId != 0) LogPlacement();
  if (mediaId == 0) {
    m_bHover = false;
    m_bFirstFrame = 0;
    m_nRecvParam = 0;
    m_nAspect = ASPECT_FILL;
    m_bPaused = 0;
    CloseCameraPad();
    if (m_pStatusIcon != nullptr && !m_pStatusIcon->IsPollingMode()) m_pStatusIcon->hide();
    if (m_pVoiceTag != nullptr) {
      CDlgVoiceIncentive* tag = m_pVoiceTag.data();
      m_pVoiceTag = nullptr;
      tag->HideSpeaker();
    }
  }
  if (m_pCameraPadWidget != nullptr) m_pCameraPad->SetMediaID(mediaId);
  UpdateLabel();
  UpdatePane();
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
    UpdatePane();
    update();
    return;
  }
  if (m_wMediaID == 0) return;
  m_pRender = static_cast<IVideoRender*>(renderer);
  if (m_pPane == nullptr && CVideoPane::Supported()) {
    m_pPane = new CVideoPane(
        this, GetSafeHwnd(), kz::video::kVideoPaneMsg,
        [this] {
          if (m_pRender != nullptr) m_pRender->Repaint();
        },
        [this](QPainter& p) { PaintBorder(p); });
    // The pane is the picture's own X window; the end-to-end roads know it,
    // and the device test's preview among the panes, by its X window role.
    kz::wnd::SetWindowRole(m_pPane, m_nKind == kz::video::VIDEO_TILE_PREVIEW ? "preview-pane" : "video-pane");
  }
  ApplyVideoRect();
  if (m_nKind == kz::video::VIDEO_TILE_FLOAT) m_bLabelShown = false;
  update();
}

void CDlgVideo::UpdatePane() {
  if (m_pPane == nullptr) return;
  // Shown only once the renderer has a picture for it (it asks).
  const bool running = m_pRender != nullptr && m_wMediaID != 0 && m_bPaused == 0;
  m_pPane->SetEligible(running && m_bSizeOk, Q(m_rcVideo));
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
  UpdatePane();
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
  ShowLabelWidget();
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

void CDlgVideo::UpdateLabel() {
  m_bLabelShown = LabelAllowed();
  ShowLabelWidget();
}

void CDlgVideo::PostEnlarge() {
  if (m_pHost != nullptr) m_pHost->OnTileEnlarge(this, m_wMediaID, m_bEnlarged);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void CDlgVideo::MoveTo(const RECT& rc, bool repaint) {
  kz::wnd::MoveWindow(this, rc);
  LogPlacement();
  if (repaint) update();
}

// Where the tile is in its top-level window and what it shows: what a
// screenshot of the meeting window is checked against. Logged when either
// changes, so a tile that keeps its place and takes another video says so.
void CDlgVideo::LogPlacement() {
  const QPoint origin = isWindow() ? QPoint(0, 0) : mapTo(window(), QPoint(0, 0));
  LOG_DEBUG("CDlgVideo::MoveTo tag=%d media=%d window rect=%d,%d,%d,%d", m_nIndex, m_wMediaID, origin.x(),
            origin.y(), width(), height());
}

void CDlgVideo::SetPopupMode(bool popup) {
  if (popup == IsPopupMode()) return;
  const bool visible = isVisible();
  if (popup) {
    // Floating: a frameless tool window over the main window, never smaller
    // than a readable picture.
    setParent(m_pDockParent != nullptr ? m_pDockParent->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint);
    // Its size is the user's: the end-to-end roads know the window by this X
    // window role, which users do not see.
    kz::wnd::SetWindowRole(this, "floating-tile");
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
  const bool pad = m_pCameraPadWidget != nullptr;
  if (pad) {
    // The pad covers the bottom ninth of the tile; the video keeps the rest.
    const RECT full = kz::video::VideoRect(kz::wnd::GetClientRect(this), fullClient, false, ASPECT_FILL);
    const int h = full.Height() / 9;
    m_pCameraPadWidget->setGeometry(full.left, full.bottom - h, full.Width(), h);
    m_pCameraPadWidget->raise();
  }
  m_rcVideo = kz::video::VideoRect(kz::wnd::GetClientRect(this), fullClient, pad, m_nAspect);
  if (m_pRender != nullptr) m_pRender->SetRect(&m_rcVideo);
  m_bSizeOk = m_rcVideo.Width() >= 10 && m_rcVideo.Height() >= 10;
  UpdatePane();
}

void CDlgVideo::ApplyAspect(int mode) {
  if (mode < kz::video::ASPECT_FILL || mode > kz::video::ASPECT_16_9) return;
  m_nAspect = mode;
  const RECT rc =
      kz::video::VideoRect(kz::wnd::GetClientRect(this), m_bEnlarged != 0, m_pCameraPadWidget != nullptr, mode);
  m_rcVideo = rc;
  if (m_pRender != nullptr) m_pRender->SetRect(&rc);
  UpdatePane();
  update();
}

void CDlgVideo::RepositionOverlays(int /*unused*/) {
  PlaceOverlays();
  if (m_pVoiceTag != nullptr) m_pVoiceTag->Reposition(kz::wnd::GetWindowRect(this), 0);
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
// Menu, snapshot, camera pad, touch
// ---------------------------------------------------------------------------

bool CDlgVideo::OpenMenu(QPoint screenPt) {
  using namespace kz::video;
  ITileMenuHost* host = m_pHost != nullptr ? m_pHost->GetMenuHost() : nullptr;
  if (m_nKind != VIDEO_TILE_LAYOUT || host == nullptr || !host->HasController() || m_bCycling) return false;
  if (m_pMenu == nullptr) {
    m_pMenu = new CDlgPopSwitch(window());
    kz::wnd::SetWindowRole(m_pMenu, "tile-menu");  // for the end-to-end roads
    m_pMenu->SetListMode(3)->SetNotifyWnd(this);
    m_pMenu->SetBkImage(502, false);
    m_pMenu->Create(window());
    m_pMenu->ShowPop(SW_HIDE);
  }
  m_pMenu->RemoveAllItems();
  const auto entries = BuildTileMenu(host->GetMenuRole(), {m_wMediaID, m_nAspect, IsCameraPadOpen()});
  for (const TileMenuEntry& e : entries) m_pMenu->AddItem(e.id, TileMenuCaption(e));
  for (const TileMenuEntry& e : entries) {
    m_pMenu->CheckItem(e.id, e.checked ? 1 : 0);
    m_pMenu->EnableItem(e.id, e.enabled);
  }
  m_pMenu->UpdateItems();
  const RECT rc = TileMenuPlacement(POINT{screenPt.x(), screenPt.y()}, static_cast<int>(entries.size()),
                                    host->GetMenuMonitorArea(), kz::ui::SafeScale(g_fExchangePW),
                                    g_ConfigManger.GetLanguage() == LANGUAGE_ENGLISH);
  m_pMenu->MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  m_pMenu->ShowPop(SW_SHOW);
  m_pMenu->SetTopMost(true);
  m_pMenu->Redraw(true);
  return true;
}

void CDlgVideo::OnMenuCommand(int command) {
  using namespace kz::video;
  // A command counts only while the menu would offer it enabled now: the role
  // or the tile may have changed since the menu opened.
  ITileMenuHost* menuHost = m_pHost != nullptr ? m_pHost->GetMenuHost() : nullptr;
  if (menuHost == nullptr || m_nKind != VIDEO_TILE_LAYOUT) return;
  const auto entries = BuildTileMenu(menuHost->GetMenuRole(), {m_wMediaID, m_nAspect, IsCameraPadOpen()});
  const bool offered = std::any_of(entries.begin(), entries.end(),
                                   [command](const TileMenuEntry& e) { return e.id == command && e.enabled; });
  // Closing an open pad stays possible whatever the role.
  if (!offered && !(command == ID_VIDEO_CAMERACTRL && IsCameraPadOpen())) return;
  switch (command) {
    case ID_VIDEO_REMOTEPARAM:
      menuHost->OpenRemoteParams(m_wMediaID);
      return;
    case ID_VIDEO_CAMERACTRL:
      if (IsCameraPadOpen())
        CloseCameraPad();
      else
        OpenCameraPad();
      return;
    case ID_VIDEO_SNAPSHOT:
      TakeSnapshot();
      return;
    case ID_VIDEO_RATIO_FILL:
    case ID_VIDEO_RATIO_4_3:
    case ID_VIDEO_RATIO_16_9:
      ApplyAspect(AspectOfCommand(command));
      update();
      return;
    default:
      return;
  }
}

QString CDlgVideo::TakeSnapshot() {
  using namespace kz::video;
  ITileMenuHost* host = m_pHost != nullptr ? m_pHost->GetMenuHost() : nullptr;
  const QString folder = g_AppInfo.strPhotoPath;
  if (folder.isEmpty()) {
    LOG_INFO("[%s:%d] <g_AppInfo.strPhotoPath 为空>", "DlgVideo", __LINE__);
    return {};
  }
  if (!CConfigManger::PathExists(folder) && !CConfigManger::CreateDirectoryTree(folder)) {
    if (host != nullptr) host->PopMessage(GetLangText(1702), GetLangText(1837), 0);
    return {};
  }
  if (!m_bFirstFrame || m_wMediaID == 0) return {};
  QString name;
  if (host != nullptr && !host->GetUserName(static_cast<WORD>(m_wMediaID - m_wMediaID % 8), &name)) return {};
  // The picture the tile shows; a name still being written counts as taken.
  const QString path = ChooseSnapshotPath(
      folder, SnapshotBaseName(name, m_wMediaID),
      [this](const QString& p) { return m_savingSnapshots.contains(p) || QFileInfo::exists(p); });
  // The renderer's latest picture at the stream's own size, not as the tile
  // stretches it (the own camera's pane included).
  if (path.isEmpty() || m_pRender == nullptr) return {};
  const QImage picture = m_pRender->Snapshot();
  if (picture.isNull()) return {};
  m_savingSnapshots.insert(path);
  // Encoding and writing the file is not the GUI thread's work; the notice
  // follows once the file is there (by the tile's handle: dropped if it is gone).
  const HWND32 self = GetSafeHwnd();
  try {
    std::thread([self, path, picture] {
      const bool saved = picture.save(path, "BMP");
      kz::PostMessage(self, kSnapshotSavedMsg, saved ? 1 : 0, 0, path);
    }).detach();
  } catch (const std::system_error&) {
    m_savingSnapshots.remove(path);
    return {};
  }
  return path;
}

void CDlgVideo::OnSnapshotSaved(bool saved, const QString& path) {
  m_savingSnapshots.remove(path);
  if (!saved) {
    LOG_WARN("snapshot not written: %s", path.toUtf8().constData());
    return;
  }
  kz::video::ITileMenuHost* host = m_pHost != nullptr ? m_pHost->GetMenuHost() : nullptr;
  if (host != nullptr)
    host->PopMessage(GetLangText(1), GetLangText(1258) + QDir::toNativeSeparators(path),
                     host->IsFullVideo() ? 0 : 3);
}

void CDlgVideo::SetCameraPadFactory(kz::video::CameraPadFactory factory) { PadFactory() = std::move(factory); }

void CDlgVideo::OpenCameraPad() {
  if (m_pCameraPadWidget != nullptr) return;
  kz::video::ICameraPad* pad = nullptr;
  if (PadFactory()) {
    pad = PadFactory()(this, m_wMediaID);
  } else {
    // The meeting's pad; its own close button lets the tile know.
    QPointer<CDlgVideo> self(this);
    CDlgCameraCtrl* made = kz::video::ToggleCameraPad(this, m_wMediaID, nullptr, [self] {
      if (!self) return;
      self->m_pCameraPadWidget = nullptr;
      self->m_pCameraPad = nullptr;
      self->ApplyVideoRect();
      self->update();
    });
    if (made != nullptr) pad = new CCameraPadAdapter(made, this);
  }
  if (pad == nullptr || pad->Widget() == nullptr) return;
  m_pCameraPad = pad;
  m_pCameraPadWidget = pad->Widget();
  if (m_pCameraPadWidget->parentWidget() != this) m_pCameraPadWidget->setParent(this);
  m_bHover = false;
  // The panel would stay over the pad until the pointer moved again.
  if (CDlgSpeek* panel = kz::video::FindHoverPanel(this)) {
    panel->StopLeaveWatch();
    if (panel->isVisible()) panel->ShowDlg(SW_HIDE);
  }
  ApplyVideoRect();
  m_pCameraPadWidget->show();
  update();
}

void CDlgVideo::CloseCameraPad() {
  if (m_pCameraPadWidget == nullptr) return;
  QWidget* pad = m_pCameraPadWidget;
  m_pCameraPadWidget = nullptr;
  m_pCameraPad = nullptr;
  // Deleting the pad is what stops a camera it still moves.
  delete pad;
  ApplyVideoRect();
  update();
}

void CDlgVideo::OnTouch(bool down, qint64 nowMs, QPoint screenPt) {
  if (down) {
    m_touch.Down(nowMs);
  } else if (m_touch.Up(nowMs)) {
    OpenMenu(screenPt);
  }
}

void CDlgVideo::contextMenuEvent(QContextMenuEvent* e) {
  if (OpenMenu(e->globalPos())) e->accept();
}

bool CDlgVideo::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: {
      auto* te = static_cast<QTouchEvent*>(e);
      const QPoint at = te->points().isEmpty() ? QCursor::pos() : te->points().front().globalPosition().toPoint();
      OnTouch(e->type() == QEvent::TouchBegin, QDateTime::currentMSecsSinceEpoch(), at);
      e->accept();
      return true;
    }
    default:
      return kz::CWndBase::event(e);
  }
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void CDlgVideo::PresentVideoFrame(const QImage& frame, const RECT& rect, bool highlight) {
  if (m_pRender == nullptr || m_wMediaID == 0 || m_bPaused) return;
  m_frame = frame;
  m_rcFrame = rect;
  m_bHighlight = highlight;
  // The pane in front shows the video itself.
  if (m_pPane != nullptr && m_pPane->IsShown()) return;
  // Qt merges the requests of one turn of the event loop into one paint.
  const RECT target = (rect.Width() > 0 && rect.Height() > 0) ? rect : m_rcVideo;
  update(Q(target));
}

void CDlgVideo::PaintPlaceholder(QPainter& p, const RECT& client) {
  p.fillRect(Q(client), QColor(248, 248, 248));
  const double s = kz::ui::SafeScale(g_fExchangePW);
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

void CDlgVideo::PaintBorder(QPainter& p) {
  if (m_bEnlarged) return;
  p.setPen(QColor(232, 232, 232));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

void CDlgVideo::paintEvent(QPaintEvent* e) {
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
    // Under the pane (which shows the video itself) the picture kept here may be old.
    if (!m_frame.isNull() && (m_pPane == nullptr || !m_pPane->IsShown())) {
      const RECT want = (m_rcFrame.Width() > 0 && m_rcFrame.Height() > 0) ? m_rcFrame : m_rcVideo;
      const QRect target = Q(want);
      // The decoding thread already scaled the picture to the rectangle;
      // anything else is drawn scaled without smoothing to stay cheap.
      if (m_frame.size() == target.size())
        p.drawImage(target.topLeft(), m_frame);
      else
        p.drawImage(target, m_frame);
      if (m_frame.cacheKey() != m_shownKey) {
        m_shownKey = m_frame.cacheKey();
        kz::media::CountPictureShown();
      }
    }
    // A picture repaints only the video rectangle inside the frame line:
    // the line, clipped away, would still cost the painter its strokes.
    if (!QRect(1, 1, width() - 2, height() - 2).contains(e->rect())) PaintBorder(p);
    if (m_bHighlight) PaintVideoHighlight(p, Q(m_rcVideo));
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
  // The floating tile shows its close mark while the mouse is on it.
  if (m_nKind == kz::video::VIDEO_TILE_FLOAT && m_wMediaID != 0 && m_pStatusIcon != nullptr &&
      !m_pStatusIcon->isVisible()) {
    PlaceOverlays();
    m_pStatusIcon->show();
    m_pStatusIcon->raise();
  }
  if (m_nKind != kz::video::VIDEO_TILE_PREVIEW && m_wMediaID != 0 && !m_bHover) {
    m_bHover = m_nKind == kz::video::VIDEO_TILE_FLOAT ||
               (!m_bCycling && m_pHost != nullptr && m_pHost->CanEnlarge());
  }
  kz::CWndBase::mouseMoveEvent(e);
}

void CDlgVideo::leaveEvent(QEvent* e) {
  m_bHover = false;
  if (m_nKind == kz::video::VIDEO_TILE_FLOAT && m_pStatusIcon != nullptr &&
      !rect().contains(mapFromGlobal(QCursor::pos())))
    m_pStatusIcon->hide();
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
  ShowCycleIcon(FALSE);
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
  // Binding the id cleared the renderer: without the next one's the tile
  // showed its placeholder until polling turned again.
  if (m_pHost != nullptr) m_pHost->OnNextVideoShown(this, next);
  m_bFirstFrame = 1;
}
