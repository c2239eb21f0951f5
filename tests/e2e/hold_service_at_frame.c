// Preloaded into a client: the first frame of type KZ_HOLD_FRAME (a number,
// e.g. 2 for the conference login) that the client sends over TCP to port
// KZ_HOLD_PORT stops process KZ_HOLD_PID (SIGSTOP) before it leaves. A road
// thus holds the service at exactly that step, which a stop sent from outside
// could only hit by chance (the steps before it take a millisecond on the
// loopback). Without the three variables nothing is held.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int g_done = 0;

// The frame's head: a 4-byte length, then its 2-byte type (little-endian).
static void MaybeHold(int fd, const void* data, size_t size) {
  if (__atomic_load_n(&g_done, __ATOMIC_ACQUIRE) || size < 6) return;
  const char* pid = getenv("KZ_HOLD_PID");
  const char* port = getenv("KZ_HOLD_PORT");
  const char* frame = getenv("KZ_HOLD_FRAME");
  if (pid == NULL || port == NULL || frame == NULL) return;
  const unsigned char* bytes = (const unsigned char*)data;
  if ((unsigned)(bytes[4] | (bytes[5] << 8)) != (unsigned)atoi(frame)) return;
  struct sockaddr_in peer;
  socklen_t length = sizeof(peer);
  int type = 0;
  socklen_t typeLength = sizeof(type);
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM) return;
  if (getpeername(fd, (struct sockaddr*)&peer, &length) != 0 || peer.sin_family != AF_INET) return;
  if (ntohs(peer.sin_port) != atoi(port)) return;
  if (__atomic_exchange_n(&g_done, 1, __ATOMIC_ACQ_REL)) return;
  kill((pid_t)atoi(pid), SIGSTOP);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  static ssize_t (*real)(int, const struct msghdr*, int) = NULL;
  if (real == NULL) real = (ssize_t(*)(int, const struct msghdr*, int))dlsym(RTLD_NEXT, "sendmsg");
  if (message != NULL && message->msg_iovlen > 0)
    MaybeHold(fd, message->msg_iov[0].iov_base, message->msg_iov[0].iov_len);
  return real(fd, message, flags);
}

ssize_t send(int fd, const void* data, size_t size, int flags) {
  static ssize_t (*real)(int, const void*, size_t, int) = NULL;
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
  MaybeHold(fd, data, size);
  return real(fd, data, size, flags);
}

ssize_t write(int fd, const void* data, size_t size) {
  static ssize_t (*real)(int, const void*, size_t) = NULL;
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  MaybeHold(fd, data, size);
  return real(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static ssize_t (*real)(int, const struct iovec*, int) = NULL;
  if (real == NULL) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
  if (pieces != NULL && count > 0) MaybeHold(fd, pieces[0].iov_base, pieces[0].iov_len);
  return real(fd, pieces, count);
}
