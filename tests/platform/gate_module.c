// A module whose load stops at a gate until the test opens it (one byte on
// the pipe named by KZ_TEST_GATE_FD): the test holds this library's load
// under way and sees what else still answers meanwhile.
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void WaitAtTheGate(void) {
  const char* fd = getenv("KZ_TEST_GATE_FD");
  if (fd == NULL) return;
  char c;
  while (read(atoi(fd), &c, 1) < 0) {
  }
}

__attribute__((visibility("default"))) int kzgate_entry(void) {
  return 42;
}
