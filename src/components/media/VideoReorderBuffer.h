// Receiving side of one video stream: puts RTP packets back in order, asks
// for the missing ones (NACK), gives a frame up when its packets do not come
// in time, and asks for a key frame (PLI) when it starts or after a frame was
// given up. Frames come out complete and in order; after a loss nothing comes
// out until the next key frame, so the decoder never sees a broken picture.
// Not thread-safe: one thread (the transport's) drives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "components/media/H264Packetizer.h"

namespace kz::media {

class VideoReorderBuffer {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::chrono::milliseconds nackDelay{5};    // a hole this old is asked for
    std::chrono::milliseconds nackRetry{30};   // and asked again after this
    std::chrono::milliseconds giveUp{300};     // then its frame is given up
    std::chrono::milliseconds pliInterval{500};  // at most one PLI per interval
    // What the buffer holds at most; a sender cannot make it hold more.
    std::size_t maxPackets = 1024;   // held packets before a reset
    std::size_t maxBytes = 2 << 20;  // held payload bytes before a reset
    std::int64_t maxSpan = 1024;     // sequence numbers from the oldest wanted to the newest
  };
  struct Held {
    std::size_t packets = 0, bytes = 0, holes = 0;
  };
  struct Frame {
    std::vector<std::uint8_t> annexB;
    bool keyFrame = false;
    std::uint32_t timestamp = 0;
  };
  struct Counters {
    std::uint64_t packets = 0;      // accepted
    std::uint64_t duplicates = 0;
    std::uint64_t late = 0;         // behind what was already delivered
    std::uint64_t nacked = 0;       // sequence numbers asked for (with retries)
    std::uint64_t recovered = 0;    // holes filled after a NACK
    std::uint64_t lost = 0;         // never came
    std::uint64_t framesOut = 0;
    std::uint64_t framesDropped = 0;  // broken or waiting for a key frame
    std::uint64_t plis = 0;
  };

  VideoReorderBuffer() : VideoReorderBuffer(Options{}) {}
  explicit VideoReorderBuffer(Options o) : m_opt(o) {}

  void Insert(std::uint16_t seq, std::uint32_t timestamp, bool marker, const std::uint8_t* payload,
              std::size_t size, Clock::time_point now);
  // Complete frames that are ready, oldest first.
  std::vector<Frame> TakeFrames(Clock::time_point now);
  // Sequence numbers to ask for now.
  std::vector<std::uint16_t> TakeNacks(Clock::time_point now);
  // true when a picture-loss request should go out now.
  bool TakePli(Clock::time_point now);
  // The receiver's decoder fell behind: drop everything up to the next key frame.
  void RequestKeyFrame();
  // The earliest time at which TakeFrames, TakeNacks or TakePli may have work
  // without a new packet (time_point::max() for none), so that the transport
  // can sleep until then.
  Clock::time_point NextDue(Clock::time_point now) const;

  const Counters& GetCounters() const { return m_counters; }
  Held GetHeld() const { return Held{m_packets.size(), m_bytes, m_holes.size()}; }
  // Extended highest sequence number seen and packets expected so far.
  std::int64_t Highest() const { return m_highest; }
  std::int64_t Expected() const { return m_started ? m_highest - m_base + 1 : 0; }

 private:
  struct Packet {
    std::uint32_t timestamp;
    bool marker;
    std::vector<std::uint8_t> payload;
  };
  struct Hole {
    Clock::time_point seen;
    Clock::time_point next;
    bool asked = false;
  };
  std::int64_t Extend(std::uint16_t seq) const;
  void Reset(std::int64_t from);
  // Forgets the packets and holes up to and including seq.
  void DropThrough(std::int64_t seq);

  Options m_opt;
  Counters m_counters;
  bool m_started = false;
  std::int64_t m_base = 0;       // first extended sequence number
  std::int64_t m_highest = -1;
  std::int64_t m_delivered = -1;  // last sequence number consumed
  std::map<std::int64_t, Packet> m_packets;
  std::size_t m_bytes = 0;  // payload bytes in m_packets
  std::map<std::int64_t, Hole> m_holes;
  bool m_waitKey = true;
  bool m_pliWanted = true;
  Clock::time_point m_lastPli{};
};

}  // namespace kz::media
