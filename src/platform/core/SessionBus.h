// Whether this process can reach a desktop session bus, and what to do where
// it certainly cannot.
#pragma once

namespace kz::sessionbus {

// What the D-Bus library looks at before it starts a bus of its own.
struct Environment {
  const char* address = nullptr;     // DBUS_SESSION_BUS_ADDRESS
  const char* runtimeDir = nullptr;  // XDG_RUNTIME_DIR
  const char* display = nullptr;     // DISPLAY
  bool runtimeBusExists = false;     // $XDG_RUNTIME_DIR/bus is there
  bool launcherInstalled = false;    // dbus-launch is installed
};

// True when no session bus is named or kept in the runtime folder and the
// library would fork this process to run a launcher that is not installed
// (on X11 it launches one for the display): the attempt can only fail.
bool LaunchIsDoomed(const Environment& env);

// Where the launch is doomed, names a bus address that does not exist, so
// that the first use of the bus (Qt's accessibility bridge) fails at once
// instead of forking the whole client for nothing; the fork copies the
// process's page tables while every other thread's page faults wait. Call
// first thing in main, before any thread starts. True when it did.
bool ForgoDoomedLaunch();

// False when no session bus can be reached: none named, none in the runtime
// folder, or the address ForgoDoomedLaunch set.
bool MayBeReached();

}  // namespace kz::sessionbus
