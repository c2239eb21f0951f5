#include "components/media/VideoSurface.h"

#include <map>
#include <mutex>

namespace kz::media {

namespace {
std::mutex g_surfaceLock;
std::map<HWND32, IVideoSurface*> g_surfaces;
}  // namespace

void RegisterVideoSurface(HWND32 hwnd, IVideoSurface* surface) {
  std::lock_guard lock(g_surfaceLock);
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
  std::lock_guard lock(g_surfaceLock);
  auto it = g_surfaces.find(hwnd);
  return it == g_surfaces.end() ? nullptr : it->second;
}

}  // namespace kz::media
