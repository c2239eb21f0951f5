/*
 * Reads one steady clock for all three counters; the 32-bit ones keep only its low 32 bits.
 */
#include "platform/core/Tick.h"

#include <chrono>

UINT64 GetTickCount64() {
  using namespace std::chrono;
  return static_cast<UINT64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount() {
  return static_cast<DWORD>(GetTickCount64());
}

DWORD timeGetTime() {
  return static_cast<DWORD>(GetTickCount64());
}
