// Preloaded into a program: every pthread_create holds the creating thread
// for 100 ms after the new thread started, so a new thread always gets ahead
// of its creator. Start-up races between the two then go the same way at
// every run.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static CreateFn real = 0;
  if (real == 0) real = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
  const int result = real(thread, attr, start, arg);
  if (result == 0) {
    struct timespec pause = {0, 100 * 1000 * 1000};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
  return result;
}
