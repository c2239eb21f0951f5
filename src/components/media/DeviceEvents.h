// Device arrival notice for the main window: on this platform the engine
// watches udev (and the synthetic devices) and posts msg to hwnd when a
// camera appears. Removal of a capturing camera goes to the window given to
// IVideoLocalControl::SetRemovalNotify instead.
#pragma once

#include "platform/core/WinTypes.h"

namespace kz::media {

// hwnd 0 stops the notices.
void SetCameraArrivalNotify(HWND32 hwnd, UINT msg);

}  // namespace kz::media
