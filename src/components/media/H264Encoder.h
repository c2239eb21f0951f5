// H.264 encoder over libavcodec/libx264 for real-time video: no B-frames,
// zero-latency tuning, Annex B byte stream with the parameter sets repeated
// before every key frame (a receiver can join at any key frame).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/media/VideoFrame.h"

namespace kz::media {

struct EncodedPacket {
  std::vector<std::uint8_t> data;  // Annex B
  bool keyFrame = false;
  std::int64_t frameIndex = 0;
  std::chrono::steady_clock::time_point captured;
};

struct EncoderSettings {
  int width = 640;
  int height = 360;
  int frameRate = 15;
  int bitRateKbps = 300;
  int maxBitRateKbps = 0;  // 0 = no cap beyond the bit rate
  int keyInterval = 15;    // frames between key frames
};

class H264Encoder {
 public:
  H264Encoder();
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  bool Open(const EncoderSettings& settings);
  void Close();
  bool IsOpen() const;
  const EncoderSettings& Settings() const { return m_settings; }
  // Encodes one I420 frame of the opened size (others are scaled); returns the
  // packets that came out (with these settings, one per frame).
  std::vector<EncodedPacket> Encode(const VideoFrame& frame, bool forceKeyFrame = false);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
  EncoderSettings m_settings;
};

}  // namespace kz::media
