#include "components/media/VideoReorderBuffer.h"

#include <algorithm>

namespace kz::media {

namespace {
constexpr std::int64_t kMaxJump = 3000;  // a larger jump restarts the stream (RFC 3550 dropout)
constexpr std::size_t kMaxNacksPerCall = 256;
// A gap wider than this is not asked for packet by packet: what is missing is
// given up at once and a key frame requested. Keeps the work of one packet small.
constexpr std::int64_t kMaxGap = 128;
}  // namespace

std::int64_t VideoReorderBuffer::Extend(std::uint16_t seq) const {
  auto diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(seq - static_cast<std::uint16_t>(m_highest)));
  return m_highest + diff;
}

void VideoReorderBuffer::Reset(std::int64_t from) {
  m_packets.clear();
  m_bytes = 0;
  m_holes.clear();
  m_delivered = from - 1;
  m_highest = from - 1;
  m_waitKey = true;
  m_pliWanted = true;
}

void VideoReorderBuffer::DropThrough(std::int64_t seq) {
  auto end = m_packets.upper_bound(seq);
  for (auto it = m_packets.begin(); it != end; ++it) m_bytes -= it->second.payload.size();
  m_packets.erase(m_packets.begin(), end);
  for (auto h = m_holes.begin(); h != m_holes.end() && h->first <= seq;) {
    ++m_counters.lost;
    h = m_holes.erase(h);
  }
}

void VideoReorderBuffer::RequestKeyFrame() {
  m_waitKey = true;
  m_pliWanted = true;
}

void VideoReorderBuffer::Insert(std::uint16_t seq, std::uint32_t timestamp, bool marker, const std::uint8_t* payload,
                                std::size_t size, Clock::time_point now) {
  std::int64_t ext;
  if (!m_started) {
    m_started = true;
    ext = seq;
    m_base = ext;
    m_highest = ext - 1;
    m_delivered = ext - 1;
  } else {
    ext = Extend(seq);
    // Before the first frame came out, a packet that overtook the first ones
    // moves the start back instead of making them late.
    if (!m_counters.framesOut && !m_counters.framesDropped && ext <= m_delivered && m_delivered - ext < 64 &&
        m_highest - ext < m_opt.maxSpan) {
      for (std::int64_t s = ext + 1; s <= m_delivered; ++s) m_holes[s] = Hole{now, now + m_opt.nackDelay};
      m_delivered = ext - 1;
      m_base = ext;
    }
    if (ext <= m_delivered) {
      ++m_counters.late;
      return;
    }
    if (m_packets.count(ext)) {
      ++m_counters.duplicates;
      return;
    }
    if (ext > m_highest + kMaxJump) Reset(ext);
  }
  if (ext > m_highest) {
    // What falls out of the span is given up at once, so a sender that jumps
    // ahead again and again never makes the buffer hold (or scan) more.
    if (ext - m_delivered > m_opt.maxSpan || ext - m_highest - 1 > kMaxGap) {
      const std::int64_t from = ext - m_highest - 1 > kMaxGap ? ext - 1 : ext - m_opt.maxSpan;
      DropThrough(from);
      if (from > m_highest)
        m_counters.lost += static_cast<std::uint64_t>(from - m_highest);  // never held as holes
      m_delivered = from;
      m_highest = std::max(m_highest, from);
      ++m_counters.framesDropped;
      RequestKeyFrame();
    }
    for (std::int64_t s = m_highest + 1; s < ext; ++s) m_holes[s] = Hole{now, now + m_opt.nackDelay};
    m_highest = ext;
  } else if (auto h = m_holes.find(ext); h != m_holes.end()) {
    if (h->second.asked) ++m_counters.recovered;
    m_holes.erase(h);
  }
  m_packets[ext] = Packet{timestamp, marker, std::vector<std::uint8_t>(payload, payload + size)};
  m_bytes += size;
  ++m_counters.packets;
  if (m_packets.size() > m_opt.maxPackets || m_bytes > m_opt.maxBytes) Reset(m_highest + 1);
}

std::vector<VideoReorderBuffer::Frame> VideoReorderBuffer::TakeFrames(Clock::time_point now) {
  std::vector<Frame> out;
  for (;;) {
    const std::int64_t first = m_delivered + 1;
    if (first > m_highest) break;
    std::int64_t s = first;
    bool complete = false;
    for (; s <= m_highest; ++s) {
      auto it = m_packets.find(s);
      if (it == m_packets.end()) break;
      if (it->second.marker) {
        complete = true;
        break;
      }
    }
    if (complete) {
      std::vector<std::span<const std::uint8_t>> payloads;
      for (std::int64_t k = first; k <= s; ++k) payloads.emplace_back(m_packets[k].payload);
      DepacketizedFrame f;
      bool ok = DepacketizeH264(payloads, f);
      std::uint32_t ts = m_packets[s].timestamp;
      DropThrough(s);
      m_delivered = s;
      if (!ok) {
        ++m_counters.framesDropped;
        RequestKeyFrame();
        continue;
      }
      if (m_waitKey && !f.keyFrame) {
        ++m_counters.framesDropped;
        continue;
      }
      m_waitKey = false;
      ++m_counters.framesOut;
      out.push_back(Frame{std::move(f.annexB), f.keyFrame, ts});
      continue;
    }
    if (s > m_highest) break;  // the rest of the frame is still on its way
    auto hole = m_holes.find(s);
    if (hole != m_holes.end() && now - hole->second.seen < m_opt.giveUp) break;
    // Given up: skip to the end of the next frame that has arrived whole or in part.
    auto next = m_packets.upper_bound(s);
    while (next != m_packets.end() && !next->second.marker) ++next;
    if (next == m_packets.end()) break;
    const std::int64_t end = next->first;
    DropThrough(end);
    m_delivered = end;
    ++m_counters.framesDropped;
    RequestKeyFrame();
  }
  // Holes behind what was delivered are no longer wanted.
  while (!m_holes.empty() && m_holes.begin()->first <= m_delivered) {
    ++m_counters.lost;
    m_holes.erase(m_holes.begin());
  }
  (void)now;
  return out;
}

std::vector<std::uint16_t> VideoReorderBuffer::TakeNacks(Clock::time_point now) {
  std::vector<std::uint16_t> out;
  for (auto& [seq, h] : m_holes) {
    if (out.size() >= kMaxNacksPerCall) break;
    if (h.next > now || now - h.seen >= m_opt.giveUp) continue;
    out.push_back(static_cast<std::uint16_t>(seq));
    h.asked = true;
    h.next = now + m_opt.nackRetry;
    ++m_counters.nacked;
  }
  return out;
}

VideoReorderBuffer::Clock::time_point VideoReorderBuffer::NextDue(Clock::time_point now) const {
  auto due = Clock::time_point::max();
  for (const auto& [seq, h] : m_holes) {
    // A hole past the give-up age waits for a later frame, that is for a packet.
    if (now - h.seen >= m_opt.giveUp) continue;
    due = std::min({due, h.next, h.seen + m_opt.giveUp});
  }
  if (m_pliWanted || m_waitKey) {
    const auto gap = m_pliWanted ? m_opt.pliInterval : 2 * m_opt.pliInterval;
    due = std::min(due, m_counters.plis ? m_lastPli + gap : now);
  }
  return due;
}

bool VideoReorderBuffer::TakePli(Clock::time_point now) {
  if (!m_pliWanted && !m_waitKey) return false;
  // While waiting for a key frame the request is repeated, at a slower pace.
  auto gap = m_pliWanted ? m_opt.pliInterval : 2 * m_opt.pliInterval;
  if (m_counters.plis && now - m_lastPli < gap) return false;
  m_lastPli = now;
  m_pliWanted = false;
  ++m_counters.plis;
  return true;
}

}  // namespace kz::media
