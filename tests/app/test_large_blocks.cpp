// Large blocks keep pages of their own after a larger one was freed, so that
// freeing them gives the memory back (a heap block would stay with the
// process).
//
// Each case runs in a process of its own, started afresh like the client,
// which sets the limits before anything is allocated: the cases before it in
// this program leave free blocks in the heap, and a request that fits one is
// served from it before any page is mapped, whatever the limits say.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ProcessTrim.h"
#include "platform/core/SanitizerHints.h"

namespace {

// Runs body in a new start of this program (only this case runs there); the
// case fails with what body wrote to standard error when it returns false.
void InAFreshProcess(const std::function<bool()>& body) {
#ifdef KZ_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap measured here";
#endif
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

TEST(LargeBlocks, StayMappedAfterALargerBlockWasFreed) {
  InAFreshProcess([] {
    kz::app::KeepLargeBlocksMapped();
    struct Case {
      std::size_t freedFirst;
      std::size_t thenAsked;
    };
    // A screen picture freed, then an encoder buffer and a smaller picture.
    const Case cases[] = {{8 << 20, 6 << 20}, {6 << 20, 4 << 20}, {4 << 20, 1536 << 10}};
    bool mapped = true;
    for (const Case& c : cases) {
      void* first = std::malloc(c.freedFirst);
      if (first == nullptr) return false;
      std::memset(first, 1, c.freedFirst);
      std::free(first);
      const std::size_t mappedBefore = mallinfo2().hblkhd;
      void* block = std::malloc(c.thenAsked);
      if (block == nullptr) return false;
      const std::size_t mappedAfter = mallinfo2().hblkhd;
      if (mappedAfter < mappedBefore + c.thenAsked) {
        std::fprintf(stderr, "%zu bytes asked after %zu were freed came from the heap (mapped %zu -> %zu)\n",
                     c.thenAsked, c.freedFirst, mappedBefore, mappedAfter);
        mapped = false;
      }
      std::free(block);
    }
    return mapped;
  });
}

TEST(LargeBlocks, AFreedPictureStaysForTheNext) {
  InAFreshProcess([] {
    kz::app::KeepLargeBlocksMapped();
    // A 640x480 picture, freed at the top of the heap, then the next one: its
    // pages stay with the heap instead of being given back and faulted in again.
    constexpr std::size_t kPicture = 640 * 480 * 3 / 2;
    void* picture = std::malloc(kPicture);
    if (picture == nullptr) return false;
    std::memset(picture, 1, kPicture);
    std::free(picture);
    const std::size_t kept = mallinfo2().keepcost;
    if (kept < kPicture) {
      std::fprintf(stderr, "the heap kept %zu bytes at its top, less than the picture's %zu\n", kept,
                   kPicture);
      return false;
    }
    return true;
  });
}

namespace {

// Resident kilobytes of the main heap.
long HeapResidentKb() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool heap = false;
  while (std::getline(smaps, line)) {
    if (line.find(" [heap]") != std::string::npos) heap = true;
    if (heap && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

bool KernelFaultsInAhead() {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* probe = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool ok = ::madvise(probe, static_cast<std::size_t>(page), 23 /* MADV_POPULATE_WRITE */) == 0;
  ::munmap(probe, static_cast<std::size_t>(page));
  return ok;
}

}  // namespace

// The first meeting window's allocations find their pages in: the reserve
// made at a login's submission is faulted in by a thread of its own, and what
// is allocated once it is spent comes from it without growing the heap.
TEST(HeapReserve, IsFaultedInAheadAndServesTheMeetingWindow) {
  InAFreshProcess([] {
    kz::app::KeepLargeBlocksMapped();
    const long before = HeapResidentKb();
    kz::app::ReserveHeapForMeeting();
    if (KernelFaultsInAhead()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (HeapResidentKb() < before + 5 * 1024 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (HeapResidentKb() < before + 5 * 1024) {
        std::fprintf(stderr, "the reserve was not faulted in: heap %ld kB -> %ld kB\n", before, HeapResidentKb());
        return false;
      }
    }
    const std::size_t heap = mallinfo2().arena;
    std::vector<void*> pieces;
    bool kept = true;
    {
      const kz::app::HeapReserveSpent spent;
      for (int i = 0; i < 1000; ++i) {
        void* piece = std::malloc(4000);
        if (piece == nullptr) return false;
        std::memset(piece, 1, 4000);
        pieces.push_back(piece);
      }
      if (mallinfo2().arena > heap) {
        std::fprintf(stderr, "the heap grew from %zu to %zu bytes\n", heap, mallinfo2().arena);
        kept = false;
      }
    }
    for (void* piece : pieces) std::free(piece);
    return kept;
  });
}

