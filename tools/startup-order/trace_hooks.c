// Linked into the traced kzclient of scripts/startup-order.sh: writes each
// function's address (from the start of the program) the first time it runs
// to the file named by KZ_FUNC_TRACE.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>
extern char __executable_start;
#define N (1 << 20)
static uintptr_t seen[N];
static int fd = -1;
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void* site) {
  (void)site;
  uintptr_t a = (uintptr_t)fn - (uintptr_t)&__executable_start;
  uintptr_t h = (a * 0x9E3779B97F4A7C15ull) >> 44;
  for (;;) {
    uintptr_t cur = __atomic_load_n(&seen[h], __ATOMIC_RELAXED);
    if (cur == a + 1) return;
    if (cur == 0) {
      uintptr_t z = 0;
      if (__atomic_compare_exchange_n(&seen[h], &z, a + 1, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) break;
      continue;
    }
    h = (h + 1) & (N - 1);
  }
  if (fd == -1) {
    const char* p = getenv("KZ_FUNC_TRACE");
    fd = p ? open(p, O_WRONLY | O_CREAT | O_APPEND, 0644) : -2;
    if (fd < 0) fd = -2;
  }
  if (fd >= 0) (void)!write(fd, &a, sizeof a);
}
__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* fn, void* site) { (void)fn; (void)site; }
