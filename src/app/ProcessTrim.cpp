#include "app/ProcessTrim.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/core/Log.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kz::app {

void TrimOwnWorkingSet() {
  malloc_trim(0);
}

void KeepLargeBlocksMapped() {
  // Setting the limit also turns its automatic raising off.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  // ...and leaves the heap's trim limit at 128 KiB, under a single picture:
  // each picture freed at the top of a heap gave its pages back and the next
  // one faulted them in again, 30 times a second per stream. Twice the
  // mapping limit, as the library's own raising would set it.
  mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
}

namespace {

// Under the 1 MB mapping limit, so that each comes from the heap.
constexpr std::size_t kReserveBlock = 512 * 1024;
constexpr int kReserveBlocks = 12;

// GUI thread only.
bool g_reserved = false;
std::vector<void*> g_reserve;
void* g_highest = nullptr;

}  // namespace

void ReserveHeapForMeeting() {
  if (g_reserved) return;
  g_reserved = true;
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (int i = 0; i < kReserveBlocks; ++i) {
    void* block = std::malloc(kReserveBlock);
    if (block == nullptr) break;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    low = std::min(low, at);
    high = std::max(high, at + kReserveBlock);
    if (g_highest == nullptr || at > reinterpret_cast<std::uintptr_t>(g_highest)) g_highest = block;
    g_reserve.push_back(block);
  }
  if (g_reserve.empty()) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  low = (low + page - 1) & ~(page - 1);
  high &= ~(page - 1);
  if (high <= low) return;
  // Asked here, on one page of the reserve, so that the thread below never
  // logs (it may still run while the program ends).
  if (::madvise(reinterpret_cast<void*>(low), page, MADV_POPULATE_WRITE) != 0) {
    LOG_INFO("heap reserve: pages not faulted in ahead (%d)", errno);
    return;
  }
  std::thread([low, high] {
    ::pthread_setname_np(::pthread_self(), "kz-heapwarm");
    // Only the page tables are filled, no byte is written: by now the blocks
    // may be freed and in use on the GUI thread.
    ::madvise(reinterpret_cast<void*>(low), high - low, MADV_POPULATE_WRITE);
  }).detach();
}

HeapReserveSpent::HeapReserveSpent() {
  for (void* block : g_reserve)
    if (block != g_highest) std::free(block);
  g_reserve.clear();
}

HeapReserveSpent::~HeapReserveSpent() {
  std::free(g_highest);
  g_highest = nullptr;
}

}  // namespace kz::app
