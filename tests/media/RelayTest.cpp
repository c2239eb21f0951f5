// The service's media relay, spoken to with raw sockets: who may join, who
// gets which packet, and where receiver feedback goes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <array>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Common/MD5.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/cs/MediaTicket.h"
#include "components/media/RtpPacket.h"
#include "service/MeetingService.h"

using namespace kz::media;

namespace {

CServiceConfig TwoRooms() {
  CServiceConfig c;
  for (DWORD id : {100u, 200u}) {
    CServiceRoom r;
    r.id = id;
    r.name = "relay";
    c.rooms.push_back(r);
  }
  return c;
}

// A media connection and its UDP socket, spoken by hand.
struct RawMedia {
  int tcp = -1, udp = -1;
  sockaddr_in relay{};
  WORD mediaId = 0;
  ~RawMedia() {
    if (tcp >= 0) ::close(tcp);
    if (udp >= 0) ::close(udp);
  }
  bool Open(WORD port) {
    tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // The join's result (-1 when no answer).
  int Join(WORD id, DWORD room, const kzcs::MediaTicket& ticket, std::array<BYTE, 16>& key) {
    mediaId = id;
    auto f = kzproto::CFrameWriter(kzproto::C_MEDIA_JOIN).U16(id).U32(room).Raw(ticket.data(), 16).Finish();
    ::send(tcp, f.data(), f.size(), MSG_NOSIGNAL);
    BYTE answer[4 + 2 + 4 + 2 + 16];
    std::size_t got = 0;
    while (got < sizeof answer) {
      pollfd p{tcp, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return -1;
      ssize_t n = ::recv(tcp, answer + got, sizeof answer - got, 0);
      if (n <= 0) return -1;
      got += static_cast<std::size_t>(n);
    }
    kzproto::CFrameReader r(answer + 4, sizeof answer - 4);
    if (r.U16() != kzproto::S_MEDIA_JOIN) return -1;
    int result = r.I32();
    WORD port = r.U16();
    std::memcpy(key.data(), r.Take(16), 16);
    relay.sin_family = AF_INET;
    relay.sin_port = htons(port);
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return result;
  }
  bool Bind(const std::array<BYTE, 16>& key) {
    udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<BYTE> b{'K', 'Z', 'M', 'B', static_cast<BYTE>(mediaId >> 8), static_cast<BYTE>(mediaId)};
    b.insert(b.end(), key.begin(), key.end());
    for (int i = 0; i < 20; ++i) {
      SendUdp(b);
      if (auto got = Receive(100); got.size() == 6 && got[0] == 'K' && got[3] == 'A') return true;
    }
    return false;
  }
  void Want(WORD target, BYTE kinds) {
    auto f = kzproto::CFrameWriter(kzproto::C_MEDIA_RECV).U16(target).U8(kinds).Finish();
    ::send(tcp, f.data(), f.size(), MSG_NOSIGNAL);
  }
  void SendUdp(const std::vector<BYTE>& bytes) {
    ::sendto(udp, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&relay), sizeof relay);
  }
  std::vector<BYTE> Receive(int ms) {
    pollfd p{udp, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return {};
    std::vector<BYTE> buf(2048);
    ssize_t n = ::recv(udp, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
  }
};

struct Member {
  ICsManager* cs = JV_CreateCsManager();
  WORD id = 0;
  DWORD room = 0;
  kzcs::MediaTicket ticket{};
  RawMedia media;
  Member(const CMeetingService& service, const char* name, DWORD r) : room(r) {
    EXPECT_EQ(CS_LOGIN_OK,
              cs->Login("127.0.0.1", service.Port(), static_cast<int>(r), name, "", CS_LOGIN_NUMBER));
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    id = info.wMyUserID;
    // The conference library asks for the ticket right after the login.
    bool found = false;
    for (int i = 0; i < 500 && !(found = kzcs::FindMediaTicket(r, id, ticket)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(found);
    EXPECT_TRUE(media.Open(service.Port()));
  }
  bool Join() {
    std::array<BYTE, 16> key{};
    return media.Join(id, room, ticket, key) == CMediaRelay::kJoinOk && media.Bind(key);
  }
  ~Member() { JV_DestroyCsManager(cs); }
};

std::vector<BYTE> Rtp(std::uint8_t kind, WORD mediaId, std::uint16_t seq) {
  RtpHeader h{true, kind == kKindVideo ? kPayloadH264 : kPayloadOpus, seq, 90000, MakeSsrc(kind, mediaId)};
  const BYTE body[4] = {0x65, 1, 2, 3};
  return BuildRtp(h, body, sizeof body);
}

}  // namespace

TEST(MediaRelay, JoinNeedsTheTicketOfTheMediaIdsOwner) {
  CMeetingService service{TwoRooms()};
  ASSERT_TRUE(service.Start(0));
  Member a(service, "ann", 100), b(service, "ben", 100);
  kzcs::MediaTicket wrong = a.ticket;
  wrong[0] ^= 1;
  struct Case {
    const char* name;
    WORD mediaId;
    DWORD room;
    kzcs::MediaTicket ticket;
    int result;
  };
  const Case cases[] = {
      {"own id", a.id, 100, a.ticket, CMediaRelay::kJoinOk},
      {"own further channel", static_cast<WORD>(a.id + 7), 100, a.ticket, CMediaRelay::kJoinOk},
      {"another's id", b.id, 100, a.ticket, CMediaRelay::kJoinBadTicket},
      {"altered ticket", a.id, 100, wrong, CMediaRelay::kJoinBadTicket},
      {"another room", a.id, 200, a.ticket, CMediaRelay::kJoinBadTicket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawMedia m;
    ASSERT_TRUE(m.Open(service.Port()));
    std::array<BYTE, 16> key{};
    EXPECT_EQ(m.Join(c.mediaId, c.room, c.ticket, key), c.result);
  }
  // A media id bound by one connection cannot be taken by another.
  RawMedia first, second;
  ASSERT_TRUE(first.Open(service.Port()) && second.Open(service.Port()));
  std::array<BYTE, 16> key{};
  EXPECT_EQ(first.Join(a.id, 100, a.ticket, key), CMediaRelay::kJoinOk);
  EXPECT_EQ(second.Join(a.id, 100, a.ticket, key), CMediaRelay::kJoinTaken);
  // After leaving the room the ticket is worth nothing.
  b.cs->LeaveRoom();
  RawMedia late;
  ASSERT_TRUE(late.Open(service.Port()));
  QElapsedTimer t;
  t.start();
  int result = CMediaRelay::kJoinOk;
  while (t.elapsed() < 5000 && (result = late.Join(b.id, 100, b.ticket, key)) == CMediaRelay::kJoinOk) {
    ::close(late.tcp);
    late.Open(service.Port());
  }
  EXPECT_EQ(result, CMediaRelay::kJoinBadTicket);
  service.Stop();
}

TEST(MediaRelay, ForwardsOnlyToRoomMembersWhoAskedAndDropsSpoofing) {
  CMeetingService service{TwoRooms()};
  ASSERT_TRUE(service.Start(0));
  Member sender(service, "sam", 100), viewer(service, "vic", 100), listener(service, "liz", 100),
      idle(service, "ida", 100), outsider(service, "oz", 200);
  for (Member* m : {&sender, &viewer, &listener, &idle, &outsider}) ASSERT_TRUE(m->Join());
  viewer.media.Want(sender.id, kKindVideo);
  listener.media.Want(sender.id, kKindAudio);
  outsider.media.Want(sender.id, kKindVideo | kKindAudio);  // not in the sender's room
  // The wishes travel over TCP; one forwarded packet shows they arrived.
  for (int i = 0; i < 50 && viewer.media.Receive(0).empty(); ++i) {
    sender.media.SendUdp(Rtp(kKindVideo, sender.id, 1));
    viewer.media.Receive(50);
  }
  auto before = service.MediaRelayCounters();

  struct Case {
    const char* name;
    std::vector<BYTE> packet;
    bool toViewer, toListener;
  };
  auto spoofed = Rtp(kKindVideo, viewer.id, 7);  // the viewer's id from the sender's address
  auto badKind = Rtp(kKindVideo, sender.id, 8);
  badKind[9] = 9;  // SSRC kind 9
  const Case cases[] = {
      {"video", Rtp(kKindVideo, sender.id, 2), true, false},
      {"audio", Rtp(kKindAudio, sender.id, 3), false, true},
      {"spoofed source", spoofed, false, false},
      {"unknown kind", badKind, false, false},
      {"too short", {0x80, 96, 0, 1}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender.media.SendUdp(c.packet);
    EXPECT_EQ(!viewer.media.Receive(200).empty(), c.toViewer);
    EXPECT_EQ(!listener.media.Receive(c.toListener ? 200 : 0).empty(), c.toListener);
    EXPECT_TRUE(idle.media.Receive(0).empty());
    EXPECT_TRUE(outsider.media.Receive(0).empty());
  }
  // A socket that never bound is not heard at all.
  RawMedia stranger;
  stranger.udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  stranger.relay = sender.media.relay;
  stranger.SendUdp(Rtp(kKindVideo, sender.id, 9));
  EXPECT_TRUE(viewer.media.Receive(200).empty());

  // Feedback from the viewer reaches the sender; from the idle member (who
  // does not receive the stream) it does not.
  auto pli = [](WORD from, WORD about) {
    return BuildPli(MakeSsrc(kKindVideo, from), MakeSsrc(kKindVideo, about));
  };
  viewer.media.SendUdp(pli(viewer.id, sender.id));
  EXPECT_EQ(sender.media.Receive(1000), pli(viewer.id, sender.id));
  idle.media.SendUdp(pli(idle.id, sender.id));
  EXPECT_TRUE(sender.media.Receive(200).empty());

  // A viewer who no longer asks gets nothing more.
  viewer.media.Want(sender.id, 0);
  for (int i = 0; i < 20 && !viewer.media.Receive(0).empty(); ++i) {
  }
  QElapsedTimer t;
  t.start();
  bool stopped = false;
  while (!stopped && t.elapsed() < 5000) {
    sender.media.SendUdp(Rtp(kKindVideo, sender.id, 10));
    stopped = viewer.media.Receive(100).empty();
  }
  EXPECT_TRUE(stopped);

  auto after = service.MediaRelayCounters();
  EXPECT_GE(after.spoofed - before.spoofed, 2u);
  EXPECT_GE(after.malformed - before.malformed, 1u);
  EXPECT_GE(after.unbound - before.unbound, 1u);
  service.Stop();
}

namespace {

// Sends packets of `from` until `to` gets one: its receive request has arrived.
bool Flowing(RawMedia& from, RawMedia& to) {
  for (WORD seq = 1; seq < 100; ++seq) {
    from.SendUdp(Rtp(kKindVideo, from.mediaId, seq));
    if (!to.Receive(50).empty()) return true;
  }
  return false;
}

}  // namespace

// Feedback goes to the sender of the stream it names; a member's feedback
// about his own streams goes nowhere (he never receives them through the relay).
TEST(MediaRelay, FeedbackReachesTheStreamsSenderButNeverComesBackToItsOwn) {
  CMeetingService service{TwoRooms()};
  ASSERT_TRUE(service.Start(0));
  // Ann sends two cameras (channels 0 and 1); Ben receives the first.
  Member ann(service, "ann", 100), ben(service, "ben", 100);
  ASSERT_TRUE(ann.Join() && ben.Join());
  RawMedia& a0 = ann.media;
  RawMedia& b0 = ben.media;
  const WORD ann0 = ann.id, ann1 = static_cast<WORD>(ann.id + 1), ben0 = ben.id;
  RawMedia a1;
  std::array<BYTE, 16> key{};
  ASSERT_TRUE(a1.Open(service.Port()));
  ASSERT_EQ(a1.Join(ann1, 100, ann.ticket, key), CMediaRelay::kJoinOk);
  ASSERT_TRUE(a1.Bind(key));
  b0.Want(ann0, kKindVideo);
  ASSERT_TRUE(Flowing(a0, b0));
  // Ann's first connection asks for her own streams too: asking is allowed,
  // but it must not open a road for her feedback back to herself.
  a0.Want(ann0, kKindVideo);
  a0.Want(ann1, kKindVideo);
  // Her own packets never come back to her, so one more packet to Ben shows
  // that her requests have been handled.
  ASSERT_TRUE(Flowing(a0, b0));
  EXPECT_TRUE(a0.Receive(0).empty());

  auto video = [](WORD id) { return MakeSsrc(kKindVideo, id); };
  auto report = [&](WORD from, WORD about) {
    ReportBlock rb;
    rb.reporter = video(from);
    rb.source = video(about);
    return BuildReceiverReport(rb);
  };
  struct Case {
    const char* what;
    RawMedia* from;
    std::vector<BYTE> packet;
    RawMedia* to;  // where it goes; nullptr: nowhere
  };
  const Case cases[] = {
      {"a receiver's picture-loss request", &b0, BuildPli(video(ben0), video(ann0)), &a0},
      {"a receiver's report", &b0, report(ben0, ann0), &a0},
      {"picture loss about her own stream", &a0, BuildPli(video(ann0), video(ann0)), nullptr},
      {"a report about her own stream", &a0, report(ann0, ann0), nullptr},
      {"picture loss about her other camera", &a0, BuildPli(video(ann0), video(ann1)), nullptr},
  };
  const auto before = service.MediaRelayCounters();
  int refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.from->SendUdp(c.packet);
    if (c.to) {
      EXPECT_EQ(c.to->Receive(10000), c.packet);
    } else {
      ++refused;
    }
    // Datagrams of one socket are handled in order: a packet that reaches Ben
    // afterwards shows the relay is past this one. Ben gets that probing
    // video; Ann's sockets get nothing more.
    ASSERT_TRUE(Flowing(a0, b0));
    EXPECT_TRUE(a0.Receive(0).empty());
    EXPECT_TRUE(a1.Receive(0).empty());
  }
  const auto after = service.MediaRelayCounters();
  EXPECT_EQ(after.selfFeedback - before.selfFeedback, static_cast<std::uint64_t>(refused));
  service.Stop();
}

namespace {

// Pops cs's messages until one matches (false after five seconds).
bool PopUntil(ICsManager* cs, const std::function<bool(const CS_MSG&)>& pred) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000) {
    CS_MSG m;
    while (cs->GetMsgQueue()->Pop(m))
      if (pred(m)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Whatever `from` sent on its conference connection before has been handled
// once `to` gets this.
bool Barrier(Member& from, Member& to) {
  static WORD serial = 0;
  const WORD token = ++serial;
  from.cs->Transmit(to.id, 0x7F02, &token, sizeof token);
  return PopUntil(to.cs, [&](const CS_MSG& m) {
    CS_TRANSMIT_HEAD h;
    return m.type == CSMSG_TRANSMIT && m.ReadRecord(h) && h.wCode == 0x7F02 && h.wFromUserID == from.id &&
           m.record.size() == sizeof h + sizeof token &&
           std::memcmp(m.record.data() + sizeof h, &token, 2) == 0;
  });
}

// Sends audio of `from` until `to` gets some.
bool AudioArrives(Member& from, Member& to) {
  for (WORD seq = 1; seq < 100; ++seq) {
    from.media.SendUdp(Rtp(kKindAudio, from.id, seq));
    if (!to.media.Receive(50).empty()) return true;
  }
  return false;
}

// None of 20 audio packets of `from` reaches `to` (who may still get others').
bool AudioKeptFrom(Member& from, Member& to) {
  for (WORD seq = 200; seq < 220; ++seq) from.media.SendUdp(Rtp(kKindAudio, from.id, seq));
  const std::uint32_t ssrc = MakeSsrc(kKindAudio, from.id);
  for (auto got = to.media.Receive(300); !got.empty(); got = to.media.Receive(300)) {
    if (got.size() >= 12 &&
        ((std::uint32_t(got[8]) << 24) | (got[9] << 16) | (got[10] << 8) | got[11]) == ssrc)
      return false;
  }
  return true;
}

void SetGroup(Member& writer, WORD user, DWORD group) {
  writer.cs->SetUserPrivateData(user, 0, sizeof group, &group, 0);
}

}  // namespace

// A voice group is kept by the relay, not by the outsiders' goodwill: a
// member's audio reaches only the group, whatever an outsider asks for or
// writes into his own or the member's data, also while he holds the
// presenter's role (free for anyone to take), and an outsider's audio does
// not reach the group; only the media-file sharer is heard by everybody.
TEST(MediaRelay, AVoiceGroupsAudioStaysInTheGroup) {
  const struct {
    const char* outsider;
    bool presents;
  } cases[] = {{"a guest", false}, {"a guest holding the free presenter role", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outsider);
    CServiceConfig config = TwoRooms();
    config.rooms[0].adminPasswordMd5 = GetMD5String("admin-pw");
    CMeetingService service{config};
    ASSERT_TRUE(service.Start(0));
    Member chair(service, "chair", 100), member(service, "mem", 100), outsider(service, "out", 100);
    for (Member* m : {&chair, &member, &outsider}) ASSERT_TRUE(m->Join());
    // Groups are made by an administrator.
    ASSERT_EQ(0, chair.cs->ApplyAdmin("admin-pw"));
    ASSERT_TRUE(PopUntil(outsider.cs, [&](const CS_MSG& m) {
      CS_USER_RIGHT r;
      return m.type == CSMSG_USER_RIGHT && m.ReadRecord(r) && r.wUserID == chair.id && r.byRole == 0;
    }));
    if (c.presents) {
      ASSERT_EQ(0, outsider.cs->ApplyLead());
      ASSERT_TRUE(PopUntil(chair.cs, [&](const CS_MSG& m) {
        CS_LEADING_STATUS l;
        return m.type == CSMSG_LEADING_STATUS && m.ReadRecord(l) && l.wUserID == outsider.id &&
               l.byNewState == 2;
      }));
    }
    chair.media.Want(member.id, kKindAudio);
    chair.media.Want(outsider.id, kKindAudio);
    member.media.Want(outsider.id, kKindAudio);
    outsider.media.Want(member.id, kKindAudio);
    ASSERT_TRUE(AudioArrives(member, outsider));

    constexpr DWORD kGroup = 0x8001u | (1u << 16);
    SetGroup(chair, member.id, kGroup);
    SetGroup(chair, chair.id, kGroup);
    // The outsider writes the group into his own data and asks again; he
    // tries to take the member out of it and to put him into another.
    SetGroup(outsider, outsider.id, kGroup);
    SetGroup(outsider, member.id, 0);
    SetGroup(outsider, member.id, kGroup + 1);
    outsider.media.Want(member.id, kKindAudio);
    ASSERT_TRUE(Barrier(outsider, chair));
    ASSERT_TRUE(Barrier(chair, member));
    auto outsiders = chair.cs->GetUserManager()->GetUserItem(outsider.id);
    auto members = chair.cs->GetUserManager()->GetUserItem(member.id);
    ASSERT_TRUE(outsiders && members);
    EXPECT_EQ(0u, outsiders->privateData.dwGroupID);
    EXPECT_EQ(kGroup, members->privateData.dwGroupID);
    ASSERT_TRUE(AudioArrives(member, chair));
    EXPECT_TRUE(AudioKeptFrom(member, outsider));
    EXPECT_TRUE(AudioKeptFrom(outsider, member));
    EXPECT_TRUE(AudioKeptFrom(outsider, chair));

    // The media-file sharer is heard inside the group too, and no longer once
    // his share ends.
    BYTE share[7] = {static_cast<BYTE>(outsider.id), static_cast<BYTE>(outsider.id >> 8), 1};
    outsider.cs->SetRoomPrivateData(ROOMDATA_OFS_MEDIA, sizeof share, share, 0);
    ASSERT_TRUE(Barrier(outsider, member));
    EXPECT_TRUE(AudioArrives(outsider, member));
    const BYTE none[7] = {};
    outsider.cs->SetRoomPrivateData(ROOMDATA_OFS_MEDIA, sizeof none, none, 0);
    ASSERT_TRUE(Barrier(outsider, member));
    while (!member.media.Receive(100).empty()) {
    }
    EXPECT_TRUE(AudioKeptFrom(outsider, member));

    // A member may leave by himself; with the group over the outsider hears him again.
    SetGroup(member, member.id, 0);
    SetGroup(chair, chair.id, 0);
    EXPECT_TRUE(AudioArrives(member, outsider));
    EXPECT_TRUE(AudioArrives(outsider, chair));
    service.Stop();
  }
}

// A departed member's media ids are nobody's: a viewer who asked for his
// shared screen does not get the screen of whoever takes his user id later
// (a service numbers ids round), until he asks for it anew.
TEST(MediaRelay, AViewerOfADepartedMembersIdGetsNothingOfTheNextHolderOfTheId) {
  CMediaRelay relay;
  ASSERT_TRUE(relay.Start());
  constexpr DWORD kRoom = 100;
  constexpr WORD kScreen = 6;  // a participant's screen channel
  // The relay only compares connections: any distinct addresses do.
  int viewerConn = 0, oldConn = 0, newConn = 0, otherConn = 0;
  auto joined = [&](RawMedia& m, const void* conn, WORD user) {
    std::array<BYTE, 16> key{};
    m.mediaId = static_cast<WORD>(user + kScreen);
    m.relay.sin_family = AF_INET;
    m.relay.sin_port = htons(relay.Port());
    m.relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return relay.Join(conn, m.mediaId, kRoom, relay.IssueTicket(kRoom, user), key) == CMediaRelay::kJoinOk &&
           m.Bind(key);
  };
  RawMedia viewer, oldSharer, newSharer, other;
  ASSERT_TRUE(joined(viewer, &viewerConn, 16));
  ASSERT_TRUE(joined(oldSharer, &oldConn, 8));
  ASSERT_TRUE(joined(other, &otherConn, 24));
  ASSERT_TRUE(relay.Receive(&viewerConn, oldSharer.mediaId, kKindVideo));
  ASSERT_TRUE(relay.Receive(&viewerConn, other.mediaId, kKindVideo));
  ASSERT_TRUE(Flowing(oldSharer, viewer));
  ASSERT_TRUE(Flowing(other, viewer));
  while (!viewer.Receive(100).empty()) {
  }

  relay.MemberLeft(8);
  relay.ConnectionClosed(&oldConn);
  ASSERT_TRUE(joined(newSharer, &newConn, 8));
  ASSERT_EQ(newSharer.mediaId, oldSharer.mediaId);
  // The relay forwards in the order it reads: had the new holder's packet
  // gone to the viewer, it would come before the other member's.
  newSharer.SendUdp(Rtp(kKindVideo, newSharer.mediaId, 500));
  other.SendUdp(Rtp(kKindVideo, other.mediaId, 501));
  const std::vector<BYTE> first = viewer.Receive(5000);
  ASSERT_GE(first.size(), 12u);
  EXPECT_EQ(SsrcMediaId((std::uint32_t(first[8]) << 24) | (std::uint32_t(first[9]) << 16) |
                        (std::uint32_t(first[10]) << 8) | first[11]),
            other.mediaId);
  // Asked for anew, the new holder's screen reaches the viewer.
  ASSERT_TRUE(relay.Receive(&viewerConn, newSharer.mediaId, kKindVideo));
  EXPECT_TRUE(Flowing(newSharer, viewer));
  relay.Stop();
}
