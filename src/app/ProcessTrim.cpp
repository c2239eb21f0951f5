#include "app/ProcessTrim.h"

#include <malloc.h>

namespace kz::app {

void TrimOwnWorkingSet() {
  malloc_trim(0);
}

void KeepLargeBlocksMapped() {
  // Setting the limit also turns its automatic raising off.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

}  // namespace kz::app
