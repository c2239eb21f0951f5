// Video polling: a queue of media ids waiting to be shown, the filter of ids
// the user allows, the polling tiles, and a timekeeper that, once per period,
// has every visible polling tile switched to the next id of the queue.
// The timekeeper thread only keeps time: each pass runs on the GUI thread,
// which owns the tiles, the queue and the filter, so nothing here needs a lock
// and stopping never waits on a pass.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/WinTypes.h"
#include "views/VideoViews.h"

namespace kz::video {

class ILayoutTile;

// Receive parameter of every receive call made by polling.
constexpr int POLL_RECV_PARAM = 888888;
// Participants whose name holds this are the room's broadcast picture, never polled.
inline const char16_t* const kBroadcastPictureName = u"会议广播画面";

// Keeps the time of polling and calls the pass on the GUI thread: first after
// firstMs, then every interval.
class IPollTicker {
 public:
  virtual ~IPollTicker() = default;
  virtual void Start(int firstMs, int intervalMs, std::function<void()> pass) = 0;
  virtual void SetInterval(int intervalMs) = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

// The real timekeeper: a thread waiting on a condition variable, posting each
// pass to the GUI thread. Stop wakes it and joins it; it never waits for the GUI.
class CThreadTicker final : public IPollTicker {
 public:
  CThreadTicker();
  ~CThreadTicker() override;
  void Start(int firstMs, int intervalMs, std::function<void()> pass) override;
  void SetInterval(int intervalMs) override;
  void Stop() override;
  bool IsRunning() const override { return m_thread.joinable(); }

 private:
  void Run(int firstMs, unsigned generation);

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  int m_intervalMs = 6000;
  // Passes posted by an earlier run are dropped once it was stopped.
  std::shared_ptr<std::atomic<unsigned>> m_generation;
  std::unique_ptr<QObject> m_context;  // lives on the GUI thread; posted passes run in it
  std::function<void()> m_pass;
};

// What polling needs of the meeting (the controller's video side).
class ICycleSite {
 public:
  virtual ~ICycleSite() = default;
  // Switches a polling tile to the next id: in the background while it shows
  // a video, at once when it is empty or the id is the local user's own.
  virtual void RecvNextVideoInWnd(ILayoutTile* tile, WORD mediaId) = 0;
  // The tile polling showed id stops showing it: receiver stopped, cell cleared.
  virtual void ClearPolledTile(ILayoutTile* tile, WORD mediaId) = 0;
  // A pending next id of a tile is given up: its receiver stops.
  virtual void StopPendingVideo(WORD mediaId) = 0;
  virtual void SyncWndLayout(BYTE send) = 0;
  // The tile may draw video now (main window visible, tile large enough).
  virtual bool CanPollInto(ILayoutTile* tile) = 0;
};

class CVideoCycle final : public kz::views::IVideoCycleView {
 public:
  explicit CVideoCycle(ICycleSite* site, std::unique_ptr<IPollTicker> ticker = nullptr);
  ~CVideoCycle() override;

  // --- IVideoCycleView -------------------------------------------------------------
  void PushBack(WORD mediaId) override;
  void PushBackUser(WORD userId) override;
  void RemoveMediaID(WORD mediaId) override;
  void RemoveUser(WORD userId) override;
  void SetCycleInterval(int ms) override;
  void SetUserManager(IUserManager* userManager) override { m_pUserManager = userManager; }
  void StopCycle(bool alsoQueue) override;

  void SetSite(ICycleSite* site) { m_pSite = site; }
  void AddCycleWindow(ILayoutTile* tile, int index);
  void RemoveCycleWindow(ILayoutTile* tile);
  // Takes an id out of the queue only (a tile shows it now).
  void TakeFromQueue(WORD mediaId);
  bool IsCycleWindow(const ILayoutTile* tile) const;
  bool IsInFilter(WORD mediaId) const { return m_setFilter.count(mediaId) != 0; }
  void AddToFilter(WORD mediaId) { m_setFilter.insert(mediaId); }
  void RemoveFromFilter(WORD mediaId) { m_setFilter.erase(mediaId); }
  // Queued ids that the filter allows.
  int GetCycleCount() const;
  void SetCustomFilter(int custom) { m_bCustomFilter = custom; }
  int IsCustomFilter() const { return m_bCustomFilter; }
  int GetCycleInterval() const { return m_nInterval; }
  bool IsRunning() const { return m_bRunning; }
  const std::deque<WORD>& Queue() const { return m_lsMediaID; }
  std::vector<ILayoutTile*> CycleWindows() const;

  // One pass: every polling tile that can show video gets the next id, then
  // the layout is published. Runs on the GUI thread (the ticker posts it).
  void RunPass();

 private:
  struct Entry {
    ILayoutTile* tile;
    int index;
  };
  void DoRecvNextVideo(ILayoutTile* tile);
  void StartTicker();

  ICycleSite* m_pSite;
  std::unique_ptr<IPollTicker> m_ticker;
  IUserManager* m_pUserManager = nullptr;
  std::deque<WORD> m_lsMediaID;
  std::vector<Entry> m_lsDlgBase;
  std::set<WORD> m_setFilter;
  bool m_bRunning = false;
  int m_nInterval = 6000;
  int m_bCustomFilter = 0;
};

}  // namespace kz::video
