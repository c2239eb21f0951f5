// Which sanitizer a build carries, and what the thread sanitizer cannot see
// for itself in a program that links a Qt built without it. Nothing in other
// builds.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KZ_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(KZ_THREAD_SANITIZER)
#define KZ_THREAD_SANITIZER 1
#endif
// The address sanitizer brings an allocator of its own in place of the C
// library's.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KZ_ADDRESS_SANITIZER)
#define KZ_ADDRESS_SANITIZER 1
#endif

#ifdef KZ_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace kz {

// A hand-over from one thread to another through Qt's event queue. Qt guards
// the queue with its own futex locks, which the sanitizer does not see, so it
// would take everything a posted event carries for a race. The posting thread
// marks the event before posting it, the receiving thread before it reads or
// destroys it.
inline void HandOverEvent([[maybe_unused]] const void* event) {
#ifdef KZ_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(event));
#endif
}
inline void TakeOverEvent([[maybe_unused]] const void* event) {
#ifdef KZ_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(event));
#endif
}

}  // namespace kz
