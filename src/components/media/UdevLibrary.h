// The udev calls of the camera hot-plug monitor, through libudev opened on the
// first call: the monitor starts when a camera is opened or a window asks for
// arrivals, never at start-up. Without the library every call fails as
// without udev.
#pragma once

#include <libudev.h>

#include <cerrno>

#include "platform/core/LazyModule.h"

namespace kz::udevlib {

// decltype in the wrappers below gives F from the header without calling the function, so the
// program needs no link to libudev.
template <class F>
F* Fn(const char* symbol) {
  return kz::module::SystemFunction<F>("libudev.so.1", symbol);
}

// The static pointer is looked up once, on the first call, and a failed lookup is kept too: later
// calls do not try again.
inline udev* udev_new() {
  static auto* const f = Fn<decltype(::udev_new)>("udev_new");
  return f ? f() : nullptr;
}

// Null is accepted, so clean-up code can pass a context that was never made.
inline udev* udev_unref(udev* ctx) {
  static auto* const f = Fn<decltype(::udev_unref)>("udev_unref");
  return f && ctx ? f(ctx) : nullptr;
}

inline udev_monitor* udev_monitor_new_from_netlink(udev* ctx, const char* name) {
  static auto* const f = Fn<decltype(::udev_monitor_new_from_netlink)>("udev_monitor_new_from_netlink");
  return f ? f(ctx, name) : nullptr;
}

inline udev_monitor* udev_monitor_unref(udev_monitor* mon) {
  static auto* const f = Fn<decltype(::udev_monitor_unref)>("udev_monitor_unref");
  return f && mon ? f(mon) : nullptr;
}

// -ENOSYS keeps libudev's convention of negative error codes, so a caller's test for failure also
// covers the absent library.
inline int udev_monitor_filter_add_match_subsystem_devtype(udev_monitor* mon, const char* subsystem,
                                                           const char* devtype) {
  static auto* const f = Fn<decltype(::udev_monitor_filter_add_match_subsystem_devtype)>(
      "udev_monitor_filter_add_match_subsystem_devtype");
  return f ? f(mon, subsystem, devtype) : -ENOSYS;
}

inline int udev_monitor_enable_receiving(udev_monitor* mon) {
  static auto* const f = Fn<decltype(::udev_monitor_enable_receiving)>("udev_monitor_enable_receiving");
  return f ? f(mon) : -ENOSYS;
}

// -1 is no valid descriptor; a caller has to check it before polling.
inline int udev_monitor_get_fd(udev_monitor* mon) {
  static auto* const f = Fn<decltype(::udev_monitor_get_fd)>("udev_monitor_get_fd");
  return f ? f(mon) : -1;
}

// The caller owns the returned device and releases it with udev_device_unref.
inline udev_device* udev_monitor_receive_device(udev_monitor* mon) {
  static auto* const f = Fn<decltype(::udev_monitor_receive_device)>("udev_monitor_receive_device");
  return f ? f(mon) : nullptr;
}

// The string belongs to the device and must be copied if it is needed after the unref.
inline const char* udev_device_get_action(udev_device* dev) {
  static auto* const f = Fn<decltype(::udev_device_get_action)>("udev_device_get_action");
  return f ? f(dev) : nullptr;
}

// Null also for a device that has no node under /dev; the string lives as long as the device.
inline const char* udev_device_get_devnode(udev_device* dev) {
  static auto* const f = Fn<decltype(::udev_device_get_devnode)>("udev_device_get_devnode");
  return f ? f(dev) : nullptr;
}

inline udev_device* udev_device_unref(udev_device* dev) {
  static auto* const f = Fn<decltype(::udev_device_unref)>("udev_device_unref");
  return f && dev ? f(dev) : nullptr;
}

}  // namespace kz::udevlib
