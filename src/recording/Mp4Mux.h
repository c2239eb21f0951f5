// Joins the pieces of a local recording into its MP4: the .h264 frames, each
// placed at its stamp from the .vtimestamp file (32-bit stamps unwrapped),
// and the ADTS frames of the .aac file, copied without re-encoding. A piece
// cut short (crash, kill, full disk) is read up to its last whole frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kz::recording {

struct MuxInputs {
  std::string h264, aac, mp4, vtimestamp;
};

struct MuxResult {
  bool ok = false;
  bool busy = false;  // another process holds the pieces (still recording or muxing)
  std::string error;
  std::int64_t videoFrames = 0;
  std::int64_t audioFrames = 0;
};

// Writes the MP4 (through a temporary name, so a failure leaves no MP4 at
// all). removeInputs: delete the pieces after success; they always stay on
// failure.
MuxResult MuxRecording(const MuxInputs& in, bool removeInputs);

// Helpers, exposed for tests.
struct NalSpan {
  std::size_t offset;  // of the NAL header byte
  std::size_t size;
};
std::vector<NalSpan> SplitAnnexB(const std::uint8_t* data, std::size_t size);
// Access units (frames) of an Annex B stream as [begin, end) byte ranges,
// start codes included.
std::vector<std::pair<std::size_t, std::size_t>> SplitAccessUnits(const std::uint8_t* data, std::size_t size);
// 32-bit stamps to a monotonic 64-bit time line.
std::vector<std::int64_t> UnwrapStamps(const std::vector<std::uint32_t>& stamps);
struct AdtsFrame {
  std::size_t offset;      // of the header
  std::size_t headerSize;  // 7, or 9 with CRC
  std::size_t size;        // header included
};
// Whole ADTS frames; stops at a truncated one.
std::vector<AdtsFrame> SplitAdts(const std::uint8_t* data, std::size_t size, unsigned* sampleRate,
                                 unsigned* channels);

}  // namespace kz::recording
