/*
 * Carries the meeting window's media requests to the media manager and reads the device counts
 * from free functions. The counts work without a manager; the other calls first test m_pManager
 * and, when it is null, do nothing or return a neutral value such as null, an empty id or 0.
 * Opening and closing a device also needs the manager's audio control, which may be null too. The
 * adapter keeps no state besides that one pointer.
 */
#include "app/MeetingMediaAdapter.h"

#include "components/media/AudioControl.h"
#include "components/media/MediaEngine.h"
#include "media/MediaManager.h"

namespace kz::app {

int XMeetingMediaAdapter::SpeakerCount() {
  return ::GetAudioPlayerCount();
}
int XMeetingMediaAdapter::MicCount() {
  return ::GetAudioCaptureCount();
}
int XMeetingMediaAdapter::CameraCount() {
  return ::GetCameraCount();
}
void XMeetingMediaAdapter::StartCapture() {
  if (m_pManager != nullptr) m_pManager->StartCapture();
}
bool XMeetingMediaAdapter::HasAudioControl() {
  return AudioControl() != nullptr;
}
// The pointer loses its type here: a caller has to cast it back to the type GetAudioControl()
// returns before using it.
void* XMeetingMediaAdapter::AudioControl() {
  return m_pManager != nullptr ? m_pManager->GetAudioControl() : nullptr;
}
void XMeetingMediaAdapter::OpenPlayer(int device) {
  if (IAudioControl* a = m_pManager != nullptr ? m_pManager->GetAudioControl() : nullptr) a->OpenPlayer(device);
}
void XMeetingMediaAdapter::ClosePlayer() {
  if (IAudioControl* a = m_pManager != nullptr ? m_pManager->GetAudioControl() : nullptr) a->ClosePlayer();
}
void XMeetingMediaAdapter::OpenCapture(int device) {
  if (IAudioControl* a = m_pManager != nullptr ? m_pManager->GetAudioControl() : nullptr) a->OpenCapture(device);
}
void XMeetingMediaAdapter::CloseCapture() {
  if (IAudioControl* a = m_pManager != nullptr ? m_pManager->GetAudioControl() : nullptr) a->CloseCapture();
}
QString XMeetingMediaAdapter::EndpointId(int flow, int index) {
  QString id;
  if (m_pManager != nullptr) m_pManager->MatchAudioEndpoint(id, index, flow, 1);
  return id;
}
int XMeetingMediaAdapter::EndpointIndex(int flow, const QString& id) {
  // The matching call may write to its string, as EndpointId() relies on, so the const id is
  // copied first.
  QString copy = id;
  // The caller gets -2 when there is no manager to ask.
  int index = -2;
  if (m_pManager != nullptr) m_pManager->MatchAudioEndpoint(copy, index, flow, 2);
  return index;
}
int XMeetingMediaAdapter::GetStatistics(BYTE* buffer, int capacity) {
  int bytes = 0;
  if (m_pManager != nullptr) m_pManager->GetStatistics(buffer, capacity, &bytes);
  return bytes;
}
void XMeetingMediaAdapter::GetStatTotals(UINT64* four, bool reset) {
  // Nothing here clears the counters, so the caller sets their start values; without a manager
  // they stay as passed in.
  if (m_pManager == nullptr || four == nullptr) return;
  IMediaControl** media = m_pManager->GetMediaControls();
  // Every object adds its own totals to the same four counters.
  for (int i = 0; i < kMediaChannels; ++i)
    if (media[i] != nullptr) media[i]->GetStatTotals(&four[0], &four[1], &four[2], &four[3], reset);
}
void XMeetingMediaAdapter::EnableAudioSend(bool on) {
  if (m_pManager != nullptr) m_pManager->EnableAudioSend(on ? 1 : 0);
}
void XMeetingMediaAdapter::CheckCameraState() {
  if (m_pManager != nullptr) m_pManager->CheckCameraState();
}
void XMeetingMediaAdapter::CaptureInsertedDevices(int) {
  if (m_pManager != nullptr) m_pManager->CaptureInsertedDevices();
}
void XMeetingMediaAdapter::CheckRemovedDevices() {
  if (m_pManager != nullptr) m_pManager->CheckRemovedDevices();
}
void XMeetingMediaAdapter::DestroyMedia() {
  if (m_pManager != nullptr) m_pManager->DestroyMedia();
}

void XMeetingMediaAdapter::SetRecordHandler(bool on, IRecordHandler* handler) {
  if (m_pManager != nullptr) m_pManager->SetRecordHandler(on, handler);
}

}  // namespace kz::app
