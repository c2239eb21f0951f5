// Capture-to-encoded latency and processor time per frame of one channel:
// synthetic camera -> I420 -> x264 (the engine's settings), at 15 fps for
// 640x360 and 1280x720. Prints figures; asserts nothing.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "components/media/EngineHooks.h"
#include "components/media/MediaEngine.h"
#include "components/media/SyntheticDevices.h"

using namespace kz::media;

namespace {

// Processor time of the whole process, all threads together, so work done off the calling thread
// is counted too.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Run(int width, int height, int frames) {
  std::mutex lock;
  std::condition_variable done;
  std::vector<double> latencyMs;
  size_t bytes = 0;
  // The time is taken before the lock, so a wait for the mutex does not count as latency.
  SetEncodedObserver([&](WORD, const EncodedPacket& p) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard l(lock);
    latencyMs.push_back(std::chrono::duration<double, std::milli>(now - p.captured).count());
    bytes += p.data.size();
    // Packets may still come after the target is met, so the count can pass frames; the figures
    // below divide by the real count.
    if (static_cast<int>(latencyMs.size()) >= frames) done.notify_all();
  });
  IMediaControl* media = CreateMediaControl(MEDIA_KIND_VIDEO);
  double cpu0 = CpuSeconds();
  auto wall0 = std::chrono::steady_clock::now();
  int bitRate = width >= 1280 ? 1200 : 500;
  if (!media->GetVideoLocalControl()->StartCapture(0, 1, 15, 75, bitRate, 85, bitRate, 0, "synthetic:bench",
                                                   width, height, 0)) {
    std::printf("%dx%d: capture did not start (libx264 missing?)\n", width, height);
    DestroyMediaControl(media);
    return;
  }
  {
    std::unique_lock l(lock);
    // Allows the nominal duration plus 10 s: 90 frames at 15 fps give 6 + 10 = 16 s. On a timeout
    // the figures cover the frames that did come.
    done.wait_for(l, std::chrono::seconds(frames / 15 + 10),
                  [&] { return static_cast<int>(latencyMs.size()) >= frames; });
  }
  media->GetVideoLocalControl()->StopCapture();
  double cpu = CpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  DestroyMediaControl(media);
  // The observer refers to locals of this call, so it is cleared before they go out of scope.
  SetEncodedObserver({});

  std::lock_guard l(lock);
  // With no samples, the mean would divide by zero and back() would read an empty vector.
  if (latencyMs.empty()) return;
  std::vector<double> sorted = latencyMs;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0;
  for (double v : sorted) mean += v;
  mean /= sorted.size();
  size_t n = sorted.size();
  // With n = 90 the median is sorted[45], the upper of the two middle values, and p95 is
  // sorted[85]. The load can pass 100% when several threads run at once.
  std::printf(
      "%4dx%-4d @15fps  frames %3zu  latency ms: mean %6.2f  median %6.2f  p95 %6.2f  max %6.2f  "
      "cpu ms/frame %6.2f  cpu load %5.1f%%  stream %6.0f kbit/s\n",
      width, height, n, mean, sorted[n / 2], sorted[std::min(n - 1, n * 95 / 100)], sorted.back(),
      cpu * 1000 / n, 100 * cpu / wall, bytes * 8 / wall / 1000);
}

}  // namespace

int main() {
  SetDeviceSource(DeviceSource::Synthetic);
  PlugSyntheticCamera("bench", "Bench Camera");
  Run(640, 360, 90);
  Run(1280, 720, 90);
  return 0;
}
