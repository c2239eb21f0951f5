/*
 * Fills a room with simulated participants that chat, raise their hands and report media states at
 * random times. Start logs them in one after another on the caller's thread and then starts the
 * single thread that drives them; Stop ends that thread before it logs them out. m_bots has no
 * lock and relies on this order: it changes only while the thread is not running.
 */
#include "service/MeetingBots.h"

#include <chrono>
#include <random>

#include "components/cs/CsManager.h"
#include "platform/core/Log.h"

namespace {
constexpr WORD kChatCode = 0x101;  // peer command of a chat line

// Chat payload: a 4-byte head, the UTF-16 text, then two zero code units.
std::vector<BYTE> ChatPayload(const std::u16string& text) {
  // Zero-filled, so the head and the terminator need no writes. A two-letter text takes 4 + 2 * (2
  // + 2) = 12 bytes, each code unit low byte first.
  std::vector<BYTE> p(4 + 2 * (text.size() + 2), 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    p[4 + 2 * i] = static_cast<BYTE>(text[i] & 0xFF);
    p[5 + 2 * i] = static_cast<BYTE>(text[i] >> 8);
  }
  return p;
}
}  // namespace

CMeetingBots::CMeetingBots(std::string host, WORD port, DWORD roomId, int count)
    : m_host(std::move(host)), m_port(port), m_roomId(roomId), m_count(count) {}

CMeetingBots::~CMeetingBots() {
  Stop();
}

int CMeetingBots::Start() {
  int joined = 0;
  for (int i = 0; i < m_count; ++i) {
    ICsManager* bot = JV_CreateCsManager();
    std::string name = "Bot " + std::to_string(i + 1);
    int rc =
        bot->Login(m_host.c_str(), m_port, static_cast<int>(m_roomId), name.c_str(), "", CS_LOGIN_NUMBER);
    if (rc != CS_LOGIN_OK) {
      LOG_WARN("bot %d could not join room %u: result 0x%x", i + 1, m_roomId, rc);
      JV_DestroyCsManager(bot);
      continue;
    }
    m_bots.push_back(bot);
    ++joined;
  }
  m_thread = std::thread([this] { Run(); });
  return joined;
}

void CMeetingBots::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  for (ICsManager* bot : m_bots) {
    bot->LeaveRoom();
    JV_DestroyCsManager(bot);
  }
  m_bots.clear();
}

void CMeetingBots::Run() {
  using Clock = std::chrono::steady_clock;
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pause(3000, 12000), action(0, 2);
  std::vector<Clock::time_point> next(m_bots.size());
  // A dropped bot is only marked here and stays in m_bots, so the indexes keep matching and Stop
  // still destroys it.
  std::vector<bool> alive(m_bots.size(), true);
  for (auto& t : next) t = Clock::now() + std::chrono::milliseconds(pause(rng));
  for (std::size_t i = 0; i < m_bots.size(); ++i) m_bots[i]->SendMediaState(1, 1, 1, 0, 1, 0);
  while (!m_stop) {
    auto now = Clock::now();
    for (std::size_t i = 0; i < m_bots.size(); ++i) {
      if (!alive[i]) continue;
      ICsManager* bot = m_bots[i];
      CS_MSG msg;
      // Emptied on each round, even when no action is due, so the queue does not grow.
      while (bot->GetMsgQueue()->Pop(msg)) {
        if (msg.type == CSMSG_CLOSED || msg.type == CSMSG_KICKED) alive[i] = false;
        if (msg.type == CSMSG_USER_LEAVE)
          for (const auto& l : msg.leaves) bot->GetUserManager()->RemoveUser(l.wUserID);
      }
      if (!alive[i] || now < next[i]) continue;
      next[i] = now + std::chrono::milliseconds(pause(rng));
      ST_ROOM_INFO info;
      bot->GetRoomInfo(&info);
      auto me = bot->GetUserManager()->GetUserItem(info.wMyUserID, 1);
      switch (action(rng)) {
        case 0:  // raise the hand, or lower it (ending the speech)
          // Without an entry for itself in the user list, the bot raises its hand.
          bot->ApplySpeak(me && me->bySpeakState ? 0 : 1);
          break;
        case 1: {
          std::string number = std::to_string(i + 1);
          // Decimal digits have the same values in UTF-16, so widening them one by one is enough.
          std::u16string text = u"Hello from bot " + std::u16string(number.begin(), number.end());
          std::vector<BYTE> p = ChatPayload(text);
          bot->Transmit(0, kChatCode, p.data(), static_cast<WORD>(p.size()));
          break;
        }
        default:
          bot->SendMediaState(1, 1, 1, 0, 1, 0);
          break;
      }
    }
    // Bounds both how late an action can start and how long Stop waits for a sleeping thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
