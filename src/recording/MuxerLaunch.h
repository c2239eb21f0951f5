// Starting the muxer program and finding recordings that were never muxed.
// Blocking calls: run them on a worker thread, never on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "recording/Mp4Mux.h"

namespace kz::recording {

enum MuxerExit { kMuxOk = 0, kMuxFailed = 1, kMuxUsage = 2, kMuxBusy = 3, kMuxNotStarted = -1 };

// Runs the muxer with the four paths as arguments (no shell) and waits for
// it; its exit code, or kMuxNotStarted.
int RunMuxer(const std::string& muxerPath, const MuxInputs& in);

// Pieces in the folder that have no MP4 yet: recordings cut by a crash, a
// kill or a full disk, and ones whose muxing failed. Pieces still being
// written are in the list too; the muxer refuses them (kMuxBusy).
std::vector<MuxInputs> FindUnmuxedRecordings(const std::string& folder);

}  // namespace kz::recording
