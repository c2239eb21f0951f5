// Jitter buffer of one received audio stream: packets wait until a 20 ms
// playout step takes them in order. A missing packet is rebuilt from the
// next packet's forward error correction when that one is there, else
// concealed; a stream silent for more than ten steps stops and waits to fill
// again. The depth is capped, so a sender that runs ahead never makes the
// delay grow. One thread at a time (the caller locks).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace kz::media {

class AudioJitterBuffer {
 public:
  static constexpr int kStartDepth = 2;   // packets (40 ms) before playout starts
  static constexpr int kMaxDepth = 10;    // 200 ms; beyond it the oldest are dropped
  static constexpr int kMaxMisses = 10;   // steps without a packet before the stream stops

  struct Step {
    enum Kind { kNone, kPacket, kFec, kConceal } kind = kNone;
    const std::vector<std::uint8_t>* data = nullptr;  // kPacket, kFec: valid until the next call
    bool voice = false;
  };
  struct Counters {
    std::uint64_t packets = 0, late = 0, duplicates = 0, fec = 0, concealed = 0, dropped = 0;
  };

  void Insert(std::uint16_t seq, const std::uint8_t* data, std::size_t size, bool voice);
  Step Next();
  bool Playing() const { return m_playing; }
  const Counters& GetCounters() const { return m_counters; }

 private:
  struct Packet {
    std::vector<std::uint8_t> data;
    bool voice = false;
  };
  std::map<std::int64_t, Packet> m_packets;
  Packet m_current;
  bool m_started = false, m_playing = false;
  std::int64_t m_highest = 0;
  std::int64_t m_next = 0;
  int m_misses = 0;
  Counters m_counters;
};

}  // namespace kz::media
