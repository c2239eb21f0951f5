// The libraries a room entry or a recording start needs: FFmpeg's (with the
// codec chain libavcodec pulls in, x264 among it), the picture scaler, udev
// for the camera hot-plug monitor, the sound library and the speech
// processing module. None is loaded for the login window; once a login is
// submitted they are opened on a thread of their own, so that neither the
// camera's start nor a first recording opens them on the GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/LazyModule.h"

namespace kz::media {

// In the order a room entry first wants them, each with its functions.
std::vector<kz::module::Wanted> MeetingLibraries();

// True when the camera's encoder can be opened at once: the codec libraries
// are loaded, or known missing. Never loads and never waits.
bool CodecLibrariesSettled();

// The same for a recording's start (its H.264 and AAC encoders and the
// scaler): libavutil, libavcodec and libswscale.
bool RecordingLibrariesSettled();
// Opens those on a thread of its own, waiting there for a load under way,
// and then calls `then` on that thread.
void WhenRecordingLibrariesSettled(std::function<void()> then);

}  // namespace kz::media
