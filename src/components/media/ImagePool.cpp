/*
 * Lends pixel buffers wrapped in QImage and gets them back through Qt's cleanup callback. Take
 * reuses a spare or allocates; GiveBack, run when the last QImage sharing the buffer goes, shelves
 * or frees it. The Shelf's mutex guards the state they share.
 */
#include "components/media/ImagePool.h"

#include <cstdlib>

namespace kz::media {

struct ImagePool::Loan {
  // Keeps the shelf and its mutex alive for images returned after the pool is gone.
  std::shared_ptr<Shelf> shelf;
  uchar* data;
  QSize size;
};

ImagePool::Shelf::~Shelf() {
  for (uchar* data : spare) std::free(data);
}

QImage ImagePool::Take(QSize size) {
  if (size.isEmpty()) return {};
  uchar* data = nullptr;
  {
    std::lock_guard lock(m_shelf->lock);
    if (m_shelf->size != size) {
      // Another size: the window changed; the old ones are of no more use.
      for (uchar* old : m_shelf->spare) std::free(old);
      m_shelf->spare.clear();
      m_shelf->size = size;
    }
    if (!m_shelf->spare.empty()) {
      data = m_shelf->spare.back();
      m_shelf->spare.pop_back();
    }
  }
  const qsizetype bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
  if (data == nullptr) {
    // Aligned for the scaler's vector stores.
    const std::size_t bytes =
        (static_cast<std::size_t>(bytesPerLine) * size.height() + 63) & ~std::size_t{63};
    // aligned_alloc wants a multiple of the alignment: 100x3 pixels need 1200 bytes, rounded up to
    // 1216.
    data = static_cast<uchar*>(std::aligned_alloc(64, bytes));
    if (data == nullptr) return {};
    std::lock_guard lock(m_shelf->lock);
    ++m_shelf->made;
  }
  auto* loan = new Loan{m_shelf, data, size};
  return QImage(data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, &ImagePool::GiveBack,
                loan);
}

void ImagePool::GiveBack(void* info) {
  // Declared before the lock, so the mutex is released before what may be the last shelf
  // reference.
  std::unique_ptr<Loan> loan(static_cast<Loan*>(info));
  {
    std::lock_guard lock(loan->shelf->lock);
    // An image lent before a size change fails this test and is freed.
    if (loan->shelf->size == loan->size && loan->shelf->spare.size() < kSpares) {
      loan->shelf->spare.push_back(loan->data);
      return;
    }
  }
  std::free(loan->data);
}

void ImagePool::Release() {
  std::vector<uchar*> spare;
  {
    std::lock_guard lock(m_shelf->lock);
    if (m_shelf->spare.empty()) return;
    // The size stays, so images still lent can be shelved again later.
    spare.swap(m_shelf->spare);
  }
  for (uchar* data : spare) std::free(data);
}

std::uint64_t ImagePool::Made() const {
  std::lock_guard lock(m_shelf->lock);
  return m_shelf->made;
}

std::size_t ImagePool::Spares() const {
  std::lock_guard lock(m_shelf->lock);
  return m_shelf->spare.size();
}

}  // namespace kz::media
