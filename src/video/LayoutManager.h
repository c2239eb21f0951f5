// The video area of the main meeting window: the 37 tiles, the document,
// media-play and remote-screen windows, which rectangle each gets in the
// current mode, which media id each tile shows, swaps and full video.
// Everything runs on the GUI thread: the tiles are only ever assigned there,
// so the receiving-window list needs no lock and no lock order can invert.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <list>
#include <memory>

#include "conference/SyncLayout.h"
#include "video/LayoutGeometry.h"
#include "video/LayoutTile.h"
#include "video/VideoControlSite.h"
#include "video/VideoCycle.h"
#include "views/MainWindowChildViews.h"
#include "views/VideoViews.h"

class XMainFrame;
class XMainFrameVideo;

class XLayoutManager : public kz::views::ILayoutManagerWnd, private kz::video::ITileHost {
 public:
  using TileFactory = std::function<std::unique_ptr<kz::video::ILayoutTile>(int index, QWidget* parent)>;

  XLayoutManager();
  ~XLayoutManager() override;

  void SetSite(kz::video::ILayoutSite* site) { m_pSite = site; }
  // The meeting window's manager: makes the controller's video functions for
  // the conference controller (its site) and hands them to it.
  void AttachController(XMainFrame* frame, QWidget* mainWindow, HWND32 mainHwnd);
  XMainFrameVideo* GetControllerVideo() const { return m_pControllerVideo.get(); }
  // What the hover panels, camera pads and the video page tab use of the meeting.
  kz::video::XVideoControlSite* GetControlSite() const { return m_pControlSite.get(); }
  kz::video::ILayoutSite* GetSite() const { return m_pSite; }
  // Tiles are CDlgVideo unless a factory is given (tests).
  void SetTileFactory(TileFactory factory) { m_tileFactory = std::move(factory); }

  // --- life cycle and windows ------------------------------------------------
  void CreateWindows(QWidget* parent) override;
  void DestroyWindows() override;
  // The document, media-play and remote-screen windows belong to their own
  // subsystems; the main window creates them and hands them over to be placed.
  void SetDisplayWindows(QWidget* doc, QWidget* mediaPlay, QWidget* screenPlay);
  // Channel 7 renders into the media-play window; its owner takes the renderer here.
  void SetMediaPlayRenderHook(std::function<void(void* renderer)> hook, HWND32 mediaPlayHwnd) {
    m_mediaPlayRender = std::move(hook);
    m_mediaPlayHwnd = mediaPlayHwnd;
  }
  // The media window alone (its owner builds it apart from the other two).
  // The remote-screen viewer of the desktop-sharing windows.
  void SetScreenPlayWindow(QWidget* wnd) { m_displayWnds[2] = wnd; }
  void SetMediaPlayWindow(QWidget* wnd, kz::views::IMediaPlayView* view, std::function<bool()> start) {
    m_displayWnds[1] = wnd;
    m_mediaPlayView = view;
    m_startMediaPlay = std::move(start);
  }
  kz::views::IMediaPlayView* GetMediaPlay() override { return m_mediaPlayView; }
  bool StartMediaPlay() override { return m_startMediaPlay && m_startMediaPlay(); }
  void ReloadTexts() override;

  kz::video::ILayoutTile* GetVideoWnd(int i) const;
  QWidget* GetDocDlg() const { return m_displayWnds[0]; }
  QWidget* GetMediaPlayDlg() const { return m_displayWnds[1]; }
  QWidget* GetScreenPlayDlg() const { return m_displayWnds[2]; }

  // --- modes and layout --------------------------------------------------------
  void SetWinMode(BYTE displayKind, BYTE winMode, BYTE mainDisplay, BYTE winFlag) override;
  void SetAreaRect(int index, const RECT& rc) override;
  bool IsAutoMode() const;
  void UpdateLayout(int send) override;
  void BuildVideoRects();
  void BuildDataRects();
  void BuildMixedRects();
  void RelayoutIfTemplateChanged(int send);
  void PlaceWindows();

  // --- lookups -------------------------------------------------------------------
  kz::views::IVideoTileView* FindVideoWnd(WORD mediaId);
  int FindVideoIndex(WORD mediaId) override;
  int GetLastUsedIndex();
  int GetLastShownIndex();
  int GetFirstFreeIndex();
  kz::video::ILayoutTile* GetVideoWndAt(POINT screenPt);

  // --- receiving-window list -----------------------------------------------------
  bool IsRecvWnd(HWND32 hwnd) const;
  void AddRecvWnd(HWND32 hwnd);
  void RemoveRecvWnd(HWND32 hwnd);

  // --- tile state for all tiles --------------------------------------------------
  void SetVideosState(int flag) override;
  void OnMainMove() override;
  void ShowNames(int shown) override;
  void SetNameColor(COLORREF color) override;

  // --- swaps and full video -------------------------------------------------------
  int ExchangeDlgVideoEx(kz::video::ILayoutTile* a, kz::video::ILayoutTile* b, ST_SYNC_LAYOUT* rec);
  // Drag and drop of one tile onto another (screen points); 1 when swapped.
  int SwapVideosAtPoints(POINT from, POINT to, ST_SYNC_LAYOUT* rec);
  void ExchangeVideoAtPoints(POINT from, POINT to, ST_SYNC_LAYOUT* rec) override { SwapVideosAtPoints(from, to, rec); }
  void SetFullScreenVideo(WORD mediaId, int full, int index) override;

  // --- opening and closing videos ---------------------------------------------------
  HWND32 AddVideo(WORD mediaId, int recvParam, ST_SYNC_LAYOUT* rec, ST_SYNC_LAYOUT old);
  int DelVideo(WORD mediaId, ST_SYNC_LAYOUT* rec, BYTE send);
  void AttachRender(WORD mediaId, const QString& title, void* renderer);
  void CompactAfterCycle(int index, ST_SYNC_LAYOUT* rec);
  // Frees the tile of a media id without compaction (closing a video in the layout).
  int ClearVideo(WORD mediaId, ST_SYNC_LAYOUT* rec);

  // --- ILayoutManagerView ----------------------------------------------------------
  kz::views::IVideoTileView* GetTile(int index) override { return GetVideoWnd(index); }
  void CloseAllVideos() override;
  int ExchangeVideoByIndex(int i, int j, ST_SYNC_LAYOUT* rec) override;
  int FindMediaIndexFrom(int start, WORD mediaId) override;
  WORD GetMediaIDAt(int tile) override;
  int GetVideoCount() override;
  int GetWndCount() override { return m_nWndCount; }
  int IsCycling() override { return m_bCycling; }
  int RemoveAndCompact(WORD mediaId, ST_SYNC_LAYOUT* rec) override;
  void ShowOverlays(BOOL show) override;
  void StopCycleInAllWnds() override;
  // Marks free tiles as polling tiles within the room's receive limit.
  void StartCycleInFreeWnds() override;
  // The polling object (made with the controller's video functions), or one given by a test.
  kz::video::CVideoCycle* GetVideoCycle() const { return m_pCycle.get(); }
  void SetVideoCycle(std::unique_ptr<kz::video::CVideoCycle> cycle) { m_pCycle = std::move(cycle); }
  bool IsDocDlgVisible() override;

  // State the builders and the main window read.
  int GetCellCount() const { return m_nCellCount; }
  int GetTemplate() const { return m_nTemplate; }
  BYTE GetDisplayKind() const { return m_byDisplayKind; }
  BYTE GetWinMode() const { return m_byWinMode; }
  BYTE GetMainDisplayMode() const { return m_bMainDisplayMode; }
  BYTE GetWinFlag() const { return m_byWinFlag; }
  int IsFullVideo() override { return m_bFullVideo; }
  // The main window stores the enlarged flag of WM_FULL_VIDEO here.
  void SetFullVideo(int full) override { m_bFullVideo = full; }
  BYTE GetMainMode() override { return m_bMainDisplayMode; }
  BYTE GetFourthMode() override { return m_byWinFlag; }
  QWidget* GetDocWidget() override { return m_displayWnds[0]; }
  kz::views::IScreenPlayView* GetScreenPlay() override;
  // Page keys in document display go to the document window, which the main
  // window made and hands over with its handler.
  void SetDocPageKeyHandler(std::function<void(int)> handler) { m_onDocPageKey = std::move(handler); }
  void OnDocPageKey(int vk) override {
    if (m_onDocPageKey) m_onDocPageKey(vk);
  }
  // The remote-screen window takes the full view (1) or the reduced one.
  void HandleScreenFull(int on) override;
  // The first enlarged tile asks for full video again (after a desktop share).
  void RepostEnlarged() override;
  WORD GetEnlargedID() const { return m_wEnlargedID; }
  kz::video::ILayoutTile* GetEnlargedWnd() const { return m_pEnlargedWnd; }
  WORD GetPipLargeID() const { return m_wPipLargeID; }
  const RECT& GetTargetRect(int i) const { return m_rcWnd[static_cast<size_t>(i)]; }
  const RECT& GetAreaRect(int i) const { return m_rcArea[static_cast<size_t>(i)]; }
  // Number of window moves made by PlaceWindows since construction (benchmarks, tests).
  int GetMoveCount() const { return m_nMoves; }
  int GetInvalidateCount() const { return m_nInvalidates; }

 private:
  bool IsCycleWindow(const kz::video::ILayoutTile* tile) const;
  void ApplyResult(const kz::video::LayoutResult& res);
  kz::video::LayoutInput MakeInput() const;
  // ITileHost: double click and drag-and-drop on the tiles.
  bool CanEnlarge() override;
  bool CanDrag() override;
  void OnTileEnlarge(kz::video::ILayoutTile* tile, WORD mediaId, int enlarged) override;
  void OnTileDrop(POINT from, POINT to) override;
  void ReleasePendingVideo(WORD mediaId, int tileIndex) override;
  void OnNextVideoShown(kz::video::ILayoutTile* tile, WORD mediaId) override;
  void OnTileStoppedCycling(kz::video::ILayoutTile* tile, WORD shownId) override;
  kz::video::ITileMenuHost* GetMenuHost() override;

  int m_nWndCount = 0;
  int m_nCellCount = 0;
  int m_bFullVideo = 0;
  int m_nCycleQuota = 0;
  int m_nTemplate = 0;
  std::array<std::unique_ptr<kz::video::ILayoutTile>, kz::video::kTileCount> m_tiles;
  // Tiles that are widgets also die with their parent window; a tile already
  // gone that way is not deleted a second time.
  std::array<QPointer<QObject>, kz::video::kTileCount> m_tileObjects;
  std::array<bool, kz::video::kTileCount> m_tileIsObject{};
  std::array<kz::video::ILayoutTile*, kz::video::kTileCount> m_pVideoWnd{};
  kz::video::RectTable m_rcWnd{};
  std::array<RECT, 3> m_rcArea{};
  std::array<QPointer<QWidget>, 3> m_displayWnds{};
  QPointer<QWidget> m_pParent;
  kz::video::ILayoutTile* m_pEnlargedWnd = nullptr;
  WORD m_wEnlargedID = 0;
  int m_bCycling = 0;
  // Tiles given a video. No lock: only the GUI thread touches it (the polling
  // thread's passes are posted to the GUI thread and run there).
  std::list<HWND32> m_lsRecvWnd;
  WORD m_wPipLargeID = 0;
  BYTE m_byDisplayKind = kz::video::DISPLAY_VIDEO;
  BYTE m_byWinMode = kz::video::LAYOUT_AUTO22;
  BYTE m_bMainDisplayMode = kz::video::MAIN_VIDEO;
  BYTE m_byWinFlag = 0;

  kz::video::ILayoutSite* m_pSite = nullptr;
  TileFactory m_tileFactory;
  std::function<void(void*)> m_mediaPlayRender;
  kz::views::IMediaPlayView* m_mediaPlayView = nullptr;
  std::function<bool()> m_startMediaPlay;
  HWND32 m_mediaPlayHwnd = 0;
  std::unique_ptr<XMainFrameVideo> m_pControllerVideo;
  std::unique_ptr<kz::video::CVideoCycle> m_pCycle;
  std::unique_ptr<kz::video::XVideoControlSite> m_pControlSite;
  std::function<void(int)> m_onDocPageKey;
  XMainFrame* m_pFrame = nullptr;
  int m_nMoves = 0;
  int m_nInvalidates = 0;
};

namespace kz::video {
// Writes the media id a tile shows into its slot of the layout record; a null
// record and tiles without a slot (36, outside the record's cells) take nothing.
void SetLayoutSlot(ST_SYNC_LAYOUT* rec, int tileIndex, WORD mediaId);
}  // namespace kz::video
