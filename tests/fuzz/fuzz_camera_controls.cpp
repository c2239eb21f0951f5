// A camera driver's answers: the input is what a driver says to each control
// query, in the order they are asked (one verdict byte, then the answer's
// fields; an input used up refuses every further query). The list ends after
// a bounded number of queries, holds only controls a page can show (ranges in
// order, menus of entries inside their range) and a value set on a listed
// control reaches the driver inside the range the driver gave for it.
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "components/media/CameraControls.h"

using kz::media::CameraControl;
using kz::media::V4l2Controls;

namespace {

// What one listing may ask (the library's own bound, with the retry of a
// driver that knows only the old query).
constexpr int kMostQueriesPerList = 2048 + 2;

struct Driver {
  const std::uint8_t* data;
  std::size_t size;
  int queries = 0;
  // The last description of a control, as the driver gave it.
  std::uint32_t describedId = 0, describedType = 0, describedFlags = 0;
  std::int64_t describedMin = 0, describedMax = 0;
  bool setSeen = false;

  template <typename T>
  T Take() {
    T v{};
    const std::size_t n = std::min(sizeof v, size);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  void TakeName(char* name, std::size_t capacity) {
    const std::size_t n = std::min<std::size_t>(Take<std::uint8_t>() % (capacity + 1), size);
    std::memcpy(name, data, n);
    data += n;
    size -= n;
  }
  int Refuse(int e) {
    errno = e;
    return -1;
  }
  void Described(std::uint32_t id, std::uint32_t type, std::uint32_t flags, std::int64_t lo,
                 std::int64_t hi) {
    describedId = id;
    describedType = type;
    describedFlags = flags;
    describedMin = lo;
    describedMax = hi;
  }

  int operator()(unsigned long request, void* arg) {
    ++queries;
    if (size == 0) return Refuse(EINVAL);
    const std::uint8_t verdict = Take<std::uint8_t>();
    if (verdict % 8 == 0) return Refuse((verdict & 8) != 0 ? ENOTTY : EINVAL);
    // Types and flags mostly among the real ones, sometimes anything.
    const bool wild = (verdict & 0x80) != 0;
    if (request == VIDIOC_QUERY_EXT_CTRL) {
      auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
      q->id = Take<std::uint32_t>();
      q->type = wild ? Take<std::uint32_t>() : Take<std::uint8_t>() % 10;
      q->minimum = Take<std::int64_t>();
      q->maximum = Take<std::int64_t>();
      q->step = Take<std::uint64_t>();
      q->default_value = Take<std::int64_t>();
      q->flags = wild ? Take<std::uint32_t>() : Take<std::uint8_t>();
      TakeName(q->name, sizeof q->name);
      Described(q->id, q->type, q->flags, q->minimum, q->maximum);
      return 0;
    }
    if (request == VIDIOC_QUERYCTRL) {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      q->id = Take<std::uint32_t>();
      q->type = wild ? Take<std::uint32_t>() : Take<std::uint8_t>() % 10;
      q->minimum = Take<std::int32_t>();
      q->maximum = Take<std::int32_t>();
      q->step = Take<std::int32_t>();
      q->default_value = Take<std::int32_t>();
      q->flags = wild ? Take<std::uint32_t>() : Take<std::uint8_t>();
      TakeName(reinterpret_cast<char*>(q->name), sizeof q->name);
      Described(q->id, q->type, q->flags, q->minimum, q->maximum);
      return 0;
    }
    if (request == VIDIOC_QUERYMENU) {
      auto* m = static_cast<v4l2_querymenu*>(arg);
      if (wild)
        m->value = Take<std::int64_t>();
      else
        TakeName(reinterpret_cast<char*>(m->name), sizeof m->name);
      return 0;
    }
    if (request == VIDIOC_G_CTRL) {
      static_cast<v4l2_control*>(arg)->value = Take<std::int32_t>();
      return 0;
    }
    if (request == VIDIOC_S_CTRL) {
      const auto* c = static_cast<const v4l2_control*>(arg);
      setSeen = true;
      FUZZ_CHECK(c->id == describedId);
      const std::int64_t lo = std::clamp<std::int64_t>(describedMin, INT_MIN, INT_MAX);
      const std::int64_t hi = std::clamp<std::int64_t>(describedMax, INT_MIN, INT_MAX);
      if (describedType == V4L2_CTRL_TYPE_INTEGER && (describedFlags & V4L2_CTRL_FLAG_WRITE_ONLY) == 0 &&
          lo <= hi)
        FUZZ_CHECK(c->value >= lo && c->value <= hi);
      if (describedType == V4L2_CTRL_TYPE_BOOLEAN && (describedFlags & V4L2_CTRL_FLAG_WRITE_ONLY) == 0)
        FUZZ_CHECK(c->value == 0 || c->value == 1);
      return 0;
    }
    return Refuse(ENOTTY);
  }
};

void CheckList(const std::vector<CameraControl>& list) {
  std::uint32_t lastId = 0;
  for (const CameraControl& c : list) {
    FUZZ_CHECK(c.id != 0 && c.id > lastId);
    lastId = c.id;
    FUZZ_CHECK(c.minimum <= c.maximum);
    FUZZ_CHECK(c.step >= 1);
    if (c.kind == CameraControl::Kind::Menu) {
      FUZZ_CHECK(!c.items.empty() && c.items.size() <= 64);
      int last = -1;
      for (const auto& item : c.items) {
        FUZZ_CHECK(item.first > last && item.first >= c.minimum && item.first <= c.maximum);
        last = item.first;
      }
    }
    // Whatever the page asks, the value it would send stays in range.
    for (int asked : {INT_MIN, -1, 0, 1, INT_MAX, c.minimum, c.maximum, c.value}) {
      const int fitted = V4l2Controls::Fit(c, asked);
      if (c.kind == CameraControl::Kind::Integer || c.kind == CameraControl::Kind::Menu)
        FUZZ_CHECK(fitted >= c.minimum && fitted <= c.maximum);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes: which listed control is set, and to what.
  if (size < 6) return 0;
  const std::uint8_t pick = data[0];
  std::int32_t asked;
  std::memcpy(&asked, data + 1, sizeof asked);
  Driver driver{data + 5, size - 5};
  V4l2Controls controls([&driver](unsigned long request, void* arg) { return driver(request, arg); });
  const std::vector<CameraControl> list = controls.List();
  FUZZ_CHECK(driver.queries <= kMostQueriesPerList);
  CheckList(list);
  if (!list.empty()) {
    const CameraControl& c = list[pick % list.size()];
    driver.queries = 0;
    controls.Set(c.id, asked);
    FUZZ_CHECK(driver.queries <= 3);
  }
  // The page reads the list again after a change.
  driver.queries = 0;
  CheckList(controls.List());
  FUZZ_CHECK(driver.queries <= kMostQueriesPerList);
  return 0;
}
