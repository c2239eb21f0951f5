// The engine's audio control: capture (ALSA or the synthetic tone), playback
// (ALSA or the measuring synthetic speaker), parameters stored as set, buffer
// playback for the speaker test, and the record sink fed with the captured
// sound (16-bit mono, 16 000 Hz).
//
// Buffer playback is called on the GUI thread, faster than real time, so
// PlayBuffer only queues a copy of the block: a player thread (running from
// StartBufferPlay to StopBufferPlay / ClosePlayer / destruction) writes the
// queue to the speaker at the device's pace. A full queue refuses the block.
#pragma once

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/media/AudioControl.h"
#include "components/media/AudioJitterBuffer.h"
#include "components/media/AudioProcessing.h"
#include "components/media/MediaHandler.h"
#include "components/media/OpusCodec.h"

namespace kz::media {

class AudioControlImpl final : public IAudioControl {
 public:
  static constexpr int kRate = 16000;
  // Blocks that may wait for the buffer player: 30 s of the speaker test's
  // 640-byte blocks (under 1 MB), so a clip fed faster than real time plays
  // whole. PlayBuffer drops a block that finds the queue full and counts it;
  // the first drop of a playback and the count at its stop are logged.
  static constexpr int kBufferQueueBlocks = 1500;
  // queueBlocks: the bound above; tests choose a small one.
  explicit AudioControlImpl(int queueBlocks = kBufferQueueBlocks);
  ~AudioControlImpl();

  bool OpenCapture(int device) override;
  void CloseCapture() override;
  bool OpenPlayer(int device) override;
  void ClosePlayer() override;
  int GetParam(int id, int* value) override;
  int SetParam(int id, const int* value) override;
  void StartBufferPlay() override;
  void PlayBuffer(const void* pcm, int bytes) override;
  void StopBufferPlay() override;
  void SetNotifyWindow(HWND32 hwnd) override;
  void SetVoiceIncentive(bool on, WORD userId) override;
  void SetStateWindow(HWND32 hwnd) override { m_stateWnd = hwnd; }

  // The media object's record sink; called with the captured blocks.
  void SetRecordSink(IRecordHandler* sink);
  // Audio sending on/off and the encoded bytes sent (counted for the totals).
  void EnableSend(bool on) { m_send = on; }
  // Where encoded 20 ms frames go (the media object's transport), with the
  // RTP timestamp, the voice detector's answer and the level (-dBov).
  using AudioSender = std::function<void(const std::uint8_t*, std::size_t, std::uint32_t, bool, int)>;
  void SetSender(AudioSender sender);
  // Transport thread: a received packet of another participant's media id.
  void OnReceived(WORD mediaId, std::uint16_t seq, std::uint32_t timestamp, const std::uint8_t* data,
                  std::size_t size, bool voice);
  void StopReceiving(WORD mediaId);
  AudioJitterBuffer::Counters ReceiveCounters(WORD mediaId);
  // Tests: the synthetic microphone's tone amplitude (0 = silence), and an
  // echo path that feeds the speaker's sound back into it, delayed and
  // attenuated (gain 0 = none).
  void SetSyntheticTone(int amplitude) { m_tone = amplitude; }
  // The synthetic microphone's pitch: 440 Hz until the media object connects,
  // then the one of its media id (SyntheticFrequencyFor).
  void SetSyntheticFrequency(double hz) { m_toneHz = hz; }
  double SyntheticFrequency() const { return m_toneHz.load(); }
  static double SyntheticFrequencyFor(WORD mediaId);
  void SetSyntheticEcho(int delayMs, double gain);
  // Tests: the microphone's chunks after processing (capture thread).
  using CaptureObserver = std::function<void(const std::int16_t*, int)>;
  void SetCaptureObserver(CaptureObserver observer);
  // Tests: what this object plays, as the speaker gets it (any thread).
  void SetPlayedObserver(CaptureObserver observer);
  // Sending: the times the microphone lost samples, and how much (ms).
  std::pair<std::uint64_t, std::uint64_t> CaptureGaps() const {
    return {m_captureGaps.load(), m_captureLostMs.load()};
  }
  std::uint64_t TakeSentBytes(bool reset);
  std::uint64_t SentBytes() const { return m_sentBytes.load(); }
  // Blocks waiting for the buffer player, and those refused because the queue was full.
  int QueuedBufferBlocks();
  std::uint64_t RefusedBufferBlocks() const { return m_refusedBlocks.load(); }

 private:
  struct Player;
  void CaptureLoop(QByteArray alsaId);
  // capturedAt: when the first sample was captured (AudioProcessor's clock).
  void OnCaptured(const std::int16_t* samples, int count, std::int64_t capturedAt);
  void Record(const std::vector<std::int16_t>& block);
  void Play(const std::int16_t* samples, int count, int rate);
  // Writes samples already scaled by the volume to the speaker; returns when
  // the first of them is heard (AudioProcessor's clock), -1 without a speaker.
  std::int64_t Output(const std::int16_t* samples, int count, int rate);
  void MixLoop();
  void LogReceiveCounters(std::chrono::steady_clock::time_point now);
  void StopMixer();
  void PostSpeaking(WORD mediaId);
  // A level as measured; true when it turned from silence to sound. Under m_paramLock.
  bool SetLevelLocked(int id, int level);
  // Tells the state window, once, that something changed.
  void PostStateChanged();
  int Param(int id);
  void StopBufferPlayer();
  void BufferPlayerLoop();
  bool WaitForPlayerRoom(int count);

  std::mutex m_paramLock;
  std::map<int, int> m_params;
  std::mutex m_sinkLock;  // held while the sink runs, so clearing it waits for it
  IRecordHandler* m_sink = nullptr;
  std::atomic<bool> m_captureStop{true};
  std::thread m_captureThread;
  std::mutex m_playerLock;
  std::unique_ptr<Player> m_player;
  std::int64_t m_syntheticHeardEnd = 0;  // end of what the synthetic speaker plays; m_playerLock
  std::mutex m_queueLock;                // never held while writing to the device
  std::condition_variable m_queueCv;
  std::deque<std::vector<std::int16_t>> m_queue;
  bool m_bufferPlay = false;  // accepting blocks; guarded by m_queueLock
  bool m_queueFullLogged = false;
  const size_t m_queueLimit;
  std::atomic<bool> m_playerStop{false};
  std::atomic<std::uint64_t> m_refusedBlocks{0};
  std::thread m_playerThread;
  std::chrono::steady_clock::time_point m_speakerClock{};  // player thread only
  std::atomic<bool> m_send{false};
  std::atomic<std::uint64_t> m_sentBytes{0};
  std::atomic<HWND32> m_notifyWnd{0};
  std::atomic<HWND32> m_stateWnd{0};
  std::atomic<bool> m_voiceIncentive{false};
  std::atomic<WORD> m_userId{0};
  std::chrono::steady_clock::time_point m_lastSpeakerNotice{};

  // Sending (capture thread).
  AudioProcessor m_processor;
  OpusEncoderWrap m_encoder;
  std::vector<std::int16_t> m_pending;
  // When the sample after the last one in m_pending was captured
  // (AudioProcessor's clock); kNoCapture while nothing is sent.
  static constexpr std::int64_t kNoCapture = INT64_MIN;
  std::int64_t m_pendingEnd = kNoCapture;
  std::atomic<std::uint64_t> m_captureGaps{0}, m_captureLostMs{0};
  std::mutex m_senderLock;
  AudioSender m_sender;
  std::mutex m_observerLock;
  CaptureObserver m_captureObserver;
  CaptureObserver m_playedObserver;  // under m_observerLock
  std::atomic<int> m_tone{10000};
  std::atomic<double> m_toneHz{440};
  // Receiving: one jitter buffer and decoder per participant heard.
  struct Remote {
    AudioJitterBuffer buffer;
    OpusDecoderWrap decoder;
    std::chrono::steady_clock::time_point lastNotice{};
    AudioJitterBuffer::Counters logged;  // as last written to the debug log
  };
  std::mutex m_recvLock;
  std::map<WORD, std::unique_ptr<Remote>> m_remotes;
  // Wakes the mixing thread resting while nobody is heard (m_recvLock).
  std::condition_variable m_mixWake;
  std::chrono::steady_clock::time_point m_lastCounterLog{};  // mixing thread
  std::atomic<bool> m_mixStop{true};
  std::thread m_mixThread;
  // The received mix waiting to be recorded with the microphone.
  std::mutex m_recordLock;
  std::deque<std::int16_t> m_recordRemote;
  // The mix is taken only once it holds a cushion: the speaker's and the
  // microphone's threads run on two clocks, and a mixer that is late by a
  // moment must not leave holes in the recording.
  bool m_recordPrimed = false;
  // Synthetic echo path: what the speaker played, m_echoLine[0] heard at m_echoLineAt.
  std::mutex m_echoLock;
  std::deque<std::int16_t> m_echoLine;
  std::int64_t m_echoLineAt = 0;
  double m_echoGain = 0;
  int m_echoDelayMs = 0;
};

}  // namespace kz::media
