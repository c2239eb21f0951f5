// The yardstick of bench-remote and bench-camera: a plain Qt Widgets program
// that shows camera pictures the way any Qt program would. One widget per
// tile, at the sizes given, in a window of its own; a thread per tile takes a
// 640x480 picture (or --source's size) at 30 frames/s, scales it to the widget's size into a new
// image and hands it over with a queued call; the GUI thread draws it 1:1.
// With --decode each thread decodes it first from a camera's H.264 stream
// (the synthetic camera's pattern through the client's encoder and settings,
// encoded before anything is measured) with libavcodec, as a receiver does;
// without, it takes the pattern as the camera drew it, as the own picture
// is shown. After two seconds, it measures over SECONDS its GUI thread's time
// on a processor and the whole process's, and the pictures handed over and
// painted (a picture replaced before its paint is not painted; one painted
// again counts once), and prints them.
// Usage: bench_remote_plain [--decode] [--source WxH] SECONDS WxH [WxH...]
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../common/CameraStream.h"
#include "components/media/CameraSource.h"
#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

namespace {

constexpr int kFps = 30, kKbits = 800;
constexpr auto kFrame = std::chrono::microseconds(1000000 / kFps);

double CpuSeconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class PlainTile : public QWidget {
 public:
  explicit PlainTile(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void Show(const QImage& picture) {
    m_picture = picture;
    update();
  }
  long Paints() const { return m_paints; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    if (m_picture.cacheKey() != m_painted) {
      m_painted = m_picture.cacheKey();
      ++m_paints;
    }
  }

 private:
  QImage m_picture;
  long m_paints = 0;
  qint64 m_painted = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bool decode = false;
  int sourceW = 640, sourceH = 480, first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::string(argv[first]) == "--decode")
      decode = true;
    else if (std::string(argv[first]) == "--source" && first + 1 < argc &&
             std::sscanf(argv[first + 1], "%dx%d", &sourceW, &sourceH) == 2)
      ++first;
  }
  sourceW &= ~1, sourceH &= ~1;
  if (argc < first + 2 || sourceW < 2 || sourceH < 2) {
    std::fprintf(stderr, "usage: %s [--decode] [--source WxH] SECONDS WxH [WxH...]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const double seconds = std::atof(argv[first]);
  std::vector<QSize> sizes;
  for (int i = first + 1; i < argc; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) sizes.emplace_back(w, h);
  }
  QWidget main;
  main.setWindowTitle(QStringLiteral("bench_remote plain"));
  std::vector<PlainTile*> tiles;
  int x = 0, height = 0;
  for (const QSize& s : sizes) {
    auto* tile = new PlainTile(&main);
    tile->setGeometry(x, 0, s.width(), s.height());
    x += s.width() + 2;
    height = std::max(height, s.height());
    tiles.push_back(tile);
  }
  main.resize(std::max(1, x), std::max(1, height));
  main.show();

  // The camera's pictures: its stream, or the pattern as it draws it.
  const auto stream = decode ? bench::EncodeCameraStream(sourceW, sourceH, kFps, kKbits)
                             : std::vector<std::vector<uint8_t>>{};
  if (decode && stream.empty()) {
    std::fprintf(stderr, "no H.264 encoder\n");
    return 1;
  }
  std::vector<kz::media::FramePtr> pattern;
  for (int i = 0; !decode && i < kFps * 2; ++i) {
    auto frame = kz::media::VideoFrame::MakeI420(sourceW, sourceH);
    kz::media::DrawTestPattern(*frame, i);
    pattern.push_back(frame);
  }

  std::atomic<bool> stop{false};
  std::atomic<long> pushed{0};
  std::vector<std::thread> feeders;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    feeders.emplace_back([&, i] {
      PlainTile* tile = tiles[i];
      const QSize size = sizes[i];
      SwsContext* sws = nullptr;
      bench::PlainDecoder decoder;
      // Independent senders: their pictures spread over the frame time.
      auto next = start + kFrame * static_cast<int>(i) / static_cast<int>(tiles.size());
      for (std::size_t n = 0; !stop; ++n) {
        std::this_thread::sleep_until(next);
        next += kFrame;
        const uint8_t* src[3];
        int srcStride[3];
        if (decode) {
          const AVFrame* f = decoder.Decode(stream[n % stream.size()]);
          if (f == nullptr) continue;
          for (int p = 0; p < 3; ++p) src[p] = f->data[p], srcStride[p] = f->linesize[p];
        } else {
          const auto& f = *pattern[n % pattern.size()];
          src[0] = f.Y(), src[1] = f.U(), src[2] = f.V();
          srcStride[0] = sourceW, srcStride[1] = srcStride[2] = sourceW / 2;
        }
        QImage picture(size, QImage::Format_RGB32);
        sws = kz::swscale::sws_getCachedContext(sws, sourceW, sourceH, AV_PIX_FMT_YUV420P, size.width(),
                                                size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                                nullptr, nullptr);
        uint8_t* dst[1] = {picture.bits()};
        const int dstStride[1] = {static_cast<int>(picture.bytesPerLine())};
        kz::swscale::sws_scale(sws, src, srcStride, 0, sourceH, dst, dstStride);
        // Counted before it is handed over: a picture painted was pushed.
        ++pushed;
        QMetaObject::invokeMethod(
            tile, [tile, picture] { tile->Show(picture); }, Qt::QueuedConnection);
      }
      kz::swscale::sws_freeContext(sws);
    });
  }
  RunFor(2000);
  long paints0 = 0;
  for (PlainTile* t : tiles) paints0 += t->Paints();
  const long pushed0 = pushed;
  const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double all0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  RunFor(static_cast<int>(seconds * 1000));
  const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  const double all = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0;
  long paintedAll = 0;
  for (PlainTile* t : tiles) paintedAll += t->Paints();
  // Read after the paints: every picture painted by now is in it.
  const long pushedAll = pushed;
  stop = true;
  for (auto& t : feeders) t.join();
  // In the window: the measure. Since the start: painted never exceeds pushed.
  std::printf("plain gui_us %.0f process_us %.0f painted %ld pushed %ld since_start %ld/%ld\n", cpu * 1e6,
              all * 1e6, paintedAll - paints0, pushedAll - pushed0, paintedAll, pushedAll);
  return 0;
}
