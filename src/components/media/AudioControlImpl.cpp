#include "components/media/AudioControlImpl.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/media/AlsaLibrary.h"
#include "components/media/DeviceRegistry.h"
#include "components/media/FileAudioMix.h"
#include "components/media/RealTime.h"
#include "components/media/SyntheticDevices.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"

namespace kz::media {

namespace {

// Synthetic speaker: measures what reaches it.
std::mutex g_speakerLock;
std::condition_variable g_speakerCv;  // hold released, or a player stopping
SyntheticSpeakerStats g_speaker;
double g_speakerSquares = 0;
std::uint64_t g_speakerWindow = 0;
bool g_speakerHeld = false;
SpeakerObserver g_speakerObserver;

// How far a device may run ahead of real time (its buffer); the ALSA devices
// are opened with the same latency.
constexpr std::chrono::microseconds kDeviceBuffer{100000};

// Longest piece the buffer player writes at once, so that stopping waits
// for at most this much of a slow device.
constexpr int kPlayerChunk = kBufferPlayRate / 50;  // 20 ms

void MeasureSpeaker(const std::int16_t* s, int n, int rate) {
  std::lock_guard lock(g_speakerLock);
  if (g_speakerObserver) g_speakerObserver(s, n);
  for (int i = 0; i < n; ++i) {
    double v = std::abs(s[i] / 32768.0);
    g_speaker.peak = std::max(g_speaker.peak, v);
    g_speakerSquares += v * v;
    if (++g_speakerWindow >= static_cast<std::uint64_t>(rate)) {
      g_speaker.rms = std::sqrt(g_speakerSquares / g_speakerWindow);
      g_speakerSquares = 0;
      g_speakerWindow = 0;
    }
  }
  g_speaker.samples += n;
  if (g_speakerWindow > 0) g_speaker.rms = std::sqrt(g_speakerSquares / g_speakerWindow);
}

// Level (percent of full scale) above which the microphone counts as speaking.
constexpr int kSpeakingLevel = 10;
// The microphone volume at which captured samples pass unscaled (the shipped setting).
constexpr int kUnityCaptureVolume = 80;
// Received sound held back before it goes into the recording (240 ms): the
// mixer and the microphone run on two threads, and on a loaded machine either
// may be held up for a moment; less than that left holes in the recording.
constexpr std::size_t kRecordCushion = 16000 * 240 / 1000;

// A mixer held up catches up as far as the jitter buffers keep packets for it.
constexpr auto kMixCatchUp = std::chrono::milliseconds(20 * AudioJitterBuffer::kSlack);

int LevelOf(const std::int16_t* s, int n) {
  int peak = 0;
  for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak * 100 / 32768;
}

// Waits as a device with kDeviceBuffer of room would before it takes count
// more samples at rate; clock is the end of what it holds. False when stop
// was raised meanwhile.
bool WaitForSyntheticSpeaker(int count, int rate, std::chrono::steady_clock::time_point& clock,
                             const std::atomic<bool>& stop) {
  std::unique_lock lock(g_speakerLock);
  for (;;) {
    if (stop) return false;
    auto now = std::chrono::steady_clock::now();
    if (clock < now) clock = now;
    if (g_speakerHeld)
      g_speakerCv.wait(lock);
    else if (clock - now > kDeviceBuffer)
      g_speakerCv.wait_until(lock, clock - kDeviceBuffer);
    else
      break;
  }
  clock += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(count) / rate));
  return true;
}

void WakeSyntheticSpeaker() {
  { std::lock_guard lock(g_speakerLock); }
  g_speakerCv.notify_all();
}

snd_pcm_t* OpenAlsa(const QByteArray& id, bool capture, int rate) {
  snd_pcm_t* pcm = nullptr;
  if (alsa::snd_pcm_open(&pcm, id.constData(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         0) < 0)
    return nullptr;
  if (alsa::snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                               static_cast<unsigned>(kDeviceBuffer.count())) < 0) {
    alsa::snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

}  // namespace

double AudioControlImpl::SyntheticFrequencyFor(WORD mediaId) {
  // Twelve tones 40 Hz apart; participants whose ids follow each other are
  // 200 Hz apart, so each one's voice is told apart in a mix by its pitch.
  const int k = ((mediaId >> 3) * 5) % 12;
  return 300.0 + 40.0 * k;
}

SyntheticSpeakerStats GetSyntheticSpeakerStats() {
  std::lock_guard lock(g_speakerLock);
  return g_speaker;
}

void HoldSyntheticSpeaker(bool held) {
  {
    std::lock_guard lock(g_speakerLock);
    g_speakerHeld = held;
  }
  g_speakerCv.notify_all();
}

void SetSyntheticSpeakerObserver(SpeakerObserver observer) {
  std::lock_guard lock(g_speakerLock);
  g_speakerObserver = std::move(observer);
}

struct AudioControlImpl::Player {
  snd_pcm_t* pcm = nullptr;  // null for the synthetic speaker
  ~Player() {
    if (pcm) alsa::snd_pcm_close(pcm);
  }
};

AudioControlImpl::AudioControlImpl(int queueBlocks)
    : m_queueLimit(static_cast<size_t>(std::max(1, queueBlocks))) {
  m_params = {{AUDIO_PARAM_ANS, 1},          {AUDIO_PARAM_AEC, 1},
              {AUDIO_PARAM_AGC, 0},          {AUDIO_PARAM_AUTOVOL, 1},
              {AUDIO_PARAM_PLAY_VOLUME, 80}, {AUDIO_PARAM_CAPTURE_VOLUME, kUnityCaptureVolume},
              {AUDIO_PARAM_PLAY_MUTE, 0},    {AUDIO_PARAM_CAPTURE_MUTE, 0},
              {AUDIO_PARAM_LOCAL_PLAY, 0},   {AUDIO_PARAM_CAPTURE_LEVEL, 0},
              {AUDIO_PARAM_PLAY_LEVEL, 0},   {AUDIO_PARAM_VAD, 1},
              {AUDIO_PARAM_FEC_LEVEL, 2},    {AUDIO_PARAM_FORMAT, 6}};
}

AudioControlImpl::~AudioControlImpl() {
  CloseCapture();
  ClosePlayer();
}

bool AudioControlImpl::OpenCapture(int device) {
  CloseCapture();
  auto devices = DeviceRegistry::Instance().CaptureDevices();
  if (device < 0 || device >= static_cast<int>(devices.size())) return false;
  QByteArray id = devices[device].alsaId;
  if (!id.isEmpty()) {
    // Probe now so that the caller learns of a device that cannot open.
    snd_pcm_t* probe = OpenAlsa(id, true, kRate);
    if (!probe) {
      LOG_WARN("cannot open capture device %s", id.constData());
      return false;
    }
    alsa::snd_pcm_close(probe);
  }
  m_captureStop = false;
  m_captureThread = std::thread(&AudioControlImpl::CaptureLoop, this, id);
  return true;
}

void AudioControlImpl::CloseCapture() {
  m_captureStop = true;
  if (m_captureThread.joinable()) m_captureThread.join();
  std::lock_guard lock(m_paramLock);
  m_params[AUDIO_PARAM_CAPTURE_LEVEL] = 0;
}

namespace {
// How long the speaker's sound takes to come back into a real microphone
// beyond the devices' buffers, which the stamps of both sides hold already:
// the converters and the air. Taken short: the canceller's filter reaches
// further back, not forward.
constexpr int kRoomEchoMs = 10;
// The synthetic speaker is heard one block after it is written, as a device
// with a short buffer would be.
constexpr std::int64_t kSyntheticSpeakerLatency = AudioProcessor::kRate / 50;
// Synthetic echo kept for a microphone that is behind: its buffer and a second.
constexpr std::size_t kEchoHistory = AudioProcessor::kRate * 11 / 10;

int DbovOf(const std::int16_t* s, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
  double rms = n ? std::sqrt(sum / n) / 32768.0 : 0;
  if (rms <= 1e-7) return 127;
  return std::clamp(static_cast<int>(-20 * std::log10(rms)), 0, 127);
}
}  // namespace

int AudioControlImpl::Param(int id) {
  std::lock_guard lock(m_paramLock);
  return m_params[id];
}

void AudioControlImpl::SetSender(AudioSender sender) {
  std::lock_guard lock(m_senderLock);
  m_sender = std::move(sender);
}

void AudioControlImpl::SetCaptureObserver(CaptureObserver observer) {
  std::lock_guard lock(m_observerLock);
  m_captureObserver = std::move(observer);
}

void AudioControlImpl::SetPlayedObserver(CaptureObserver observer) {
  std::lock_guard lock(m_observerLock);
  m_playedObserver = std::move(observer);
}

void AudioControlImpl::SetSyntheticEcho(int delayMs, double gain) {
  std::lock_guard lock(m_echoLock);
  m_echoGain = gain;
  m_echoDelayMs = std::max(0, delayMs);
  m_echoLine.clear();
}

void AudioControlImpl::OnReceived(WORD mediaId, std::uint16_t seq, std::uint32_t timestamp,
                                  const std::uint8_t* data, std::size_t size, bool voice) {
  if (!data || !size) return;
  bool first;
  {
    std::lock_guard lock(m_recvLock);
    first = m_remotes.empty();
    auto& r = m_remotes[mediaId];
    if (!r) r = std::make_unique<Remote>();
    r->buffer.Insert(seq, timestamp, data, size, voice);
  }
  if (first) m_mixWake.notify_one();
}

void AudioControlImpl::StopReceiving(WORD mediaId) {
  std::lock_guard lock(m_recvLock);
  m_remotes.erase(mediaId);
}

AudioJitterBuffer::Counters AudioControlImpl::ReceiveCounters(WORD mediaId) {
  std::lock_guard lock(m_recvLock);
  auto it = m_remotes.find(mediaId);
  return it == m_remotes.end() ? AudioJitterBuffer::Counters{} : it->second->buffer.GetCounters();
}

void AudioControlImpl::PostSpeaking(WORD mediaId) {
  if (!m_voiceIncentive || !m_notifyWnd) return;
  LOG_DEBUG("speaking notice for media %u", static_cast<unsigned>(mediaId));
  kz::PostMessage(m_notifyWnd, WM_SPEAKER_NOTIFY, mediaId, 0);
}

// The speaker's pace: every 20 ms one step of each participant's jitter
// buffer, decoded, mixed, scaled by the volume and played. The played sound
// is also the echo canceller's reference and goes to the recording.
void AudioControlImpl::MixLoop() {
  pthread_setname_np(pthread_self(), "kz-speaker");  // found by name in benchmarks
  RequestRealTime("kz-speaker");                     // held up, it runs dry
  constexpr int kBlock = kRate / 50;
  std::vector<std::int32_t> sum(kBlock);
  std::vector<std::int16_t> pcm(kBlock), mix(kBlock), out(kBlock);
  auto next = std::chrono::steady_clock::now();
  while (!m_mixStop) {
    {
      // Nobody heard: no step to take, so no tick every 20 ms (on a busy
      // machine each wake costs a switch) until someone's first packet.
      std::unique_lock lock(m_recvLock);
      if (m_remotes.empty()) {
        m_mixWake.wait(lock, [this] { return m_mixStop || !m_remotes.empty(); });
        next = std::chrono::steady_clock::now();
        if (m_mixStop) break;
      }
    }
    std::fill(sum.begin(), sum.end(), 0);
    bool any = false;
    std::vector<WORD> speaking;
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(m_recvLock);
      for (auto& [id, r] : m_remotes) {
        auto step = r->buffer.Next();
        if (step.kind == AudioJitterBuffer::Step::kNone) continue;
        if (step.kind == AudioJitterBuffer::Step::kConceal)
          r->decoder.Decode(nullptr, 0, false, pcm.data());
        else
          r->decoder.Decode(step.data->data(), step.data->size(), step.kind == AudioJitterBuffer::Step::kFec,
                            pcm.data());
        any = true;
        for (int i = 0; i < kBlock; ++i) sum[i] += pcm[i];
        // Heard speaking: the sender's voice detector said so and it is loud enough.
        if (step.voice && LevelOf(pcm.data(), kBlock) >= kSpeakingLevel &&
            now - r->lastNotice >= std::chrono::seconds(1)) {
          r->lastNotice = now;
          speaking.push_back(id);
        }
      }
    }
    for (int i = 0; i < kBlock; ++i) mix[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
    if (any) {
      std::lock_guard lock(m_recordLock);
      m_recordRemote.insert(m_recordRemote.end(), mix.begin(), mix.end());
      while (m_recordRemote.size() > static_cast<std::size_t>(kRate)) m_recordRemote.pop_front();
    }
    const int volume = Param(AUDIO_PARAM_PLAY_VOLUME), mute = Param(AUDIO_PARAM_PLAY_MUTE);
    for (int i = 0; i < kBlock; ++i) out[i] = mute ? 0 : static_cast<std::int16_t>(mix[i] * volume / 100);
    // Nothing received: nothing is played, and the canceller takes the gap
    // as silence.
    const std::int64_t heardAt = any ? Output(out.data(), kBlock, kRate) : -1;
    if (heardAt >= 0) {
      m_processor.AddPlayed(out.data(), kBlock, heardAt);
      std::lock_guard lock(m_echoLock);
      if (m_echoGain > 0) {
        // The room: what the speaker plays is heard by the microphone when
        // it plays it, whenever the capture thread comes to read it.
        const std::int64_t end = m_echoLineAt + static_cast<std::int64_t>(m_echoLine.size());
        if (m_echoLine.empty() || heardAt < m_echoLineAt ||
            heardAt - end > static_cast<std::int64_t>(kEchoHistory)) {
          m_echoLine.clear();
          m_echoLineAt = heardAt;
        } else if (heardAt < end) {
          m_echoLine.resize(static_cast<std::size_t>(heardAt - m_echoLineAt));
        } else {
          m_echoLine.insert(m_echoLine.end(), static_cast<std::size_t>(heardAt - end), 0);
        }
        m_echoLine.insert(m_echoLine.end(), out.begin(), out.end());
        while (m_echoLine.size() > kEchoHistory) {
          m_echoLine.pop_front();
          ++m_echoLineAt;
        }
      }
    }
    for (WORD id : speaking) PostSpeaking(id);
    LogReceiveCounters(now);
    next += std::chrono::milliseconds(20);
    // Held up: the steps missed are taken at once, as far as the jitter
    // buffers keep their packets for it; beyond that the time is let go.
    if (next < std::chrono::steady_clock::now() - kMixCatchUp) next = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(next);
  }
}

// Which side loses sound: every ten seconds, for each participant heard
// whose stream was late, concealed, cut or stopped meanwhile, the jitter
// buffer's counters go to the debug log (the sender's lost capture time is
// logged where it happens).
void AudioControlImpl::LogReceiveCounters(std::chrono::steady_clock::time_point now) {
  if (now - m_lastCounterLog < std::chrono::seconds(10)) return;
  m_lastCounterLog = now;
  std::lock_guard lock(m_recvLock);
  for (auto& [id, r] : m_remotes) {
    const auto& c = r->buffer.GetCounters();
    const auto& was = r->logged;
    if (c.late == was.late && c.concealed == was.concealed && c.dropped == was.dropped &&
        c.stops == was.stops)
      continue;
    LOG_DEBUG(
        "audio from %u: %llu packets, %llu late, %llu concealed, %llu repaired, %llu dropped, %llu stops; "
        "target %d ms",
        static_cast<unsigned>(id), static_cast<unsigned long long>(c.packets),
        static_cast<unsigned long long>(c.late), static_cast<unsigned long long>(c.concealed),
        static_cast<unsigned long long>(c.fec), static_cast<unsigned long long>(c.dropped),
        static_cast<unsigned long long>(c.stops), r->buffer.Target() * 20);
    r->logged = c;
  }
}

void AudioControlImpl::StopMixer() {
  {
    std::lock_guard lock(m_recvLock);
    m_mixStop = true;
  }
  m_mixWake.notify_all();
  if (m_mixThread.joinable()) m_mixThread.join();
}

void AudioControlImpl::CaptureLoop(QByteArray alsaId) {
  // Found by name in benchmarks.
  pthread_setname_np(pthread_self(), "kz-microphone");
  // On a busy machine a normal thread's share comes too late: at load 70 on
  // 8 processors the microphones lost a third of their time.
  RequestRealTime("kz-microphone");
  constexpr int kBlock = kRate / 50;  // 20 ms
  std::vector<std::int16_t> block(kBlock);
  snd_pcm_t* pcm = alsaId.isEmpty() ? nullptr : OpenAlsa(alsaId, true, kRate);
  if (!alsaId.isEmpty() && !pcm) return;
  double phase = 0;
  auto next = std::chrono::steady_clock::now();
  while (!m_captureStop) {
    if (pcm) {
      snd_pcm_sframes_t n = alsa::snd_pcm_readi(pcm, block.data(), kBlock);
      if (n < 0) n = alsa::snd_pcm_recover(pcm, static_cast<int>(n), 1);
      if (n <= 0) continue;
      // Captured before now by what the device still holds and this block.
      snd_pcm_sframes_t waiting = 0;
      if (alsa::snd_pcm_delay(pcm, &waiting) < 0) waiting = 0;
      OnCaptured(block.data(), static_cast<int>(n), AudioProcessor::Now() - waiting - n);
    } else {
      // A device holds what it captured while nobody reads, up to its
      // buffer; the rest is lost.
      const auto now = std::chrono::steady_clock::now();
      if (next < now - kDeviceBuffer) next = now;
      const std::int64_t capturedAt = AudioProcessor::At(next) - kBlock;
      // Synthetic microphone: its participant's tone (a third of full scale
      // unless a test says otherwise), plus the speaker's echo when a test asks.
      // The tone turns by a fixed rotation a sample, started from the block's
      // phase: two sines a block instead of one a sample.
      const int tone = m_tone;
      const double step = 2 * M_PI * m_toneHz.load() / kRate;
      const double turnRe = std::cos(step), turnIm = std::sin(step);
      double re = std::cos(phase), im = std::sin(phase);
      for (auto& s : block) {
        s = static_cast<std::int16_t>(im * tone);
        const double nextRe = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = nextRe;
      }
      phase = std::fmod(phase + step * kBlock, 2 * M_PI);
      {
        std::lock_guard lock(m_echoLock);
        if (m_echoGain > 0) {
          const std::int64_t from = capturedAt - static_cast<std::int64_t>(m_echoDelayMs) * kRate / 1000;
          for (int i = 0; i < kBlock; ++i) {
            const std::int64_t at = from + i - m_echoLineAt;
            if (at < 0 || at >= static_cast<std::int64_t>(m_echoLine.size())) continue;
            const int e = static_cast<int>(m_echoLine[static_cast<std::size_t>(at)] * m_echoGain);
            block[i] = static_cast<std::int16_t>(std::clamp(block[i] + e, -32768, 32767));
          }
        }
      }
      OnCaptured(block.data(), kBlock, capturedAt);
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
  }
  if (pcm) alsa::snd_pcm_close(pcm);
}

void AudioControlImpl::OnCaptured(const std::int16_t* samples, int count, std::int64_t capturedAt) {
  bool mute, localPlay, echo, noise, gain, vad, heard;
  int fec, volume;
  {
    std::lock_guard lock(m_paramLock);
    mute = m_params[AUDIO_PARAM_CAPTURE_MUTE] != 0;
    volume = m_params[AUDIO_PARAM_CAPTURE_VOLUME];
    localPlay = m_params[AUDIO_PARAM_LOCAL_PLAY] != 0;
    echo = m_params[AUDIO_PARAM_AEC] != 0;
    noise = m_params[AUDIO_PARAM_ANS] != 0;
    gain = m_params[AUDIO_PARAM_AGC] != 0;
    vad = m_params[AUDIO_PARAM_VAD] != 0;
    fec = m_params[AUDIO_PARAM_FEC_LEVEL];
  }
  // The microphone volume is the input level in front of everything else, as a
  // sound card's capture control would be; the shipped 80 passes the samples unchanged.
  std::vector<std::int16_t> block(samples, samples + count);
  if (volume != kUnityCaptureVolume)
    for (auto& v : block)
      v = static_cast<std::int16_t>(std::clamp(v * volume / kUnityCaptureVolume, -32768, 32767));
  const int level = LevelOf(block.data(), count);
  {
    std::lock_guard lock(m_paramLock);
    // The meter shows what the microphone hears.
    heard = SetLevelLocked(AUDIO_PARAM_CAPTURE_LEVEL, mute ? 0 : level);
  }
  if (heard) PostStateChanged();
  // A shared media file's sound goes out even while the microphone is muted.
  FileAudioMix& fileAudio = FileAudioMix::Instance();
  if (mute) std::fill(block.begin(), block.end(), std::int16_t{0});
  if (mute && !fileAudio.HasPending()) {
    // Nothing to send, but the recording still takes what I hear.
    m_pending.clear();
    m_pendingEnd = kNoCapture;
    Record(block);
    return;
  }
  // Echo cancelling first, on the raw microphone; the library orders its own stages.
  m_processor.Configure(echo, noise, gain, vad);
  int delay;
  {
    std::lock_guard lock(m_echoLock);
    delay = m_echoGain > 0 ? m_echoDelayMs : kRoomEchoMs;
  }
  bool voice = false;
  for (int at = 0; at + AudioProcessor::kChunk <= count; at += AudioProcessor::kChunk)
    voice |= m_processor.Process(block.data() + at, capturedAt + at, delay);
  {
    std::lock_guard lock(m_observerLock);
    if (m_captureObserver) m_captureObserver(block.data(), count);
  }
  const bool speaking = level >= kSpeakingLevel && (!vad || voice);
  if (speaking && m_voiceIncentive && m_notifyWnd) {
    // At most one notice a second while I speak.
    auto now = std::chrono::steady_clock::now();
    if (now - m_lastSpeakerNotice >= std::chrono::seconds(1)) {
      m_lastSpeakerNotice = now;
      kz::PostMessage(m_notifyWnd, WM_SPEAKER_NOTIFY, m_userId.load(), 0);
    }
  }
  // The file's sound goes to the room for the whole share, floor or not; the
  // microphone only while sending is on.
  std::vector<std::int16_t> fileSound(static_cast<std::size_t>(count), 0);
  const int fileSamples = fileAudio.MixInto(fileSound.data(), count);
  for (int i = 0; i < fileSamples; ++i)
    block[i] = static_cast<std::int16_t>(std::clamp(block[i] + fileSound[i], -32768, 32767));
  const bool sendMic = m_send;
  if (sendMic || fileSamples > 0) {
    const std::vector<std::int16_t>& out = sendMic ? block : fileSound;
    m_encoder.SetFec(fec > 0, fec * 5);
    // The timestamps follow the sampling clock: the samples are counted while
    // the blocks follow each other, so the stamps' own jitter stays out; a
    // block captured well after the last one ended (the device lost samples,
    // sending was off) starts the count again from its stamp, and the time
    // lost shows as a jump.
    if (m_pendingEnd == kNoCapture) {
      m_pendingEnd = capturedAt;
    } else if (const std::int64_t gap = capturedAt - m_pendingEnd; gap > kOpusFrame) {
      ++m_captureGaps;
      m_captureLostMs += gap * 1000 / kRate;
      LOG_DEBUG("microphone: %lld ms not captured; the audio timestamps jump",
                static_cast<long long>(gap * 1000 / kRate));
      m_pending.clear();  // a piece of a frame before the gap goes
      m_pendingEnd = capturedAt;
    }
    m_pending.insert(m_pending.end(), out.begin(), out.end());
    m_pendingEnd += count;
    const std::int64_t pendingAt = m_pendingEnd - static_cast<std::int64_t>(m_pending.size());
    std::size_t at = 0;
    for (; at + kOpusFrame <= m_pending.size(); at += kOpusFrame) {
      auto packet = m_encoder.Encode(m_pending.data() + at);
      const int level = DbovOf(m_pending.data() + at, kOpusFrame);
      if (!packet.empty()) {
        m_sentBytes += packet.size();
        const std::uint32_t ts = AudioRtpTime(pendingAt + static_cast<std::int64_t>(at));
        std::lock_guard lock(m_senderLock);
        if (m_sender) m_sender(packet.data(), packet.size(), ts, sendMic && speaking, level);
      }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    m_pending.clear();
    m_pendingEnd = kNoCapture;
  }
  Record(block);
  if (localPlay) Play(block.data(), count, kRate);
}

// The meeting's audio for the record sink: my processed (or muted) microphone
// with what I hear, at the microphone's pace.
void AudioControlImpl::Record(const std::vector<std::int16_t>& block) {
  std::lock_guard lock(m_sinkLock);
  if (!m_sink) {
    // Nobody records: what was heard meanwhile must not come out later.
    std::lock_guard rlock(m_recordLock);
    m_recordRemote.clear();
    m_recordPrimed = false;
    return;
  }
  std::vector<std::int16_t> rec(block);
  {
    std::lock_guard rlock(m_recordLock);
    if (m_recordRemote.size() >= kRecordCushion) m_recordPrimed = true;
    for (auto& s : rec) {
      if (!m_recordPrimed) break;
      if (m_recordRemote.empty()) {
        m_recordPrimed = false;  // ran dry (the sound ended, or the mixer fell far behind)
        break;
      }
      s = static_cast<std::int16_t>(std::clamp(s + m_recordRemote.front(), -32768, 32767));
      m_recordRemote.pop_front();
    }
  }
  m_sink->OnAudioData(0, rec.data(), static_cast<int>(rec.size() * 2));
}

void AudioControlImpl::Play(const std::int16_t* samples, int count, int rate) {
  int volume, mute;
  {
    std::lock_guard lock(m_paramLock);
    volume = m_params[AUDIO_PARAM_PLAY_VOLUME];
    mute = m_params[AUDIO_PARAM_PLAY_MUTE];
  }
  std::vector<std::int16_t> out(count);
  for (int i = 0; i < count; ++i) out[i] = mute ? 0 : static_cast<std::int16_t>(samples[i] * volume / 100);
  Output(out.data(), count, rate);
}

std::int64_t AudioControlImpl::Output(const std::int16_t* scaled, int count, int rate) {
  std::vector<std::int16_t> out(scaled, scaled + count);
  std::lock_guard lock(m_playerLock);
  if (!m_player) return -1;
  {
    std::lock_guard olock(m_observerLock);
    if (m_playedObserver) m_playedObserver(out.data(), count);
  }
  bool heard;
  {
    std::lock_guard plock(m_paramLock);
    heard = SetLevelLocked(AUDIO_PARAM_PLAY_LEVEL, LevelOf(out.data(), count));
  }
  if (heard) PostStateChanged();
  const std::int64_t now = AudioProcessor::Now();
  if (!m_player->pcm) {
    MeasureSpeaker(out.data(), count, rate);
    // After what it still plays, and never further ahead than a device buffer.
    const std::int64_t heardAt =
        std::min(std::max(m_syntheticHeardEnd, now + kSyntheticSpeakerLatency),
                 now + static_cast<std::int64_t>(kDeviceBuffer.count()) * kRate / 1000000);
    m_syntheticHeardEnd = heardAt + static_cast<std::int64_t>(count) * kRate / rate;
    return heardAt;
  }
  // The device runs at the engine rate; other rates are resampled linearly.
  std::vector<std::int16_t> resampled;
  const std::int16_t* data = out.data();
  int n = count;
  if (rate != kRate && count > 1) {
    n = static_cast<int>(static_cast<std::int64_t>(count) * kRate / rate);
    resampled.resize(n);
    for (int i = 0; i < n; ++i) {
      double pos = static_cast<double>(i) * rate / kRate;
      int k = std::min(static_cast<int>(pos), count - 2);
      double f = pos - k;
      resampled[i] = static_cast<std::int16_t>(out[k] * (1 - f) + out[k + 1] * f);
    }
    data = resampled.data();
  }
  // Heard after what the device holds (nothing once it ran dry).
  snd_pcm_sframes_t queued = 0;
  if (alsa::snd_pcm_delay(m_player->pcm, &queued) < 0 || queued < 0) queued = 0;
  snd_pcm_sframes_t w = alsa::snd_pcm_writei(m_player->pcm, data, n);
  if (w < 0) alsa::snd_pcm_recover(m_player->pcm, static_cast<int>(w), 1);
  return now + queued;
}

bool AudioControlImpl::OpenPlayer(int device) {
  ClosePlayer();
  auto devices = DeviceRegistry::Instance().PlaybackDevices();
  if (device < 0 || device >= static_cast<int>(devices.size())) return false;
  auto player = std::make_unique<Player>();
  if (!devices[device].alsaId.isEmpty()) {
    player->pcm = OpenAlsa(devices[device].alsaId, false, kRate);
    if (!player->pcm) return false;
  }
  {
    std::lock_guard lock(m_playerLock);
    m_player = std::move(player);
  }
  m_mixStop = false;
  m_mixThread = std::thread(&AudioControlImpl::MixLoop, this);
  return true;
}

void AudioControlImpl::ClosePlayer() {
  // The player and mixing threads write to m_player: they go first.
  StopBufferPlayer();
  StopMixer();
  {
    std::lock_guard lock(m_playerLock);
    m_player.reset();
  }
  // Nothing plays: a meter must not stay on the last block's level.
  std::lock_guard lock(m_paramLock);
  m_params[AUDIO_PARAM_PLAY_LEVEL] = 0;
}

int AudioControlImpl::GetParam(int id, int* value) {
  if (!value) return 0;
  std::lock_guard lock(m_paramLock);
  auto it = m_params.find(id);
  if (it == m_params.end()) return 0;
  *value = it->second;
  return 1;
}

int AudioControlImpl::SetParam(int id, const int* value) {
  if (!value || id == AUDIO_PARAM_CAPTURE_LEVEL || id == AUDIO_PARAM_PLAY_LEVEL) return 0;
  std::unique_lock lock(m_paramLock);
  auto it = m_params.find(id);
  if (it == m_params.end()) return 0;
  int v = *value;
  if (id == AUDIO_PARAM_PLAY_VOLUME || id == AUDIO_PARAM_CAPTURE_VOLUME) v = std::clamp(v, 0, 100);
  const bool shown = id == AUDIO_PARAM_PLAY_VOLUME || id == AUDIO_PARAM_CAPTURE_VOLUME ||
                     id == AUDIO_PARAM_PLAY_MUTE || id == AUDIO_PARAM_CAPTURE_MUTE;
  const bool changed = it->second != v;
  it->second = v;
  lock.unlock();
  if (shown && changed) PostStateChanged();
  return 1;
}

bool AudioControlImpl::SetLevelLocked(int id, int level) {
  int& now = m_params[id];
  const bool turned = now == 0 && level != 0;
  now = level;
  return turned;
}

void AudioControlImpl::PostStateChanged() {
  // Exchanged: one notice per request, however many blocks turn loud meanwhile.
  if (HWND32 w = m_stateWnd.exchange(0)) kz::PostMessage(w, WM_AUDIO_STATE_CHANGED, 0, 0);
}

void AudioControlImpl::StartBufferPlay() {
  std::lock_guard lock(m_queueLock);
  if (m_bufferPlay) return;
  m_bufferPlay = true;
  m_queueFullLogged = false;
  m_playerStop = false;
  m_speakerClock = {};
  m_playerThread = std::thread(&AudioControlImpl::BufferPlayerLoop, this);
}

void AudioControlImpl::PlayBuffer(const void* pcm, int bytes) {
  if (!pcm || bytes < 2) return;
  const auto* samples = static_cast<const std::int16_t*>(pcm);
  std::vector<std::int16_t> block(samples, samples + bytes / 2);
  std::lock_guard lock(m_queueLock);
  if (!m_bufferPlay) return;
  if (m_queue.size() >= m_queueLimit) {
    // The caller feeds faster than the speaker plays; waiting here would stall it.
    // The speaker test overflows steadily, so one line per playback, not per block.
    ++m_refusedBlocks;
    if (!m_queueFullLogged) LOG_WARN("buffer play queue full, dropping blocks until the speaker catches up");
    m_queueFullLogged = true;
    return;
  }
  m_queue.push_back(std::move(block));
  m_queueCv.notify_one();
}

void AudioControlImpl::StopBufferPlay() {
  StopBufferPlayer();
}

void AudioControlImpl::StopBufferPlayer() {
  {
    std::lock_guard lock(m_queueLock);
    if (m_bufferPlay && m_queueFullLogged)
      LOG_INFO("buffer play stopped, %llu blocks dropped so far for a full queue",
               static_cast<unsigned long long>(m_refusedBlocks.load()));
    m_bufferPlay = false;
    m_queue.clear();
    m_playerStop = true;
  }
  m_queueCv.notify_all();
  WakeSyntheticSpeaker();
  if (m_playerThread.joinable()) m_playerThread.join();
}

int AudioControlImpl::QueuedBufferBlocks() {
  std::lock_guard lock(m_queueLock);
  return static_cast<int>(m_queue.size());
}

void AudioControlImpl::BufferPlayerLoop() {
  for (;;) {
    std::vector<std::int16_t> block;
    {
      std::unique_lock lock(m_queueLock);
      m_queueCv.wait(lock, [this] { return m_playerStop || !m_queue.empty(); });
      if (m_playerStop) return;
      block = std::move(m_queue.front());
      m_queue.pop_front();
    }
    for (size_t at = 0; at < block.size(); at += kPlayerChunk) {
      int n = static_cast<int>(std::min(block.size() - at, static_cast<size_t>(kPlayerChunk)));
      if (!WaitForPlayerRoom(n)) return;
      Play(block.data() + at, n, kBufferPlayRate);
    }
  }
}

// Waits until the speaker has room for count more samples of buffer playback;
// false when the player is stopping.
bool AudioControlImpl::WaitForPlayerRoom(int count) {
  snd_pcm_t* pcm = nullptr;
  {
    std::lock_guard lock(m_playerLock);
    if (!m_player) return !m_playerStop;  // no speaker: Play drops the samples
    pcm = m_player->pcm;
  }
  if (!pcm) return WaitForSyntheticSpeaker(count, kBufferPlayRate, m_speakerClock, m_playerStop);
  // Short waits, so that a stalled device does not hold up stopping. m_player
  // stays while this thread runs: ClosePlayer stops it first.
  while (!m_playerStop) {
    std::lock_guard lock(m_playerLock);
    int r = alsa::snd_pcm_wait(pcm, 20);
    if (r < 0) alsa::snd_pcm_recover(pcm, r, 1);
    if (r != 0) return !m_playerStop;
  }
  return false;
}

void AudioControlImpl::SetNotifyWindow(HWND32 hwnd) {
  m_notifyWnd = hwnd;
}

void AudioControlImpl::SetVoiceIncentive(bool on, WORD userId) {
  m_voiceIncentive = on;
  m_userId = userId;
}

void AudioControlImpl::SetRecordSink(IRecordHandler* sink) {
  std::lock_guard lock(m_sinkLock);
  m_sink = sink;
}

std::uint64_t AudioControlImpl::TakeSentBytes(bool reset) {
  return reset ? m_sentBytes.exchange(0) : m_sentBytes.load();
}

}  // namespace kz::media
