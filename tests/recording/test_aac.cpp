// The recording's AAC encoder: blocks of any size become 1,024-sample frames
// behind ADTS headers; the tail is padded and drained at Close.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "RecordingFixtures.h"
#include "recording/AacEncode.h"
#include "recording/Mp4Mux.h"

using namespace kz::rectest;

namespace {

// A file that cannot be opened also reads as empty, so an empty result alone does not tell the two
// apart.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct AacCase {
  const char* name;
  unsigned block;        // bytes per Encode call
  unsigned totalSamples;
};

class AacBlocks : public ::testing::TestWithParam<AacCase> {};

TEST_P(AacBlocks, FramesAreWholeAndTheTailIsKept) {
  const AacCase c = GetParam();
  const std::string dir = MakeTempDir();
  const std::string file = dir + "/a.aac";
  CAacEncode enc;
  ASSERT_TRUE(enc.Init(file));
  EXPECT_EQ(enc.InputSamples(), 1024u);
  const auto pcm = Tone(c.totalSamples);
  // The last block is cut to what is left: 12,345 samples are 24,690 bytes, so blocks of 333 end
  // with one of 48. An odd block size also splits a 16-bit sample between two calls.
  for (unsigned off = 0; off < pcm.size(); off += c.block)
    enc.Encode(pcm.data() + off, std::min<unsigned>(c.block, static_cast<unsigned>(pcm.size()) - off));
  // Whole frames of 2,048 bytes (1,024 samples of 2 bytes) have left the buffer; 5,000 samples are
  // 10,000 bytes and leave 1,808.
  EXPECT_EQ(enc.Buffered(), (c.totalSamples * 2) % 2048);
  ASSERT_TRUE(enc.Close());

  const auto bytes = ReadAll(file);
  unsigned rate = 0, channels = 0;
  const auto frames = kz::recording::SplitAdts(bytes.data(), bytes.size(), &rate, &channels);
  // Every byte belongs to a whole frame with a 7-byte header.
  std::size_t covered = 0;
  for (const auto& f : frames) {
    EXPECT_EQ(f.headerSize, 7u);
    covered += f.size;
  }
  // SplitAdts leaves out a frame that is cut short, so a broken last frame would make this sum
  // smaller than the file.
  EXPECT_EQ(covered, bytes.size());
  EXPECT_EQ(rate, 16000u);
  EXPECT_EQ(channels, 1u);
  // Input frames (the tail padded to a whole one) plus the encoder's delay.
  const unsigned inputFrames = (c.totalSamples + 1023) / 1024;
  // For 5,000 samples this is 6023 / 1024 = 5 input frames, so 6 in the file; 8,192 samples fill
  // exactly 8 and give 9.
  EXPECT_EQ(frames.size(), inputFrames + 1);

  const MediaInfo info = Probe(file, "aac");
  ASSERT_TRUE(info.opened);
  ASSERT_EQ(info.streams.size(), 1u);
  EXPECT_EQ(info.streams[0].codec, "aac");
  EXPECT_EQ(info.streams[0].sampleRate, 16000);
  // libavformat counts the packets on its own, which checks SplitAdts as well as the encoder.
  EXPECT_EQ(info.streams[0].packets, static_cast<std::int64_t>(frames.size()));
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Recording, AacBlocks,
                         ::testing::Values(AacCase{"engine_blocks", 640, 16000 * 2},
                                           AacCase{"one_byte", 1, 5000},
                                           AacCase{"odd_blocks", 333, 12345},
                                           AacCase{"exact_frames", 2048, 1024 * 8},
                                           AacCase{"long_blocks", 5000, 16000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without any input not even the encoder's delay frame is written, so the count of input frames
// plus one does not hold here.
TEST(AacEncode, CloseRightAfterInitLeavesAnEmptyFile) {
  const std::string dir = MakeTempDir();
  CAacEncode enc;
  ASSERT_TRUE(enc.Init(dir + "/e.aac"));
  EXPECT_TRUE(enc.Close());
  EXPECT_EQ(FileSize(dir + "/e.aac"), 0);
  RemoveTree(dir);
}

TEST(AacEncode, FileThatCannotBeMadeOrWrittenIsReported) {
  CAacEncode enc;
  EXPECT_FALSE(enc.Init("/nonexistent-folder/x.aac"));
  enc.Encode(Tone(2048).data(), 4096);  // ignored without an encoder
  EXPECT_EQ(enc.FramesWritten(), 0u);

  // A full disk: every write fails.
  const std::string dir = MakeTempDir();
  // /dev/full can be opened but refuses every write, so Init succeeds and the failure shows only
  // once frames are written.
  ASSERT_EQ(symlink("/dev/full", (dir + "/full.aac").c_str()), 0);
  ASSERT_TRUE(enc.Init(dir + "/full.aac"));
  // 4,096 samples are four whole frames, enough for the encoder to put out data during Encode
  // despite its delay, before Close is called.
  const auto pcm = Tone(4096);
  enc.Encode(pcm.data(), static_cast<unsigned>(pcm.size()));
  EXPECT_TRUE(enc.WriteFailed());
  EXPECT_FALSE(enc.Close());
  RemoveTree(dir);
}

TEST(AacEncode, AdtsHeaderCarriesLengthRateAndChannels) {
  std::uint8_t h[7];
  MakeAdtsHeader(h, 200, 16000, 1);
  EXPECT_EQ(h[0], 0xFF);
  EXPECT_EQ(h[1], 0xF1);
  unsigned rate = 0, ch = 0;
  std::vector<std::uint8_t> frame(h, h + 7);
  // The 200 passed above is the payload alone; with the 7-byte header the frame is 207 bytes, and
  // zeros will do as payload because only the header is read.
  frame.resize(207, 0);
  const auto frames = kz::recording::SplitAdts(frame.data(), frame.size(), &rate, &ch);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size, 207u);
  EXPECT_EQ(rate, 16000u);
  EXPECT_EQ(ch, 1u);
  // Cut by one byte: no whole frame.
  EXPECT_TRUE(kz::recording::SplitAdts(frame.data(), 206, nullptr, nullptr).empty());
}

}  // namespace
