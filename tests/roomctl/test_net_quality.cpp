// Network quality: sample histories in, level and weak streams out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "roomctl/NetQuality.h"

namespace {

using Sample = std::pair<WORD, int>;

std::vector<BYTE> Buffer(const std::vector<Sample>& samples, int extraBytes = 0) {
  std::vector<BYTE> b(samples.size() * 6 + extraBytes, 0xEE);
  for (size_t i = 0; i < samples.size(); ++i) {
    std::memcpy(b.data() + i * 6, &samples[i].first, 2);
    std::memcpy(b.data() + i * 6 + 2, &samples[i].second, 4);
  }
  return b;
}

struct Round {
  std::vector<Sample> samples;
  short level;
  std::vector<WORD> weak;  // worst first
};

struct HistoryCase {
  const char* name;
  bool smart;
  std::vector<Round> rounds;
};

}  // namespace

TEST(NetQuality, LevelAndWeakStreamsFollowTheSampleHistory) {
  const std::vector<HistoryCase> cases = {
      // One stream at 350: its mean of three (783, 566) is not below 500 at
      // first, the third sample (350 < 500 with mean 350) makes it weak.
      {"one stream at 350", true, {{{{5, 350}}, 1, {}}, {{{5, 350}}, 1, {}}, {{{5, 350}}, 1, {5}}}},
      {"one stream at 290", true, {{{{5, 290}}, 1, {5}}}},
      {"one stream at 240", true, {{{{5, 240}}, 0, {5}}}},
      {"two streams, mean at the threshold", true, {{{{1, 280}, {2, 320}}, 1, {1, 2}}}},
      {"two streams, mean below", true, {{{{1, 280}, {2, 310}}, 0, {1, 2}}}},
      {"six streams around 390", true, {{{{1, 388}, {2, 389}, {3, 390}, {4, 391}, {5, 392}, {6, 393}}, 1, {1, 2, 3, 4, 5, 6}}}},
      {"seven streams around 390",
       true,
       {{{{1, 387}, {2, 388}, {3, 389}, {4, 390}, {5, 391}, {6, 392}, {7, 393}}, 0, {1, 2, 3, 4, 5, 6, 7}}}},
      {"good streams", true, {{{{1, 900}, {2, 1000}}, 2, {}}}},
      {"mean at 800 is good", true, {{{{1, 800}}, 2, {}}}},
      // Worst first by the comparator; 650 with a new stream's history is not weak.
      {"worst first", true, {{{{1, 900}, {2, 450}, {3, 300}, {4, 650}}, 1, {3, 2}}}},
      {"negative values count as low", true, {{{{1, -5}, {2, 900}}, 1, {1}}}},
      // A stream missing from one sample loses its history: 600 alone again
      // is new (mean 866), not weak.
      {"history lost with a missing sample",
       true,
       {{{{1, 600}, {2, 900}}, 1, {}}, {{{1, 600}, {2, 900}}, 1, {}}, {{{2, 900}}, 2, {}}, {{{1, 600}, {2, 900}}, 1, {}}}},
      // The same without the gap: the third 600 is weak by its mean.
      {"history kept", true, {{{{1, 600}, {2, 900}}, 1, {}}, {{{1, 600}, {2, 900}}, 1, {}}, {{{1, 600}, {2, 900}}, 1, {1}}}},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    CNetQualityStat stat;
    EXPECT_EQ(stat.GetLevel(), 2);
    for (size_t r = 0; r < c.rounds.size(); ++r) {
      SCOPED_TRACE(r);
      const auto b = Buffer(c.rounds[r].samples);
      stat.Update(b.data(), static_cast<int>(b.size()));
      std::vector<CNetQualityStat::Entry> weak;
      stat.GetWeakItems(weak, c.smart);
      EXPECT_EQ(stat.GetLevel(), c.rounds[r].level);
      std::vector<WORD> ids;
      for (const auto& e : weak) ids.push_back(e.first);
      EXPECT_EQ(ids, c.rounds[r].weak);
    }
  }
}

TEST(NetQuality, HistoryShiftsAndEmptyBuffersClearButKeepTheLevel) {
  CNetQualityStat stat;
  // A stream twice in one buffer is shifted twice; a trailing partial sample
  // is ignored.
  auto b = Buffer({{7, 100}, {7, 200}}, 5);
  stat.Update(b.data(), static_cast<int>(b.size()));
  ASSERT_EQ(stat.Items().size(), 1u);
  EXPECT_EQ(stat.Items().at(7).nCur, 200);
  EXPECT_EQ(stat.Items().at(7).nPrev, 100);
  EXPECT_EQ(stat.Items().at(7).nPrev2, 1000);
  std::vector<CNetQualityStat::Entry> weak;
  stat.GetWeakItems(weak, true);
  EXPECT_EQ(stat.GetLevel(), 0);
  EXPECT_EQ(stat.Items().at(7).nWeakCount, 1);
  stat.GetWeakItems(weak, true);
  EXPECT_EQ(stat.Items().at(7).nWeakCount, 2);
  // With smart adjustment off every weak count stays 0.
  stat.GetWeakItems(weak, false);
  EXPECT_EQ(stat.Items().at(7).nWeakCount, 0);
  ASSERT_EQ(weak.size(), 1u);

  stat.Update(nullptr, 0);
  EXPECT_TRUE(stat.Items().empty());
  EXPECT_TRUE(stat.Sorted().empty());
  EXPECT_EQ(stat.GetLevel(), 0);
  b = Buffer({{7, 900}});
  stat.Update(b.data(), static_cast<int>(b.size()));
  EXPECT_EQ(stat.Items().at(7).nPrev, 1000);
  EXPECT_EQ(stat.Items().at(7).nPrev2, 1000);
  // A reconnection clears through the view interface.
  kz::views::INetQualityStatView* view = &stat;
  view->Clear();
  EXPECT_TRUE(stat.Items().empty());
  // No streams: mean 1000, good.
  stat.GetWeakItems(weak, true);
  EXPECT_EQ(stat.GetLevel(), 2);
  EXPECT_TRUE(weak.empty());
}
