// Millisecond clocks under the names the client's code uses. All run on the
// monotonic clock (time since boot), so they never jump with the wall clock.
#pragma once

#include "platform/core/WinTypes.h"

// Milliseconds since boot, wrapping every 49.7 days like the 32-bit Windows
// counter: compare two values only by unsigned difference (later - earlier).
DWORD GetTickCount();
// The same clock without the wrap.
UINT64 GetTickCount64();
// Millisecond clock for pacing (the multimedia timer); same rules as
// GetTickCount.
DWORD timeGetTime();
