// Receiver feedback through the media relay: it goes to the sender of the
// stream it names, and a member's feedback about his own streams goes nowhere.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "ServiceTestUtil.h"
#include "components/cs/MediaTicket.h"

using namespace kztest;

namespace {

// One media id bound by hand: its conference-side TCP connection and its UDP socket.
class MediaLink {
 public:
  ~MediaLink() {
    if (m_tcp >= 0) ::close(m_tcp);
    if (m_udp >= 0) ::close(m_udp);
  }
  bool Bind(WORD port, WORD mediaId, DWORD room, const kzcs::MediaTicket& ticket) {
    m_tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    SendFrame(kzproto::CFrameWriter(kzproto::C_MEDIA_JOIN).U16(mediaId).U32(room).Raw(ticket.data(), 16).Finish());
    BYTE answer[kzproto::FRAME_HEAD + 2 + 4 + 2 + 16];
    for (std::size_t got = 0; got < sizeof answer;) {
      pollfd p{m_tcp, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) <= 0) return false;
      ssize_t n = ::recv(m_tcp, answer + got, sizeof answer - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    kzproto::CFrameReader r(answer + kzproto::FRAME_HEAD, sizeof answer - kzproto::FRAME_HEAD);
    if (r.U16() != kzproto::S_MEDIA_JOIN || r.I32() != CMediaRelay::kJoinOk) return false;
    m_relay.sin_family = AF_INET;
    m_relay.sin_port = htons(r.U16());
    m_relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<BYTE> bind{'K', 'Z', 'M', 'B', static_cast<BYTE>(mediaId >> 8), static_cast<BYTE>(mediaId)};
    const BYTE* key = r.Take(16);
    bind.insert(bind.end(), key, key + 16);
    m_udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (int i = 0; i < 20; ++i) {
      Send(bind);
      auto ack = Receive(100);
      if (ack.size() == 6 && ack[3] == 'A') return true;
    }
    return false;
  }
  // Asks the relay for target's streams of these kinds (over TCP, so a later
  // datagram may overtake it: callers wait for a forwarded packet first).
  void Want(WORD target, BYTE kinds) {
    SendFrame(kzproto::CFrameWriter(kzproto::C_MEDIA_RECV).U16(target).U8(kinds).Finish());
  }
  void Send(const std::vector<BYTE>& bytes) {
    ::sendto(m_udp, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_relay), sizeof m_relay);
  }
  std::vector<BYTE> Receive(int ms) {
    pollfd p{m_udp, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return {};
    std::vector<BYTE> buf(2048);
    ssize_t n = ::recv(m_udp, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
  }

 private:
  void SendFrame(const std::vector<BYTE>& f) { ::send(m_tcp, f.data(), f.size(), MSG_NOSIGNAL); }
  int m_tcp = -1, m_udp = -1;
  sockaddr_in m_relay{};
};

void Put32(std::vector<BYTE>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(v >> shift));
}
std::uint32_t VideoSsrc(WORD mediaId) {
  return (std::uint32_t{CMediaRelay::kVideo} << 16) | mediaId;
}
// A picture-loss request (RTCP PSFB, FMT 1) from one media id about another's video.
std::vector<BYTE> Pli(WORD from, WORD about) {
  std::vector<BYTE> p{0x81, 206, 0, 2};
  Put32(p, VideoSsrc(from));
  Put32(p, VideoSsrc(about));
  return p;
}
// A receiver report with one block about another's video.
std::vector<BYTE> ReceiverReport(WORD from, WORD about) {
  std::vector<BYTE> p{0x81, 201, 0, 7};
  Put32(p, VideoSsrc(from));
  Put32(p, VideoSsrc(about));
  p.resize(32, 0);
  return p;
}
// A video packet of a media id.
std::vector<BYTE> Video(WORD mediaId, WORD seq) {
  std::vector<BYTE> p{0x80, 96, static_cast<BYTE>(seq >> 8), static_cast<BYTE>(seq), 0, 0, 0, 1};
  Put32(p, VideoSsrc(mediaId));
  p.insert(p.end(), {0x65, 1, 2, 3});
  return p;
}

struct Member {
  TestClient client;
  kzcs::MediaTicket ticket{};
  WORD id = 0;
  bool Enter(WORD port, const char* name) {
    if (client.Login(port, 100, name) != CS_LOGIN_OK) return false;
    id = client.Id();
    // The library asks for the ticket right after the login.
    for (int i = 0; i < kWaitMs / 10; ++i) {
      if (kzcs::FindMediaTicket(100, id, ticket)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// Sends packets of `sender` until `receiver` gets one: its receive request has arrived.
bool Flowing(MediaLink& sender, WORD senderId, MediaLink& receiver) {
  for (WORD seq = 1; seq < 100; ++seq) {
    sender.Send(Video(senderId, seq));
    if (!receiver.Receive(50).empty()) return true;
  }
  return false;
}

}  // namespace

TEST(RelayFeedbackTest, FeedbackReachesTheStreamsSenderButNeverComesBackToItsOwn) {
  auto service = StartService();
  Member ann, ben;
  ASSERT_TRUE(ann.Enter(service->Port(), "ann"));
  ASSERT_TRUE(ben.Enter(service->Port(), "ben"));
  // Ann sends two cameras (channels 0 and 1); Ben receives the first.
  const WORD ann0 = ann.id, ann1 = static_cast<WORD>(ann.id + 1), ben0 = ben.id;
  MediaLink a0, a1, b0;
  ASSERT_TRUE(a0.Bind(service->Port(), ann0, 100, ann.ticket));
  ASSERT_TRUE(a1.Bind(service->Port(), ann1, 100, ann.ticket));
  ASSERT_TRUE(b0.Bind(service->Port(), ben0, 100, ben.ticket));
  b0.Want(ann0, CMediaRelay::kVideo);
  ASSERT_TRUE(Flowing(a0, ann0, b0));
  // Ann's first connection asks for her own streams too: asking is allowed,
  // but it must not open a road for her feedback back to herself.
  a0.Want(ann0, CMediaRelay::kVideo);
  a0.Want(ann1, CMediaRelay::kVideo);
  // Her own packets never come back to her, so one more packet to Ben shows
  // that her requests have been handled.
  ASSERT_TRUE(Flowing(a0, ann0, b0));
  EXPECT_TRUE(a0.Receive(0).empty());

  struct Case {
    const char* what;
    MediaLink* from;
    std::vector<BYTE> packet;
    MediaLink* to;  // where it goes; nullptr: nowhere
  };
  const Case cases[] = {
      {"a receiver's picture-loss request", &b0, Pli(ben0, ann0), &a0},
      {"a receiver's report", &b0, ReceiverReport(ben0, ann0), &a0},
      {"picture loss about her own stream", &a0, Pli(ann0, ann0), nullptr},
      {"a report about her own stream", &a0, ReceiverReport(ann0, ann0), nullptr},
      {"picture loss about her other camera", &a0, Pli(ann0, ann1), nullptr},
  };
  const auto before = service->MediaRelayCounters();
  int refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.from->Send(c.packet);
    if (c.to) {
      EXPECT_EQ(c.to->Receive(kWaitMs), c.packet);
    } else {
      ++refused;
    }
    // Datagrams of one socket are handled in order: a packet that reaches Ben
    // afterwards shows the relay is past this one. Ben gets that probing
    // video; Ann's sockets get nothing more.
    ASSERT_TRUE(Flowing(a0, ann0, b0));
    EXPECT_TRUE(a0.Receive(0).empty());
    EXPECT_TRUE(a1.Receive(0).empty());
  }
  const auto after = service->MediaRelayCounters();
  EXPECT_EQ(after.selfFeedback - before.selfFeedback, static_cast<std::uint64_t>(refused));
  service->Stop();
}
