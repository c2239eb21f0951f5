#include "components/media/AudioControlImpl.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/media/DeviceRegistry.h"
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
  if (snd_pcm_open(&pcm, id.constData(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0) < 0)
    return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                         static_cast<unsigned>(kDeviceBuffer.count())) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

}  // namespace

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
    if (pcm) snd_pcm_close(pcm);
  }
};

AudioControlImpl::AudioControlImpl(int queueBlocks)
    : m_queueLimit(static_cast<size_t>(std::max(1, queueBlocks))) {
  m_params = {{AUDIO_PARAM_ANS, 1},           {AUDIO_PARAM_AEC, 1},          {AUDIO_PARAM_AGC, 0},
              {AUDIO_PARAM_AUTOVOL, 1},       {AUDIO_PARAM_PLAY_VOLUME, 80}, {AUDIO_PARAM_CAPTURE_VOLUME, 80},
              {AUDIO_PARAM_PLAY_MUTE, 0},     {AUDIO_PARAM_CAPTURE_MUTE, 0}, {AUDIO_PARAM_LOCAL_PLAY, 0},
              {AUDIO_PARAM_CAPTURE_LEVEL, 0}, {AUDIO_PARAM_PLAY_LEVEL, 0},   {AUDIO_PARAM_VAD, 1},
              {AUDIO_PARAM_FEC_LEVEL, 2},     {AUDIO_PARAM_FORMAT, 6}};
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
    snd_pcm_close(probe);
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

void AudioControlImpl::CaptureLoop(QByteArray alsaId) {
  constexpr int kBlock = kRate / 50;  // 20 ms
  std::vector<std::int16_t> block(kBlock);
  snd_pcm_t* pcm = alsaId.isEmpty() ? nullptr : OpenAlsa(alsaId, true, kRate);
  if (!alsaId.isEmpty() && !pcm) return;
  double phase = 0;
  auto next = std::chrono::steady_clock::now();
  while (!m_captureStop) {
    if (pcm) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm, block.data(), kBlock);
      if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
      if (n <= 0) continue;
      OnCaptured(block.data(), static_cast<int>(n));
    } else {
      // Synthetic microphone: a 440 Hz tone at a third of full scale.
      for (auto& s : block) {
        s = static_cast<std::int16_t>(std::sin(phase) * 10000);
        phase += 2 * M_PI * 440 / kRate;
      }
      phase = std::fmod(phase, 2 * M_PI);
      OnCaptured(block.data(), kBlock);
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
  }
  if (pcm) snd_pcm_close(pcm);
}

void AudioControlImpl::OnCaptured(const std::int16_t* samples, int count) {
  bool mute, localPlay;
  {
    std::lock_guard lock(m_paramLock);
    mute = m_params[AUDIO_PARAM_CAPTURE_MUTE] != 0;
    localPlay = m_params[AUDIO_PARAM_LOCAL_PLAY] != 0;
    m_params[AUDIO_PARAM_CAPTURE_LEVEL] = mute ? 0 : LevelOf(samples, count);
  }
  if (mute) return;
  if (m_voiceIncentive && m_notifyWnd && LevelOf(samples, count) >= kSpeakingLevel) {
    // At most one notice a second while I speak.
    auto now = std::chrono::steady_clock::now();
    if (now - m_lastSpeakerNotice >= std::chrono::seconds(1)) {
      m_lastSpeakerNotice = now;
      kz::PostMessage(m_notifyWnd, WM_SPEAKER_NOTIFY, m_userId.load(), 0);
    }
  }
  if (m_send) m_sentBytes += static_cast<std::uint64_t>(count) * 2;
  {
    std::lock_guard lock(m_sinkLock);
    if (m_sink) m_sink->OnAudioData(0, samples, count * 2);
  }
  if (localPlay) Play(samples, count, kRate);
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
  std::lock_guard lock(m_playerLock);
  if (!m_player) return;
  {
    std::lock_guard plock(m_paramLock);
    m_params[AUDIO_PARAM_PLAY_LEVEL] = LevelOf(out.data(), count);
  }
  if (!m_player->pcm) {
    MeasureSpeaker(out.data(), count, rate);
    return;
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
  snd_pcm_sframes_t w = snd_pcm_writei(m_player->pcm, data, n);
  if (w < 0) snd_pcm_recover(m_player->pcm, static_cast<int>(w), 1);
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
  std::lock_guard lock(m_playerLock);
  m_player = std::move(player);
  return true;
}

void AudioControlImpl::ClosePlayer() {
  // The player thread writes to m_player: it goes first.
  StopBufferPlayer();
  std::lock_guard lock(m_playerLock);
  m_player.reset();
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
  std::lock_guard lock(m_paramLock);
  auto it = m_params.find(id);
  if (it == m_params.end()) return 0;
  int v = *value;
  if (id == AUDIO_PARAM_PLAY_VOLUME || id == AUDIO_PARAM_CAPTURE_VOLUME) v = std::clamp(v, 0, 100);
  it->second = v;
  return 1;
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
    int r = snd_pcm_wait(pcm, 20);
    if (r < 0) snd_pcm_recover(pcm, r, 1);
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
