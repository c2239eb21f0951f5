#include "app/ProcessTrim.h"

#include <malloc.h>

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

}  // namespace kz::app
