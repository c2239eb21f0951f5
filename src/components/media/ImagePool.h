#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kz::media {

// Converted pictures of one size, reused: a picture comes back when its last
// holder (a window, the renderer or viewer that filled it) lets go, on
// whichever thread. A fresh image per picture costs an allocation, the
// kernel's zeroed pages and a page fault per 4 KiB (above the allocator's
// mapping threshold also a map and an unmap, on the GUI thread that lets it
// go). The pool may go before its pictures.
//
// It keeps one image back, no more: a window paints one picture while the
// next is converted, so a stream that the window keeps up with needs two
// images in all, the one given back being taken for the picture after next.
// Images made while the window fell behind (pictures waiting for their turn)
// are freed as they come back.
class ImagePool {
 public:
  static constexpr std::size_t kSpares = 1;
  // An RGB32 image of that size; what it holds is left from its last use.
  QImage Take(QSize size);
  // Frees the images kept back (the window draws for itself for now).
  void Release();
  // Images made so far, and those kept back now (benchmarks and tests).
  std::uint64_t Made() const;
  std::size_t Spares() const;

 private:
  struct Shelf {
    std::mutex lock;
    QSize size;
    std::vector<uchar*> spare;
    std::uint64_t made = 0;
    ~Shelf();
  };
  struct Loan;
  static void GiveBack(void* loan);
  std::shared_ptr<Shelf> m_shelf = std::make_shared<Shelf>();
};

}  // namespace kz::media
