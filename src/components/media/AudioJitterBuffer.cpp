#include "components/media/AudioJitterBuffer.h"

namespace kz::media {

void AudioJitterBuffer::Insert(std::uint16_t seq, const std::uint8_t* data, std::size_t size, bool voice) {
  std::int64_t ext = seq;
  if (m_started) {
    auto diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(seq - static_cast<std::uint16_t>(m_highest)));
    ext = m_highest + diff;
  }
  if (m_playing && ext < m_next) {
    ++m_counters.late;
    return;
  }
  if (m_packets.count(ext)) {
    ++m_counters.duplicates;
    return;
  }
  if (!m_started || ext > m_highest) m_highest = ext;
  m_started = true;
  m_packets[ext] = Packet{std::vector<std::uint8_t>(data, data + size), voice};
  ++m_counters.packets;
  // Too deep: play from the newest few, so the delay stays bounded.
  if (m_playing && m_highest - m_next >= kMaxDepth) {
    std::int64_t from = m_highest - kStartDepth + 1;
    for (auto it = m_packets.begin(); it != m_packets.end() && it->first < from;) {
      ++m_counters.dropped;
      it = m_packets.erase(it);
    }
    m_next = from;
  } else if (!m_playing) {
    while (static_cast<int>(m_packets.size()) > kMaxDepth) {
      ++m_counters.dropped;
      m_packets.erase(m_packets.begin());
    }
  }
}

AudioJitterBuffer::Step AudioJitterBuffer::Next() {
  Step step;
  if (!m_playing) {
    if (static_cast<int>(m_packets.size()) < kStartDepth) return step;
    m_playing = true;
    m_misses = 0;
    m_next = m_packets.begin()->first;
  }
  auto it = m_packets.find(m_next);
  if (it != m_packets.end()) {
    m_current = std::move(it->second);
    m_packets.erase(it);
    step.kind = Step::kPacket;
    step.data = &m_current.data;
    step.voice = m_current.voice;
    m_misses = 0;
  } else if (auto after = m_packets.find(m_next + 1); after != m_packets.end()) {
    // The next packet carries a copy of this one at a lower rate.
    m_current.data = after->second.data;
    step.kind = Step::kFec;
    step.data = &m_current.data;
    step.voice = after->second.voice;
    ++m_counters.fec;
    ++m_misses;
  } else {
    step.kind = Step::kConceal;
    ++m_counters.concealed;
    ++m_misses;
  }
  ++m_next;
  if (m_misses > kMaxMisses) {
    // The sender went quiet: stop, and start again once packets come.
    m_playing = false;
    m_packets.clear();
    step.kind = Step::kNone;
  }
  return step;
}

}  // namespace kz::media
