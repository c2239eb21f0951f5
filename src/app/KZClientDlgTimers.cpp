// The meeting window's timers: camera start, restoration after a reconnection,
// statistics, recording checks, keep-awake, audio devices, removed cameras.
#include <algorithm>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "app/DlgReconnect.h"
#include "app/KZClientDlg.h"
#include "app/ProcessTrim.h"
#include "app/KeepAwake.h"
#include "app/MeetingMedia.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Tick.h"

using namespace kz::app;

// The timer runs on the host when there is one, otherwise on the window's own base class. The base
// class is named in full because a plain SetTimer here would call this method again.
void CKZClientDlg::SetTimer(UINT id, UINT elapseMs) {
  if (m_pTimerHost != nullptr) {
    m_pTimerHost->SetTimer(id, elapseMs);
  } else {
    kz::CMessageTarget::SetTimer(id, elapseMs);
  }
}

namespace {
// Stops a timer where SetTimer started it: both make the same choice between host and base class,
// so a change to that choice has to be made in both.
void KillWndTimer(CKZClientDlg* w, ITimerHost* host, UINT id) {
  if (host != nullptr) {
    host->KillTimer(id);
  } else {
    static_cast<kz::CMessageTarget*>(w)->KillTimer(id);
  }
}
}  // namespace

// While on is nonzero, CheckRemovedDevices is driven from OnTimer at an interval of 5000 ms; zero
// stops it.
void CKZClientDlg::SetRemovedDeviceTimer(BYTE on) {
  if (on) {
    SetTimer(TIMER_REMOVED_DEVICE, 5000);
  } else {
    KillWndTimer(this, m_pTimerHost, TIMER_REMOVED_DEVICE);
  }
}

// Ids that FindMainTimer does not know are dropped before any work is done, so a new timer needs
// an entry there as well as a case here.
void CKZClientDlg::OnTimer(UINT id) {
  const MainTimer* timer = FindMainTimer(id);
  if (timer == nullptr) return;
  // A one-shot timer is stopped before its handler runs. Stopped afterwards, a timer that the
  // handler had set again under the same id would be lost.
  if (timer->oneShot) KillWndTimer(this, m_pTimerHost, id);
  switch (id) {
    case TIMER_RECONNECT_OK:
      OnReconnectOkTick();
      break;
    case TICAMER_SATRT_PUTRE:
      OnCameraStartTick();
      break;
    case TIMER_SHOWDLG_LOCALUP:
      LOG_DEBUG("OnTimer recv TIMER_SHOWDLG_LOCALUP 1");
      ShareLocalDocument();
      LOG_DEBUG("OnTimer recv TIMER_SHOWDLG_LOCALUP 2");
      break;
    case TIMER_CLEAR_MEMERY:
      LOG_DEBUG("OnTimer recv TIMER_CLEAR_MEMERY 并没有什么用，还会影响整个系统的效率（不清楚当时写的原因）");
      TrimOwnWorkingSet();
      LOG_DEBUG("OnTimer recv TIMER_CLEAR_MEMERY 2");
      break;
    case TIMER_NET_STATISTICS:
      OnNetStatisticsTick();
      break;
    case TIMER_RECORD_DISK_CHECK:
      CheckRecordDiskSpace();
      break;
    case TIMER_RECORD_SLICE:
      OnRecordSliceTick();
      break;
    case TIMER_KEEP_AWAKE:
      // Hold returns at once while an inhibition is held or being asked for, so the repeated call
      // costs little and serves as the retry after a failed request.
      if (m_pKeepAwake) m_pKeepAwake->Hold();
      break;
    case TIMER_AUDIO_DEVICE_CHECK:
      CheckAudioDevices();
      break;
    case TIMER_REMOVED_DEVICE:
      if (m_pMedia != nullptr) m_pMedia->CheckRemovedDevices();
      break;
    default:
      break;
  }
}

// Brings the window back after a reconnection: the waiting dialog goes first, then the tip is
// shown, and then recording and the controls that depend on the user's rights are refreshed.
void CKZClientDlg::OnReconnectOkTick() {
  LOG_DEBUG("OnTimer recv TIMER_RECONNECT_OK 1");
  if (m_pDlgReconnect != nullptr) m_pDlgReconnect->hide();
  // The tip stands clear of the tool column from its first frame: the
  // column comes back when the room's layout arrives, which may be after it.
  m_tipsMgr.ShowTips(GetLangText(334), m_rcToolsAtLoss);
  // The rectangle belongs to one loss of connection. It is emptied after use so that a later tip
  // does not keep clear of an old position.
  m_rcToolsAtLoss = QRect();
  if (m_pDlgStatusBar != nullptr) {
    m_pDlgStatusBar->ResumeRecord();
    if (m_pFrame != nullptr && m_pFrame->GetRecordState() == 1) m_pDlgStatusBar->ShowRecordIndicator(1);
    if (m_pDlgControlBar != nullptr) m_pDlgControlBar->RefreshManageMenu();
    m_pDlgStatusBar->RefreshLeadState();
    if (m_pDlgFileList != nullptr) m_pDlgFileList->UpdateManageRight();
  }
  LOG_DEBUG("OnTimer recv TIMER_RECONNECT_OK 2");
}

// Notes the device counts and starts capture. The counts are the baseline for CheckAudioDevices:
// with 0 microphones noted here and 1 found later, that method opens the new one.
void CKZClientDlg::OnCameraStartTick() {
  LOG_DEBUG("OnTimer recv TICAMER_SATRT_PUTRE 1");
  if (m_pMedia != nullptr) {
    m_nSpeakerCount = m_pMedia->SpeakerCount();
    m_nMicCount = m_pMedia->MicCount();
    m_pMedia->StartCapture();
    if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->SetAudioControl(m_pMedia->AudioControl());
  }
  if (m_pDlgTestAVideo != nullptr) m_pDlgTestAVideo->LoadVideoDevices();
  LOG_DEBUG("OnTimer recv TICAMER_SATRT_PUTRE 2");
}

void CKZClientDlg::OnNetStatisticsTick() {
  // Nothing while the connection is lost or the media connection is down.
  if (m_pFrame == nullptr || m_pFrame->IsReconnecting() || !m_pFrame->IsMediaConnected()) return;
  if (m_pMedia == nullptr) return;
  BYTE buffer[224] = {};
  const int length = m_pMedia->GetStatistics(buffer, sizeof(buffer));
  // Update must not read beyond the buffer or get a negative length: a result of -1 is passed as
  // 0, and 300 as 224.
  m_netQuality.Update(buffer, std::clamp(length, 0, static_cast<int>(sizeof(buffer))));
  // Both the weak streams and the level below are read after Update, so they describe this tick's
  // figures.
  m_netQuality.GetWeakItems(m_vecWeakStreams);
  if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->SetNetQuality(m_netQuality.GetLevel());
}

void CKZClientDlg::OnRecordSliceTick() {
  const DWORD now = ::GetTickCount();
  if (!IsSliceDue(now, m_dwSliceStart, g_AppInfo.wVideoSlice)) return;
  // The period starts again even when nothing is being recorded, so a slice is counted from the
  // last due tick.
  m_dwSliceStart = now;
  if (m_pDlgStatusBar != nullptr && m_pDlgStatusBar->IsLocalRecording()) {
    // The recording goes on in a new file.
    m_pDlgStatusBar->StopLocalRecord();
    m_pDlgStatusBar->StartLocalRecord();
  }
}

// Compares the device counts with those of the last check. Only a step from 0 to some opens a
// device: microphones going from 0 to 2 enable the button, open device 0, save its index and
// endpoint id, and report 2. Going from 2 to 1 only reports 1.
void CKZClientDlg::CheckAudioDevices() {
  if (m_pMedia == nullptr || !m_pMedia->HasAudioControl()) return;
  const QString clientIni = g_ConfigManger.GetClientIniPath();
  const QString videoIni = g_ConfigManger.GetConfigVideoIniPath();
  const int speakers = m_pMedia->SpeakerCount();
  if (m_nSpeakerCount == 0 && speakers != 0) {
    if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->EnableAudioButton(0, 1);
    m_pMedia->OpenPlayer(0);
    kz::profile::WriteString(videoIni, "AudioConfig", "Player", "0");
    kz::profile::WriteString(clientIni, "AudioConfig", "playDevId", m_pMedia->EndpointId(2, 0));
  }
  // Stored even when it is 0, so that the next speaker to appear counts as a first one again.
  m_nSpeakerCount = speakers;
  const int mics = m_pMedia->MicCount();
  if (m_nMicCount == 0 && mics != 0) {
    if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->EnableAudioButton(1, 1);
    m_pMedia->OpenCapture(0);
    kz::profile::WriteString(videoIni, "AudioConfig", "Capture", "0");
    kz::profile::WriteString(clientIni, "AudioConfig", "capDevId", m_pMedia->EndpointId(1, 0));
  }
  // Has to come before the stored count is replaced, since the comparison needs the old one. Only
  // the low byte of the count is sent.
  if (mics != m_nMicCount && m_pFrame != nullptr) m_pFrame->SetMyMediaState(255, 255, 255, 255, mics & 0xFF, 255);
  m_nMicCount = mics;
}
