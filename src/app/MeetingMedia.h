// The media operations the meeting window calls itself (device counts, the
// audio devices after a hardware change, cameras, statistics, the end of the
// devices at close). The application gives the adapter over the media device
// manager and the media engine; tests give a recording fake.
#pragma once

#include <QString>

#include "platform/core/WinTypes.h"

class IRecordHandler;

namespace kz::app {

class IMeetingMedia {
 public:
  virtual ~IMeetingMedia() = default;
  // The engine's device counts: speakers (render), microphones (capture), cameras.
  virtual int SpeakerCount() = 0;
  virtual int MicCount() = 0;
  virtual int CameraCount() = 0;
  virtual void StartCapture() = 0;
  // The engine's audio control exists (nothing audio happens without it).
  virtual bool HasAudioControl() = 0;
  virtual void* AudioControl() = 0;
  virtual void OpenPlayer(int device) = 0;
  virtual void ClosePlayer() = 0;
  virtual void OpenCapture(int device) = 0;
  virtual void CloseCapture() = 0;
  // Endpoint id of device index (flow 1 capture, 2 render), or the index of
  // an endpoint id (-2 when absent).
  virtual QString EndpointId(int flow, int index) = 0;
  virtual int EndpointIndex(int flow, const QString& id) = 0;
  // Statistics record of the engine (at most capacity bytes); returns the length.
  virtual int GetStatistics(BYTE* buffer, int capacity) = 0;
  // Adds every media object's byte totals (sent video, received video, sent
  // audio, received audio) to four; reset clears the objects' own totals.
  virtual void GetStatTotals(UINT64* four, bool reset) = 0;
  virtual void EnableAudioSend(bool on) = 0;
  virtual void CheckCameraState() = 0;
  virtual void CaptureInsertedDevices(int count) = 0;
  virtual void CheckRemovedDevices() = 0;
  virtual void DestroyMedia() = 0;
  // Hands the local recording's audio sink to the engine (null: take it away).
  virtual void SetRecordHandler(bool on, IRecordHandler* handler) = 0;
};

class XMeetingMediaAdapter;

}  // namespace kz::app
