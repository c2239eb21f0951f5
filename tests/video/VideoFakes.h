// A tile and a site that only record, for the layout manager's sequences.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "conference/SyncLayout.h"
#include "platform/widgets/WndBase.h"
#include "video/LayoutManager.h"
#include "video/LayoutTile.h"

namespace vfakes {

// Lets the layout manager run without real windows or a conference. The fake tile stores what the
// manager sets and answers later queries from it, while the fake site answers from fields and logs
// requests. One request goes further: asking the site to receive a video calls back into the
// manager to place it. The bench at the end wires site, manager and tiles together, and its tests
// then read the public fields of each.
class FakeTile : public kz::video::ILayoutTile {
 public:
  explicit FakeTile(HWND32 hwnd) : hwnd(hwnd) {}
  int IsCycling() const override { return cycling; }
  int IsEnlarged() const override { return enlarged; }
  bool IsPopupMode() const override { return popup; }
  int IsVideoPaused() const override { return paused; }
  void SetVideoPaused(int p) override { paused = p; }
  void SetCaption(const QString& c) override { caption = c; }
  QString GetCaption() const override { return caption; }
  WORD GetMediaID() const override { return id; }
  // Setting an id drops the renderer, even when the id is unchanged, so a renderer has to be
  // attached after the id.
  void SetMediaID(WORD m) override {
    id = m;
    render = nullptr;
  }
  void SetNextMediaID(WORD m, bool) override { next = m; }
  WORD GetNextMediaID() const override { return next; }
  void SetRecvParam(int p) override { param = p; }
  int GetRecvParam() const override { return param; }
  // A tile without a media id refuses a renderer and keeps null.
  void SetRender(void* r) override { render = id != 0 ? r : nullptr; }
  void SetSpeakState(BYTE) override {}
  void ShowWindow(bool s) override { visible = s; }
  void Invalidate() override {}
  HWND32 GetSafeHwnd() const override { return hwnd; }
  int GetWindowTag() const override { return tag; }
  void SetWindowTag(int t) override { tag = t; }
  void SetEnlarged(int e) override { enlarged = e; }
  // Window and placed rectangle are the same here, the last one given to MoveTo.
  RECT GetWindowRect() const override { return rect; }
  RECT GetPlacedRect() const override { return rect; }
  // Counts every call, including a move to the rectangle the tile already has.
  void MoveTo(const RECT& rc, bool) override {
    rect = rc;
    ++moves;
  }
  void SetPopupMode(bool p) override { popup = p; }
  bool IsVisible() const override { return visible; }
  void RaiseAboveSiblings() override { ++raised; }
  void RepositionOverlays(int) override {}
  void ReapplyAspect() override {}
  void SetCycling(int c) override { cycling = c; }
  int HasFirstFrame() const override { return 0; }
  void ShowCycleIcon(BOOL) override {}
  void ShowNameLabel(BOOL) override {}
  void SetNameShown(int) override {}
  void SetNameColor(COLORREF) override {}
  void RefreshCycleIcon() override {}
  void SetTopMost(bool t) override { topMost = t; }
  void SetHost(kz::video::ITileHost* h) override { host = h; }

  HWND32 hwnd;
  int tag = -1, cycling = 0, enlarged = 0, paused = 0, param = 0, moves = 0, raised = 0;
  bool popup = false, visible = false, topMost = false;
  WORD id = 0, next = 0;
  void* render = nullptr;
  QString caption;
  RECT rect{};
  kz::video::ITileHost* host = nullptr;
};

// Stands in for the main window and conference around the manager. Pointers held here are not
// owned.
class FakeSite : public kz::video::ILayoutSite {
 public:
  WORD GetLeaderID() override { return leader; }
  // A leader of 0 means there is none, so this is false even if me is 0 too.
  bool IsLeader() override { return leader != 0 && leader == me; }
  void SyncWndLayout(BYTE send) override { syncs.push_back(send); }
  void SetVideoState(WORD id, int status) override { videoStates.push_back({id, status}); }
  bool IsVideoBroadcast(WORD id) override { return broadcast.count(id) != 0; }
  // The id is flagged before it is placed, so GetUnflagged already skips it if asked during
  // AddVideo. Without a manager the request is only recorded.
  void RecvVideoToLayout(WORD id) override {
    opened.push_back(id);
    flagged.insert(id);
    if (manager != nullptr) manager->AddVideo(id, 0, &rec, old);
  }
  // Only logs: the id stays flagged and its tile is untouched.
  void CloseVideoInLayout(WORD id) override { closed.push_back(id); }
  // start is a position in the whole order, not among the unflagged entries, and must not be
  // negative. With order 8, 16, 24, 32 and 16 flagged, start 0 and n 2 append 8 and 24. Fewer than
  // n are appended when the list runs out.
  void GetUnflagged(std::vector<WORD>& out, int start, int n) override {
    for (int i = start; i < static_cast<int>(order.size()) && n > 0; ++i) {
      if (flagged.count(order[static_cast<size_t>(i)]) != 0) continue;
      out.push_back(order[static_cast<size_t>(i)]);
      --n;
    }
  }
  int GetOrderCount() override { return static_cast<int>(order.size()); }
  int GetMonitorIndex() override { return monitorIndex; }
  void SetMonitorIndex(int i) override { monitorIndex = i; }
  void SetVideoPage(int p) override { page = p; }
  void LeaveFullVideo(WORD id) override { leftFull.push_back(id); }
  void HideBarsForFullVideo() override {}
  void ShowBarsAfterFullVideo() override {}
  RECT GetMonitorWorkArea() override { return {0, 0, 1920, 1040}; }
  kz::video::ILayoutTile* GetFloatingTile() override { return floating; }
  kz::video::ILayoutTile* GetPreviewTile() override { return nullptr; }
  void SetFloatingTile(kz::video::ILayoutTile* t) override { floating = t; }
  bool IsLeaderOrAdmin() override { return IsLeader() || admin; }
  bool IsAdmin() override { return admin; }
  void InvalidateArea(const RECT&) override { ++invalidated; }
  // Without a main window, screen and client coordinates count as the same.
  RECT ScreenToMain(const RECT& rc) override { return main != nullptr ? kz::wnd::ScreenToClient(main, rc) : rc; }
  void PostFullVideo(WORD id, int enlarged) override { fullVideo.push_back({id, enlarged}); }
  void LayoutDocPageTab(int) override {}
  ST_SYNC_LAYOUT* GetLayoutRecord() override { return &rec; }
  void StopRecvAndRequeue(WORD id) override { requeued.push_back(id); }
  void ShowPolledVideo(kz::video::ILayoutTile*, WORD id) override { polledShown.push_back(id); }
  int GetBroadcastVideoCount() override { return broadcastCount; }
  void ShowNotice(int textId) override { notices.push_back(textId); }

  XLayoutManager* manager = nullptr;
  QWidget* main = nullptr;  // the main window, when tiles are real widgets
  WORD leader = 0, me = 8;
  bool admin = false;
  // Only the key matters to IsVideoBroadcast: an entry with value 0 still counts as broadcast.
  std::map<WORD, int> broadcast;
  std::set<WORD> flagged;  // ordered user list entries marked as shown
  std::vector<BYTE> syncs;
  std::vector<std::pair<WORD, int>> videoStates, fullVideo;
  std::vector<WORD> opened, closed, leftFull, requeued, polledShown, order;
  int monitorIndex = 0, page = 0, invalidated = 0, broadcastCount = 0;
  std::vector<int> notices;
  kz::video::ILayoutTile* floating = nullptr;
  ST_SYNC_LAYOUT rec{};
  ST_SYNC_LAYOUT old{};
};

// A manager with 37 fake tiles laid out in a 1200 x 720 video area.
struct Bench {
  // The tile factory is set before CreateWindows so that the windows made there are fakes.
  Bench() {
    kz::conf::ResetSyncLayout(site.rec);
    kz::conf::ResetSyncLayout(site.old);
    manager.SetSite(&site);
    site.manager = &manager;
    manager.SetTileFactory([this](int i, QWidget*) {
      // Tile 5 gets handle 1005, so a handle returned by Add shows which tile was chosen.
      auto t = std::make_unique<FakeTile>(static_cast<HWND32>(1000 + i));
      // The manager receives ownership; this raw pointer is valid only while it keeps the tile.
      tiles.push_back(t.get());
      return t;
    });
    manager.CreateWindows(nullptr);
    manager.SetAreaRect(1, {0, 0, 1200, 720});
  }
  // The cast holds because the factory makes nothing but FakeTile.
  FakeTile* Tile(int i) { return static_cast<FakeTile*>(manager.GetVideoWnd(i)); }
  HWND32 Add(WORD id) { return manager.AddVideo(id, 0, &site.rec, site.old); }
  std::vector<WORD> Ids(int n) {
    std::vector<WORD> out;
    for (int i = 0; i < n; ++i) out.push_back(manager.GetMediaIDAt(i));
    return out;
  }
  // Copies the first n ids of the layout record, so n must not exceed the length of that array.
  std::vector<WORD> Slots(int n) { return std::vector<WORD>(site.rec.wVideoUserID, site.rec.wVideoUserID + n); }

  // Declared before the manager, hence destroyed after it, because the manager is given a pointer
  // to it.
  FakeSite site;
  XLayoutManager manager;
  std::vector<FakeTile*> tiles;
};

}  // namespace vfakes
