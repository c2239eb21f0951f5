// Observation points of the engine for tests and benchmarks: what a channel
// encoded, before transport, and what arrived.
#pragma once

#include <functional>

#include "components/media/H264Encoder.h"
#include "components/media/RtpPacket.h"
#include "components/media/VideoFrame.h"
#include "platform/core/WinTypes.h"

namespace kz::media {

using EncodedObserver = std::function<void(WORD mediaId, const EncodedPacket& packet)>;
// One observer for the process; empty function to remove it. Called on the
// capture thread.
void SetEncodedObserver(EncodedObserver observer);

// Every picture decoded from a received stream, before its renderer converts
// it (capture time in VideoFrame::captured). Called on the decoding thread.
using DecodedObserver = std::function<void(WORD mediaId, const FramePtr& picture)>;
void SetDecodedObserver(DecodedObserver observer);

// Every audio packet received, before its jitter buffer (the RTP header).
// Called on the transport thread.
using ReceivedAudioObserver = std::function<void(WORD mediaId, const RtpHeader& header)>;
void SetReceivedAudioObserver(ReceivedAudioObserver observer);

}  // namespace kz::media
