// The settings a camera's driver offers (brightness, contrast, exposure and
// whatever else it reports), read and written one at a time. The capture
// driver's settings page shows them and applies each change at once.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kz::media {

struct CameraControl {
  enum class Kind { Integer, Boolean, Menu, Button };
  std::uint32_t id = 0;
  QString name;
  Kind kind = Kind::Integer;
  int minimum = 0;
  int maximum = 0;
  int step = 1;
  int defaultValue = 0;
  int value = 0;
  // The driver greys out a control that another one governs at the moment
  // (manual exposure while automatic exposure is on).
  bool inactive = false;
  bool readOnly = false;
  // Menu entries the driver names: (value, name).
  std::vector<std::pair<int, QString>> items;
};

class ICameraControls {
 public:
  virtual ~ICameraControls() = default;
  // The controls as the driver reports them now, with their current values.
  virtual std::vector<CameraControl> List() = 0;
  // Applies one value (brought into the control's range and step first);
  // false when the driver refuses it.
  virtual bool Set(std::uint32_t id, int value) = 0;
};

// The controls of a V4L2 capture device, on a descriptor of their own so that
// they can be changed while the camera captures.
class V4l2Controls final : public ICameraControls {
 public:
  using Ioctl = std::function<int(unsigned long request, void* arg)>;
  // Null when the path is no device that can be opened.
  static std::unique_ptr<V4l2Controls> Open(const QString& path);
  // Talks to the driver through ioctl (tests give a driver of their own).
  explicit V4l2Controls(Ioctl ioctl, int fd = -1);
  ~V4l2Controls() override;
  V4l2Controls(const V4l2Controls&) = delete;
  V4l2Controls& operator=(const V4l2Controls&) = delete;

  std::vector<CameraControl> List() override;
  bool Set(std::uint32_t id, int value) override;

  // A value brought into a control's range, on its step from the minimum.
  static int Fit(const CameraControl& control, int value);

 private:
  // One control by id (with V4L2_CTRL_FLAG_NEXT_CTRL: the one after it); its
  // id stays 0 when the page has no use for it.
  bool Describe(std::uint32_t id, CameraControl* out, std::uint32_t* next, std::uint32_t* type);
  // Asks for the menu's entries while budget (driver queries) lasts.
  void ReadMenu(CameraControl& control, bool numbers, int* budget);
  bool Read(CameraControl& control);

  Ioctl m_ioctl;
  int m_fd;
  // The driver answers the extended query (newer drivers) or only the old one.
  bool m_extended = true;
};

// The settings of the camera at path: none for a synthetic camera or a device
// that cannot be opened.
std::unique_ptr<ICameraControls> OpenCameraControls(const QString& path);

// The window layer shows the page; the engine only hands it the camera's
// controls (null when the camera reports none). Called on the GUI thread.
using PropertyPageOpener = std::function<void(HWND32 parent, std::shared_ptr<ICameraControls> controls)>;
void SetPropertyPageOpener(PropertyPageOpener opener);
void OpenPropertyPage(HWND32 parent, std::shared_ptr<ICameraControls> controls);

}  // namespace kz::media
