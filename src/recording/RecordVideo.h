// What both screen recorders share: the H.264 encoder with its fallback, and
// the two video files of a recording (the encoder's bytes, frame after frame,
// and the time-stamp file: a 4-byte header of units per second, then one
// 4-byte little-endian stamp per frame).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/media/H264Encoder.h"
#include "components/media/VideoFrame.h"

namespace kz::recording {

// Encoder kinds: the HD encoder is tried first; the plain one is the fallback.
enum { kEncoderHD = 4, kEncoderPlain = 3 };

// Tests make encoder kinds fail through this hook (true = may be created).
using EncoderGate = std::function<bool(int type)>;
void SetEncoderGate(EncoderGate gate);
// Tests see (and may hold up) every picture before it is encoded.
using EncodeHook = std::function<void(const kz::media::VideoFrame&)>;
void SetEncodeHook(EncodeHook hook);

class CRecordEncoder {
 public:
  bool Create(int type, int width, int height, int bitRate, int frameRate);
  void Close();
  bool IsOpen() const { return m_enc.IsOpen(); }
  int Type() const { return m_type; }
  // Encodes the I420 picture in Frame(); the encoded bytes are appended to
  // out (cleared first). False when the encoder failed.
  bool Encode(std::vector<std::uint8_t>* out);
  // The same for a picture of the encoder's size held elsewhere.
  bool Encode(kz::media::VideoFrame& frame, std::vector<std::uint8_t>* out);
  kz::media::VideoFrame& Frame() { return m_frame; }

 private:
  kz::media::H264Encoder m_enc;
  kz::media::VideoFrame m_frame;
  int m_type = 0;
  std::int64_t m_index = 0;
};

// Why a recording has to end early; told to the owner from a worker thread.
enum class RecordFault { WriteFailed, CaptureFailed, EncoderFailed };
using FaultHook = std::function<void(RecordFault)>;

class CVideoFiles {
 public:
  ~CVideoFiles();
  // Creates both files empty. False (and nothing open) when either cannot be.
  bool Open(const std::string& h264Path, const std::string& stampPath);
  bool WriteHeader(std::uint32_t unitsPerSecond);
  // The frame's bytes first, its stamp after: a stamp on disk always has its
  // whole frame before it, even when the process dies between the writes.
  bool WriteFrame(const std::uint8_t* data, std::size_t len, std::uint32_t stamp);
  void Close();
  bool Failed() const { return m_bFailed; }
  std::uint64_t Frames() const { return m_nFrames; }

 private:
  bool WriteAll(int fd, const void* data, std::size_t len);
  int m_h264 = -1;
  int m_stamps = -1;
  bool m_bFailed = false;
  std::uint64_t m_nFrames = 0;
};

// Stamp units for the clock used by the recorders (steady_clock).
std::int64_t ClockFrequency();
std::int64_t ClockNow();

}  // namespace kz::recording
