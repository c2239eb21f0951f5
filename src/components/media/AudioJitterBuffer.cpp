#include "components/media/AudioJitterBuffer.h"

#include <algorithm>

namespace kz::media {

void AudioJitterBuffer::Insert(std::uint16_t seq, const std::uint8_t* data, std::size_t size, bool voice) {
  std::int64_t ext = seq;
  if (m_started) {
    auto diff =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(seq - static_cast<std::uint16_t>(m_highest)));
    ext = m_highest + diff;
  }
  if (m_playing && ext < m_next) {
    const std::int64_t back = m_next - 1 - ext;  // 0: the slot just played
    const bool missed = back < 64 && ((m_missed >> back) & 1u);
    if (back < 64 && !missed) {
      ++m_counters.duplicates;  // its slot played it already
      return;
    }
    ++m_counters.late;
    if (!missed) return;
    // Its slot went by without it: the stream needs more delay.
    m_missed &= ~(std::uint64_t{1} << back);
    m_calm = 0;
    if (back >= m_concealRun) {  // something of it or after it was played
      m_target = std::min(m_target + 1, kMaxTarget);
      return;
    }
    // Only concealment played since its slot: play it now, one slot later per
    // concealed step, rather than lose it; the target follows that delay.
    const std::int64_t k = m_next - ext;
    m_target = std::min(m_target + static_cast<int>(k), kMaxTarget);
    m_next = ext;
    m_missed >>= k;
    m_concealRun -= static_cast<int>(k);
  }
  if (m_packets.count(ext)) {
    ++m_counters.duplicates;
    return;
  }
  if (!m_started || ext > m_highest) m_highest = ext;
  m_started = true;
  m_packets[ext] = Packet{std::vector<std::uint8_t>(data, data + size), voice};
  ++m_counters.packets;
  // Far too deep: play from the newest few, so the delay stays bounded.
  if (m_playing && m_highest - m_next >= m_target + kSlack) {
    std::int64_t from = m_highest - m_target + 1;
    for (auto it = m_packets.begin(); it != m_packets.end() && it->first < from;) {
      ++m_counters.dropped;
      it = m_packets.erase(it);
    }
    const std::int64_t skipped = from - m_next;
    m_missed = skipped < 64 ? m_missed << skipped : 0;
    m_concealRun = 0;
    m_next = from;
  } else if (!m_playing) {
    while (static_cast<int>(m_packets.size()) > m_target + kSlack) {
      ++m_counters.dropped;
      m_packets.erase(m_packets.begin());
    }
  }
}

// Lowers the target after a calm stretch and drops one packet when the
// buffer has stayed deeper than the target: a quiet one soon, one with voice
// (a stream that never pauses) only after a long excess.
void AudioJitterBuffer::Shrink() {
  if (++m_calm >= kCalmSteps) {
    m_calm = 0;
    m_target = std::max(m_target - 1, kStartDepth);
  }
  if (m_highest - m_next + 1 <= m_target) {
    m_excess = 0;
    return;
  }
  ++m_excess;
  auto it = m_packets.find(m_next);
  if (it == m_packets.end() || !m_packets.count(m_next + 1)) return;
  if (m_excess < (it->second.voice ? kVoiceShrink : kQuietShrink)) return;
  m_packets.erase(it);
  ++m_counters.dropped;
  ++m_next;
  m_missed <<= 1;
  m_concealRun = 0;
  m_excess = 0;
}

AudioJitterBuffer::Step AudioJitterBuffer::Next() {
  Step step;
  if (!m_playing) {
    if (static_cast<int>(m_packets.size()) < m_target) return step;
    m_playing = true;
    m_misses = 0;
    m_next = m_packets.begin()->first;
    m_missed = 0;
    m_concealRun = 0;
    m_excess = 0;
  }
  Shrink();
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
  m_missed = (m_missed << 1) | (step.kind == Step::kPacket ? 0u : 1u);
  m_concealRun = step.kind == Step::kConceal ? m_concealRun + 1 : 0;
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
