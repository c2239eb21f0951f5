// Jitter buffer of one received audio stream: packets wait until a 20 ms
// playout step takes them in order. A packet's slot comes from its RTP
// timestamp (the sender's sampling clock), so time the sender did not
// capture is played as a gap of as many slots, not closed up. A missing
// packet is rebuilt from the next packet's forward error correction when
// that one is there and follows a packet that was sent for the slot (the
// sequence numbers tell), else concealed; a stream silent for more than ten
// steps stops and waits to fill again; a timestamp far from the stream's
// starts it anew. The depth adapts: a packet arriving after its slot went by
// deepens the target by one packet (up to 200 ms); when only concealment was
// played since, it is still played, the concealment became delay, and the
// target deepens by as many slots; after seconds without a late packet the
// target shrinks by one, and an excess packet is dropped, a quiet one at
// once, one with voice only after a long excess. Far beyond the target the
// oldest are dropped at the next step, so a sender that runs ahead never
// makes the delay grow; a player that was held up and catches up with
// several steps at once (up to kSlack) finds its packets still there. One
// thread at a time (the caller locks).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace kz::media {

class AudioJitterBuffer {
 public:
  static constexpr int kStartDepth = 2;  // packets (40 ms): the lowest target
  static constexpr int kMaxTarget = 10;  // 200 ms: the highest target
  static constexpr int kSlack =
      8;  // beyond target + slack the oldest are dropped; a player catches up this much
  static constexpr int kMaxDepth = kStartDepth + kSlack;
  static constexpr int kMaxMisses = 10;            // steps without a packet before the stream stops
  static constexpr int kCalmSteps = 250;           // 5 s without a late packet lowers the target by one
  static constexpr int kQuietShrink = 50;          // steps above the target before a quiet packet is dropped
  static constexpr int kVoiceShrink = kCalmSteps;  // ... before one with voice is dropped

  struct Step {
    enum Kind { kNone, kPacket, kFec, kConceal } kind = kNone;
    const std::vector<std::uint8_t>* data = nullptr;  // kPacket, kFec: valid until the next call
    bool voice = false;
  };
  struct Counters {
    std::uint64_t packets = 0, late = 0, duplicates = 0, fec = 0, concealed = 0, dropped = 0;
    std::uint64_t stops = 0;  // the stream stopped after the concealment limit
  };

  static constexpr std::uint32_t kSlotTicks = 960;  // RTP timestamp units of a 20 ms slot
  static constexpr int kFarSlots = 500;             // 10 s: a timestamp further off starts the stream anew

  void Insert(std::uint16_t seq, std::uint32_t timestamp, const std::uint8_t* data, std::size_t size,
              bool voice);
  Step Next();
  bool Playing() const { return m_playing; }
  int Target() const { return m_target; }
  const Counters& GetCounters() const { return m_counters; }

 private:
  struct Packet {
    std::vector<std::uint8_t> data;
    bool voice = false;
    std::uint16_t seq = 0;
  };
  void Shrink();
  void Restart();
  void SkipToNewest();

  std::map<std::int64_t, Packet> m_packets;  // by slot
  Packet m_current;
  bool m_started = false, m_playing = false;
  std::int64_t m_highest = 0;     // the newest slot
  std::uint32_t m_highestTs = 0;  // its timestamp
  bool m_havePlayedSeq = false;   // m_playedSeq: the last packet played
  std::uint16_t m_playedSeq = 0;
  std::int64_t m_next = 0;
  int m_misses = 0;
  int m_target = kStartDepth;
  std::uint64_t m_missed = 0;  // bit i: slot m_next-1-i went by without its own packet
  int m_concealRun = 0;        // slots just before m_next played as concealment only
  int m_calm = 0;              // steps since the last late packet
  int m_excess = 0;            // successive steps deeper than the target
  Counters m_counters;
};

}  // namespace kz::media
