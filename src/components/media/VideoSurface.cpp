/*
 * Two process-wide tables, each under its own mutex, map a window handle to the place its pictures
 * go: one holds borrowed surface pointers, the other shares ownership of direct targets.
 */
#include "components/media/VideoSurface.h"

#include <map>
#include <mutex>

namespace kz::media {

namespace {
std::mutex g_surfaceLock;
std::map<HWND32, IVideoSurface*> g_surfaces;
std::mutex g_directLock;
std::map<HWND32, std::shared_ptr<IDirectVideoTarget>> g_direct;
}  // namespace

void RegisterVideoSurface(HWND32 hwnd, IVideoSurface* surface) {
  std::lock_guard lock(g_surfaceLock);
  // Refused arguments leave an earlier entry in place; a valid second registration replaces it.
  if (hwnd == 0 || surface == nullptr) return;
  g_surfaces[hwnd] = surface;
}

void UnregisterVideoSurface(HWND32 hwnd) {
  std::lock_guard lock(g_surfaceLock);
  g_surfaces.erase(hwnd);
}

// Looked up on the GUI thread at every present, so a surface that went away
// in between is simply not painted.
IVideoSurface* FindVideoSurface(HWND32 hwnd) {
  // The lock covers only the lookup, so using the returned raw pointer safely depends on
  // unregistering on the same thread.
  std::lock_guard lock(g_surfaceLock);
  auto it = g_surfaces.find(hwnd);
  return it == g_surfaces.end() ? nullptr : it->second;
}

void RegisterDirectVideoTarget(HWND32 hwnd, std::shared_ptr<IDirectVideoTarget> target) {
  std::lock_guard lock(g_directLock);
  if (hwnd == 0 || !target) return;
  g_direct[hwnd] = std::move(target);
}

void UnregisterDirectVideoTarget(HWND32 hwnd) {
  std::shared_ptr<IDirectVideoTarget> gone;  // released outside the lock
  std::lock_guard lock(g_directLock);
  auto it = g_direct.find(hwnd);
  if (it == g_direct.end()) return;
  // Moved out so that erase does not run the target's destructor under g_directLock.
  gone = std::move(it->second);
  g_direct.erase(it);
}

std::shared_ptr<IDirectVideoTarget> FindDirectVideoTarget(HWND32 hwnd) {
  std::lock_guard lock(g_directLock);
  auto it = g_direct.find(hwnd);
  // The caller's copy keeps the target alive even if it is unregistered meanwhile, so Draw can
  // still run after that.
  return it == g_direct.end() ? nullptr : it->second;
}

}  // namespace kz::media
