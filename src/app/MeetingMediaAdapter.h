// The meeting window's media operations over the media device manager and the
// media engine's device lists.
#pragma once

#include "app/MeetingMedia.h"

// Declared outside the namespace: inside kz::app the name would mean another class,
// kz::app::XMediaManager.
class XMediaManager;

namespace kz::app {

class XMeetingMediaAdapter : public IMeetingMedia {
 public:
  explicit XMeetingMediaAdapter(XMediaManager* manager) : m_pManager(manager) {}
  int SpeakerCount() override;
  int MicCount() override;
  int CameraCount() override;
  void StartCapture() override;
  bool HasAudioControl() override;
  void* AudioControl() override;
  void OpenPlayer(int device) override;
  void ClosePlayer() override;
  void OpenCapture(int device) override;
  void CloseCapture() override;
  QString EndpointId(int flow, int index) override;
  int EndpointIndex(int flow, const QString& id) override;
  int GetStatistics(BYTE* buffer, int capacity) override;
  void GetStatTotals(UINT64* four, bool reset) override;
  void EnableAudioSend(bool on) override;
  void CheckCameraState() override;
  // This implementation ignores the count.
  void CaptureInsertedDevices(int count) override;
  void CheckRemovedDevices() override;
  void DestroyMedia() override;
  void SetRecordHandler(bool on, IRecordHandler* handler) override;

 private:
  // Borrowed, not owned: nothing here deletes it, so the manager has to outlive the adapter. It is
  // set once and may be null, which the methods test for before use.
  XMediaManager* m_pManager;
};

}  // namespace kz::app
