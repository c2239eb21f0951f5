// Large blocks keep pages of their own after a larger one was freed, so that
// freeing them gives the memory back (a heap block would stay with the
// process).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>

#include "app/ProcessTrim.h"

TEST(LargeBlocks, StayMappedAfterALargerBlockWasFreed) {
  kz::app::KeepLargeBlocksMapped();
  struct Case {
    std::size_t freedFirst;
    std::size_t thenAsked;
  };
  // A screen picture freed, then an encoder buffer and a smaller picture.
  const Case cases[] = {{8 << 20, 6 << 20}, {6 << 20, 4 << 20}, {4 << 20, 1536 << 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thenAsked);
    void* first = std::malloc(c.freedFirst);
    ASSERT_NE(first, nullptr);
    std::memset(first, 1, c.freedFirst);
    std::free(first);
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(c.thenAsked);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + c.thenAsked);
    std::free(block);
  }
}

TEST(LargeBlocks, AFreedPictureStaysForTheNext) {
  kz::app::KeepLargeBlocksMapped();
  // A 640x480 picture, freed at the top of the heap, then the next one: its
  // pages stay with the heap instead of being given back and faulted in again.
  constexpr std::size_t kPicture = 640 * 480 * 3 / 2;
  void* picture = std::malloc(kPicture);
  ASSERT_NE(picture, nullptr);
  std::memset(picture, 1, kPicture);
  std::free(picture);
  EXPECT_GE(mallinfo2().keepcost, kPicture);
}
