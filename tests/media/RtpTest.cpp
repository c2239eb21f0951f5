// RTP packets, H.264 packetising and the video receive buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "components/media/AudioJitterBuffer.h"
#include "components/media/H264Packetizer.h"
#include "components/media/RtpPacket.h"
#include "components/media/VideoReorderBuffer.h"

using namespace kz::media;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// An Annex B access unit: NAL units of the given sizes (first byte: NRI 3 and the type).
std::vector<std::uint8_t> AccessUnit(const std::vector<std::pair<int, std::size_t>>& nals) {
  std::vector<std::uint8_t> out;
  std::uint8_t fill = 1;
  for (auto [type, size] : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.push_back(static_cast<std::uint8_t>(0x60 | type));
    for (std::size_t i = 1; i < size; ++i) out.push_back(fill++ | 0x80);  // never a start code
  }
  return out;
}

struct Sent {
  std::uint16_t seq;
  std::uint32_t ts;
  bool marker;
  std::vector<std::uint8_t> payload;
};

// Frames (as access units) cut into packets with running sequence numbers.
std::vector<Sent> Packets(const std::vector<std::vector<std::uint8_t>>& frames, std::uint16_t firstSeq) {
  std::vector<Sent> out;
  std::uint16_t seq = firstSeq;
  std::uint32_t ts = 1000;
  for (const auto& f : frames) {
    auto payloads = PacketizeH264(f.data(), f.size());
    for (std::size_t i = 0; i < payloads.size(); ++i)
      out.push_back({seq++, ts, i + 1 == payloads.size(), payloads[i]});
    ts += 3000;
  }
  return out;
}

}  // namespace

TEST(H264Packetizer, RoundTripsAroundThePayloadLimit) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::size_t>> nals;
    std::size_t packets;
    bool key;
  };
  const Case cases[] = {
      {"one small slice", {{1, 100}}, 1, false},
      {"exactly the limit", {{1, 1200}}, 1, false},
      {"one byte over: two fragments", {{1, 1201}}, 2, false},
      {"fragments fill 1198 bytes each", {{1, 1 + 1198 * 3}}, 3, false},
      {"one more byte: a fourth fragment", {{1, 2 + 1198 * 3}}, 4, false},
      {"parameter sets and a large IDR", {{7, 12}, {8, 4}, {5, 5000}}, 2 + 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto au = AccessUnit(c.nals);
    auto payloads = PacketizeH264(au.data(), au.size());
    ASSERT_EQ(payloads.size(), c.packets);
    std::vector<std::span<const std::uint8_t>> spans;
    for (const auto& p : payloads) {
      EXPECT_LE(p.size(), kMaxRtpPayload);
      spans.emplace_back(p);
    }
    DepacketizedFrame f;
    ASSERT_TRUE(DepacketizeH264(spans, f));
    EXPECT_EQ(f.annexB, au);
    EXPECT_EQ(f.keyFrame, c.key);
  }
}

TEST(H264Packetizer, RefusesBrokenFragmentsAndMalformedPayloads) {
  auto au = AccessUnit({{5, 4000}});
  auto payloads = PacketizeH264(au.data(), au.size());
  ASSERT_EQ(payloads.size(), 4u);
  auto without = [&](std::size_t skip) {
    std::vector<std::span<const std::uint8_t>> s;
    for (std::size_t i = 0; i < payloads.size(); ++i)
      if (i != skip) s.emplace_back(payloads[i]);
    return s;
  };
  const std::vector<std::uint8_t> forbidden{0x81, 0x00}, shortFu{0x7C}, badStap{0x78, 0x00, 0x09, 0x65},
      interleaved{0x7A, 0, 0};
  struct Case {
    const char* name;
    std::vector<std::span<const std::uint8_t>> payloads;
  };
  const Case cases[] = {
      {"start lost", without(0)},
      {"end lost", without(3)},
      {"forbidden bit", {std::span<const std::uint8_t>(forbidden)}},
      {"fragment without header", {std::span<const std::uint8_t>(shortFu)}},
      {"aggregate longer than the packet", {std::span<const std::uint8_t>(badStap)}},
      {"interleaved mode", {std::span<const std::uint8_t>(interleaved)}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DepacketizedFrame f;
    EXPECT_FALSE(DepacketizeH264(c.payloads, f));
  }
}

TEST(RtpPacket, ParsesWithBoundsAndRoundTripsRtcp) {
  RtpHeader h{true, kPayloadH264, 0xFFFF, 123456, MakeSsrc(kKindVideo, 16)};
  const std::uint8_t body[3] = {1, 2, 3};
  auto pkt = BuildRtp(h, body, 3);
  auto v = ParseRtp(pkt.data(), pkt.size());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->header.seq, 0xFFFF);
  EXPECT_TRUE(v->header.marker);
  EXPECT_EQ(v->payloadSize, 3u);
  // Too short, wrong version, CSRCs or extension running past the end, padding larger than the packet.
  auto bad = [&](std::vector<std::uint8_t> p) { return !ParseRtp(p.data(), p.size()); };
  EXPECT_TRUE(bad({0x80, 96, 0, 1}));
  EXPECT_TRUE(bad(std::vector<std::uint8_t>(12, 0x40)));
  auto csrc = pkt;
  csrc[0] |= 0x0F;
  EXPECT_TRUE(bad(csrc));
  auto ext = pkt;
  ext[0] |= 0x10;
  EXPECT_TRUE(bad(ext));
  auto pad = pkt;
  pad[0] |= 0x20;
  pad.back() = 200;
  EXPECT_TRUE(bad(pad));

  std::vector<std::uint16_t> lost{65534, 65535, 0, 5, 40};
  auto nack = ParseRtcp(BuildNack(1, 2, lost).data(), BuildNack(1, 2, lost).size());
  ASSERT_TRUE(nack);
  EXPECT_EQ(nack->fb.lost, lost);
  auto pli = BuildPli(1, 2);
  ASSERT_TRUE(ParseRtcp(pli.data(), pli.size()));
  ReportBlock rb;
  rb.reporter = 7;
  rb.source = 9;
  rb.cumulativeLost = -3;
  rb.fractionLost = 25;
  auto rr = BuildReceiverReport(rb);
  auto parsed = ParseRtcp(rr.data(), rr.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->rb.cumulativeLost, -3);
  EXPECT_EQ(parsed->rb.fractionLost, 25);
  // A length field that disagrees with the datagram is refused.
  rr.resize(28);
  EXPECT_FALSE(ParseRtcp(rr.data(), rr.size()));
}

TEST(VideoReorderBuffer, DeliversWholeFramesInOrder) {
  // A key frame and four more, each several packets.
  std::vector<std::vector<std::uint8_t>> frames{AccessUnit({{7, 10}, {8, 4}, {5, 3000}})};
  for (int i = 0; i < 4; ++i) frames.push_back(AccessUnit({{1, 1500 + 300 * i}}));
  const auto sent = Packets(frames, 65530);  // wraps around
  const auto t0 = Clock::now();
  struct Case {
    const char* name;
    std::vector<int> order;  // indexes into sent; -1 marks where time jumps past the give-up limit
    std::size_t frames;      // frames out
    bool nacks;              // holes asked for
    bool pli;                // at the end still asking for a key frame
  };
  std::vector<int> inOrder(sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) inOrder[i] = static_cast<int>(i);
  auto reversedPairs = inOrder;
  for (std::size_t i = 0; i + 1 < reversedPairs.size(); i += 2)
    std::swap(reversedPairs[i], reversedPairs[i + 1]);
  auto duplicated = inOrder;
  duplicated.insert(duplicated.begin() + 3, {1, 2, 2});
  auto lateRepair = inOrder;  // packet 4 arrives last, as a retransmission would
  lateRepair.erase(lateRepair.begin() + 4);
  lateRepair.push_back(4);
  auto lostForGood = inOrder;  // packet 8 (frame 3) never comes
  lostForGood.erase(lostForGood.begin() + 8);
  lostForGood.insert(lostForGood.end() - 1, -1);
  auto startsMidway = std::vector<int>(inOrder.begin() + 3, inOrder.end());  // the key frame's start is gone
  const Case cases[] = {
      {"in order", inOrder, 5, false, false},
      {"pairs swapped", reversedPairs, 5, false, false},
      {"duplicates", duplicated, 5, false, false},
      {"hole filled later", lateRepair, 5, true, false},
      {"hole never filled: wait for the next key frame", lostForGood, 2, true, true},
      {"no key frame: nothing decodable", startsMidway, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReorderBuffer buf;
    auto now = t0;
    ASSERT_TRUE(buf.TakePli(now));  // a receiver starts by asking for a key frame
    std::vector<VideoReorderBuffer::Frame> out;
    bool nacked = false;
    for (int i : c.order) {
      if (i < 0) {
        now += 1s;
      } else {
        const Sent& s = sent[i];
        buf.Insert(s.seq, s.ts, s.marker, s.payload.data(), s.payload.size(), now);
        now += 2ms;  // below the NACK delay: a swapped pair is not asked for
      }
      nacked |= !buf.TakeNacks(now).empty();
      for (auto& f : buf.TakeFrames(now)) out.push_back(std::move(f));
    }
    const bool pli = buf.TakePli(now + 10s);
    ASSERT_EQ(out.size(), c.frames);
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].annexB, frames[k]) << k;
    EXPECT_EQ(nacked, c.nacks);
    EXPECT_EQ(pli, c.pli);
  }
}

TEST(RtpPacket, AudioLevelExtensionRoundTrips) {
  RtpHeader h{false, kPayloadOpus, 7, 960, MakeSsrc(kKindAudio, 8), 33, true};
  const std::uint8_t body[2] = {9, 9};
  auto pkt = BuildRtp(h, body, 2);
  auto v = ParseRtp(pkt.data(), pkt.size());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->header.audioLevel, 33);
  EXPECT_TRUE(v->header.voice);
  EXPECT_EQ(v->payloadSize, 2u);
  // An element longer than the extension is ignored, not read past.
  pkt[16] = 0x1F;
  v = ParseRtp(pkt.data(), pkt.size());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->header.audioLevel, -1);
}

TEST(AudioJitterBuffer, PlaysInOrderRepairsAndStaysShallow) {
  using Kind = AudioJitterBuffer::Step::Kind;
  struct Case {
    const char* name;
    std::vector<int> arrivals;  // sequence numbers, from 65534 on; -1 = one playout step
    std::vector<Kind> steps;    // what the playout steps gave
  };
  const Kind P = Kind::kPacket, F = Kind::kFec, C = Kind::kConceal, N = Kind::kNone;
  const Case cases[] = {
      {"waits for two, then plays in order across the wrap", {0, -1, 1, -1, 2, -1, 3, -1}, {N, P, P, P}},
      {"swapped pair", {1, 0, -1, 3, 2, -1, -1, -1}, {P, P, P, P}},
      {"a loss with the next packet there: its FEC", {0, 1, -1, 3, -1, -1}, {P, P, F}},
      {"a loss with nothing after it: concealed", {0, 1, -1, -1, -1}, {P, P, C}},
      {"duplicate and late packets change nothing", {0, 1, -1, 0, 1, -1, 2, 2, -1}, {P, P, P}},
      {"a burst beyond the depth plays from the newest", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1}, {P}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioJitterBuffer jb;
    std::vector<Kind> got;
    const std::uint8_t data[1] = {1};
    for (int a : c.arrivals) {
      if (a < 0)
        got.push_back(jb.Next().kind);
      else
        jb.Insert(static_cast<std::uint16_t>(65534 + a), data, 1, false);
    }
    EXPECT_EQ(got, c.steps);
  }
  // The newest-first case dropped the old ones and kept the delay short.
  AudioJitterBuffer jb;
  const std::uint8_t data[1] = {1};
  for (int s = 0; s < 2; ++s) jb.Insert(static_cast<std::uint16_t>(s), data, 1, false);
  jb.Next();
  for (int s = 2; s < 30; ++s) jb.Insert(static_cast<std::uint16_t>(s), data, 1, false);
  EXPECT_GT(jb.GetCounters().dropped, 0u);
  // A silent sender stops the stream after the concealment limit.
  AudioJitterBuffer quiet;
  quiet.Insert(0, data, 1, true);
  quiet.Insert(1, data, 1, true);
  int steps = 0;
  while (quiet.Next().kind != Kind::kNone && steps < 100) ++steps;
  EXPECT_EQ(steps, 2 + AudioJitterBuffer::kMaxMisses);
  EXPECT_FALSE(quiet.Playing());
}

namespace {

// "3p" -> "ppp": a count repeats the letter after it.
std::string Expand(const char* script) {
  std::string out;
  int n = 0;
  for (const char* c = script; *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      n = n * 10 + (*c - '0');
    } else if (*c != ' ') {
      out.append(n ? n : 1, *c);
      n = 0;
    }
  }
  return out;
}

}  // namespace

TEST(AudioJitterBuffer, DeepensAfterALatePacketAndShrinksWhenCalm) {
  using Kind = AudioJitterBuffer::Step::Kind;
  // Script, one letter per 20 ms unless said: i = the next packet arrives (no
  // time passes); p = the next packet arrives and one playout step passes;
  // h = the next packet is held up on the way and one step passes; f = the
  // held packets arrive, in order (no time); r = packet 0 arrives again.
  // Steps: P packet, F repaired, C concealed.
  struct Case {
    const char* name;
    const char* script;
    bool voice;
    const char* steps;
    int target;
    std::uint64_t late, duplicates, dropped;
  };
  const Case cases[] = {
      {"on time: the target stays", "i 20p", true, "20P", 2, 0, 0, 0},
      {"a repeat of a played packet is a duplicate", "i 3p r", true, "3P", 2, 0, 1, 0},
      {"late after its concealment: still played, one slot deeper", "i 3p 2h f 3p", true, "4P C 3P", 3, 1, 0,
       0},
      {"late after its repair: the target deeper, the packet not played", "i 3p h p f 3p", true, "4P F 3P", 3,
       1, 0, 0},
      {"held up two slots: both played, two deeper", "i 3p 3h f 4p", true, "4P 2C 4P", 4, 1, 0, 0},
      {"held up ten slots: the target stops at 200 ms", "i 3p 11h f 12p", true, "4P 10C 12P", 10, 1, 0, 0},
      {"a calm stretch: one less, a quiet packet dropped", "i 3p 3h f 300p", false, "4P 2C 300P", 3, 1, 0, 1},
      {"a longer calm stretch: back to the start depth", "i 3p 3h f 600p", false, "4P 2C 600P", 2, 1, 0, 2},
      {"a voice never pausing: a packet dropped only after a long excess", "i 3p 3h f 600p", true,
       "4P 2C 600P", 2, 1, 0, 1},
  };

  const std::uint8_t data[1] = {1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioJitterBuffer jb;
    std::string got;
    int seq = 0;
    std::vector<int> held;
    auto insert = [&](int s) { jb.Insert(static_cast<std::uint16_t>(65534 + s), data, 1, c.voice); };
    auto step = [&] {
      const Kind k = jb.Next().kind;
      got += k == Kind::kPacket ? 'P' : k == Kind::kFec ? 'F' : k == Kind::kConceal ? 'C' : 'N';
    };
    for (char e : Expand(c.script)) {
      switch (e) {
        case 'i':
          insert(seq++);
          break;
        case 'h':
          held.push_back(seq++);
          step();
          break;
        case 'f':
          for (int s : held) insert(s);
          held.clear();
          break;
        case 'r':
          insert(0);
          break;
        case 'p':
          insert(seq++);
          step();
          break;
      }
    }
    EXPECT_EQ(got, Expand(c.steps));
    EXPECT_EQ(jb.Target(), c.target);
    const auto& n = jb.GetCounters();
    EXPECT_EQ(n.late, c.late);
    EXPECT_EQ(n.duplicates, c.duplicates);
    EXPECT_EQ(n.dropped, c.dropped);
  }
}
