#include "app/ProcessTrim.h"

#include <malloc.h>

namespace kz::app {

void TrimOwnWorkingSet() {
  malloc_trim(0);
}

}  // namespace kz::app
