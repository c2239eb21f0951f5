// The yardstick of bench-remote: a plain Qt Widgets program that shows
// remote pictures the way any Qt program would. One widget per tile, at the
// sizes given, in a window of its own; a thread per tile makes a 640x480
// picture at 30 frames/s (its decoder's place), scales it to the widget's
// size into a new image and hands it over with a queued call; the GUI thread
// draws it 1:1. After a second, it measures over SECONDS its GUI thread's
// time on a processor and the whole process's, and the pictures handed over
// and painted (a picture replaced before its paint is not painted; one
// painted again counts once), and prints them.
// Usage: bench_remote_plain SECONDS WxH [WxH...]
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
#include <thread>
#include <vector>

#include "components/media/SwScaleLibrary.h"
#include "components/media/VideoFrame.h"

namespace {

constexpr int kSourceW = 640, kSourceH = 480;
constexpr auto kFrame = std::chrono::microseconds(1000000 / 30);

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
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS WxH [WxH...]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const double seconds = std::atof(argv[1]);
  std::vector<QSize> sizes;
  for (int i = 2; i < argc; ++i) {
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

  auto source = kz::media::VideoFrame::MakeI420(kSourceW, kSourceH);
  for (int y = 0; y < kSourceH; ++y)
    for (int xx = 0; xx < kSourceW; ++xx)
      source->Y()[y * kSourceW + xx] = static_cast<uint8_t>((xx * 7 + y * 3) & 0xFF);
  std::fill(source->U(), source->U() + kSourceW * kSourceH / 4, uint8_t{90});
  std::fill(source->V(), source->V() + kSourceW * kSourceH / 4, uint8_t{160});

  std::atomic<bool> stop{false};
  std::atomic<long> pushed{0};
  std::vector<std::thread> feeders;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    feeders.emplace_back([&, i] {
      PlainTile* tile = tiles[i];
      const QSize size = sizes[i];
      SwsContext* sws = nullptr;
      // Independent senders: their pictures spread over the frame time.
      auto next = start + kFrame * static_cast<int>(i) / static_cast<int>(tiles.size());
      while (!stop) {
        std::this_thread::sleep_until(next);
        next += kFrame;
        QImage picture(size, QImage::Format_RGB32);
        sws = kz::swscale::sws_getCachedContext(sws, kSourceW, kSourceH, AV_PIX_FMT_YUV420P, size.width(),
                                                size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                                nullptr, nullptr);
        const uint8_t* src[3] = {source->Y(), source->U(), source->V()};
        const int srcStride[3] = {kSourceW, kSourceW / 2, kSourceW / 2};
        uint8_t* dst[1] = {picture.bits()};
        const int dstStride[1] = {static_cast<int>(picture.bytesPerLine())};
        kz::swscale::sws_scale(sws, src, srcStride, 0, kSourceH, dst, dstStride);
        QMetaObject::invokeMethod(
            tile, [tile, picture] { tile->Show(picture); }, Qt::QueuedConnection);
        ++pushed;
      }
      kz::swscale::sws_freeContext(sws);
    });
  }
  RunFor(1000);
  long paints0 = 0;
  for (PlainTile* t : tiles) paints0 += t->Paints();
  const long pushed0 = pushed;
  const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double all0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  RunFor(static_cast<int>(seconds * 1000));
  const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  const double all = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0;
  long painted = -paints0;
  for (PlainTile* t : tiles) painted += t->Paints();
  const long made = pushed - pushed0;
  stop = true;
  for (auto& t : feeders) t.join();
  std::printf("plain gui_us %.0f process_us %.0f painted %ld pushed %ld\n", cpu * 1e6, all * 1e6, painted,
              made);
  return 0;
}
