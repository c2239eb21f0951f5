// A shared media file as a channel's outside source: decoded with libavformat
// and libavcodec, paced by its timestamps, scaled to the channel's size.
// At the end of the file the position returns to 0, playback pauses and
// onEnd runs (on the source's thread).
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "components/media/VideoFrame.h"

struct AVPacket;
struct AVFrame;

namespace kz::media {

class MediaFileSource {
 public:
  ~MediaFileSource();
  // Null when the file cannot be opened or has neither audio nor video.
  static std::unique_ptr<MediaFileSource> Open(const QString& path);
  void Start(int width, int height, FrameCallback onFrame, std::function<void()> onEnd = {});
  void Stop();

  // A pause silences the file at once: its sound waiting for the microphone's
  // blocks is dropped.
  void SetPlaying(bool play);
  // Paused, the picture at `seconds` is shown; playing, it goes on from there.
  void Seek(double seconds);
  double Position();
  double Duration() const { return m_duration; }
  // 0 loudest, hundredths of a decibel below (-10000 silent); the file's
  // sound goes into the meeting with the microphone (FileAudioMix).
  void SetVolume(int volume);
  static constexpr int kFileAudioRate = 16000;

 private:
  MediaFileSource() = default;
  void Loop(int width, int height, FrameCallback onFrame, std::function<void()> onEnd);
  void DecodeAudio(::AVPacket* pkt, ::AVFrame* frame, std::unique_lock<std::mutex>& lock,
                   std::chrono::steady_clock::time_point origin, double originPos);

  struct Impl;
  std::unique_ptr<Impl> m;
  double m_duration = 0;
  int m_volume = 0;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_playing = false;
  double m_position = 0;
  double m_seekTo = -1;
  // Where the last seek went: what lies before it is decoded (the decoder
  // needs it from the key frame on) but neither shown nor heard.
  double m_skipTo = 0;
  std::thread m_thread;
};

}  // namespace kz::media
