// The receiving decoder's queue: what waits in it is decoded, whatever comes
// behind it; only what cannot be decoded is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "MediaTestUtil.h"
#include "components/media/H264Encoder.h"
#include "components/media/VideoDecoder.h"

using namespace kz::media;

namespace {

// A short stream: a key frame every `keys` frames (0: only the first), each
// picture different so that every P-frame carries data.
std::vector<VideoDecoder::Input> Stream(int frames, const std::vector<int>& keys,
                                        std::chrono::milliseconds spacing = {}) {
  H264Encoder enc;
  EncoderSettings s;
  s.width = 160;
  s.height = 96;
  s.frameRate = 30;
  s.keyInterval = 1000;
  EXPECT_TRUE(enc.Open(s));
  std::vector<VideoDecoder::Input> out;
  for (int i = 0; i < frames; ++i) {
    auto f = VideoFrame::MakeI420(s.width, s.height);
    for (int y = 0; y < f->height; ++y)
      for (int x = 0; x < f->width; ++x)
        f->Y()[y * f->width + x] = static_cast<std::uint8_t>(x * 3 + y + i * 9);
    std::fill(f->U(), f->U() + f->width * f->height / 2, static_cast<std::uint8_t>(128));
    const bool key = i == 0 || std::find(keys.begin(), keys.end(), i) != keys.end();
    const std::chrono::steady_clock::time_point captured{spacing * i};
    for (auto& p : enc.Encode(*f, key)) out.push_back({std::move(p.data), p.keyFrame, captured});
  }
  return out;
}

// Holds the decoding thread inside its first picture until released, so that
// the frames pushed meanwhile are all queued when the key frame comes.
struct Gate {
  std::mutex lock;
  std::condition_variable cv;
  bool open = false;
  int pictures = 0;
  void Picture() {
    std::unique_lock l(lock);
    ++pictures;
    cv.notify_all();
    cv.wait(l, [&] { return open; });
  }
  void WaitFirst() {
    std::unique_lock l(lock);
    cv.wait(l, [&] { return pictures > 0; });
  }
  void Open() {
    std::lock_guard l(lock);
    open = true;
    cv.notify_all();
  }
  int Pictures() {
    std::lock_guard l(lock);
    return pictures;
  }
};

// The first frame, and the rest while the decoding thread is held in its picture.
void PushHeld(VideoDecoder& dec, Gate& gate, std::vector<VideoDecoder::Input>& stream) {
  dec.Push(std::move(stream[0]));
  gate.WaitFirst();
  for (std::size_t i = 1; i < stream.size(); ++i) dec.Push(std::move(stream[i]));
}

}  // namespace

TEST(VideoDecoderQueue, FramesQueuedBeforeAKeyFrameAreAllDecoded) {
  struct Case {
    const char* name;
    int frames;
    std::vector<int> keys;  // besides the first
  } cases[] = {
      {"a burst of 20 P-frames, then a key frame and its P-frames", 27, {21}},
      {"two key frames inside the burst", 25, {8, 16}},
      {"a key frame right behind the first", 6, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Stream(c.frames, c.keys);
    ASSERT_EQ(static_cast<int>(stream.size()), c.frames);
    ASSERT_LT(stream.size(), VideoDecoder::kMaxQueued);
    Gate gate;
    int keyRequests = 0;
    {
      VideoDecoder dec([&](const FramePtr&) { gate.Picture(); }, [&] { ++keyRequests; });
      PushHeld(dec, gate, stream);
      gate.Open();
      ASSERT_TRUE(WaitFor([&] { return gate.Pictures() == c.frames; }));
      EXPECT_EQ(dec.Decoded(), static_cast<std::uint64_t>(c.frames));
      EXPECT_EQ(dec.Dropped(), 0u);
    }
    EXPECT_EQ(keyRequests, 0);
  }
}

TEST(VideoDecoderQueue, ADecoderFallenBehindByMoreThanTheQueueRestartsAtAKeyFrame) {
  // 40 frames arrive while the decoder is held: past the queue's bound the
  // waiting frames go and a key frame is asked for; the key frame that comes
  // then is decoded with what follows it.
  const int held = static_cast<int>(VideoDecoder::kMaxQueued) + 10;
  auto stream = Stream(held + 4, {held});
  Gate gate;
  std::atomic<int> keyRequests{0};
  VideoDecoder dec([&](const FramePtr&) { gate.Picture(); }, [&] { ++keyRequests; });
  PushHeld(dec, gate, stream);
  EXPECT_EQ(keyRequests, 1);
  gate.Open();
  // The first picture, then the key frame and the 3 after it.
  ASSERT_TRUE(WaitFor([&] { return gate.Pictures() == 5; }));
  EXPECT_EQ(dec.Decoded() + dec.Dropped(), stream.size());
}

TEST(VideoDecoderQueue, ADecoderBehindInTheStreamsTimeSkipsToTheNextKeyFrame) {
  // The decoder is held in the first picture while frames 1-7 arrive, frame 6
  // a key frame. Frames captured 200 ms apart (a large screen at 5 a second):
  // the queue reaches back 1 s when the key frame comes, and frames 1-5 go.
  // 50 ms apart it reaches back 250 ms: every frame is decoded. Neither asks
  // for a key frame (nothing is broken; at a large size a key frame costs
  // more than the P-frames it would save).
  struct Case {
    const char* name;
    int spacingMs;
    int pictures, dropped, keyRequests;
  } cases[] = {
      {"200 ms apart: skipped to the key frame", 200, 3, 5, 0},
      {"50 ms apart: all decoded", 50, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Stream(8, {6}, std::chrono::milliseconds(c.spacingMs));
    ASSERT_EQ(stream.size(), 8u);
    Gate gate;
    std::atomic<int> keyRequests{0};
    {
      VideoDecoder dec([&](const FramePtr&) { gate.Picture(); }, [&] { ++keyRequests; });
      PushHeld(dec, gate, stream);
      EXPECT_EQ(keyRequests, c.keyRequests);
      gate.Open();
      ASSERT_TRUE(WaitFor([&] {
        return dec.Decoded() + dec.Dropped() == stream.size() &&
               gate.Pictures() == static_cast<int>(dec.Decoded());
      }));
      EXPECT_EQ(gate.Pictures(), c.pictures);
      EXPECT_EQ(dec.Dropped(), static_cast<std::uint64_t>(c.dropped));
    }
  }
}

TEST(VideoDecoderQueue, APictureThatANewerFrameAlreadyFollowsIsMarked) {
  // Held in the first picture while frames 1-4 arrive: pictures 1-3 have a
  // newer frame waiting behind them, the first and the last do not.
  auto stream = Stream(5, {});
  std::mutex lock;
  std::vector<bool> marks;
  Gate gate;
  VideoDecoder dec(
      [&](const FramePtr& f) {
        {
          std::lock_guard l(lock);
          marks.push_back(f->newerWaiting);
        }
        gate.Picture();
      },
      [] {});
  PushHeld(dec, gate, stream);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return gate.Pictures() == 5; }));
  std::lock_guard l(lock);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, true, true, false}));
}
