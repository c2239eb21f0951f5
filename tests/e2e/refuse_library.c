// Preloaded into the client: dlopen of the library named by
// KZ_REFUSE_LIBRARY (its soname, as the client asks for it) fails as for a
// library that is not installed; every other dlopen goes through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

void* dlopen(const char* file, int mode) {
  static void* (*real)(const char*, int);
  if (real == NULL) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  const char* refused = getenv("KZ_REFUSE_LIBRARY");
  if (file != NULL && refused != NULL && strcmp(file, refused) == 0) return NULL;
  return real(file, mode);
}
