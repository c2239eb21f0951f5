#include "components/media/CameraControls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "components/media/V4l2Camera.h"
#include "platform/core/Log.h"

namespace kz::media {

namespace {

int ToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

QString NameOf(const char* raw, std::size_t capacity) {
  return QString::fromUtf8(raw, static_cast<qsizetype>(strnlen(raw, capacity)));
}

// Only what a page can offer and S_CTRL can write; 64-bit, string, bitmask
// and compound controls are left out.
bool KindOf(std::uint32_t type, CameraControl::Kind* kind) {
  switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
      *kind = CameraControl::Kind::Integer;
      return true;
    case V4L2_CTRL_TYPE_BOOLEAN:
      *kind = CameraControl::Kind::Boolean;
      return true;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
      *kind = CameraControl::Kind::Menu;
      return true;
    case V4L2_CTRL_TYPE_BUTTON:
      *kind = CameraControl::Kind::Button;
      return true;
    default:
      return false;
  }
}

PropertyPageOpener g_opener;

// What one listing may ask of a driver: the page reads the list on the GUI
// thread, so a driver that reports endless controls or menu entries must not
// keep it there. Real cameras stay far below (a UVC camera: about 20 controls
// and 30 menu entries, some 60 queries).
constexpr int kMaxControls = 256;
constexpr std::int64_t kMenuSpan = 256;
constexpr int kMaxQueries = 2048;
// An answered id without the request flags a driver could echo.
constexpr std::uint32_t kIdBits = ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);

}  // namespace

std::unique_ptr<V4l2Controls> V4l2Controls::Open(const QString& path) {
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    LOG_WARN("camera settings: cannot open %s (%s)", path.toUtf8().constData(), std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<V4l2Controls>(
      [fd](unsigned long request, void* arg) { return Xioctl(fd, request, arg); }, fd);
}

V4l2Controls::V4l2Controls(Ioctl ioctl, int fd) : m_ioctl(std::move(ioctl)), m_fd(fd) {}

V4l2Controls::~V4l2Controls() {
  if (m_fd >= 0) ::close(m_fd);
}

bool V4l2Controls::Describe(std::uint32_t id, CameraControl* out, std::uint32_t* next,
                            std::uint32_t* typeOut) {
  std::uint32_t type = 0, flags = 0;
  if (m_extended) {
    v4l2_query_ext_ctrl q{};
    q.id = id;
    if (m_ioctl(VIDIOC_QUERY_EXT_CTRL, &q) == 0) {
      out->name = NameOf(q.name, sizeof q.name);
      out->minimum = ToInt(q.minimum);
      out->maximum = ToInt(q.maximum);
      out->step = static_cast<int>(std::clamp<std::uint64_t>(q.step, 1, INT_MAX));
      out->defaultValue = ToInt(q.default_value);
      type = q.type;
      flags = q.flags;
      *next = q.id & kIdBits;
      // A range wholly outside int holds no value the control call can carry.
      if (q.minimum > INT_MAX || q.maximum < INT_MIN) flags |= V4L2_CTRL_FLAG_DISABLED;
    } else if (errno == ENOTTY) {
      // A driver older than the extended query: ask again the old way.
      m_extended = false;
      return Describe(id, out, next, typeOut);
    } else {
      return false;
    }
  } else {
    v4l2_queryctrl q{};
    q.id = id;
    if (m_ioctl(VIDIOC_QUERYCTRL, &q) != 0) return false;
    out->name = NameOf(reinterpret_cast<const char*>(q.name), sizeof q.name);
    out->minimum = q.minimum;
    out->maximum = q.maximum;
    out->step = std::max(1, q.step);
    out->defaultValue = q.default_value;
    type = q.type;
    flags = q.flags;
    *next = q.id & kIdBits;
  }
  out->id = *next;
  out->inactive = (flags & (V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED)) != 0;
  out->readOnly = (flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
  // Disabled controls and class headings are listed but mean nothing here.
  if ((flags & V4L2_CTRL_FLAG_DISABLED) != 0 || type == V4L2_CTRL_TYPE_CTRL_CLASS) out->id = 0;
  if (out->id != 0 && !KindOf(type, &out->kind)) out->id = 0;
  if (out->id != 0 && (flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0) out->kind = CameraControl::Kind::Button;
  *typeOut = type;
  return true;
}

void V4l2Controls::ReadMenu(CameraControl& control, bool numbers, int* budget) {
  control.step = 1;
  // Menus are short; a range of millions is a driver's fault, not a menu.
  // Counted in 64 bits: a range that ends at the largest int must not wrap.
  const std::int64_t first = std::max(0, control.minimum);
  const std::int64_t last = std::min<std::int64_t>(control.maximum, first + kMenuSpan - 1);
  for (std::int64_t index = first; index <= last && *budget > 0; ++index) {
    --*budget;
    v4l2_querymenu m{};
    m.id = control.id;
    m.index = static_cast<std::uint32_t>(index);
    // Drivers leave holes in a menu: an index they refuse is no entry.
    if (m_ioctl(VIDIOC_QUERYMENU, &m) != 0) continue;
    control.items.emplace_back(static_cast<int>(index),
                               numbers ? QString::number(static_cast<qlonglong>(m.value))
                                       : NameOf(reinterpret_cast<const char*>(m.name), sizeof m.name));
    if (control.items.size() >= 64) break;
  }
}

bool V4l2Controls::Read(CameraControl& control) {
  if (control.kind == CameraControl::Kind::Button) return true;
  v4l2_control c{};
  c.id = control.id;
  if (m_ioctl(VIDIOC_G_CTRL, &c) != 0) return false;
  control.value = c.value;
  return true;
}

std::vector<CameraControl> V4l2Controls::List() {
  std::vector<CameraControl> list;
  std::uint32_t id = V4L2_CTRL_FLAG_NEXT_CTRL;
  // A driver that repeats itself or never ends must not keep the page waiting.
  int budget = kMaxQueries;
  for (int guard = 0; guard < kMaxControls && budget > 0; ++guard) {
    CameraControl c;
    std::uint32_t next = 0, type = 0;
    --budget;
    if (!Describe(id, &c, &next, &type)) break;
    // Ids come in rising order; one that does not rise is a repeat.
    if ((next & ~V4L2_CTRL_FLAG_NEXT_CTRL) <= (id & ~V4L2_CTRL_FLAG_NEXT_CTRL)) break;
    if (c.id != 0 && c.maximum >= c.minimum) {
      if (c.kind == CameraControl::Kind::Menu) ReadMenu(c, type == V4L2_CTRL_TYPE_INTEGER_MENU, &budget);
      if (c.kind != CameraControl::Kind::Menu || !c.items.empty()) {
        if (budget <= 0 || !Read(c)) c.value = c.defaultValue;
        --budget;
        list.push_back(std::move(c));
      }
    }
    id = next | V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return list;
}

int V4l2Controls::Fit(const CameraControl& control, int value) {
  if (control.kind == CameraControl::Kind::Boolean) return value != 0 ? 1 : 0;
  if (control.kind == CameraControl::Kind::Button) return 0;
  if (control.maximum < control.minimum) return control.minimum;
  const std::int64_t v = std::clamp<std::int64_t>(value, control.minimum, control.maximum);
  if (control.kind == CameraControl::Kind::Menu || control.step <= 1) return static_cast<int>(v);
  const std::int64_t steps = (v - control.minimum + control.step / 2) / control.step;
  std::int64_t fitted = control.minimum + steps * control.step;
  if (fitted > control.maximum) fitted -= control.step;
  return static_cast<int>(fitted);
}

bool V4l2Controls::Set(std::uint32_t id, int value) {
  CameraControl control;
  std::uint32_t found = 0, type = 0;
  if (!Describe(id, &control, &found, &type) || control.id != id) return false;
  if (control.readOnly) return false;
  v4l2_control c{};
  c.id = id;
  c.value = Fit(control, value);
  if (m_ioctl(VIDIOC_S_CTRL, &c) != 0) {
    LOG_WARN("camera settings: %s = %d refused (%s)", control.name.toUtf8().constData(), c.value,
             std::strerror(errno));
    return false;
  }
  return true;
}

std::unique_ptr<ICameraControls> OpenCameraControls(const QString& path) {
  // The synthetic cameras ("synthetic:camN") have no driver behind them.
  if (path.isEmpty() || path.startsWith(QLatin1String("synthetic:"))) return nullptr;
  return V4l2Controls::Open(path);
}

void SetPropertyPageOpener(PropertyPageOpener opener) {
  g_opener = std::move(opener);
}

void OpenPropertyPage(HWND32 parent, std::shared_ptr<ICameraControls> controls) {
  if (g_opener) g_opener(parent, std::move(controls));
}

}  // namespace kz::media
