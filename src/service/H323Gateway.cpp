/*
 * Turns an administrator's call request into a simulated terminal that sits in the room over its
 * own loopback connection. Check validates a raw payload without touching shared state; Submit
 * queues the parsed call and starts the worker thread on first use; Run takes jobs in order and
 * passes them to Handle, which logs a terminal in or out. m_lock guards the queue and the stop
 * flag but is released around logins, so a slow one does not hold up the submitting thread. The
 * terminal map belongs to the worker, which empties it before it ends.
 */
#include "service/H323Gateway.h"

#include <chrono>
#include <cstring>

#include "Common/Ipv4Address.h"
#include "components/cs/CsManager.h"
#include "platform/core/Log.h"

namespace {
constexpr BYTE kH323Enabled = 0x10;  // room configuration byte 23 bit 4
constexpr std::size_t kAddressField = 64;
constexpr auto kPumpPeriod = std::chrono::milliseconds(200);
}  // namespace

CH323Gateway::Refusal CH323Gateway::Check(const BYTE* payload, std::size_t size, bool senderAdmin,
                                          BYTE roomRecordFlags, DWORD senderRoom, Call* out) {
  // The exact size makes the fixed offsets below readable: 64 address bytes, 4 room bytes, then
  // the option byte at offset 68.
  if (payload == nullptr || size != kCallSize) return kBadSize;
  if (!senderAdmin) return kNotAdmin;
  if (!(roomRecordFlags & kH323Enabled)) return kNotEnabled;
  Call c;
  const char* field = reinterpret_cast<const char*>(payload);
  // An address that fills all 64 bytes has no terminating zero; strnlen keeps the read inside the
  // field.
  c.address.assign(field, strnlen(field, kAddressField));
  std::memcpy(&c.roomId, payload + kAddressField, 4);
  c.value = payload[kAddressField + 4];
  // The room is the sender's own; the payload may not name another.
  if (static_cast<DWORD>(c.roomId) != senderRoom) return kOtherRoom;
  if (!kz::IsStrictIPv4(c.address)) return kBadAddress;
  if (c.value > 1) return kBadValue;
  if (out != nullptr) *out = std::move(c);
  return kAccepted;
}

CH323Gateway::~CH323Gateway() {
  Stop();
}

void CH323Gateway::Submit(WORD port, const Call& call, const std::string& digest) {
  std::lock_guard<std::mutex> g(m_lock);
  // While Stop waits for the worker, a new call is dropped rather than queued behind it.
  if (m_stop) return;
  m_jobs.push_back(Job{port, call, digest});
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  m_wake.notify_one();
}

void CH323Gateway::Stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
    m_wake.notify_one();
  }
  // Joined without holding m_lock, which Run needs to see the flag and finish.
  if (m_thread.joinable()) m_thread.join();
  // A service started again gets a fresh gateway.
  std::lock_guard<std::mutex> g(m_lock);
  m_jobs.clear();
  m_stop = false;
}

void CH323Gateway::Run() {
  std::unique_lock<std::mutex> g(m_lock);
  for (;;) {
    // The timeout wakes the worker without a job too, so the terminals' queues are drained about
    // five times a second.
    m_wake.wait_for(g, kPumpPeriod, [this] { return m_stop || !m_jobs.empty(); });
    if (m_stop) break;
    while (!m_jobs.empty()) {
      Job job = std::move(m_jobs.front());
      m_jobs.pop_front();
      g.unlock();
      Handle(job);
      g.lock();
      // Jobs still queued at a stop are not handled; Stop clears them after the join.
      if (m_stop) break;
    }
    g.unlock();
    DrainQueues();
    g.lock();
  }
  g.unlock();
  for (auto& [key, terminal] : m_terminals) {
    terminal->LeaveRoom();
    JV_DestroyCsManager(terminal);
  }
  m_terminals.clear();
}

void CH323Gateway::Handle(const Job& job) {
  const auto key = std::make_pair(job.call.roomId, job.call.address);
  auto it = m_terminals.find(key);
  if (job.call.value == 0) {
    if (it == m_terminals.end()) return;
    LOG_INFO("h323: terminal %s hangs up in room %d", job.call.address.c_str(), job.call.roomId);
    it->second->LeaveRoom();
    JV_DestroyCsManager(it->second);
    m_terminals.erase(it);
    return;
  }
  if (it != m_terminals.end()) return;  // already connected
  ICsManager* terminal = JV_CreateCsManager();
  const int rc = terminal->Login("127.0.0.1", job.port, job.call.roomId, job.call.address.c_str(),
                                 job.digest.c_str(), CS_LOGIN_NUMBER_PASSWORD);
  if (rc != CS_LOGIN_OK) {
    LOG_INFO("h323: terminal %s could not join room %d: result 0x%x", job.call.address.c_str(), job.call.roomId,
             rc);
    JV_DestroyCsManager(terminal);
    return;
  }
  LOG_INFO("h323: terminal %s joined room %d", job.call.address.c_str(), job.call.roomId);
  // Only a terminal that logged in enters the map, so a call that failed can be asked for again.
  m_terminals.emplace(key, terminal);
}

// A terminal reads nothing itself: its queue is emptied so it does not grow,
// and a terminal the room dropped (kicked, room closed) is let go.
void CH323Gateway::DrainQueues() {
  for (auto it = m_terminals.begin(); it != m_terminals.end();) {
    bool gone = false;
    CS_MSG msg;
    while (it->second->GetMsgQueue()->Pop(msg)) {
      if (msg.type == CSMSG_CLOSED || msg.type == CSMSG_KICKED) gone = true;
      if (msg.type == CSMSG_USER_LEAVE)
        for (const auto& l : msg.leaves) it->second->GetUserManager()->RemoveUser(l.wUserID);
    }
    if (gone) {
      JV_DestroyCsManager(it->second);
      it = m_terminals.erase(it);
    } else {
      ++it;
    }
  }
}
