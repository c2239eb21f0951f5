/*
 * Feeds queued media ids to the polling tiles, one id per tile and pass. Ids enter through
 * PushBack or PushBackUser; the first polling tile added starts the ticker, whose thread posts
 * RunPass to the GUI thread, and each pass takes ids from the front of the queue and hands them to
 * the site, which does the switching. The ticker stops when the last tile leaves or StopCycle is
 * called. A user manager must be set before ids are pushed, since without one they are ignored.
 */
#include "video/VideoCycle.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

#include "components/cs/CsManager.h"
#include "components/cs/CsRecords.h"
#include "platform/core/Log.h"
#include "video/LayoutTile.h"

namespace kz::video {

namespace {
constexpr int kFirstPassMs = 100;
constexpr int kMinIntervalMs = 10000;
constexpr int kMaxIntervalMs = 500000;
}  // namespace

// ---------------------------------------------------------------------------
// The timekeeper
// ---------------------------------------------------------------------------

CThreadTicker::CThreadTicker()
    : m_generation(std::make_shared<std::atomic<unsigned>>(0)), m_context(std::make_unique<QObject>()) {}

// Joining here is required: destroying a std::thread that is still joinable ends the program.
CThreadTicker::~CThreadTicker() {
  Stop();
}

void CThreadTicker::Start(int firstMs, int intervalMs, std::function<void()> pass) {
  // The old thread must be joined before m_pass is replaced, because Run reads m_pass without
  // expecting it to change.
  Stop();
  m_pass = std::move(pass);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_intervalMs = intervalMs;
  }
  // Gives this run its own number. On a first Start, Stop raises the counter from 0 to 1 and this
  // makes it 2; the next Stop makes it 3, so passes still queued with 2 do nothing.
  const unsigned generation = ++*m_generation;
  m_thread = std::thread([this, firstMs, generation] { Run(firstMs, generation); });
}

// Does not wake the thread: a wait in progress keeps its old length, and the new interval counts
// from the wait after it.
void CThreadTicker::SetInterval(int intervalMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_intervalMs = intervalMs;
}

void CThreadTicker::Stop() {
  {
    // Set under the mutex so that the thread cannot test the flag, miss the notification and then
    // sleep through a whole interval.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // The thread only waits on the condition variable, so the join is short.
  if (m_thread.joinable()) m_thread.join();
  ++*m_generation;  // passes already posted are dropped
}

void CThreadTicker::Run(int firstMs, unsigned generation) {
  int timeout = firstMs;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // Returns true only when stopping. The predicate makes a spurious wakeup go on waiting for the
    // rest of the time, and the lock is held again afterwards, which protects the read of
    // m_intervalMs.
    if (m_wake.wait_for(lock, std::chrono::milliseconds(timeout), [this] { return m_stop; })) return;
    timeout = m_intervalMs;
    // The posted call holds the shared counter and its own copy of the pass, not this object, so
    // it stays valid even if running it stops or restarts the ticker.
    auto gen = m_generation;
    auto pass = m_pass;
    QMetaObject::invokeMethod(
        m_context.get(),
        [gen, generation, pass] {
          if (gen->load() == generation && pass) pass();
        },
        Qt::QueuedConnection);
  }
}

// ---------------------------------------------------------------------------
// Polling
// ---------------------------------------------------------------------------

CVideoCycle::CVideoCycle(ICycleSite* site, std::unique_ptr<IPollTicker> ticker)
    : m_pSite(site), m_ticker(ticker ? std::move(ticker) : std::make_unique<CThreadTicker>()) {}

CVideoCycle::~CVideoCycle() {
  m_pSite = nullptr;
  StopCycle(true);
}

void CVideoCycle::SetCycleInterval(int ms) {
  // Limits the period to 10 to 500 seconds: 5000 becomes 10000, and 600000 becomes 500000.
  m_nInterval = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
  m_ticker->SetInterval(m_nInterval);
}

void CVideoCycle::StartTicker() {
  m_ticker->Start(kFirstPassMs, m_nInterval, [this] { RunPass(); });
}

// A tile already in the list keeps its first index. Adding to a running cycle does not restart the
// ticker, so the new tile waits for the next pass.
void CVideoCycle::AddCycleWindow(ILayoutTile* tile, int index) {
  if (tile == nullptr) return;
  LOG_DEBUG("<Enter AddCycleWindow>");
  if (!IsCycleWindow(tile)) {
    LOG_DEBUG("<m_lsDlgBase.push_back(), pDlgBase:%x:%d>", tile->GetSafeHwnd(), index);
    m_lsDlgBase.push_back({tile, index});
  }
  if (!m_bRunning) {
    m_bRunning = true;
    LOG_DEBUG("<CVideoCycle::AddCycleWindow StartThread>");
    StartTicker();
  }
  LOG_DEBUG("<Leave AddCycleWindow>");
}

void CVideoCycle::RemoveCycleWindow(ILayoutTile* tile) {
  auto it = std::find_if(m_lsDlgBase.begin(), m_lsDlgBase.end(), [tile](const Entry& e) { return e.tile == tile; });
  if (it != m_lsDlgBase.end()) m_lsDlgBase.erase(it);
  // This may happen inside a pass. Stopping there cannot deadlock, since the ticker thread only
  // posts and never waits for the GUI thread.
  if (m_lsDlgBase.empty() && m_bRunning) {
    m_bRunning = false;
    m_ticker->Stop();
  }
}

bool CVideoCycle::IsCycleWindow(const ILayoutTile* tile) const {
  return std::any_of(m_lsDlgBase.begin(), m_lsDlgBase.end(), [tile](const Entry& e) { return e.tile == tile; });
}

std::vector<ILayoutTile*> CVideoCycle::CycleWindows() const {
  std::vector<ILayoutTile*> out;
  for (const Entry& e : m_lsDlgBase) out.push_back(e.tile);
  return out;
}

void CVideoCycle::StopCycle(bool alsoQueue) {
  m_bRunning = false;
  m_ticker->Stop();
  // The tiles stop without leaving the list one by one; the list goes at once.
  std::vector<Entry> tiles;
  // Emptied before the tiles are told, so the loop works on a private list that nothing called
  // from it can change.
  tiles.swap(m_lsDlgBase);
  for (const Entry& e : tiles) {
    if (e.tile != nullptr && e.tile->IsCycling()) {
      e.tile->SetCycling(0);
      e.tile->ShowCycleIcon(FALSE);
    }
  }
  if (alsoQueue) {
    m_lsMediaID.clear();
    m_setFilter.clear();
  }
}

// Queues an id at most once, and only if its user is known and has that channel.
void CVideoCycle::PushBack(WORD mediaId) {
  if (mediaId == 0) return;
  if (std::find(m_lsMediaID.begin(), m_lsMediaID.end(), mediaId) != m_lsMediaID.end()) return;
  if (m_pUserManager == nullptr) return;
  // The low three bits are the channel and the rest is the user id: 1027 is channel 3 of user
  // 1024, tested against mask bit 8.
  const int channel = mediaId & 7;
  auto user = m_pUserManager->GetUserItem(static_cast<WORD>(mediaId - channel));
  if (!user || !(user->byChannelMask & (1 << channel))) return;
  // The search for the terminator ends at 32 units, so a name that fills the whole array is still
  // read within bounds.
  const std::u16string name(user->szName, std::find(user->szName, user->szName + 32, u'\0'));
  if (name.find(kBroadcastPictureName) != std::u16string::npos) return;
  LOG_DEBUG("<PushBack wMediaID:%d>", mediaId);
  m_lsMediaID.push_back(mediaId);
}

void CVideoCycle::PushBackUser(WORD userId) {
  if (m_pUserManager == nullptr) return;
  auto user = m_pUserManager->GetUserItem(userId);
  if (!user || user->byChannelMask == 0) return;
  // Channel 7 (the shared media file) is never polled.
  for (int c = 0; c < 7; ++c) {
    if (!(user->byChannelMask & (1 << c))) continue;
    const WORD id = static_cast<WORD>(userId + c);
    // With a custom filter the user's own choice stands, so the id is queued but polled only if it
    // was already allowed.
    if (!m_bCustomFilter) AddToFilter(id);
    PushBack(id);
  }
}

void CVideoCycle::RemoveUser(WORD userId) {
  for (int c = 0; c < 7; ++c) {
    RemoveMediaID(static_cast<WORD>(userId + c));
    RemoveFromFilter(static_cast<WORD>(userId + c));
  }
}

// Takes the id out of the queue, then out of the first tile showing it; only if no tile shows it
// is a tile looked for that has it pending.
void CVideoCycle::RemoveMediaID(WORD mediaId) {
  m_lsMediaID.erase(std::remove(m_lsMediaID.begin(), m_lsMediaID.end(), mediaId), m_lsMediaID.end());
  // Zero also means that no next id is pending, so going on would match tiles that have nothing to
  // remove.
  if (mediaId == 0) return;
  for (const Entry& e : m_lsDlgBase) {
    if (e.tile != nullptr && e.tile->GetMediaID() == mediaId) {
      LOG_DEBUG("<移除正在轮循的视频 wMediaID = %d end>", mediaId);
      if (m_pSite != nullptr) m_pSite->ClearPolledTile(e.tile, mediaId);
      // Leaving at once matters: the site's call may change m_lsDlgBase, which would invalidate
      // this loop.
      return;
    }
  }
  for (const Entry& e : m_lsDlgBase) {
    auto* tile = e.tile;
    if (tile == nullptr) continue;
    if (tile->GetNextMediaID() == mediaId) {
      tile->SetNextMediaID(0, false);
      if (m_pSite != nullptr) m_pSite->StopPendingVideo(mediaId);
      m_lsMediaID.erase(std::remove(m_lsMediaID.begin(), m_lsMediaID.end(), mediaId), m_lsMediaID.end());
      return;
    }
  }
}

// Unlike RemoveMediaID, this leaves tiles that show or await the id untouched.
void CVideoCycle::TakeFromQueue(WORD mediaId) {
  m_lsMediaID.erase(std::remove(m_lsMediaID.begin(), m_lsMediaID.end(), mediaId), m_lsMediaID.end());
}

int CVideoCycle::GetCycleCount() const {
  return static_cast<int>(
      std::count_if(m_lsMediaID.begin(), m_lsMediaID.end(), [this](WORD id) { return IsInFilter(id); }));
}

void CVideoCycle::RunPass() {
  // Guards against a pass that arrives after polling has ended.
  if (!m_bRunning) return;
  // A copy: a switch may end polling on a tile (its participant left).
  const std::vector<Entry> tiles = m_lsDlgBase;
  for (const Entry& e : tiles) {
    // The copy may name tiles removed earlier in this same pass; they must not be touched, so the
    // live list is asked again.
    if (!IsCycleWindow(e.tile)) continue;
    if (m_pSite != nullptr && !m_pSite->CanPollInto(e.tile)) continue;
    DoRecvNextVideo(e.tile);
  }
  if (m_pSite != nullptr) m_pSite->SyncWndLayout(1);
}

void CVideoCycle::DoRecvNextVideo(ILayoutTile* tile) {
  LOG_DEBUG("<Enter DoRecvNextVideo, pDlgBase:%x>", tile->GetSafeHwnd());
  // The first queued id the filter allows; ids it does not allow keep their place.
  auto it = std::find_if(m_lsMediaID.begin(), m_lsMediaID.end(), [this](WORD id) { return IsInFilter(id); });
  if (it == m_lsMediaID.end()) {
    LOG_DEBUG("<没找到可以轮循的视频>");
    return;
  }
  const WORD id = *it;
  // Removed before the switch, so the next tile in the pass gets a different id: with 9 and 17
  // queued and both allowed, the first tile gets 9 and the second 17.
  m_lsMediaID.erase(it);
  if (m_pSite != nullptr) m_pSite->RecvNextVideoInWnd(tile, id);
}

}  // namespace kz::video
