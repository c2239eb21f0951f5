// AAC encoder of a local recording: 16-bit mono PCM at 16,000 Hz in, a file
// of ADTS frames out (FFmpeg's own AAC encoder, low complexity). Blocks of
// any length are collected into encoder frames of 1,024 samples; Close pads
// the last partial frame with silence and drains the encoder, so no audio at
// the end of a recording is lost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CAacEncode {
 public:
  static constexpr unsigned kSampleRate = 16000;
  static constexpr unsigned kChannels = 1;

  CAacEncode();
  virtual ~CAacEncode();
  CAacEncode(const CAacEncode&) = delete;
  CAacEncode& operator=(const CAacEncode&) = delete;

  // Creates (empties) the file and opens the encoder. False when either
  // fails; then nothing is written.
  bool Init(const std::string& file);
  // Appends PCM bytes; every complete frame is encoded and written at once.
  void Encode(const void* pData, unsigned nLen);
  // Pads, drains and closes. False when a write to the file failed at any
  // time since Init (a full disk, for instance).
  bool Close();

  bool IsOpen() const { return m_ctx != nullptr; }
  // A write failed since Init; the caller stops the recording.
  bool WriteFailed() const { return m_bWriteFailed; }
  unsigned InputSamples() const { return m_nInputSamples; }
  unsigned Buffered() const { return m_nBuffered; }
  std::uint64_t FramesWritten() const { return m_nFramesWritten; }

 private:
  void EncodeFrame(bool flush);
  void WritePacket();

  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_pkt = nullptr;
  std::FILE* m_file = nullptr;
  unsigned m_nInputSamples = 1024;
  unsigned m_nMaxInputBytes = 2048;
  std::vector<std::uint8_t> m_inBuf;  // one encoder frame of PCM
  std::vector<std::uint8_t> m_outBuf; // ADTS header + payload
  unsigned m_nBuffered = 0;
  std::int64_t m_nextPts = 0;
  std::uint64_t m_nFramesWritten = 0;
  bool m_bWriteFailed = false;
};

// The 7-byte ADTS header (no CRC) of one AAC-LC frame whose payload is
// payloadBytes long.
void MakeAdtsHeader(std::uint8_t out[7], unsigned payloadBytes, unsigned sampleRate, unsigned channels);
// Sampling-frequency index of ADTS/AudioSpecificConfig, -1 when not listed.
int AacSampleRateIndex(unsigned sampleRate);
