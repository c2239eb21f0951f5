// The muxer: frames at their stamps (unwrapped), AAC copied, cut pieces read
// up to their last whole frame; the program's exit codes and its pieces.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "RecordingFixtures.h"
#include "recording/AacEncode.h"
#include "recording/Mp4Mux.h"
#include "recording/RecordRules.h"
#include "recording/RecordVideo.h"

using namespace kz::rectest;
using namespace kz::recording;

namespace {

// Pieces of a recording of `seconds` at `fps`, stamps in microseconds from
// firstStamp (wrapping at 32 bits), and as many seconds of tone.
RecordPaths MakePieces(const std::string& dir, double seconds, int fps, std::uint32_t firstStamp, bool withVideo = true) {
  const RecordPaths p = PathsForMp4(dir + "/Rec_test.mp4");
  if (withVideo) {
    CRecordEncoder enc;
    EXPECT_TRUE(enc.Create(kEncoderHD, 320, 240, 300000, fps));
    CVideoFiles files;
    EXPECT_TRUE(files.Open(p.h264, p.vtimestamp));
    EXPECT_TRUE(files.WriteHeader(1000000));
    std::vector<std::uint8_t> out;
    const int frames = static_cast<int>(seconds * fps);
    for (int i = 0; i < frames; ++i) {
      auto& f = enc.Frame();
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.Y()[y * f.width + x] = static_cast<std::uint8_t>((x + y + i * 8) & 0xFF);
      EXPECT_TRUE(enc.Encode(&out));
      const auto stamp = static_cast<std::uint32_t>(firstStamp + static_cast<std::uint64_t>(i) * 1000000 / fps);
      EXPECT_TRUE(files.WriteFrame(out.data(), out.size(), stamp));
    }
  }
  CAacEncode aac;
  EXPECT_TRUE(aac.Init(p.aac));
  const auto pcm = Tone(static_cast<unsigned>(seconds * 16000));
  aac.Encode(pcm.data(), static_cast<unsigned>(pcm.size()));
  EXPECT_TRUE(aac.Close());
  return p;
}

void Truncate(const std::string& path, std::int64_t cut) {
  ASSERT_EQ(truncate(path.c_str(), FileSize(path) - cut), 0);
}

struct MuxCase {
  const char* name;
  std::uint32_t firstStamp;
  std::int64_t cutH264, cutStamps, cutAac;
  std::int64_t videoFrames;  // expected in the MP4
  double videoSeconds;
};

class MuxPieces : public ::testing::TestWithParam<MuxCase> {};

TEST_P(MuxPieces, FramesSitAtTheirStamps) {
  const MuxCase c = GetParam();
  const std::string dir = MakeTempDir();
  const RecordPaths p = MakePieces(dir, 2.0, 10, c.firstStamp);
  if (c.cutH264) Truncate(p.h264, c.cutH264);
  if (c.cutStamps) Truncate(p.vtimestamp, c.cutStamps);
  if (c.cutAac) Truncate(p.aac, c.cutAac);
  const MuxResult r = MuxRecording({p.h264, p.aac, p.mp4, p.vtimestamp}, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.videoFrames, c.videoFrames);

  const MediaInfo info = Probe(p.mp4);
  ASSERT_TRUE(info.opened);
  ASSERT_EQ(info.streams.size(), 2u);
  const StreamInfo* v = info.Find("h264");
  const StreamInfo* a = info.Find("aac");
  ASSERT_TRUE(v && a);
  EXPECT_EQ(v->packets, c.videoFrames);
  EXPECT_EQ(v->width, 320);
  EXPECT_EQ(v->height, 240);
  EXPECT_NEAR(v->duration, c.videoSeconds, 0.101);
  EXPECT_NEAR(v->start, 0.0, 0.001);
  EXPECT_EQ(a->sampleRate, 16000);
  EXPECT_NEAR(a->duration, 2.0, 0.15);
  // The encoder's priming frame lies before zero: sound starts with the picture.
  EXPECT_NEAR(a->start, -0.064, 0.001);
  EXPECT_TRUE(FileExists(p.h264));  // kept: removeInputs was false
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Recording, MuxPieces,
    ::testing::Values(MuxCase{"whole", 0, 0, 0, 0, 20, 2.0},
                      MuxCase{"stamps_wrap", 0xFFFFFFFFu - 500000, 0, 0, 0, 20, 2.0},
                      // Killed while writing: half a frame and half a stamp at the ends.
                      MuxCase{"cut_short", 0, 100, 2, 10, 19, 1.9},
                      MuxCase{"more_stamps_than_frames", 0, 100, 0, 0, 19, 1.9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp4Mux, SoundAloneMakesAnMp4AndNothingFails) {
  const std::string dir = MakeTempDir();
  const RecordPaths p = MakePieces(dir, 1.0, 10, 0, false);
  const MuxResult r = MuxRecording({p.h264, p.aac, p.mp4, p.vtimestamp}, true);
  ASSERT_TRUE(r.ok) << r.error;
  const MediaInfo info = Probe(p.mp4);
  ASSERT_EQ(info.streams.size(), 1u);
  EXPECT_EQ(info.streams[0].codec, "aac");
  EXPECT_FALSE(FileExists(p.aac));
  // Nothing at all: a failure, and no MP4.
  const RecordPaths none = PathsForMp4(dir + "/Rec_none.mp4");
  EXPECT_FALSE(MuxRecording({none.h264, none.aac, none.mp4, none.vtimestamp}, true).ok);
  EXPECT_FALSE(FileExists(none.mp4));
  RemoveTree(dir);
}

TEST(Mp4Mux, StampsUnwrapAndFramesSplit) {
  const auto t = UnwrapStamps({0xFFFFFF00u, 0xFFFFFFF0u, 0x10u, 0x20u, 0x5u});
  const std::vector<std::int64_t> want = {0xFFFFFF00LL, 0xFFFFFFF0LL, (1LL << 32) + 0x10, (1LL << 32) + 0x20,
                                          (2LL << 32) + 0x5};
  EXPECT_EQ(t, want);
  // SPS, PPS, IDR | slice | AUD, slice (first_mb 0 each).
  const std::vector<std::uint8_t> s = {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 0x88, 3,
                                       0, 0, 1, 0x41, 0x9A, 4, 0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9B};
  const auto aus = SplitAccessUnits(s.data(), s.size());
  ASSERT_EQ(aus.size(), 3u);
  EXPECT_EQ(aus[0].first, 0u);
  EXPECT_EQ(aus[1].first, 17u);
  EXPECT_EQ(aus[2].first, 23u);
  EXPECT_EQ(aus[2].second, s.size());
}

TEST(Mp4MuxProgram, ExitCodesAndPieces) {
  const std::string muxer = BinDir() + "/RORO4Dizaz";
  ASSERT_TRUE(FileExists(muxer));
  const std::string dir = MakeTempDir();
  RecordPaths p = MakePieces(dir, 1.0, 10, 0);

  // Another process holds the pieces: refused, pieces untouched.
  const int fd = open(p.h264.c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(RunProgram({muxer, p.h264, p.aac, p.mp4, p.vtimestamp}), 3);
  close(fd);
  EXPECT_FALSE(FileExists(p.mp4));

  // The MP4 cannot be written: failure, pieces kept.
  EXPECT_EQ(RunProgram({muxer, p.h264, p.aac, dir + "/no-such-folder/x.mp4", p.vtimestamp}), 1);
  EXPECT_TRUE(FileExists(p.h264) && FileExists(p.aac) && FileExists(p.vtimestamp));

  EXPECT_EQ(RunProgram({muxer, p.h264}), 2);

  // Success: the MP4 is there and the pieces are gone.
  EXPECT_EQ(RunProgram({muxer, p.h264, p.aac, p.mp4, p.vtimestamp}), 0);
  EXPECT_EQ(Probe(p.mp4).streams.size(), 2u);
  EXPECT_FALSE(FileExists(p.h264) || FileExists(p.aac) || FileExists(p.vtimestamp));
  RemoveTree(dir);
}

}  // namespace
