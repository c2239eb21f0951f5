/*
 * Carries the media manager's requests to the conference controller, its server client and the
 * main window, and owns the single serial camera controller. The targets are looked up through
 * m_frame at each call; when one is missing, the call does nothing or returns 0, false or null.
 * The camera part has its own order: CreateCameraCtrl replaces the controller, CameraCommand uses
 * it while it exists, and ReleaseCameraCtrl, also run by the destructor, ends it.
 */
#include "media/MediaManagerBinding.h"

#include <iterator>

#include "Common/ConfigManger.h"
#include "components/cs/CsRecords.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "media/CameraCtrl.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/Tick.h"
#include "views/AppShellViews.h"

CMediaManagerBinding::~CMediaManagerBinding() {
  ReleaseCameraCtrl();
}

WORD CMediaManagerBinding::GetMyUserID() {
  return m_frame ? m_frame->GetMyUserID() : 0;
}
int CMediaManagerBinding::GetRoomID() {
  return m_frame ? m_frame->GetRoomID() : 0;
}
bool CMediaManagerBinding::IsMyMediaID(WORD mediaId) {
  return m_frame && m_frame->IsMyMediaID(mediaId);
}

bool CMediaManagerBinding::IsDeviceAdminUser(WORD userId) {
  if (!m_frame) return false;
  // Clearing the low three bits turns any of a participant's eight media ids into the id the user
  // item is looked up by: 43 becomes 40.
  auto user = m_frame->GetUserItem(static_cast<WORD>(userId - (userId & 7)));
  return user && (IsAdminRole(user->byRole) || user->byLeadState == 2);
}

void CMediaManagerBinding::SetMyMediaState(int videoMask, int audioOpen, int videoCount, int v4,
                                           int audioInCount, int v6) {
  if (m_frame) m_frame->SetMyMediaState(videoMask, audioOpen, videoCount, v4, audioInCount, v6);
}

void CMediaManagerBinding::CloseTestVideoOf(WORD mediaId) {
  if (m_frame) m_frame->CloseTestVideoOf(mediaId);
}

void CMediaManagerBinding::OnVideoChannel(WORD mediaId, WORD error, int stream) {
  if (m_frame) m_frame->OnVideoChannel(mediaId, error, stream);
}

IMediaHandler* CMediaManagerBinding::GetMediaHandler() {
  return m_frame;
}

void CMediaManagerBinding::Transmit(WORD toUser, WORD code, const void* data, WORD length) {
  if (m_frame && m_frame->GetConfManager()) m_frame->GetConfManager()->Transmit(toUser, code, data, length);
}

void CMediaManagerBinding::BroadcastVideo(WORD mediaId, BYTE on) {
  if (m_frame && m_frame->GetConfManager()) m_frame->GetConfManager()->BroadcastVideo(mediaId, on);
}

HWND32 CMediaManagerBinding::GetMainWindow() {
  // A handle given to the binding wins; otherwise the controller's present window is asked, and
  // one that is no CMessageTarget yields 0.
  if (m_mainWnd) return m_mainWnd;
  auto* target = m_frame ? dynamic_cast<kz::CMessageTarget*>(m_frame->GetMainWindow()) : nullptr;
  return target ? target->GetSafeHwnd() : 0;
}

bool CMediaManagerBinding::IsVideoBroadcast(WORD mediaId) {
  auto* wnd = m_frame ? m_frame->GetMainWindow() : nullptr;
  return wnd && wnd->IsVideoBroadcast(mediaId);
}

void CMediaManagerBinding::SetRemovedDeviceTimer(BYTE on) {
  if (auto* wnd = m_frame ? m_frame->GetMainWindow() : nullptr) wnd->SetRemovedDeviceTimer(on);
}

void CMediaManagerBinding::ShowAllCamerasFailed() {
  if (auto* wnd = m_frame ? m_frame->GetMainWindow() : nullptr)
    wnd->PopMsg(GetLangText(1), GetLangText(1759), 0, 0, {});
}

bool CMediaManagerBinding::CreateCameraCtrl(int type, int address, int baud, int port) {
  ReleaseCameraCtrl();
  m_pCameraCtrl = CreateJVPTZ(type, address, nullptr);
  // On failure no controller is left, since the former one is already released.
  if (!m_pCameraCtrl) return false;
  m_pCameraCtrl->SetBaud(baud);
  m_pCameraCtrl->OpenPort(port);
  return true;
}

void CMediaManagerBinding::ReleaseCameraCtrl() {
  // The pointer is null afterwards, so a second release and later commands do nothing.
  if (m_pCameraCtrl) ReleaseJVPTZ(&m_pCameraCtrl);
  m_pCameraCtrl = nullptr;
}

void CMediaManagerBinding::CameraCommand(int command) {
  if (!m_pCameraCtrl) return;
  // Commands 1..6 move or zoom, in this order; any other stops.
  using Move = int (ICameraCtrl::*)();
  static constexpr Move kMoves[] = {&ICameraCtrl::TurnLeft, &ICameraCtrl::TurnRight, &ICameraCtrl::TurnUp,
                                    &ICameraCtrl::TurnDown, &ICameraCtrl::ZoomWide,  &ICameraCtrl::ZoomTele};
  // Command 1 takes kMoves[0], TurnLeft, and 6 takes kMoves[5], ZoomTele; 0 and 7 both stop.
  if (command >= 1 && command <= static_cast<int>(std::size(kMoves)))
    (m_pCameraCtrl->*kMoves[command - 1])();
  else
    m_pCameraCtrl->Stop();
}

DWORD CMediaManagerBinding::GetTickCount() {
  // Without the leading :: the method would call itself for ever.
  return ::GetTickCount();
}
