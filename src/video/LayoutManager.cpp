/*
 * Turns meeting state into window positions: it decides which tile shows which media id and moves
 * tiles and display windows to the rectangles the geometry code returns. A layout request packs
 * the stored modes and areas into an input, has the rectangles built, stores them and moves
 * whatever is out of place. Opening, closing, swapping and polling change the tiles first and then
 * ask for a new layout where the mode needs one. Slots, window tags and the layout record describe
 * the same arrangement and have to change together. Meeting actions go through the site pointer,
 * which may be null.
 */
#include "video/LayoutManager.h"

#include <algorithm>

#include "Common/AppInfo.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"
#include "conference/MainFrame.h"
#include "video/DlgSpeek.h"
#include "video/DlgVideo.h"
#include "video/MainFrameVideo.h"
#include "video/TileMenu.h"
#include "ui/UiHost.h"
#include "views/ChatShareViews.h"

using kz::video::ILayoutTile;
using kz::video::kTileCount;
using kz::video::SetLayoutSlot;

namespace {

// The right and bottom edges are outside, so a point on the border of two adjoining tiles belongs
// to one of them, and an empty rectangle contains no point.
bool PtInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

}  // namespace

// Callers may pass a window tag as the index: the range check drops the tags of the floating and
// preview windows as well as negative values.
void kz::video::SetLayoutSlot(ST_SYNC_LAYOUT* rec, int tileIndex, WORD mediaId) {
  // Tile 36 has no slot: its WORD carries the shared media file's id.
  if (rec != nullptr && tileIndex >= 0 && tileIndex < kz::conf::kSyncAppliedCells)
    rec->wVideoUserID[tileIndex] = mediaId;
}

XLayoutManager::XLayoutManager() = default;

// The frame gives up its raw pointers before the objects behind them die. DestroyWindows still
// needs the polling object to stop it, so that object is reset only afterwards. The current
// control site is cleared only if it is this manager's own.
XLayoutManager::~XLayoutManager() {
  if (m_pFrame != nullptr && m_pControllerVideo != nullptr) m_pFrame->SetControllerVideo(nullptr);
  if (m_pFrame != nullptr && m_pCycle != nullptr) m_pFrame->SetVideoCycle(nullptr);
  DestroyWindows();
  m_pCycle.reset();
  if (kz::video::CurrentControlSite() == m_pControlSite.get()) kz::video::SetCurrentControlSite(nullptr);
}

// The frame receives plain pointers while ownership stays here, which is why the destructor takes
// them back. A null frame leaves the manager without controller, polling object and control site.
void XLayoutManager::AttachController(XMainFrame* frame, QWidget* mainWindow, HWND32 mainHwnd) {
  if (frame == nullptr) return;
  m_pFrame = frame;
  m_pControllerVideo = std::make_unique<XMainFrameVideo>(frame, this);
  m_pControllerVideo->SetMainWidget(mainWindow, mainHwnd);
  frame->SetControllerVideo(m_pControllerVideo.get());
  // The meeting owns one polling object; the window side makes it, since the
  // tiles it switches are the window's.
  m_pCycle = std::make_unique<kz::video::CVideoCycle>(m_pControllerVideo.get());
  frame->SetVideoCycle(m_pCycle.get());
  m_pControlSite = std::make_unique<kz::video::XVideoControlSite>(frame, m_pControllerVideo.get());
  kz::video::SetCurrentControlSite(m_pControlSite.get());
}

// Call this after AttachController: the hover panels are given the control site that exists at
// this moment. Counters and full-video state start from zero, while the display mode and area
// rectangles set earlier are kept.
void XLayoutManager::CreateWindows(QWidget* parent) {
  m_nWndCount = m_nCellCount = m_nCycleQuota = m_nTemplate = 0;
  m_bFullVideo = 0;
  m_pEnlargedWnd = nullptr;
  m_wEnlargedID = 0;
  m_bCycling = 0;
  m_pParent = parent;
  for (int i = 0; i < kTileCount; ++i) {
    std::unique_ptr<ILayoutTile> tile =
        m_tileFactory ? m_tileFactory(i, parent) : CDlgVideo::CreateLayoutTile(i, parent);
    // Two arrays refer to the tiles. m_tiles owns them in creation order and is not reordered,
    // while m_pVideoWnd maps a layout position to the window now standing there and is permuted by
    // swaps. Tag and position start out equal.
    m_pVideoWnd[static_cast<size_t>(i)] = tile.get();
    if (tile) {
      tile->SetWindowTag(i);
      tile->SetHost(this);
      tile->ShowWindow(true);
    }
    // Only real CDlgVideo tiles get a hover panel; tiles of another type from a factory go
    // without.
    if (auto* dlg = dynamic_cast<CDlgVideo*>(tile.get())) {
      // The callbacks hold a guarded pointer, so a panel that asks after its tile has died gets id
      // 0 and "not cycling" instead of reading freed memory.
      QPointer<CDlgVideo> t(dlg);
      kz::video::AttachHoverPanel(
          dlg, [t] { return t ? t->GetMediaID() : WORD{0}; }, [t] { return t && t->IsCycling() != 0; },
          m_pControlSite.get());
    }
    m_tileObjects[static_cast<size_t>(i)] = dynamic_cast<QObject*>(tile.get());
    // A null QPointer alone is ambiguous: the tile may never have been a QObject, or Qt may have
    // deleted it already. This flag tells the two cases apart when the tiles are destroyed.
    m_tileIsObject[static_cast<size_t>(i)] = m_tileObjects[static_cast<size_t>(i)] != nullptr;
    m_tiles[static_cast<size_t>(i)] = std::move(tile);
  }
}

void XLayoutManager::DestroyWindows() {
  // Polling lets go of the tiles before they go.
  if (m_pCycle != nullptr) m_pCycle->StopCycle(false);
  // The plain pointers are dropped before the tiles they point to are deleted.
  m_lsRecvWnd.clear();
  m_pEnlargedWnd = nullptr;
  m_pVideoWnd.fill(nullptr);
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    if (m_tiles[i] && m_tileIsObject[i] && m_tileObjects[i].isNull()) {
      (void)m_tiles[i].release();  // deleted with its parent window already
      continue;
    }
    m_tiles[i].reset();
  }
  m_tileObjects.fill(nullptr);
  // The display windows are only forgotten here, not deleted, because other subsystems own them.
  m_displayWnds.fill(nullptr);
}

void XLayoutManager::SetDisplayWindows(QWidget* doc, QWidget* mediaPlay, QWidget* screenPlay) {
  m_displayWnds = {doc, mediaPlay, screenPlay};
}

// Gives null when no window is set, when it has been destroyed, or when the widget does not
// implement the view interface.
kz::views::IScreenPlayView* XLayoutManager::GetScreenPlay() {
  return dynamic_cast<kz::views::IScreenPlayView*>(m_displayWnds[2].data());
}

void XLayoutManager::HandleScreenFull(int on) {
  QWidget* wnd = m_displayWnds[2];
  if (wnd == nullptr) return;
  // The tag tells the main window that the remote screen fills it.
  kz::ui::SetWindowTag(wnd, on ? 1 : 0);
  if (kz::views::IScreenPlayView* play = GetScreenPlay()) play->HandleFullDlg(on ? TRUE : FALSE);
}

void XLayoutManager::ReloadTexts() {
  for (ILayoutTile* tile : m_pVideoWnd) {
    if (tile == nullptr) continue;
    const WORD media = tile->GetMediaID();
    if (media == 0) tile->Invalidate();
    // The own-video mark is part of the caption, so the caption is made again.
    if (media != 0 && m_pControllerVideo != nullptr && !tile->GetCaption().isEmpty()) {
      const QString title = m_pControllerVideo->GetMediaTitle(media);
      // An empty title keeps the old caption rather than blanking the tile.
      if (!title.isEmpty()) tile->SetCaption(title);
    }
    tile->RefreshCycleIcon();
  }
  // The remote screen and the media file keep their own texts (the notice,
  // the player bar and its lists), shown or not: a share may start later.
  if (kz::views::IScreenPlayView* play = GetScreenPlay()) play->ReloadTexts();
  // m_mediaPlayView is a plain pointer and cannot notice that its window has died. The guarded
  // window pointer beside it becomes null then, so it is tested first.
  if (m_displayWnds[1] != nullptr && m_mediaPlayView != nullptr) m_mediaPlayView->ReloadTexts();
}

// The index is a layout position, so after a swap it yields a different window. Positions outside
// the table yield null.
ILayoutTile* XLayoutManager::GetVideoWnd(int i) const {
  return i >= 0 && i < kTileCount ? m_pVideoWnd[static_cast<size_t>(i)] : nullptr;
}

// Zero stands for an empty tile, a missing tile and an index out of range alike.
WORD XLayoutManager::GetMediaIDAt(int i) {
  ILayoutTile* tile = GetVideoWnd(i);
  return tile != nullptr ? tile->GetMediaID() : 0;
}

// ---------------------------------------------------------------------------
// Modes and layout
// ---------------------------------------------------------------------------

void XLayoutManager::SetWinMode(BYTE displayKind, BYTE winMode, BYTE mainDisplay, BYTE winFlag) {
  // Only stores the modes; nothing moves until a layout is built.
  m_byDisplayKind = displayKind;
  m_byWinMode = winMode;
  m_bMainDisplayMode = mainDisplay;
  m_byWinFlag = winFlag;
  LOG_DEBUG("XLayoutManager::SetWinMode :m_bMainDisplayMode:%d", mainDisplay);
}

// Index 0 is the side area and index 1 the main video area, as MakeInput reads them. Other indexes
// outside the three entries are ignored.
void XLayoutManager::SetAreaRect(int index, const RECT& rc) {
  if (index >= 0 && index < 3) m_rcArea[static_cast<size_t>(index)] = rc;
}

bool XLayoutManager::IsAutoMode() const { return kz::video::IsAutoMode(m_byDisplayKind, m_byWinMode); }

// The window and cell counts of the previous result are fed back as input. The video count is left
// for BuildVideoRects to fill in, since the other two builders do not supply it.
kz::video::LayoutInput XLayoutManager::MakeInput() const {
  kz::video::LayoutInput in;
  in.side = m_rcArea[0];
  in.area = m_rcArea[1];
  in.displayKind = m_byDisplayKind;
  in.winMode = m_byWinMode;
  in.mainDisplay = m_bMainDisplayMode;
  in.winFlag = m_byWinFlag;
  in.sixOrSeven = g_AppInfo.bSixOrSevenWinMode != 0;
  in.wndCount = m_nWndCount;
  in.cellCount = m_nCellCount;
  return in;
}

// The table and counts must be stored before PlaceWindows, which reads them from the members.
void XLayoutManager::ApplyResult(const kz::video::LayoutResult& res) {
  m_rcWnd = res.rects;
  m_nWndCount = res.wndCount;
  m_nCellCount = res.cellCount;
  PlaceWindows();
}

// A display kind that is neither mixed nor data is laid out as video. The site is told after the
// windows have been placed, whatever the value of send, which is narrowed to a BYTE on the way.
void XLayoutManager::UpdateLayout(int send) {
  if (m_byDisplayKind == kz::video::DISPLAY_MIXED)
    BuildMixedRects();
  else if (m_byDisplayKind == kz::video::DISPLAY_DATA)
    BuildDataRects();
  else
    BuildVideoRects();
  if (m_pSite != nullptr) m_pSite->SyncWndLayout(static_cast<BYTE>(send));
}

void XLayoutManager::BuildVideoRects() {
  kz::video::LayoutInput in = MakeInput();
  in.displayKind = kz::video::DISPLAY_VIDEO;
  in.videoCount = GetVideoCount();
  const kz::video::LayoutResult res = kz::video::BuildLayout(in);
  // GetVideoCount leaves the id in m_wPipLargeID out of its picture-in-picture count. Clearing it
  // here makes that video count again from the next call on.
  if (res.pipAsSingle) m_wPipLargeID = 0;
  // Every automatic layout remembers its template, so that a later count
  // change compares against what is really on screen.
  m_nTemplate = res.templateCells;
  ApplyResult(res);
}

// The data and mixed builders leave m_nTemplate alone, so it still holds the template of the last
// video layout.
void XLayoutManager::BuildDataRects() {
  kz::video::LayoutInput in = MakeInput();
  in.displayKind = kz::video::DISPLAY_DATA;
  ApplyResult(kz::video::BuildLayout(in));
}

void XLayoutManager::BuildMixedRects() {
  kz::video::LayoutInput in = MakeInput();
  in.displayKind = kz::video::DISPLAY_MIXED;
  ApplyResult(kz::video::BuildLayout(in));
}

// Compares the template on screen with what the present video count calls for, so opening or
// closing one video does not move the windows when the same grid still fits.
void XLayoutManager::RelayoutIfTemplateChanged(int send) {
  if (kz::video::TemplateChanged(m_byWinMode, m_nTemplate, GetVideoCount(), g_AppInfo.bSixOrSevenWinMode != 0))
    UpdateLayout(send);
}

// Moves only what differs from the stored table. A second call with the same table therefore moves
// nothing, counts nothing and causes no repaint.
void XLayoutManager::PlaceWindows() {
  bool moved = false;
  for (int w = 0; w < 3; ++w) {
    QWidget* wnd = m_displayWnds[static_cast<size_t>(w)];
    if (wnd == nullptr) continue;
    // The table keeps the document, media-play and remote-screen rectangles side by side from
    // kRectDoc on, in the same order as m_displayWnds.
    const RECT& target = m_rcWnd[static_cast<size_t>(kz::video::kRectDoc + w)];
    if (kz::wnd::ToRECT(wnd->geometry()) == target) continue;
    kz::wnd::MoveWindow(wnd, target);
    LOG_DEBUG("display window %d placed at %d,%d,%d,%d", w, static_cast<int>(target.left),
              static_cast<int>(target.top), static_cast<int>(target.right - target.left),
              static_cast<int>(target.bottom - target.top));
    ++m_nMoves;
    moved = true;
    if (w == 0 && m_byDisplayKind != kz::video::DISPLAY_VIDEO && m_pSite != nullptr)
      m_pSite->LayoutDocPageTab(m_nCellCount);
  }
  for (int i = 0; i < kTileCount; ++i) {
    ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
    // A tile in popup mode keeps its own place; the rectangle of its position is not applied.
    if (tile == nullptr || tile->IsPopupMode()) continue;
    const RECT& target = m_rcWnd[static_cast<size_t>(i)];
    if (tile->GetPlacedRect() == target) continue;
    tile->MoveTo(target, false);
    tile->RepositionOverlays(-1);
    ++m_nMoves;
    moved = true;
  }
  // The inset of picture-in-picture lies over tile 0.
  if (moved && m_byDisplayKind == kz::video::DISPLAY_VIDEO && m_nWndCount == 2 && m_pVideoWnd[1] != nullptr)
    m_pVideoWnd[1]->RaiseAboveSiblings();
  // The main area is invalidated once for the whole pass, not once per moved window.
  if (moved && m_pSite != nullptr) {
    ++m_nInvalidates;
    m_pSite->InvalidateArea(m_rcArea[1]);
  }
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

bool XLayoutManager::IsCycleWindow(const ILayoutTile* tile) const {
  return tile != nullptr && tile->IsCycling() != 0;
}

// Layout tiles are searched before the floating and the preview tile, so a video present in
// several places is reported in the layout. Id 0 is refused because empty tiles carry it and would
// match.
kz::views::IVideoTileView* XLayoutManager::FindVideoWnd(WORD mediaId) {
  if (mediaId == 0) return nullptr;
  for (ILayoutTile* tile : m_pVideoWnd)
    if (tile != nullptr && tile->GetMediaID() == mediaId) return tile;
  if (m_pSite != nullptr) {
    ILayoutTile* floating = m_pSite->GetFloatingTile();
    if (floating != nullptr && floating->GetMediaID() == mediaId) return floating;
    ILayoutTile* preview = m_pSite->GetPreviewTile();
    if (preview != nullptr && preview->GetMediaID() == mediaId) return preview;
  }
  return nullptr;
}

// Also finds a video passing through a polling tile, which FindVideoIndex does not. A negative
// start counts as 0.
int XLayoutManager::FindMediaIndexFrom(int start, WORD mediaId) {
  if (mediaId == 0) return -1;
  for (int i = std::max(start, 0); i < kTileCount; ++i)
    if (GetMediaIDAt(i) == mediaId) return i;
  return -1;
}

// Polling tiles are skipped because their video is only passing through. If id 16 is being polled
// in tile 2 and nowhere else, this returns -1, and AddVideo can then give it a tile of its own.
int XLayoutManager::FindVideoIndex(WORD mediaId) {
  if (mediaId == 0) return -1;
  for (int i = 0; i < kTileCount; ++i) {
    ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
    if (tile != nullptr && tile->GetMediaID() == mediaId && !IsCycleWindow(tile)) return i;
  }
  return -1;
}

// A polling tile counts as used even while it shows nothing, so compaction treats it as occupied.
int XLayoutManager::GetLastUsedIndex() {
  for (int i = kTileCount - 1; i >= 0; --i) {
    ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
    if (tile != nullptr && (tile->GetMediaID() != 0 || tile->IsCycling())) return i;
  }
  return -1;
}

// Stricter than GetLastUsedIndex: a tile with a video counts only if the site reports that video
// as broadcast. Without a site, only polling tiles count.
int XLayoutManager::GetLastShownIndex() {
  for (int i = kTileCount - 1; i >= 0; --i) {
    ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
    if (tile == nullptr) continue;
    const WORD id = tile->GetMediaID();
    if (tile->IsCycling() || (id != 0 && m_pSite != nullptr && m_pSite->IsVideoBroadcast(id))) return i;
  }
  return -1;
}

// Returns 0 when no tile is empty, so a result of 0 does not prove that tile 0 is free. A polling
// tile without a current video is also taken as free.
int XLayoutManager::GetFirstFreeIndex() {
  for (int i = 0; i < kTileCount; ++i)
    if (m_pVideoWnd[static_cast<size_t>(i)] != nullptr && GetMediaIDAt(i) == 0) return i;
  return 0;
}

// In picture-in-picture mode the video in m_wPipLargeID is left out. With tiles showing 8, 16 and
// 24, one empty polling tile and m_wPipLargeID at 8, the count is 3; in other modes it is 4.
int XLayoutManager::GetVideoCount() {
  int count = 0;
  const bool pip = m_byWinMode == kz::video::LAYOUT_PIP;
  for (ILayoutTile* tile : m_pVideoWnd) {
    if (tile == nullptr) continue;
    const WORD id = tile->GetMediaID();
    if (id == 0 && !tile->IsCycling()) continue;
    if (pip && id != 0 && id == m_wPipLargeID) continue;
    ++count;
  }
  return count;
}

ILayoutTile* XLayoutManager::GetVideoWndAt(POINT pt) {
  ILayoutTile* found = nullptr;
  for (ILayoutTile* tile : m_pVideoWnd) {
    if (tile != nullptr && PtInRect(tile->GetWindowRect(), pt)) {
      found = tile;
      break;
    }
  }
  // The inset lies over tile 0 and wins where both contain the point.
  ILayoutTile* inset = m_pVideoWnd[1];
  if (m_byWinMode == kz::video::LAYOUT_PIP && inset != nullptr && PtInRect(inset->GetWindowRect(), pt))
    found = inset;
  return found;
}

// ---------------------------------------------------------------------------
// Receiving-window list (GUI thread only)
// ---------------------------------------------------------------------------

bool XLayoutManager::IsRecvWnd(HWND32 hwnd) const {
  return std::find(m_lsRecvWnd.begin(), m_lsRecvWnd.end(), hwnd) != m_lsRecvWnd.end();
}

// Each handle is entered once, which is why RemoveRecvWnd can stop after erasing a single entry.
void XLayoutManager::AddRecvWnd(HWND32 hwnd) {
  if (!IsRecvWnd(hwnd)) m_lsRecvWnd.push_back(hwnd);
}

void XLayoutManager::RemoveRecvWnd(HWND32 hwnd) {
  auto it = std::find(m_lsRecvWnd.begin(), m_lsRecvWnd.end(), hwnd);
  if (it != m_lsRecvWnd.end()) m_lsRecvWnd.erase(it);
}

// ---------------------------------------------------------------------------
// Tile state for all tiles
// ---------------------------------------------------------------------------

void XLayoutManager::CloseAllVideos() {
  // The ids are gathered before the first close, so changes to the tiles during a close cannot
  // disturb the walk.
  std::vector<WORD> ids;
  for (ILayoutTile* tile : m_pVideoWnd)
    if (tile != nullptr && tile->GetMediaID() != 0) ids.push_back(tile->GetMediaID());
  for (WORD id : ids)
    if (m_pSite != nullptr) m_pSite->CloseVideoInLayout(id);
}

void XLayoutManager::SetVideosState(int flag) {
  if (m_pSite == nullptr) return;
  for (ILayoutTile* tile : m_pVideoWnd)
    if (tile != nullptr && tile->GetMediaID() != 0) m_pSite->SetVideoState(tile->GetMediaID(), flag);
}

void XLayoutManager::ShowOverlays(BOOL show) {
  for (ILayoutTile* tile : m_pVideoWnd) {
    if (tile == nullptr) continue;
    tile->ShowCycleIcon(show);
    tile->ShowNameLabel(show);
  }
}

void XLayoutManager::OnMainMove() {
  for (ILayoutTile* tile : m_pVideoWnd)
    if (tile != nullptr && (tile->GetMediaID() != 0 || tile->IsCycling())) tile->RepositionOverlays(-1);
}

void XLayoutManager::ShowNames(int shown) {
  for (ILayoutTile* tile : m_pVideoWnd)
    if (tile != nullptr) tile->SetNameShown(shown);
}

void XLayoutManager::SetNameColor(COLORREF color) {
  for (ILayoutTile* tile : m_pVideoWnd)
    if (tile != nullptr) tile->SetNameColor(color);
}

// Refuses with a notice when broadcasts already use up the receive limit or when there is nothing
// to poll. In both cases the polling state stays as it was.
void XLayoutManager::StartCycleInFreeWnds() {
  if (m_pCycle == nullptr) return;
  const int broadcast = m_pSite != nullptr ? m_pSite->GetBroadcastVideoCount() : 0;
  if (broadcast >= g_AppInfo.byMaxRecvVideo) {
    if (m_pSite != nullptr) m_pSite->ShowNotice(3157);
    return;
  }
  if (m_pCycle->GetCycleCount() < 1) {
    if (m_pSite != nullptr) m_pSite->ShowNotice(3160);
    return;
  }
  // A quota below 1 marks nothing.
  m_nCycleQuota = std::min(g_AppInfo.nCycleCount, g_AppInfo.byMaxRecvVideo - broadcast);
  m_bCycling = 1;
  int marked = 0;
  // Fills from the lowest position up to the quota. With nCycleCount 4, byMaxRecvVideo 9 and 7
  // broadcasts the quota is min(4, 2) = 2, so two tiles are marked. Tiles already polling are
  // taken again and use up quota; tiles with a fixed video are passed over.
  for (int i = 0; i < kTileCount && marked < m_nCycleQuota; ++i) {
    ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
    if (tile == nullptr || (tile->GetMediaID() != 0 && !tile->IsCycling())) continue;
    tile->SetCycling(1);
    tile->ShowCycleIcon(TRUE);
    m_pCycle->AddCycleWindow(tile, i);
    ++marked;
  }
  if (IsAutoMode()) UpdateLayout(1);
}

// Unlike the start, this lays out again in every window mode, even if no tile was polling.
void XLayoutManager::StopCycleInAllWnds() {
  for (int i = kTileCount - 1; i >= 0; --i) {
    ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
    if (tile == nullptr || !tile->IsCycling()) continue;
    tile->SetCycling(0);
    tile->ShowCycleIcon(FALSE);
    if (m_pCycle != nullptr) m_pCycle->RemoveCycleWindow(tile);
  }
  m_bCycling = 0;
  m_nCycleQuota = 0;
  UpdateLayout(1);
}

// A layout can take the document away by giving it an empty rectangle, and Qt may still report
// such a window as visible, so the geometry is tested too.
bool XLayoutManager::IsDocDlgVisible() {
  QWidget* doc = m_displayWnds[0];
  return doc != nullptr && doc->isVisible() && !doc->geometry().isEmpty();
}

// ---------------------------------------------------------------------------
// Swaps and full video
// ---------------------------------------------------------------------------

int XLayoutManager::ExchangeVideoByIndex(int i, int j, ST_SYNC_LAYOUT* rec) {
  // Returns 0 when nothing was swapped, including the swap of a position with itself.
  if (i < 0 || j < 0 || i >= kTileCount || j >= kTileCount || i == j) return 0;
  return ExchangeDlgVideoEx(m_pVideoWnd[static_cast<size_t>(i)], m_pVideoWnd[static_cast<size_t>(j)], rec);
}

int XLayoutManager::SwapVideosAtPoints(POINT from, POINT to, ST_SYNC_LAYOUT* rec) {
  ILayoutTile* a = GetVideoWndAt(from);
  ILayoutTile* b = GetVideoWndAt(to);
  if (a == nullptr || b == nullptr || a == b) return 0;
  // Only the target must hold a video or be polling; dropping onto an empty tile is refused so
  // that no gap opens in the layout.
  if (b->GetMediaID() == 0 && !b->IsCycling()) return 0;
  return ExchangeDlgVideoEx(a, b, rec);
}

// Exchanges the windows, not their videos: each window keeps its media id while position, tag,
// enlarged flag and table entry change hands. If tile 0 shows 8 and tile 3 shows 24, afterwards
// the window showing 24 has tag 0 and stands at position 0, and the record holds 24 in slot 0 and
// 8 in slot 3.
int XLayoutManager::ExchangeDlgVideoEx(ILayoutTile* a, ILayoutTile* b, ST_SYNC_LAYOUT* rec) {
  if (a == nullptr || b == nullptr || a == b) return 0;
  // Everything is read up front because the steps below overwrite tags, flags and rectangles on
  // both sides.
  const int ia = a->GetWindowTag(), ib = b->GetWindowTag();
  const int enlargedA = a->IsEnlarged(), enlargedB = b->IsEnlarged();
  RECT ra = a->GetWindowRect(), rb = b->GetWindowRect();
  const WORD idA = a->GetMediaID(), idB = b->GetMediaID();
  // Window rectangles come in screen coordinates, but a docked tile is placed relative to the main
  // window.
  auto toMain = [this](const RECT& rc) { return m_pSite != nullptr ? m_pSite->ScreenToMain(rc) : rc; };
  // A floating window hands its place to the docked one: the docked tile's
  // window floats at the old floating position, the floating one docks.
  auto dockAndFloat = [&](ILayoutTile* floating, ILayoutTile* docked, RECT& dockedRect, WORD floatingId,
                          WORD dockedId) {
    const bool visible = floating->IsVisible();
    // Only the docked tile's rectangle is converted, since the window coming in from floating will
    // use it. The old floating rectangle stays in screen coordinates for the window that floats
    // next.
    dockedRect = toMain(dockedRect);
    floating->SetPopupMode(false);
    floating->SetTopMost(false);
    docked->SetPopupMode(true);
    if (visible) {
      docked->ShowWindow(true);
      docked->SetTopMost(true);
    } else {
      // If the floating window was hidden, its successor is hidden too, so a swap does not make a
      // floating window appear.
      docked->ShowWindow(false);
    }
    if (m_pSite != nullptr) {
      if (floatingId != 0) m_pSite->SetVideoState(floatingId, 1);
      if (dockedId != 0) m_pSite->SetVideoState(dockedId, 0);
      m_pSite->SetFloatingTile(docked);
    }
  };
  if (a->IsPopupMode()) {
    dockAndFloat(a, b, rb, idA, idB);
  } else if (b->IsPopupMode()) {
    dockAndFloat(b, a, ra, idB, idA);
  } else {
    ra = toMain(ra);
    rb = toMain(rb);
  }
  a->MoveTo(rb, true);
  b->MoveTo(ra, true);
  // With equal sizes this is a pure move, so the overlays are brought along explicitly.
  if (ra.Width() == rb.Width() && ra.Height() == rb.Height()) {
    a->RepositionOverlays(-1);
    b->RepositionOverlays(-1);
  }
  if (m_byWinMode == kz::video::LAYOUT_PIP) {
    // Position 1 is the inset. Whichever window has just taken it over must be raised, or the
    // large picture would cover it.
    if (ia == 1) b->RaiseAboveSiblings();
    if (ib == 1) a->RaiseAboveSiblings();
  }
  a->SetWindowTag(ib);
  b->SetWindowTag(ia);
  a->SetEnlarged(enlargedB);
  b->SetEnlarged(enlargedA);
  a->ReapplyAspect();
  b->ReapplyAspect();
  // The enlarged state belongs to the position, so the window arriving there becomes the enlarged
  // one, and the record's full-video id follows the video it shows.
  if (enlargedA) {
    m_pEnlargedWnd = b;
    m_wEnlargedID = idB;
    if (rec != nullptr) rec->wFullVideoID = idB;
  }
  if (enlargedB) {
    m_pEnlargedWnd = a;
    m_wEnlargedID = idA;
    if (rec != nullptr) rec->wFullVideoID = idA;
  }
  // Only layout tiles have an entry; the floating (42) and preview (43) tags have none.
  if (ia >= 0 && ia < kTileCount) {
    // The table entry and the record slot are written together with the new tags; if one were
    // missed, later lookups by position and by tag would disagree.
    m_pVideoWnd[static_cast<size_t>(ia)] = b;
    SetLayoutSlot(rec, ia, idB);
  }
  if (ib >= 0 && ib < kTileCount) {
    m_pVideoWnd[static_cast<size_t>(ib)] = a;
    SetLayoutSlot(rec, ib, idA);
  }
  LOG_DEBUG("CRecvListMgr::ExchangeDlgVideoEx wMediaId1=%d wMediaId1=%d", idA, idB);
  return 1;
}

void XLayoutManager::SetFullScreenVideo(WORD mediaId, int full, int index) {
  m_bFullVideo = full;
  if (full) {
    if (m_pSite != nullptr) m_pSite->HideBarsForFullVideo();
    int n = FindMediaIndexFrom(0, mediaId);
    // A video without a tile uses the requested position, or the first free one when index is -1.
    if (n < 0) n = index != -1 ? index : GetFirstFreeIndex();
    ILayoutTile* tile = GetVideoWnd(n);
    if (tile == nullptr) return;
    tile->SetEnlarged(1);
    m_pEnlargedWnd = tile;
    m_wEnlargedID = tile->GetMediaID();
    // Clearing the whole table makes PlaceWindows shrink the other docked tiles and the display
    // windows to nothing. Only the enlarged tile gets a rectangle, with its origin at 0,0: a work
    // area of {0,40,1920,1080} becomes {0,0,1920,1040}.
    m_rcWnd.fill(RECT{});
    const RECT work = m_pSite != nullptr ? m_pSite->GetMonitorWorkArea() : m_rcArea[1];
    m_rcWnd[static_cast<size_t>(n)] = RECT{0, 0, work.Width(), work.Height()};
    PlaceWindows();
    return;
  }
  // Leaving full video resets only the state and the bars. The table still holds the full-video
  // rectangles until a layout is built again.
  if (m_pSite != nullptr) m_pSite->ShowBarsAfterFullVideo();
  m_wEnlargedID = 0;
  if (m_pEnlargedWnd != nullptr) {
    m_pEnlargedWnd->SetEnlarged(0);
    m_pEnlargedWnd = nullptr;
  }
}

void XLayoutManager::RepostEnlarged() {
  for (ILayoutTile* tile : m_pVideoWnd) {
    if (tile != nullptr && tile->IsEnlarged()) {
      if (m_pSite != nullptr) m_pSite->PostFullVideo(tile->GetMediaID(), 1);
      return;
    }
  }
}

bool XLayoutManager::CanEnlarge() {
  if (m_pSite == nullptr || !m_pSite->IsLeaderOrAdmin()) return false;
  // An administrator may not enlarge while bMeetMonitor is set; a presenter who is not an
  // administrator still may.
  return !(m_pSite->IsAdmin() && g_AppInfo.bMeetMonitor);
}

bool XLayoutManager::CanDrag() { return m_pSite != nullptr && m_pSite->IsLeader(); }

void XLayoutManager::OnTileEnlarge(ILayoutTile* /*tile*/, WORD mediaId, int enlarged) {
  if (m_pSite != nullptr) m_pSite->PostFullVideo(mediaId, enlarged);
}

void XLayoutManager::OnTileDrop(POINT from, POINT to) {
  if (m_pSite == nullptr) return;
  // The swap updates the site's record first, and only a swap that took place is sent on.
  if (SwapVideosAtPoints(from, to, m_pSite->GetLayoutRecord())) m_pSite->SyncWndLayout(1);
}

void XLayoutManager::ReleasePendingVideo(WORD mediaId, int tileIndex) {
  if (m_pSite == nullptr || mediaId == 0) return;
  m_pSite->StopRecvAndRequeue(mediaId);
  SetLayoutSlot(m_pSite->GetLayoutRecord(), tileIndex, 0);
}

void XLayoutManager::OnNextVideoShown(ILayoutTile* tile, WORD mediaId) {
  if (m_pSite != nullptr && tile != nullptr && mediaId != 0) m_pSite->ShowPolledVideo(tile, mediaId);
}

// Null when there is no site or when the site does not offer the menu interface.
kz::video::ITileMenuHost* XLayoutManager::GetMenuHost() {
  return dynamic_cast<kz::video::ITileMenuHost*>(m_pSite);
}

// The tile should have cleared its cycling flag before this call, because CompactAfterCycle, and
// DelVideo outside monitor mode, do not move a tile that still polls. A shown video is closed
// through DelVideo, which also fills the gap; without one, only the gap needs filling.
void XLayoutManager::OnTileStoppedCycling(ILayoutTile* tile, WORD shownId) {
  if (m_pCycle != nullptr && tile != nullptr) m_pCycle->RemoveCycleWindow(tile);
  if (m_pSite == nullptr || tile == nullptr) return;
  ST_SYNC_LAYOUT* rec = m_pSite->GetLayoutRecord();
  SetLayoutSlot(rec, tile->GetWindowTag(), 0);
  if (shownId != 0) {
    m_pSite->StopRecvAndRequeue(shownId);
    DelVideo(shownId, rec, 1);
  } else {
    CompactAfterCycle(tile->GetWindowTag(), rec);
  }
}

// ---------------------------------------------------------------------------
// Opening and closing videos
// ---------------------------------------------------------------------------

HWND32 XLayoutManager::AddVideo(WORD mediaId, int recvParam, ST_SYNC_LAYOUT* rec, ST_SYNC_LAYOUT old) {
  if (mediaId == 0) return 0;
  // The low three bits of a media id are its channel, and channel 7 is the shared media file: 15 &
  // 7 is 7, while 16 & 7 is 0. It takes no tile, and its id goes into the cell just after the
  // layout slots.
  if ((mediaId & 7) == 7) {
    if (rec != nullptr) rec->wVideoUserID[kz::conf::kSyncAppliedCells] = mediaId;
    return m_mediaPlayHwnd;
  }
  const WORD leader = m_pSite != nullptr ? m_pSite->GetLeaderID() : 0;
  ILayoutTile* tile = nullptr;
  int n = -1;
  bool bind = false;
  // First choice: the video the record names as full video goes into the window that is already
  // enlarged, provided that window stands in the layout.
  if (rec != nullptr && mediaId == rec->wFullVideoID && m_pEnlargedWnd != nullptr &&
      m_pEnlargedWnd->GetWindowTag() >= 0 && m_pEnlargedWnd->GetWindowTag() < kTileCount) {
    tile = m_pEnlargedWnd;
    n = tile->GetWindowTag();
    bind = true;
    LOG_DEBUG("XLayoutManager::AddVideo:全屏接收视频wMediaID:%d, n:%d hWnd=0x%x", mediaId, n, tile->GetSafeHwnd());
  }
  if (tile == nullptr) {
    // Second choice: a video already on a fixed tile stays there. Since bind remains false, its
    // id, receive parameter and pause state are not set again.
    const int i = FindVideoIndex(mediaId);
    if (i >= 0) {
      tile = m_pVideoWnd[static_cast<size_t>(i)];
      n = i;
      LOG_DEBUG("XLayoutManager::AddVideo:已接收了该视频wMediaID:%d, n:%d hWnd=0x%x", mediaId, n,
                tile->GetSafeHwnd());
    }
  }
  // Third choice, outside monitor mode and with a presenter present: the position the video had in
  // the old layout, if that tile is neither receiving nor polling. Only the first matching cell is
  // considered. The old record is a copy, so writing to rec cannot change what is searched.
  if (tile == nullptr && !g_AppInfo.bMeetMonitor && leader != 0) {
    for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
      if (old.wVideoUserID[i] != mediaId) continue;
      ILayoutTile* cell = m_pVideoWnd[static_cast<size_t>(i)];
      if (cell != nullptr && !IsRecvWnd(cell->GetSafeHwnd()) && !IsCycleWindow(cell) &&
          cell->GetMediaID() != mediaId) {
        tile = cell;
        n = i;
        bind = true;
        LOG_DEBUG("同步有该视频wMediaID == m_winLayoutOld.wVideoUserID[n]:%d, wMediaID:%d", n, mediaId);
      }
      break;
    }
  }
  // Last choice: the first tile without a video that is neither in the receiving list nor polling.
  if (tile == nullptr) {
    for (int i = 0; i < kTileCount; ++i) {
      ILayoutTile* cell = m_pVideoWnd[static_cast<size_t>(i)];
      if (cell == nullptr || cell->GetMediaID() != 0 || IsRecvWnd(cell->GetSafeHwnd()) || IsCycleWindow(cell))
        continue;
      tile = cell;
      n = i;
      bind = true;
      LOG_DEBUG("XLayoutManager::AddVideo:接收视频wMediaID:%d, n:%d hWnd=0x%x", mediaId, n, tile->GetSafeHwnd());
      break;
    }
  }
  // With no tile to be had, nothing is recorded and the caller gets handle 0.
  if (tile == nullptr) return 0;
  if (bind) {
    tile->SetMediaID(mediaId);
    tile->SetRecvParam(recvParam);
    tile->SetVideoPaused(g_AppInfo.bSmartAdjust);
  }
  SetLayoutSlot(rec, n, mediaId);
  const HWND32 hwnd = tile->GetSafeHwnd();
  AddRecvWnd(hwnd);
  // The presenter's channel 0 goes to tile 0 when it is placed. A video that is
  // already shown keeps its tile: a repeated announcement (the echo of a
  // broadcast, a late answer to a request) must not undo an arrangement the
  // presenter made in the meantime, nor the layout a follower applied.
  if (bind && leader != 0 && mediaId == leader) ExchangeVideoByIndex(0, n, rec);
  // During full video a relayout would overwrite the full-video rectangles, so it is held back.
  if (IsAutoMode() && !m_bFullVideo) RelayoutIfTemplateChanged(1);
  if (m_byDisplayKind == kz::video::DISPLAY_VIDEO && m_byWinMode == kz::video::LAYOUT_PIP) BuildVideoRects();
  // The handle was read before the possible swap and is still right, because a swap moves the
  // window together with its video.
  return hwnd;
}

// Returns the freed position, or -1 if no tile shows the id. The handle must leave the receiving
// list as well, or AddVideo would keep passing over the emptied tile.
int XLayoutManager::ClearVideo(WORD mediaId, ST_SYNC_LAYOUT* rec) {
  const int i = FindMediaIndexFrom(0, mediaId);
  if (i < 0) return -1;
  ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
  tile->SetMediaID(0);
  tile->SetNextMediaID(0, true);
  SetLayoutSlot(rec, i, 0);
  RemoveRecvWnd(tile->GetSafeHwnd());
  return i;
}

int XLayoutManager::DelVideo(WORD mediaId, ST_SYNC_LAYOUT* rec, BYTE send) {
  if ((mediaId & 7) == 7 || mediaId == 0) return 0;
  const int i = FindMediaIndexFrom(0, mediaId);
  if (i < 0) return 0;
  ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
  LOG_DEBUG("XLayoutManager::DelVideo:停止接收视频wMediaID:%d, nIndex:%d hWnd=0x%x", mediaId, i,
            tile->GetSafeHwnd());
  ClearVideo(mediaId, rec);
  tile->SetVideoPaused(0);
  const bool monitor = g_AppInfo.bMeetMonitor != 0;
  if (monitor && m_pSite != nullptr) m_pSite->SetMonitorIndex(std::max(0, m_pSite->GetMonitorIndex() - 1));
  // Taken after the tile was cleared, so it is the last position still in use. With tiles 0 to 4
  // in use, closing 2 gives last = 4 and the swap leaves 0 to 3 filled; closing 4 gives last = 3
  // and needs no swap.
  const int last = GetLastUsedIndex();
  const WORD leader = m_pSite != nullptr ? m_pSite->GetLeaderID() : 0;
  // While there is a presenter, only the presenter's side rearranges tiles; the others keep the
  // positions they have.
  const bool mayMove = leader == 0 || (m_pSite != nullptr && m_pSite->IsLeader());
  if (!monitor) {
    if (last != -1 && i < last && !tile->IsCycling() && mayMove) ExchangeVideoByIndex(i, last, rec);
  } else if (m_pSite != nullptr) {
    std::vector<WORD> fetched;
    // With nothing left on screen, monitoring starts over at page 1 and asks for a full set of
    // windows; otherwise one replacement is looked up at the cursor.
    if (last == -1) {
      m_pSite->SetVideoPage(1);
      m_pSite->SetMonitorIndex(0);
      m_pSite->GetUnflagged(fetched, 0, m_nWndCount);
    } else {
      m_pSite->GetUnflagged(fetched, m_pSite->GetMonitorIndex(), 1);
      const int count = GetVideoCount(), users = m_pSite->GetOrderCount();
      // The cursor may have reached the end although somebody is not shown. With 5 users, 9
      // windows and 4 videos the search restarts from 0, since all users fit on one page; users
      // already on a tile are skipped below.
      if (fetched.empty() && count < users && count < m_nWndCount && users <= m_nWndCount) {
        m_pSite->SetMonitorIndex(0);
        m_pSite->GetUnflagged(fetched, 0, m_nWndCount);
      }
    }
    if (fetched.empty()) {
      // Without a replacement the gap is closed by moving the last used tile into it.
      if (last != -1 && i < last) ExchangeVideoByIndex(i, last, rec);
    } else {
      for (WORD id : fetched) {
        if (FindMediaIndexFrom(0, id) != -1) continue;
        // The cursor moves one place per user opened.
        m_pSite->SetMonitorIndex(m_pSite->GetMonitorIndex() + 1);
        m_pSite->RecvVideoToLayout(id);
      }
    }
  }
  if (IsAutoMode() && !m_bFullVideo) RelayoutIfTemplateChanged(send);
  return 1;
}

// The tile is not cleared here: its video is moved behind the other shown ones and keeps its id.
// Full video is left first if this video was the one enlarged.
int XLayoutManager::RemoveAndCompact(WORD mediaId, ST_SYNC_LAYOUT* rec) {
  const int i = FindVideoIndex(mediaId);
  if (i < 0) return 0;
  if (rec != nullptr && rec->wFullVideoID != 0 && rec->wFullVideoID == mediaId && m_pSite != nullptr)
    m_pSite->LeaveFullVideo(mediaId);
  const int last = GetLastShownIndex();
  if (last != -1 && i < last) ExchangeVideoByIndex(i, last, rec);
  if (m_byDisplayKind == kz::video::DISPLAY_VIDEO && m_byWinMode == kz::video::LAYOUT_PIP) {
    // The tile still carries the id, so naming it here is what keeps GetVideoCount from counting
    // it in the layout built next.
    m_wPipLargeID = mediaId;
    BuildVideoRects();
  }
  return 1;
}

void XLayoutManager::AttachRender(WORD mediaId, const QString& title, void* renderer) {
  if ((mediaId & 7) == 7) {
    if (m_mediaPlayRender) m_mediaPlayRender(renderer);
    return;
  }
  // The tile is found by its media id, so AddVideo must have assigned it before; a renderer for an
  // id without a tile is not used.
  const int i = FindMediaIndexFrom(0, mediaId);
  if (i < 0) return;
  ILayoutTile* tile = m_pVideoWnd[static_cast<size_t>(i)];
  tile->SetRender(renderer);
  tile->SetCaption(title);
}

// Fills the gap left by a tile that stopped polling with the last used one, under the same
// presenter rule as DelVideo. Nothing happens if the gap already lies behind the used tiles or the
// tile polls again.
void XLayoutManager::CompactAfterCycle(int index, ST_SYNC_LAYOUT* rec) {
  const int last = GetLastUsedIndex();
  ILayoutTile* tile = GetVideoWnd(index);
  if (last == -1 || index >= last || tile == nullptr || tile->IsCycling()) return;
  const WORD leader = m_pSite != nullptr ? m_pSite->GetLeaderID() : 0;
  if (leader == 0 || (m_pSite != nullptr && m_pSite->IsLeader())) ExchangeVideoByIndex(index, last, rec);
}
