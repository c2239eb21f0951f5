// RTP packets, H.264 packetising and the video receive buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "components/media/AudioJitterBuffer.h"
#include "components/media/H264Packetizer.h"
#include "components/media/ResendLimiter.h"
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
      interleaved{0x7A, 0, 0}, startAndEnd{0x7C, 0xC5, 0x11, 0x22};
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
      {"one fragment that both starts and ends its unit", {std::span<const std::uint8_t>(startAndEnd)}},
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

// The transport sleeps until NextDue: driven only by arrivals and by the
// times the buffer names, it still asks for holes, gives a frame up and
// repeats its key-frame requests, and never names a time it has served.
TEST(VideoReorderBuffer, NamesTheNextTimeItHasWork) {
  std::vector<std::vector<std::uint8_t>> frames{AccessUnit({{7, 10}, {8, 4}, {5, 3000}})};
  for (int i = 0; i < 4; ++i) frames.push_back(AccessUnit({{1, 1500 + 300 * i}}));
  const auto sent = Packets(frames, 100);
  struct Arrival {
    std::size_t packet;
    int ms;
  };
  auto arrivals = [&](std::size_t missing,
                      int lateMs) {  // one a millisecond; missing comes at lateMs or never
    std::vector<Arrival> out;
    for (std::size_t i = 0; i < sent.size(); ++i)
      if (i != missing) out.push_back({i, static_cast<int>(i)});
    if (lateMs >= 0) out.push_back({missing, lateMs});
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::size_t frames;
    std::size_t nacks;  // sequence numbers asked for, retries included
    int plis;           // within the ten seconds watched
  };
  const Case cases[] = {
      {"nothing arrives: a key-frame request a second", {}, 0, 0, 10},
      {"all in order: one request at the start", arrivals(sent.size(), -1), 5, 0, 1},
      {"hole filled by the second answer", arrivals(4, 50), 5, 2, 1},
      {"hole never filled: asked for 300 ms, then key frames", arrivals(8, -1), 2, 10, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReorderBuffer buf;
    const auto t0 = Clock::now();
    const auto end = t0 + 10s;
    auto now = t0;
    std::size_t next = 0, frameCount = 0, nacks = 0;
    int plis = 0, wakes = 0;
    for (;;) {
      const auto due = buf.NextDue(now);
      const auto arrival = next < c.arrivals.size() ? t0 + std::chrono::milliseconds(c.arrivals[next].ms)
                                                    : Clock::time_point::max();
      if (std::min(due, arrival) >= end) break;
      if (arrival < due) {
        now = arrival;
        const Sent& s = sent[c.arrivals[next++].packet];
        buf.Insert(s.seq, s.ts, s.marker, s.payload.data(), s.payload.size(), now);
      } else {
        now = due;
        ++wakes;
      }
      frameCount += buf.TakeFrames(now).size();
      nacks += buf.TakeNacks(now).size();
      plis += buf.TakePli(now) ? 1 : 0;
      ASSERT_GT(buf.NextDue(now), now) << "a time already served: the transport would spin";
    }
    EXPECT_EQ(frameCount, c.frames);
    EXPECT_EQ(nacks, c.nacks);
    EXPECT_EQ(plis, c.plis);
    // Every wake-up had work, but for the one that gives the frame up.
    EXPECT_LE(wakes, static_cast<int>(nacks) + plis + 1);
  }
}

TEST(VideoReorderBuffer, HoldsNoMoreThanItsBoundsWhateverTheSenderDoes) {
  // Senders that never finish a frame: jumps just below a restart, steps
  // around the span, single large packets, a wrap backwards. After every
  // packet the buffer holds at most its bounds, and a good stream after the
  // attack still comes out.
  VideoReorderBuffer::Options o;
  struct Case {
    const char* name;
    int packets;
    int step;  // sequence number distance between packets
    std::size_t size;
  } cases[] = {
      {"jumps of 2999, 14 bytes each", 4000, 2999, 14},
      {"jumps just over the span", 3000, static_cast<int>(o.maxSpan) + 1, 14},
      {"jumps just under the span", 3000, static_cast<int>(o.maxSpan) - 1, 14},
      {"every number, no marker", 3000, 1, 100},
      {"large packets", 600, 1, 60000},
      {"backwards by half the number space", 500, 32767, 14},
  };
  const auto t0 = Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReorderBuffer buf(o);
    std::vector<std::uint8_t> payload(c.size, 0x41);
    payload[0] = 0x7C;  // FU-A, start bit clear: never a whole unit
    payload[1] = 0x05;
    auto now = t0;
    std::uint16_t seq = 100, last = seq;
    for (int i = 0; i < c.packets; ++i, seq = static_cast<std::uint16_t>(seq + c.step)) {
      buf.Insert(seq, 1000, false, payload.data(), payload.size(), now);
      last = seq;
      now += 1ms;
      (void)buf.TakeFrames(now);
      (void)buf.TakeNacks(now);
      const auto held = buf.GetHeld();
      ASSERT_LE(held.packets, o.maxPackets) << i;
      ASSERT_LE(held.bytes, o.maxBytes) << i;
      ASSERT_LE(held.holes, static_cast<std::size_t>(o.maxSpan)) << i;
    }
    // Key frames after the attack come out again (the first may go with
    // what was given up before it).
    auto key = AccessUnit({{7, 10}, {8, 4}, {5, 3000}});
    std::vector<VideoReorderBuffer::Frame> out;
    for (int k = 0; k < 3; ++k) {
      const auto sent = Packets({key}, static_cast<std::uint16_t>(last + 1));
      for (const auto& s : sent) buf.Insert(s.seq, s.ts, s.marker, s.payload.data(), s.payload.size(), now);
      last = sent.back().seq;
      for (auto& f : buf.TakeFrames(now += 1s)) out.push_back(std::move(f));
    }
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().annexB, key);
  }
}

TEST(ResendLimiter, AnswersEachNumberOncePerRoundTripWithinItsCaps) {
  // One NACK as large as a datagram allows: every bit set, the same numbers again.
  std::vector<std::uint16_t> flood;
  for (int k = 0; k < 300; ++k)
    for (int b = 0; b <= 16; ++b) flood.push_back(static_cast<std::uint16_t>(k % 40 + b));
  std::vector<std::uint16_t> wide;
  for (int i = 0; i < 5000; ++i) wide.push_back(static_cast<std::uint16_t>(i));
  ResendLimiter::Options o;
  struct Nack {
    std::chrono::milliseconds at;
    std::vector<std::uint16_t> asked;
    std::size_t answered;
  };
  struct Case {
    const char* name;
    std::vector<Nack> nacks;
  } cases[] = {
      {"a few, then the same again within a round trip",
       {{0ms, {1, 2, 3}, 3}, {50ms, {1, 2, 3, 4}, 1}, {100ms, {1, 2, 3}, 3}}},
      {"duplicates inside one NACK are answered once", {{0ms, flood, 56}}},
      {"per NACK cap", {{0ms, wide, o.perNack}}},
      {"per second cap",
       {{0ms, std::vector<std::uint16_t>(wide.begin(), wide.begin() + 250), 250},
        {100ms, std::vector<std::uint16_t>(wide.begin() + 250, wide.begin() + 500), 250},
        {200ms, std::vector<std::uint16_t>(wide.begin() + 500, wide.begin() + 750), 250},
        {300ms, std::vector<std::uint16_t>(wide.begin() + 750, wide.begin() + 1000), 250},
        {400ms, std::vector<std::uint16_t>(wide.begin() + 1000, wide.begin() + 1250), 0},
        {1000ms, std::vector<std::uint16_t>(wide.begin() + 1000, wide.begin() + 1250), 250}}},
  };
  const auto t0 = Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResendLimiter limit(o);
    for (const auto& n : c.nacks) {
      auto out = limit.Take(n.asked, t0 + n.at);
      EXPECT_EQ(out.size(), n.answered) << n.at.count();
      std::vector<std::uint16_t> sorted = out;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a number twice";
    }
  }
  // The round trip follows the reports, within its bounds.
  ResendLimiter limit(o);
  for (auto [in, kept] :
       {std::pair{250000us, 250000us}, {1us, 10000us}, {std::chrono::microseconds(60s), 1000000us}}) {
    limit.SetRtt(in);
    EXPECT_EQ(limit.Rtt(), kept);
  }
  limit.SetRtt(250ms);
  EXPECT_EQ(limit.Take({7}, t0).size(), 1u);
  EXPECT_EQ(limit.Take({7}, t0 + 200ms).size(), 0u);
  EXPECT_EQ(limit.Take({7}, t0 + 250ms).size(), 1u);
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
        jb.Insert(static_cast<std::uint16_t>(65534 + a), static_cast<std::uint32_t>(65534 + a) * 960, data, 1,
                  false);
    }
    EXPECT_EQ(got, c.steps);
  }
  // The newest-first case dropped the old ones and kept the delay short.
  AudioJitterBuffer jb;
  const std::uint8_t data[1] = {1};
  for (int s = 0; s < 2; ++s) jb.Insert(static_cast<std::uint16_t>(s), s * 960u, data, 1, false);
  jb.Next();
  for (int s = 2; s < 30; ++s) jb.Insert(static_cast<std::uint16_t>(s), s * 960u, data, 1, false);
  EXPECT_GT(jb.GetCounters().dropped, 0u);
  // A silent sender stops the stream after the concealment limit.
  AudioJitterBuffer quiet;
  quiet.Insert(0, 0, data, 1, true);
  quiet.Insert(1, 960, data, 1, true);
  int steps = 0;
  while (quiet.Next().kind != Kind::kNone && steps < 100) ++steps;
  EXPECT_EQ(steps, 2 + AudioJitterBuffer::kMaxMisses);
  EXPECT_FALSE(quiet.Playing());
}

// Slots come from the timestamps: time the sender did not capture (its
// sequence numbers go on without a break) is played as a gap, not closed up,
// and not repaired from the FEC of the packet after it, which holds the sound
// from before the gap; a packet lost on the way (a break in the sequence
// numbers) is.
TEST(AudioJitterBuffer, TimestampsPlaceThePackets) {
  using Kind = AudioJitterBuffer::Step::Kind;
  const Kind P = Kind::kPacket, F = Kind::kFec, C = Kind::kConceal;
  constexpr int kSlot = 960;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> arrivals;  // sequence number, timestamp; {-1, 0} = one playout step
    std::vector<Kind> steps;
  };
  const std::pair<int, int> step{-1, 0};
  const Case cases[] = {
      {"three slots not captured: three gaps, then on",
       {{0, 0}, {1, kSlot}, step, step, {2, 5 * kSlot}, {3, 6 * kSlot}, step, step, step, step, step},
       {P, P, C, C, C, P, P}},
      {"a packet lost on the way: repaired from the next one",
       {{0, 0}, {1, kSlot}, step, step, {3, 3 * kSlot}, {4, 4 * kSlot}, step, step, step},
       {P, P, F, P, P}},
      {"a count started again off the slots: the nearest slot",
       {{0, 0}, {1, kSlot}, step, step, {2, 3 * kSlot + 400}, step, step},
       {P, P, C, P}},
  };
  const std::uint8_t data[1] = {1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioJitterBuffer jb;
    std::vector<Kind> got;
    const std::uint32_t base = 0xFFFFF000u;  // the timestamps wrap on the way, the sequence numbers too
    for (auto [seq, ts] : c.arrivals) {
      if (seq < 0)
        got.push_back(jb.Next().kind);
      else
        jb.Insert(static_cast<std::uint16_t>(65535 + seq), base + static_cast<std::uint32_t>(ts), data, 1,
                  false);
    }
    EXPECT_EQ(got, c.steps);
    EXPECT_EQ(jb.GetCounters().late, 0u);
    EXPECT_EQ(jb.Target(), AudioJitterBuffer::kStartDepth);
  }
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
    auto insert = [&](int s) {
      jb.Insert(static_cast<std::uint16_t>(65534 + s), static_cast<std::uint32_t>(65534 + s) * 960, data, 1,
                c.voice);
    };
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
