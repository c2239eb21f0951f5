// The controller's two steps around a lost conference connection: tearing
// down what depended on it, and restoring the meeting after the re-login.
#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/DocumentViews.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

int XMainFrame::OnConnectLost() {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr) {
    w->StopMediaPlay();
    if (w->GetFileList() != nullptr && w->GetFileList()->IsVisible()) w->GetFileList()->HideDlg();
  }
  m_userOrder.Clear();
  if (w != nullptr && w->GetUserList() != nullptr) {
    w->GetUserList()->ClearAllUsers();
    w->GetUserList()->ClearMyUserID();
  }
  if (w != nullptr && w->GetDeviceDlg() != nullptr) w->GetDeviceDlg()->HideDlg();
  if (g_AppInfo.bMeetMonitor && w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->OnMeetingMonitor();
  if (m_bScreenBroadcast == 1) {
    StopScreenShare();
    m_bShareInterrupted = 1;
  } else if (m_bScreenBroadcast == 2) {
    m_bScreenBroadcast = 0;
    if (w != nullptr) w->SetScreenViewFull(FALSE);
  }
  LogoutCS();
  LogoutServers();
  if (w != nullptr && w->GetStatusBar() != nullptr) {
    const int record = GetRecordState();
    if (record == 1) w->GetStatusBar()->ShowRecordIndicator(0);
    if (record == 2) w->GetStatusBar()->SuspendRecord();
  }
  if (w != nullptr && w->GetLayoutManager() != nullptr && w->GetLayoutManager()->IsCycling())
    w->GetLayoutManager()->StopCycleInAllWnds();
  if (m_pConfManager != nullptr && m_pConfManager->GetVideoCycle() != nullptr)
    m_pConfManager->GetVideoCycle()->StopCycle(true);
  // The layout goes out again once the connection is back.
  m_bSyncPending = 0;
  m_syncSentWire = m_syncCur;
  LayoutToSyncRecord(&m_syncSentWire, &m_syncSentWire);
  return 1;
}

void XMainFrame::OnReconnectOK() {
  ShowSysMsg(GetLangText(334));
  m_userOrder.Clear();
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->ClearAllUsers();
  RegisterHandlers();
  if (w != nullptr) w->LoadUserList();
  if (w != nullptr && w->GetUserList() != nullptr) {
    w->GetUserList()->SetMyMediaState(m_MyMediaState[0], m_MyMediaState[1], m_MyMediaBytes[0], m_MyMediaBytes[1],
                                      m_MyMediaBytes[2], m_MyMediaBytes[3]);
  }
  SetMyMediaState(m_MyMediaState[0], m_MyMediaState[1], m_MyMediaBytes[0], m_MyMediaBytes[1], m_MyMediaBytes[2],
                  m_MyMediaBytes[3]);
  // The media, document and screen-share logins run again from their timer.
  SetTimer(TIMER_LOGIN_DATASERVER, kLoginDataServerDelayMs);
  SetTimer(TIMER_RECV_DATA, kRecvDataPeriodMs);
  // The administrator password is not kept (see docs/conference.md): no
  // automatic application for the administrator role.
  if (m_bRemoteControl == 1) {
    LOG_DEBUG("remote control of %d asked again after the reconnection", m_wRemoteControlID);
  } else if (m_bOwnControlRequest) {
    m_bOwnControlRequest = 0;
    m_bRemoteControl = 0;
  }
  if (m_bLeaderHeld) {
    m_bLeaderHeld = 0;
    if (m_pConfManager != nullptr) m_pConfManager->ApplyLead();
  }
  if (m_bFloorHeld) {
    m_bFloorHeld = 0;
    if (m_pConfManager != nullptr) m_pConfManager->ApplySpeak();
  }
  m_bReconnecting = 0;
  m_bShareInterrupted = 0;
}
