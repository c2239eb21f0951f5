// Buffer playback of the audio control (the speaker test's sound): PlayBuffer
// only queues, a player thread feeds the synthetic speaker at a device's pace.
// Holding the speaker stands for a device that takes nothing, so a caller that
// got through PlayBuffer shows that PlayBuffer did not wait for the device.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "MediaTestUtil.h"
#include "components/media/AudioControlImpl.h"
#include "components/media/SyntheticDevices.h"

using namespace kz::media;

namespace {
// A small bound so that the full-queue case plays back quickly.
constexpr int kQueueBlocks = 16;

// What the synthetic speaker played, in order.
struct SpeakerLog {
  std::mutex lock;
  std::vector<std::int16_t> samples;
  size_t Size() {
    std::lock_guard l(lock);
    return samples.size();
  }
  std::vector<std::int16_t> Take() {
    std::lock_guard l(lock);
    return samples;
  }
};

// count samples counting up from first (wrapping within the 16-bit range).
std::vector<std::int16_t> Ramp(int first, int count) {
  std::vector<std::int16_t> v(count);
  for (int i = 0; i < count; ++i) v[i] = static_cast<std::int16_t>((first + i) % 30000);
  return v;
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSyntheticAudio(true, true);
    SetSyntheticSpeakerObserver([this](const std::int16_t* s, int n) {
      std::lock_guard l(played.lock);
      played.samples.insert(played.samples.end(), s, s + n);
    });
    audio = std::make_unique<AudioControlImpl>(kQueueBlocks);
    ASSERT_TRUE(audio->OpenPlayer(0));
    int full = 100;  // samples reach the speaker unchanged
    ASSERT_TRUE(audio->SetParam(AUDIO_PARAM_PLAY_VOLUME, &full));
    HoldSyntheticSpeaker(true);
  }
  void TearDown() override {
    HoldSyntheticSpeaker(false);
    audio.reset();
    SetSyntheticSpeakerObserver({});
  }
  void Play(const std::vector<std::int16_t>& block) {
    static_cast<IAudioControl*>(audio.get())->PlayBuffer(block.data(), static_cast<int>(block.size() * 2));
  }

  SpeakerLog played;
  std::unique_ptr<AudioControlImpl> audio;
};

TEST_F(PlaybackTest, ReturnsWhileTheSpeakerIsHeldThenPlaysEverythingInOrder) {
  audio->StartBufferPlay();
  // A clip of two seconds, then the speaker test's blocks of 640 bytes.
  std::vector<std::int16_t> expected;
  auto clip = Ramp(0, 2 * kBufferPlayRate);
  Play(clip);
  expected = clip;
  for (int i = 0; i < 10; ++i) {
    auto block = Ramp(static_cast<int>(expected.size()), 320);
    Play(block);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  // All handed over while the speaker took nothing.
  EXPECT_EQ(played.Size(), 0u);
  EXPECT_EQ(audio->RefusedBufferBlocks(), 0u);

  HoldSyntheticSpeaker(false);
  ASSERT_TRUE(WaitFor([&] { return played.Size() >= expected.size(); }));
  EXPECT_EQ(played.Take(), expected);
  EXPECT_EQ(audio->QueuedBufferBlocks(), 0);
}

TEST_F(PlaybackTest, FullQueueRefusesTheNewBlocksAndKeepsTheQueuedOnes) {
  audio->StartBufferPlay();
  // The first block goes to the player, which waits for the held speaker.
  std::vector<std::int16_t> expected = Ramp(0, 320);
  Play(expected);
  ASSERT_TRUE(WaitFor([&] { return audio->QueuedBufferBlocks() == 0; }));
  for (int i = 0; i < kQueueBlocks; ++i) {
    auto block = Ramp(static_cast<int>(expected.size()), 320);
    Play(block);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(audio->QueuedBufferBlocks(), kQueueBlocks);
  EXPECT_EQ(audio->RefusedBufferBlocks(), 0u);
  // Beyond the bound: refused and counted, never played (their samples are negative).
  for (int i = 0; i < 3; ++i) Play(std::vector<std::int16_t>(320, static_cast<std::int16_t>(-1 - i)));
  EXPECT_EQ(audio->RefusedBufferBlocks(), 3u);
  EXPECT_EQ(audio->QueuedBufferBlocks(), kQueueBlocks);

  HoldSyntheticSpeaker(false);
  ASSERT_TRUE(WaitFor([&] { return played.Size() >= expected.size(); }));
  EXPECT_EQ(played.Take(), expected);
  // Room again: a new block is taken.
  auto after = Ramp(7, 320);
  Play(after);
  expected.insert(expected.end(), after.begin(), after.end());
  ASSERT_TRUE(WaitFor([&] { return played.Size() >= expected.size(); }));
  EXPECT_EQ(played.Take(), expected);
  EXPECT_EQ(audio->RefusedBufferBlocks(), 3u);
}

// Each way of ending playback while the speaker is held returns (the player
// does not wait for the device) and discards what was queued.
TEST_F(PlaybackTest, EndingPlaybackWithAHeldSpeakerDiscardsTheQueue) {
  enum class End { StopBufferPlay, ClosePlayer, OpenPlayer, Destroy };
  for (End end : {End::StopBufferPlay, End::ClosePlayer, End::OpenPlayer, End::Destroy}) {
    SCOPED_TRACE(static_cast<int>(end));
    if (!audio) audio = std::make_unique<AudioControlImpl>(kQueueBlocks);
    ASSERT_TRUE(audio->OpenPlayer(0));
    int full = 100;
    audio->SetParam(AUDIO_PARAM_PLAY_VOLUME, &full);
    HoldSyntheticSpeaker(true);
    audio->StartBufferPlay();
    Play(Ramp(0, 2 * kBufferPlayRate));
    for (int i = 0; i < 5; ++i) Play(Ramp(i, 320));
    switch (end) {
      case End::StopBufferPlay:
        audio->StopBufferPlay();
        break;
      case End::ClosePlayer:
        audio->ClosePlayer();
        break;
      case End::OpenPlayer:
        ASSERT_TRUE(audio->OpenPlayer(0));
        break;
      case End::Destroy:
        audio.reset();
        break;
    }
    // The player thread is gone: releasing the speaker plays nothing.
    HoldSyntheticSpeaker(false);
    EXPECT_EQ(played.Size(), 0u);
    if (!audio) continue;
    EXPECT_EQ(audio->QueuedBufferBlocks(), 0);
    // Not playing: blocks are ignored until buffer playback starts again,
    // and then only the new blocks play.
    Play(Ramp(100, 320));
    EXPECT_EQ(audio->QueuedBufferBlocks(), 0);
    if (end != End::ClosePlayer) {
      audio->StartBufferPlay();
      auto marker = Ramp(200, 320);
      Play(marker);
      ASSERT_TRUE(WaitFor([&] { return played.Size() >= marker.size(); }));
      EXPECT_EQ(played.Take(), marker);
      audio->StopBufferPlay();
      std::lock_guard l(played.lock);
      played.samples.clear();
    }
  }
}

}  // namespace
