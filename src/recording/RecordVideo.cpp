/*
 * Encodes I420 pictures to H.264 and stores the bytes with their time stamps in two parallel
 * files. CRecordEncoder fills a byte buffer per picture, in the form CVideoFiles::WriteFrame
 * takes; Create must succeed before Encode, and Open before the writes. The gate and the hook are
 * shared by the whole process under one mutex, while the two classes do no locking of their own.
 */
#include "recording/RecordVideo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/core/Log.h"

namespace kz::recording {

namespace {
std::mutex g_gateLock;
EncoderGate g_gate;
EncodeHook g_encodeHook;
}  // namespace

void SetEncoderGate(EncoderGate gate) {
  std::lock_guard lock(g_gateLock);
  g_gate = std::move(gate);
}

void SetEncodeHook(EncodeHook hook) {
  std::lock_guard lock(g_gateLock);
  g_encodeHook = std::move(hook);
}

bool CRecordEncoder::Create(int type, int width, int height, int bitRate, int frameRate) {
  // Closing first means a Create that fails leaves the encoder closed with type 0, ready for a try
  // with another kind.
  Close();
  {
    std::lock_guard lock(g_gateLock);
    // The gate runs with g_gateLock held, so it must not call SetEncoderGate or SetEncodeHook.
    if (g_gate && !g_gate(type)) return false;
  }
  kz::media::EncoderSettings s;
  // I420 halves both sides for its colour planes, so odd sides lose a pixel: 1367 becomes 1366.
  s.width = width & ~1;
  s.height = height & ~1;
  s.frameRate = frameRate < 1 ? 1 : frameRate;
  s.bitRateKbps = bitRate / 1000 < 1 ? 1 : bitRate / 1000;
  // A recording is watched from its start or a seek: a key frame every two
  // seconds keeps seeking cheap without costing much.
  s.keyInterval = s.frameRate * 2;
  // The HD kind may spend up to twice the bit rate on busy pictures.
  s.maxBitRateKbps = type == kEncoderHD ? s.bitRateKbps * 2 : s.bitRateKbps;
  if (!m_enc.Open(s)) return false;
  m_type = type;
  m_index = 0;
  if (m_frame.width != s.width || m_frame.height != s.height) {
    m_frame.width = s.width;
    m_frame.height = s.height;
    m_frame.data.assign(static_cast<size_t>(s.width) * s.height * 3 / 2, 0);
  }
  return true;
}

void CRecordEncoder::Close() {
  m_enc.Close();
  m_type = 0;
}

bool CRecordEncoder::Encode(std::vector<std::uint8_t>* out) {
  return Encode(m_frame, out);
}

bool CRecordEncoder::Encode(kz::media::VideoFrame& frame, std::vector<std::uint8_t>* out) {
  out->clear();
  if (!m_enc.IsOpen()) return false;
  {
    EncodeHook hook;
    {
      std::lock_guard lock(g_gateLock);
      // Copied so that it runs without the lock: a hook that holds up a picture does not block the
      // setters or another encoder.
      hook = g_encodeHook;
    }
    if (hook) hook(frame);
  }
  frame.index = m_index++;
  // No packets leave out empty and the result still true; WriteFrame accepts such an empty frame.
  for (auto& p : m_enc.Encode(frame)) out->insert(out->end(), p.data.begin(), p.data.end());
  return true;
}

CVideoFiles::~CVideoFiles() {
  Close();
}

bool CVideoFiles::Open(const std::string& h264Path, const std::string& stampPath) {
  Close();
  m_bFailed = false;
  m_nFrames = 0;
  // The lock taken below belongs to the open file, so a program started meanwhile must not inherit
  // the descriptor and keep the lock alive.
  m_h264 = ::open(h264Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_h264 < 0) {
    LOG_WARN("打开文件失败 %s: %s", h264Path.c_str(), std::strerror(errno));
    return false;
  }
  // Held while recording: the muxer and the recovery of cut recordings leave
  // locked pieces alone.
  flock(m_h264, LOCK_EX | LOCK_NB);
  m_stamps = ::open(stampPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_stamps < 0) {
    LOG_WARN("打开文件失败 %s: %s", stampPath.c_str(), std::strerror(errno));
    Close();
    return false;
  }
  return true;
}

bool CVideoFiles::WriteAll(int fd, const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round again with the rest. A real failure sticks: header and frame writes
    // are refused until the next Open, and only the first is logged.
    if (n <= 0) {
      if (!m_bFailed) LOG_WARN("writing the recording's video failed: %s", std::strerror(errno));
      m_bFailed = true;
      return false;
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CVideoFiles::WriteHeader(std::uint32_t units) {
  if (m_stamps < 0 || m_bFailed) return false;
  // Low byte first whatever the machine: 1000000 is written as 40 42 0F 00 in hex.
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(units), static_cast<std::uint8_t>(units >> 8),
                             static_cast<std::uint8_t>(units >> 16), static_cast<std::uint8_t>(units >> 24)};
  return WriteAll(m_stamps, b, 4);
}

bool CVideoFiles::WriteFrame(const std::uint8_t* data, std::size_t len, std::uint32_t stamp) {
  if (m_h264 < 0 || m_stamps < 0 || m_bFailed) return false;
  if (len == 0) return true;  // nothing came out: neither file hears of it
  if (!WriteAll(m_h264, data, len)) return false;
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(stamp), static_cast<std::uint8_t>(stamp >> 8),
                             static_cast<std::uint8_t>(stamp >> 16), static_cast<std::uint8_t>(stamp >> 24)};
  if (!WriteAll(m_stamps, b, 4)) return false;
  ++m_nFrames;
  return true;
}

void CVideoFiles::Close() {
  if (m_h264 >= 0) ::close(m_h264);
  if (m_stamps >= 0) ::close(m_stamps);
  // Reset so that a second Close, from Open or the destructor, does not close a descriptor number
  // since reused elsewhere.
  m_h264 = m_stamps = -1;
}

std::int64_t ClockFrequency() {
  // Must match the nanoseconds of ClockNow: CRecordManager divides it by 50 to get 20000000 ticks
  // for a 20 ms block.
  return 1000000000;
}

std::int64_t ClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kz::recording
