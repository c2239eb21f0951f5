// The media threads whose work is small but due at once (microphone,
// speaker, the transport loop that feeds the jitter buffers) ask for the
// round-robin real-time class at a low priority, as sound servers do.
#pragma once

namespace kz::media {

// The calling thread; name for the debug log. Where the class is not
// granted (no CAP_SYS_NICE, no RLIMIT_RTPRIO) the thread stays as it was.
void RequestRealTime(const char* name);

}  // namespace kz::media
