// The media threads whose work is small but due at once (microphone,
// speaker, the transport loop that feeds the jitter buffers) ask for the
// round-robin real-time class at a low priority, as sound servers do.
#pragma once

namespace kz::media {

// The calling thread; name for the debug log. Where the class is not
// granted (no CAP_SYS_NICE, no RLIMIT_RTPRIO) the thread stays as it was.
void RequestRealTime(const char* name);

// The camera's thread, which also encodes: its work is large (a picture's
// encoding takes a good part of a processor) and has a deadline, the next
// picture. It asks for a higher share of the normal class (nice -10) instead
// of the real-time class, so that a picture that takes too long cannot hold a
// processor from everything else. Threads it
// starts (the own picture's converter) share it. Where it is not granted the
// thread stays as it was.
void RequestHigherShare(const char* name);

}  // namespace kz::media
