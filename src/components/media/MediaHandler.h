// Callbacks of the media engine. Both are called on the engine's own threads;
// implementations only post work to their GUI thread (or, for the record sink,
// queue the samples), never touch windows.
#pragma once

#include "platform/core/WinTypes.h"

// Connection and notice callbacks of a media object (registered with
// IMediaControl::SetMediaHandler). Slot order is fixed.
class IMediaHandler {
 public:
  // slot 0: the media server answered the connect; value nonzero = connected, 0 = failed.
  virtual void OnMediaServerConnected(int value) = 0;
  // slot 1: the stream (relay) path is ready; value nonzero = ready, 0 = failed.
  virtual void OnStreamServerConnected(int value) = 0;
  // slot 2: notice with an outcome in the second argument (nonzero success).
  virtual void OnMediaNotice2(int kind, int value) = 0;
  // slot 3: a control byte for the local channel of media id (id & 7); the
  // receiver hands it to that channel's IVideoLocalControl::SetControlState.
  virtual void OnVideoControlState(WORD mediaId, BYTE value) = 0;
  // slot 4: notice with an outcome in the second argument.
  virtual void OnMediaNotice4(int kind, int value) = 0;
  // slot 5, 6: notices with an outcome (nonzero success).
  virtual void OnMediaNotice5(int value) = 0;
  virtual void OnMediaNotice6(int value) = 0;
  // slot 7: a 16-bit value in the low word.
  virtual void OnMediaNotice7(int value) = 0;

 protected:
  ~IMediaHandler() = default;
};

// Audio sink for local recording: 16-bit mono PCM at 16 000 Hz of the mixed
// meeting sound, delivered on the engine's audio thread.
class IRecordHandler {
 public:
  // slot 0
  virtual void OnAudioData(int unused, const void* data, int bytes) = 0;
  // slot 1: extra data of the same form; nothing uses it so far.
  virtual void OnExtraData(int /*unused*/, const void* /*data*/, int /*bytes*/) {}

 protected:
  ~IRecordHandler() = default;
};
