#include "platform/core/SessionBus.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kz::sessionbus {

namespace {

// A path under /dev/null cannot be a socket: connecting fails with ENOTDIR.
constexpr const char* kNoBus = "unix:path=/dev/null/no-session-bus";
// Where the D-Bus library runs its launcher from (built into the library).
constexpr const char* kLauncher = "/usr/bin/dbus-launch";

bool Empty(const char* s) { return s == nullptr || *s == '\0'; }

bool RuntimeBusExists(const char* runtimeDir) {
  if (Empty(runtimeDir)) return false;
  const std::string path = std::string(runtimeDir) + "/bus";
  return access(path.c_str(), F_OK) == 0;
}

}  // namespace

bool LaunchIsDoomed(const Environment& env) {
  if (!Empty(env.address)) return false;
  if (!Empty(env.runtimeDir) && env.runtimeBusExists) return false;
  // Without a display the library does not try to launch at all.
  if (Empty(env.display)) return false;
  return !env.launcherInstalled;
}

bool ForgoDoomedLaunch() {
  Environment env;
  env.address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  env.runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  env.display = std::getenv("DISPLAY");
  env.runtimeBusExists = RuntimeBusExists(env.runtimeDir);
  env.launcherInstalled = access(kLauncher, X_OK) == 0;
  if (!LaunchIsDoomed(env)) return false;
  return setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 0) == 0;
}

bool MayBeReached() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!Empty(address)) return std::strcmp(address, kNoBus) != 0;
  return RuntimeBusExists(std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace kz::sessionbus
