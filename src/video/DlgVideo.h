// The video tile: one window bound to at most one media id. The renderer of
// that id hands it the newest decoded picture (already converted on the
// decoding thread); the tile paints it, or its placeholder, its letter-box
// bars and its name label. All of it happens on the GUI thread, so the tile
// needs no locks.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <functional>

#include "components/media/VideoSurface.h"
#include "conference/ConfDefs.h"
#include "platform/widgets/WndBase.h"
#include "video/LayoutTile.h"
#include "video/TileGeometry.h"
#include "video/TileMenu.h"

class IVideoRender;
class CDlgPopSwitch;
class CDlgUserName;
class CDlgVideoStatus;
class QPainter;
class CDlgVoiceIncentive;
class CDlgVideo;

namespace kz::video {
// Messages posted to a tile by the media engine (base given with the receive
// call; WM_VIDEO_FIRSTFRAME is the conference core's).
constexpr UINT WM_VIDEO_STOPFOREVIDEO = 0x9D01;
constexpr UINT WM_VIDEO_RECVNOTICE = 0x9D04;
// Posted to the main window for a tile: wParam media id, lParam enlarged flag.
constexpr UINT WM_FULL_VIDEO = 0x9409;

// Posted to a tile by its camera pad's close button.
constexpr UINT WM_CAMERACTRL_CLOSE = 0x4C8;
// Internal: a snapshot file was written (wParam 1) or not; the path as payload.
constexpr UINT kSnapshotSavedMsg = WM_USER + 0x170;
// Internal: the video pane is to be shown or hidden (posted by a renderer's thread).
constexpr UINT kVideoPaneMsg = WM_USER + 0x171;

// The remote camera pad docked over the bottom ninth of a tile while open.
// The tile creates it through the factory, tells it the tile's media id, and
// deletes it (its widget) when it closes.
class ICameraPad {
 public:
  virtual ~ICameraPad() = default;
  virtual QWidget* Widget() = 0;
  virtual void SetMediaID(WORD mediaId) = 0;
};
using CameraPadFactory = std::function<ICameraPad*(CDlgVideo* tile, WORD mediaId)>;

// Kinds of tile.
constexpr int VIDEO_TILE_LAYOUT = 0;
constexpr int VIDEO_TILE_FLOAT = 1;
constexpr int VIDEO_TILE_PREVIEW = 2;
}  // namespace kz::video

class CDlgVideo : public kz::CWndBase, public kz::video::ILayoutTile, public kz::media::IVideoSurface {
  Q_OBJECT
 public:
  explicit CDlgVideo(QWidget* parent = nullptr, int kind = kz::video::VIDEO_TILE_LAYOUT);
  ~CDlgVideo() override;

  static std::unique_ptr<kz::video::ILayoutTile> CreateLayoutTile(int index, QWidget* parent);

  void SetDialogParam(int kind) { m_nKind = kind; }
  int GetDialogParam() const { return m_nKind; }

  // --- IVideoTileView ----------------------------------------------------------
  int IsCycling() const override { return m_bCycling; }
  int IsEnlarged() const override { return m_bEnlarged; }
  bool IsPopupMode() const override { return isWindow(); }
  int IsVideoPaused() const override { return m_bPaused; }
  void SetVideoPaused(int paused) override;
  void SetCaption(const QString& caption) override;
  QString GetCaption() const override { return m_strCaption; }
  WORD GetMediaID() const override { return m_wMediaID; }
  void SetMediaID(WORD mediaId) override;
  void SetNextMediaID(WORD mediaId, bool stopPrevious) override;
  WORD GetNextMediaID() const override { return m_wNextMediaID; }
  void SetRecvParam(int param) override { m_nRecvParam = param; }
  int GetRecvParam() const override { return m_nRecvParam; }
  void SetRender(void* renderer) override;
  void SetSpeakState(BYTE state) override { m_bySpeakState = state; }
  void ShowWindow(bool show) override { kz::wnd::ShowWindow(this, show ? SW_SHOWNOACTIVATE : SW_HIDE); }
  void Invalidate() override { update(); }
  HWND32 GetSafeHwnd() const override { return kz::CMessageTarget::GetSafeHwnd(); }

  // --- ILayoutTile ---------------------------------------------------------------
  int GetWindowTag() const override { return m_nIndex; }
  void SetWindowTag(int tag) override { m_nIndex = tag; }
  void SetEnlarged(int enlarged) override;
  RECT GetWindowRect() const override { return kz::wnd::GetWindowRect(this); }
  RECT GetPlacedRect() const override { return kz::wnd::ToRECT(geometry()); }
  void MoveTo(const RECT& rc, bool repaint) override;
  void LogPlacement();
  void SetPopupMode(bool popup) override;
  bool IsVisible() const override { return isVisible(); }
  void RaiseAboveSiblings() override { raise(); }
  void RepositionOverlays(int unused) override;
  void ReapplyAspect() override { ApplyAspect(m_nAspect); }
  void SetCycling(int cycling) override { m_bCycling = cycling; }
  int HasFirstFrame() const override { return m_bFirstFrame; }
  void ShowCycleIcon(BOOL show) override;
  void ShowNameLabel(BOOL show) override;
  void SetNameShown(int shown) override;
  void SetNameColor(COLORREF color) override;
  void RefreshCycleIcon() override;
  void SetTopMost(bool topMost) override { kz::wnd::SetTopMost(this, topMost); }
  void SetHost(kz::video::ITileHost* host) override { m_pHost = host; }

  // --- IVideoSurface ----------------------------------------------------------------
  void PresentVideoFrame(const QImage& frame, const RECT& rect, bool highlight) override;

  void ApplyVideoRect();
  void ApplyAspect(int mode);
  int GetAspect() const { return m_nAspect; }
  bool IsNameVisible() const;
  bool IsLabelShown() const { return m_bLabelShown; }
  RECT GetVideoRect() const { return m_rcVideo; }
  // The mouse rests on a tile whose video the local presenter or administrator
  // may control: the hover panel's place (the panel itself is its own window).
  bool IsHoverActive() const { return m_bHover; }
  RECT GetHoverPanelRect() const;
  void PostEnlarge();
  // Polling ends on this tile; leave: the tile also leaves the polling thread's list.
  void StopCycling(BOOL leave);
  // --- overlays -------------------------------------------------------------------
  CDlgUserName* GetNameLabel() const { return m_pNameLabel; }
  CDlgVideoStatus* GetStatusIcon() const { return m_pStatusIcon; }
  // The speaking tag while it sits on this tile (null otherwise).
  void SetVoiceTag(CDlgVoiceIncentive* tag);
  CDlgVoiceIncentive* GetVoiceTag() const;
  // The floating tile's close mark was clicked (the owner closes the video).
  void SetOnCloseVideo(std::function<void(WORD mediaId)> onClose) { m_onCloseVideo = std::move(onClose); }

  // --- menu, snapshot, camera pad --------------------------------------------------
  // Opens the tile menu at a screen point; false when this tile has none now.
  bool OpenMenu(QPoint screenPt);
  CDlgPopSwitch* GetMenu() const { return m_pMenu; }
  void OnMenuCommand(int command);
  // Saves the current picture into the photo folder; the path written, or empty.
  // The path the shown picture is written to (on a thread of its own; the
  // notice follows when it is written), or empty when there is none.
  QString TakeSnapshot();
  static void SetCameraPadFactory(kz::video::CameraPadFactory factory);
  bool IsCameraPadOpen() const { return m_pCameraPadWidget != nullptr; }
  kz::video::ICameraPad* GetCameraPad() const { return m_pCameraPadWidget ? m_pCameraPad : nullptr; }
  void OpenCameraPad();
  void CloseCameraPad();
  // Touch input with the time of the event (ms); a long touch opens the menu.
  void OnTouch(bool down, qint64 nowMs, QPoint screenPt);

  // Frames painted since construction (benchmarks).
  qint64 GetPaintCount() const { return m_nPaints; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool event(QEvent* e) override;
  bool PreTranslateKey(QKeyEvent* e) override;
  int OnNcHitTest(QPoint screenPt) override;

 private:
  void OnStopRecForeVideo();
  void OnSnapshotSaved(bool saved, const QString& path);
  void UpdateLabel();
  bool LabelAllowed() const;
  void PaintPlaceholder(QPainter& p, const RECT& client);
  void CreateOverlays();
  void PlaceOverlays();
  // The frame line around a tile that is not enlarged.
  void PaintBorder(QPainter& p);
  // Shows the video pane while the tile shows a running video, hides it otherwise.
  void UpdatePane();
  void ShowLabelWidget();

  int m_nKind = kz::video::VIDEO_TILE_LAYOUT;
  IVideoRender* m_pRender = nullptr;
  WORD m_wMediaID = 0;
  QString m_strCaption = QStringLiteral("Test");
  int m_bNameShown = 1;
  COLORREF m_nameColor = 0;
  int m_bEnlarged = 0;
  int m_bFirstFrame = 0;
  int m_nIndex = -1;
  int m_nRecvParam = 0;
  int m_bSizeOk = 1;
  WORD m_wNextMediaID = 0;
  int m_bCycling = 0;
  int m_nAspect = kz::video::ASPECT_FILL;
  int m_bPaused = 0;
  BYTE m_bySpeakState = 0;
  bool m_bLabelShown = false;
  QWidget* m_pDockParent = nullptr;
  kz::video::ITileHost* m_pHost = nullptr;

  // Newest picture and where the renderer wants it.
  QImage m_frame;
  QSet<QString> m_savingSnapshots;  // chosen, still being written
  RECT m_rcFrame{};
  bool m_bHighlight = false;
  RECT m_rcVideo{};
  QPoint m_pressGlobal;
  bool m_bDragArmed = false;
  bool m_bHover = false;
  qint64 m_nPaints = 0;
  qint64 m_shownKey = 0;  // the last picture painted (counted once)

  CDlgUserName* m_pNameLabel = nullptr;
  CDlgVideoStatus* m_pStatusIcon = nullptr;
  // The video rectangle as a window the renderer draws into (X11 only).
  class CVideoPane* m_pPane = nullptr;
  CDlgPopSwitch* m_pMenu = nullptr;
  // The tag belongs to the main window and may go first.
  QPointer<CDlgVoiceIncentive> m_pVoiceTag;
  std::function<void(WORD)> m_onCloseVideo;
  kz::video::ICameraPad* m_pCameraPad = nullptr;
  QPointer<QWidget> m_pCameraPadWidget;
  kz::video::CLongTouch m_touch;
};
