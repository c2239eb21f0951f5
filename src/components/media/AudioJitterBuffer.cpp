#include "components/media/AudioJitterBuffer.h"

#include <algorithm>

namespace kz::media {

void AudioJitterBuffer::Restart() {
  m_packets.clear();
  m_started = false;
  m_playing = false;
  m_havePlayedSeq = false;
}

void AudioJitterBuffer::Insert(std::uint16_t seq, std::uint32_t timestamp, const std::uint8_t* data,
                               std::size_t size, bool voice) {
  std::int64_t ext = 0;
  if (m_started) {
    // Nearest slot: a sender that restarted its count after a gap need not
    // land on a multiple of the slot.
    const auto ticks = static_cast<std::int64_t>(static_cast<std::int32_t>(timestamp - m_highestTs));
    const std::int64_t half = kSlotTicks / 2;
    const std::int64_t slots =
        (ticks >= 0 ? ticks + half : ticks - half + 1) / static_cast<std::int64_t>(kSlotTicks);
    if (slots > kFarSlots || slots < -kFarSlots) {
      Restart();  // another clock (the sender started again)
    } else {
      ext = m_highest + slots;
    }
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
  if (!m_started || ext > m_highest) {
    m_highest = ext;
    m_highestTs = timestamp;
  }
  m_started = true;
  m_packets[ext] = Packet{std::vector<std::uint8_t>(data, data + size), voice, seq};
  ++m_counters.packets;
  // Far too deep while nobody takes the steps (no player): the newest few
  // are kept. Playout trims at a lower depth (SkipToNewest in Next): up to
  // kSlack more are a player that is catching up after it was held up.
  if (m_playing && m_highest - m_next >= m_target + 2 * kSlack) {
    SkipToNewest();
  } else if (!m_playing) {
    while (static_cast<int>(m_packets.size()) > m_target + kSlack) {
      ++m_counters.dropped;
      m_packets.erase(m_packets.begin());
    }
  }
}

// Plays on from the newest few packets, dropping the older ones.
void AudioJitterBuffer::SkipToNewest() {
  const std::int64_t from = m_highest - m_target + 1;
  for (auto it = m_packets.begin(); it != m_packets.end() && it->first < from;) {
    ++m_counters.dropped;
    it = m_packets.erase(it);
  }
  const std::int64_t skipped = from - m_next;
  m_missed = skipped < 64 ? m_missed << skipped : 0;
  m_concealRun = 0;
  m_next = from;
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
  // Far too deep: a sender that ran ahead, or a player held up for longer
  // than it catches up (kSlack steps); the delay stays bounded.
  if (m_highest - m_next >= m_target + kSlack) SkipToNewest();
  Shrink();
  auto it = m_packets.find(m_next);
  if (it != m_packets.end()) {
    m_current = std::move(it->second);
    m_packets.erase(it);
    step.kind = Step::kPacket;
    step.data = &m_current.data;
    step.voice = m_current.voice;
    m_misses = 0;
    m_havePlayedSeq = true;
    m_playedSeq = m_current.seq;
  } else if (auto after = m_packets.find(m_next + 1);
             after != m_packets.end() &&
             !(m_havePlayedSeq && after->second.seq == static_cast<std::uint16_t>(m_playedSeq + 1))) {
    // The next packet carries a copy of the one sent before it at a lower
    // rate; unless it follows the last one played, that was this slot's.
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
    Restart();
    ++m_counters.stops;
    step.kind = Step::kNone;
  }
  return step;
}

}  // namespace kz::media
