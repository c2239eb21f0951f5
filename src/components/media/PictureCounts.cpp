/*
 * Keeps three counters in a file mapped shared into memory. The counting functions each fetch the
 * mapping through Mapped and add one atomically; without a usable mapping they do nothing.
 */
#include "components/media/PictureCounts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace kz::media {

namespace {

struct Counts {
  std::atomic<std::uint64_t> offered;
  std::atomic<std::uint64_t> shown;
  std::atomic<std::uint64_t> camera;
};
// Readers find the counters by byte offset, so no padding may appear, and a lock hidden inside an
// atomic would not work across processes.
static_assert(sizeof(Counts) == 24 && std::atomic<std::uint64_t>::is_always_lock_free);

Counts* Mapped() {
  // Runs once, on the first count; a failure stays null and is not retried.
  static Counts* const counts = []() -> Counts* {
    const char* path = std::getenv("KZ_PICTURE_COUNTS");
    if (path == nullptr || *path == '\0') return nullptr;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // Sized before use: touching a mapped page wholly past the file's end raises SIGBUS.
    void* at = ::ftruncate(fd, sizeof(Counts)) == 0
                   ? ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
    ::close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<Counts*>(at);
  }();
  return counts;
}

}  // namespace

void CountPictureOffered() {
  if (Counts* c = Mapped()) c->offered.fetch_add(1, std::memory_order_relaxed);
}

void CountPictureShown() {
  if (Counts* c = Mapped()) c->shown.fetch_add(1, std::memory_order_relaxed);
}

void CountCameraPicture() {
  if (Counts* c = Mapped()) c->camera.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kz::media
