/*
 * Decodes WAV files to mono samples and feeds them to the audio engine, keeping every decoded file
 * in a cache. Play starts a cached file at once; otherwise a detached thread decodes it and posts
 * the samples to the mailbox, whose handler calls OnDecoded. The thread touches no member, only
 * copies of the handle and the path, so the cache and the other members need no lock. An audio
 * pointer with an empty m_waiting means the buffer playback has begun; with a path in it, the
 * start is still pending.
 */
#include "roomctl/MeetSoundPlayer.h"

#include <QFile>
#include <algorithm>
#include <any>
#include <cstring>
#include <system_error>
#include <thread>

#include "Common/WavFile.h"
#include "components/media/AudioControl.h"
#include "platform/core/MessageTarget.h"

namespace kz::roomctl {

namespace {
constexpr qsizetype kMaxWavBytes = 64 * 1024 * 1024;
}  // namespace

std::vector<std::int16_t> DecodeWav(const QByteArray& d, int rate) {
  std::vector<std::int16_t> out;
  if (d.size() > kMaxWavBytes || rate <= 0) return out;
  const WavFormat w = ParseWavHeader(d);
  if (!w.ok) return out;
  const int channels = w.channels, srcRate = w.rate;
  const char* samples = d.constData() + w.dataOffset;
  // A data chunk cut short plays what is there.
  const qsizetype sampleBytes = std::min<qint64>(w.dataSize, d.size() - w.dataOffset);
  // Integer division drops an incomplete last frame, so the loop never reads past the data.
  const qsizetype frames = sampleBytes / (2 * channels);
  std::vector<std::int16_t> mono(static_cast<size_t>(frames));
  for (qsizetype i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) {
      std::int16_t v = 0;
      // The samples may start at an odd address, so they are copied out rather than read through a
      // cast pointer.
      std::memcpy(&v, samples + (i * channels + c) * 2, 2);
      sum += v;
    }
    mono[static_cast<size_t>(i)] = static_cast<std::int16_t>(sum / channels);
  }
  if (srcRate == rate || mono.empty()) return mono;
  const double step = static_cast<double>(srcRate) / rate;
  // Going from 8000 to 16000 the step is 0.5 and the count doubles; output sample 1 lies at
  // position 0.5, halfway between input samples 0 and 1. At the last input sample there is no
  // right neighbour, so it is used for both ends.
  const size_t n = static_cast<size_t>(static_cast<double>(mono.size()) / step);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double pos = static_cast<double>(i) * step;
    const size_t j = static_cast<size_t>(pos);
    const double f = pos - static_cast<double>(j);
    const int a = mono[j], b = j + 1 < mono.size() ? mono[j + 1] : a;
    out[i] = static_cast<std::int16_t>(a + (b - a) * f);
  }
  return out;
}

namespace {
constexpr UINT kDecodedMsg = WM_USER + 1;
struct Decoded {
  QString path;
  std::shared_ptr<const std::vector<std::int16_t>> pcm;
};
class Mailbox : public kz::CMessageTarget {
 public:
  explicit Mailbox(std::function<void(std::any&)> on) {
    OnMessage(kDecodedMsg, [on = std::move(on)](WPARAM, LPARAM, std::any& payload) -> LRESULT {
      on(payload);
      return 0;
    });
  }
};
}  // namespace

CMeetSoundPlayer::CMeetSoundPlayer()
    : m_mailbox(std::make_unique<Mailbox>([this](std::any& payload) {
        if (auto* d = std::any_cast<Decoded>(&payload)) OnDecoded(d->path, d->pcm);
      })) {}

CMeetSoundPlayer::~CMeetSoundPlayer() {
  Stop();
}

// Only the raw audio pointer is kept, and Stop, also run by the destructor, may still call it;
// audio must outlive the playback.
bool CMeetSoundPlayer::Play(const QString& wavPath, IAudioControl* audio) {
  Stop();
  if (audio == nullptr) return false;
  if (auto it = m_cache.find(wavPath); it != m_cache.end()) {
    if (it->second->empty()) return false;
    m_audio = audio;
    Begin(it->second);
    return true;
  }
  m_audio = audio;
  m_waiting = wavPath;
  // When this file is already being decoded, no second thread starts: m_waiting names it again and
  // the running decode will begin it.
  if (!m_decoding.insert(wavPath).second) return true;
  // Reading and decoding a long file takes a while: not on this thread. The
  // answer goes by the mailbox's handle, which is dropped once it is gone.
  const HWND32 mailbox = m_mailbox->GetSafeHwnd();
  try {
    std::thread([mailbox, wavPath] {
      QFile f(wavPath);
      QByteArray data;
      if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxWavBytes) data = f.readAll();
      auto pcm = std::make_shared<const std::vector<std::int16_t>>(DecodeWav(data, kBufferPlayRate));
      // A failed read is posted too, with empty samples; otherwise the path would stay in
      // m_decoding and block later attempts.
      kz::PostMessage(mailbox, kDecodedMsg, 0, 0, Decoded{wavPath, std::move(pcm)});
    }).detach();
  } catch (const std::system_error&) {
    m_decoding.erase(wavPath);
    m_waiting.clear();
    m_audio = nullptr;
    return false;
  }
  return true;
}

void CMeetSoundPlayer::OnDecoded(const QString& path, const Pcm& pcm) {
  m_decoding.erase(path);
  // Empty results are cached as well, so a later Play of an unreadable file returns false without
  // another read.
  m_cache[path] = pcm;
  if (m_audio == nullptr || m_waiting != path) return;
  m_waiting.clear();
  if (pcm->empty()) {
    m_audio = nullptr;
    return;
  }
  Begin(pcm);
}

void CMeetSoundPlayer::Begin(const Pcm& pcm) {
  m_audio->StartBufferPlay();
  // One second per block: the player queues copies and feeds the speaker at
  // its own pace, so this returns at once.
  for (size_t at = 0; at < pcm->size(); at += kBufferPlayRate) {
    const size_t n = std::min<size_t>(kBufferPlayRate, pcm->size() - at);
    m_audio->PlayBuffer(pcm->data() + at, static_cast<int>(n * 2));
  }
}

void CMeetSoundPlayer::Stop() {
  if (m_audio == nullptr) return;
  // A file still being decoded has not started the buffer playback.
  if (m_waiting.isEmpty()) m_audio->StopBufferPlay();
  m_waiting.clear();
  m_audio = nullptr;
}

}  // namespace kz::roomctl
