// Observation points of the engine for tests and benchmarks: what a channel
// encoded, before transport.
#pragma once

#include <functional>

#include "components/media/H264Encoder.h"
#include "platform/core/WinTypes.h"

namespace kz::media {

using EncodedObserver = std::function<void(WORD mediaId, const EncodedPacket& packet)>;
// One observer for the process; empty function to remove it. Called on the
// capture thread.
void SetEncodedObserver(EncodedObserver observer);

}  // namespace kz::media
