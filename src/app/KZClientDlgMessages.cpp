// The meeting window's own messages, its keyboard filter, the keyboard-hook
// events with push-to-talk, and the device changes.
#include <QGuiApplication>
#include <QKeyEvent>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "app/DlgReconnect.h"
#include "app/KZClientDlg.h"
#include "app/MeetingMedia.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "docs/DlgDoc.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "video/DlgVideo.h"

using namespace kz::app;
using namespace kz::views;

// Turns posted messages, key events and device notices into calls on the window's layout, the
// conference and the media object. RegisterMessages ties each message to its handler, mostly
// through a lambda that unpacks the parameters. Keys come in two ways: PreTranslateKey filters Qt
// events for this window, while OnKeyHookEvent takes hook events for page keys, Escape and F2.
// Push-to-talk keeps several things in step: the user's byTalking value, the talk state sent to
// the conference, the status bar's tag and the microphone. The reconnect handler disables the
// window on a lost connection and ends either by enabling it again or by closing the meeting.
void CKZClientDlg::RegisterMessages() {
  OnMessage(WM_RECONNECT, [this](WPARAM w, LPARAM) { return OnReconnectState(w); });
  OnMessage(WM_DOCMODE_RELAYOUT, [this](WPARAM, LPARAM) { return OnDocModeRelayout(); });
  OnMessage(WM_FULLSCREEN_STATE, [this](WPARAM, LPARAM l) -> LRESULT {
    OnFullScreenState(static_cast<int>(l));
    return 1;
  });
  OnMessage(WM_PUSHTOTALK_BEGIN, [this](WPARAM, LPARAM) { return OnPushToTalkBegin(); });
  OnMessage(WM_PUSHTOTALK_END, [this](WPARAM w, LPARAM l) -> LRESULT {
    OnPushToTalkEnd(w, l);
    return 0;
  });
  OnMessage(WM_MEDIA_THREAD_EXIT, [this](WPARAM w, LPARAM) { return OnMediaThreadExit(w); });
  OnMessage(WM_CAMERA_ARRIVAL, [this](WPARAM, LPARAM) { return OnCameraArrival(); });
  OnMessage(WM_SPEAKER_NOTIFY, [this](WPARAM w, LPARAM) { return OnSpeakerNotify(w); });
  OnMessage(WM_KEYHOOK_EVENT, [this](WPARAM w, LPARAM l) { return OnKeyHookEvent(w, l); });
  OnMessage(WM_CAMERA_REMOVAL, [this](WPARAM, LPARAM) { return OnCameraRemoval(); });
  OnMessage(WM_FULL_VIDEO, [this](WPARAM w, LPARAM l) { return OnFullVideoMsg(w, l); });
  OnMessage(WM_DEVICECHANGE, [this](WPARAM w, LPARAM) { return OnDeviceChange(w); });
  // The command id travels in WPARAM. Posting it lets callers such as the document host start a
  // command without running it inside their own call.
  OnMessage(WM_COMMAND_POSTED, [this](WPARAM w, LPARAM) -> LRESULT {
    OnCommand(static_cast<UINT>(w));
    return 0;
  });
  OnMessage(WM_CLOSE_REQUEST, [this](WPARAM, LPARAM) -> LRESULT {
    OnClose();
    return 0;
  });
}

// =============================================================================
// Keyboard
// =============================================================================

bool CKZClientDlg::PreTranslateKey(QKeyEvent* event) {
  KeyInput in;
  // Alt is reported as a system key and every other key as an ordinary one, which is the
  // distinction the filter expects.
  const bool alt = event->key() == Qt::Key_Alt;
  if (event->type() == QEvent::KeyPress) {
    in.kind = alt ? KeyInput::SysKeyDown : KeyInput::KeyDown;
  } else if (event->type() == QEvent::KeyRelease) {
    in.kind = alt ? KeyInput::SysKeyUp : KeyInput::KeyUp;
  } else {
    return false;
  }
  in.vk = VirtualKeyOf(event->key());
  // A pressed key without a virtual code gets 0xFF, so the filter can tell it from no key at all.
  // A release of the same key keeps 0.
  if (in.vk == 0 && event->type() == QEvent::KeyPress && event->key() != 0) in.vk = 0xFF;
  // Ctrl counts as a modifier only together with another key; pressing Ctrl alone gives false.
  in.ctrlDown = event->modifiers().testFlag(Qt::ControlModifier) && event->key() != Qt::Key_Control;
  in.leaderOrAdmin = m_pFrame != nullptr && m_pFrame->IsLeaderOrAdmin();
  in.fullVideo = IsFullVideo() != 0;
  in.fullScreen = m_bFullScreen != 0;
  // The filter only decides. The action is carried out below, and the swallow flag tells the
  // caller whether the key stops here.
  const KeyDecision d = FilterMainWindowKey(in);
  switch (d.action) {
    case KeyAction::LeaveFullVideo:
      // Ended first, because the layout and bar updates inside ShowFullVideo ask IsFullVideo
      // again.
      if (m_pLayout) m_pLayout->SetFullVideo(0);
      ShowFullVideo(0, false);
      break;
    case KeyAction::ToggleFullScreen:
      OnFullScreen();
      break;
    case KeyAction::None:
      break;
  }
  return d.swallow;
}

// A w of 2 is a key going up and 1 is a key going down. Page keys act on release; F2 uses both.
LRESULT CKZClientDlg::OnKeyHookEvent(WPARAM w, LPARAM vk) {
  if (w == 2) {
    const bool pageKey = vk == VK_PRIOR_ || vk == VK_NEXT_ || vk == VK_LEFT_ || vk == VK_RIGHT_;
    // In mode 4 a page key ends here whether or not it turns a page, so it does not reach
    // OnHookKeyUp.
    if (pageKey && GetMainMode() == 4) {
      // Document display: these keys turn pages unless the user types.
      QWidget* doc = m_pLayout ? m_pLayout->GetDocWidget() : nullptr;
      const bool inChat = m_pDlgUserList != nullptr && m_pDlgUserList->IsCursorInChatInput();
      const bool inLamp = m_pDlgHouselamp != nullptr && m_pDlgHouselamp->IsCursorInEdit();
      const bool inNote = m_pDocDlg != nullptr && m_pDocDlg->IsTyping();
      if (doc != nullptr && !inChat && !inLamp && !inNote) {
        doc->setFocus();
        m_pLayout->OnDocPageKey(static_cast<int>(vk));
      }
      return 0;
    }
    OnHookKeyUp(static_cast<int>(vk));
    return 0;
  }
  if (w == 1 && vk == VK_F2_ && m_pFrame != nullptr) {
    XConfManager* conf = m_pFrame->GetConfManager();
    // Push-to-talk is not started without a conference manager or inside a voice group.
    if (conf == nullptr || conf->IsInVoiceGroup()) return 0;
    m_bPushToTalk = 1;
    const bool indicator = m_pDlgStatusBar != nullptr && m_pDlgStatusBar->GetPushToTalkTag() != 0;
    // Holding F2 can repeat the key-down. OnPushToTalkBegin sets the status bar's tag, so repeats
    // find the indicator on and do not send the talk state again. A user in speak state 2 already
    // holds the floor and needs no start.
    if (conf->GetMySpeakState() != 2 && conf->IsInterjectAllowed() && !indicator) {
      OnPushToTalkBegin();
      if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->UpdateInterjectTip();
      if (m_pDlgFullDock != nullptr) m_pDlgFullDock->RefreshState();
    }
  }
  return 0;
}

void CKZClientDlg::OnHookKeyUp(int vk) {
  if (vk == VK_ESCAPE_) {
    // An open note gets Escape first; if it takes the key, neither full video nor full screen is
    // left.
    if (m_pDocDlg != nullptr && m_pDocDlg->TakeNoteEscape()) return;
    if (m_pFrame == nullptr || !m_pFrame->IsLeaderOrAdmin()) return;
    // Full video comes before full screen, so leaving both takes two presses.
    if (IsFullVideo()) {
      ShowFullVideo(0, false);
    } else if (m_bFullScreen) {
      ExitFullMode();
    }
    return;
  }
  if (vk != VK_F2_ || m_pFrame == nullptr) return;
  XConfManager* conf = m_pFrame->GetConfManager();
  const bool indicator = m_pDlgStatusBar != nullptr && m_pDlgStatusBar->GetPushToTalkTag() != 0;
  // The tag shows that talking really began, so a release without a start sends nothing. The flag
  // and the displays below are reset either way.
  if (conf != nullptr && conf->IsInterjectAllowed() && indicator) OnPushToTalkEnd(0, 0);
  m_bPushToTalk = 0;
  if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->UpdateInterjectTip();
  if (m_pDlgFullDock != nullptr) m_pDlgFullDock->RefreshState();
}

// The callers must have checked the frame and the conference manager, as both are used here
// without a test. If the user's own item is not found, nothing is changed.
void CKZClientDlg::SetTalkRequest(BYTE value) {
  XConfManager* conf = m_pFrame->GetConfManager();
  const WORD me = m_pFrame->GetMyUserID();
  if (auto mine = conf->GetMyUserItem()) {
    // Works on a copy, so the other private fields are passed on with their current values.
    ST_USER_PRIVATEDATA data = mine->privateData;
    data.byTalking = value;
    conf->SetUserPrivateData(me, data);
    // The stored item is changed through a callback that touches byTalking alone.
    conf->ModifyUserPrivateData(me, [value](ST_USER_PRIVATEDATA* p) { p->byTalking = value; });
    if (m_pDlgUserList != nullptr) m_pDlgUserList->RedrawUser(me, mine->nDeptID + 10);
  }
}

LRESULT CKZClientDlg::OnPushToTalkBegin() {
  if (m_pFrame == nullptr || m_pFrame->GetConfManager() == nullptr) return 0;
  XConfManager* conf = m_pFrame->GetConfManager();
  // The first value is the talk state and the second the user: 1 starts here, and OnPushToTalkEnd
  // sends 0 for the same user.
  const ST_SUB_TALK talk{1, m_pFrame->GetMyUserID()};
  SetTalkRequest(1);
  conf->Transmit(0, SUBCOMMAND_TALKSTATE, &talk, sizeof(talk));
  if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->SetPushToTalkTag(1);
  // The microphone is opened last, after the conference has been sent the talk state.
  if (m_pMedia != nullptr) m_pMedia->EnableAudioSend(true);
  return 0;
}

void CKZClientDlg::OnPushToTalkEnd(WPARAM, LPARAM) {
  if (m_pFrame == nullptr || m_pFrame->GetConfManager() == nullptr) return;
  XConfManager* conf = m_pFrame->GetConfManager();
  // Done for a floor holder as well; only the steps after the speak-state check depend on who has
  // the floor.
  SetTalkRequest(0);
  // A participant who holds the floor keeps the microphone on.
  if (conf->GetMySpeakState() == 2) return;
  const ST_SUB_TALK talk{0, m_pFrame->GetMyUserID()};
  conf->Transmit(0, SUBCOMMAND_TALKSTATE, &talk, sizeof(talk));
  if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->SetPushToTalkTag(0);
  if (m_pMedia != nullptr) m_pMedia->EnableAudioSend(false);
}

// =============================================================================
// Messages
// =============================================================================

LRESULT CKZClientDlg::OnDocModeRelayout() {
  if (m_pFrame == nullptr) return 1;
  // Has the effect of SwitchWinMode(4, 1) on the layout, but does not mark document mode as
  // entered.
  kz::app::ApplyMainMode(m_pFrame->SyncCur(), 4);
  RecalcLayout(true);
  return 1;
}

// LPARAM switches full video on or off, and the low 16 bits of WPARAM name the media: 0x10005
// gives id 5.
LRESULT CKZClientDlg::OnFullVideoMsg(WPARAM w, LPARAM l) {
  if (m_pLayout) m_pLayout->SetFullVideo(static_cast<int>(l));
  QWidget* dock = m_pDlgFullDock != nullptr ? m_pDlgFullDock->Widget() : nullptr;
  if (l != 0) {
    if (dock != nullptr && dock->isVisible()) dock->hide();
  } else if (m_bFullScreen) {
    QWidget* tab = m_pDlgExpand != nullptr ? m_pDlgExpand->Widget() : nullptr;
    // One of the two comes back at a time: the pull tab if it is hidden, or else the dock.
    if (tab != nullptr && !tab->isVisible()) {
      m_pDlgExpand->ShowPullTab();
    } else if (dock != nullptr && !dock->isVisible()) {
      kz::wnd::ShowWindow(dock, SW_SHOWNOACTIVATE);
    }
    if (m_pDlgFullDock != nullptr) m_pDlgFullDock->RestoreUserList();
  }
  ShowFullVideo(static_cast<WORD>(w & 0xFFFF), l != 0);
  return 1;
}

void CKZClientDlg::OnFullScreenState(int fullScreen) {
  // Stored before the check below, so the flag is up to date even when the window's geometry is
  // left alone.
  m_bFullScreen = fullScreen;
  const int c = m_pFrame != nullptr ? m_pFrame->GetReControlStatus() : 0;
  const int s = m_pFrame != nullptr ? m_pFrame->GetScreenStatus() : 0;
  IScreenPlayView* sp = GetScreenPlayDlg();
  // While a remote screen or control view is using the tagged screen window, leaving full screen
  // must not shrink the window under it.
  if (fullScreen == 0 && (c == 1 || s == 2) && sp != nullptr && sp->GetWindowTag() != 0) return;
  SetFullScreenWindow(m_bFullScreen);
  ApplyFullScreenLayout(m_bFullScreen);
  UpdateFullScreenBar(m_bFullScreen);
}

LRESULT CKZClientDlg::OnReconnectState(WPARAM w) {
  if (w == RECONNECT_LOST) {
    // Blocks input to the whole window while the connection is down. Both the success and the
    // cancel branch enable it again.
    setEnabled(false);
    if (m_pFrame != nullptr) m_pFrame->OnConnectLost();
    if (m_pDlgReconnect != nullptr) m_pDlgReconnect->StartReconnectThread();
  } else if (w == RECONNECT_OK) {
    // A success that came as the meeting closed is dropped with it.
    if (m_closeState == CloseState::Closing || m_closeState == CloseState::Closed) return 1;
    setEnabled(true);
    if (m_pFrame != nullptr) m_pFrame->OnReconnectOK();
    SetTimer(TIMER_RECONNECT_OK, 100);
  } else if (w == RECONNECT_CANCELLED) {
    // The user gave up: the meeting closes through the ordered close, once
    // the thread that reported its end is joined.
    if (m_closeState == CloseState::Closing || m_closeState == CloseState::Closed) return 1;
    // The thread is stopped before OnClose, so it cannot report into a window that is closing.
    if (m_pDlgReconnect != nullptr) m_pDlgReconnect->StopThread();
    setEnabled(true);
    if (m_pFrame != nullptr) {
      m_pFrame->SetExit(1);
      m_pFrame->SetReconnecting(0);
    }
    OnClose();
  }
  return 1;
}

// Recovers from a sound thread that ended: w is 1 for playback and 2 for capture. The old stream
// is closed before another device is opened.
LRESULT CKZClientDlg::OnMediaThreadExit(WPARAM w) {
  if (m_pMedia == nullptr || !m_pMedia->HasAudioControl()) return 1;
  const QString clientIni = g_ConfigManger.GetClientIniPath();
  const QString videoIni = g_ConfigManger.GetConfigVideoIniPath();
  if (w == 1) {
    LOG_INFO("底层线程退出 渲染 自动切换为0号设备继续播放");
    m_pMedia->ClosePlayer();
    // Without a speaker the button is disabled and the stored settings stay untouched, so the
    // user's former choice is kept.
    if (m_pMedia->SpeakerCount() <= 0) {
      if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->EnableAudioButton(0, 0);
      m_pMedia->OpenPlayer(-2);
    } else {
      // Device 0 becomes the new choice and is saved twice, as an index in the video settings and
      // as an endpoint id in the client settings.
      m_pMedia->OpenPlayer(0);
      kz::profile::WriteString(videoIni, "AudioConfig", "Player", "0");
      kz::profile::WriteString(clientIni, "AudioConfig", "playDevId", m_pMedia->EndpointId(2, 0));
    }
  } else if (w == 2) {
    LOG_INFO("底层线程退出 捕获 自动切换设备继续播放");
    m_pMedia->CloseCapture();
    const int mics = m_pMedia->MicCount();
    if (mics <= 0 && m_pDlgStatusBar != nullptr) m_pDlgStatusBar->EnableAudioButton(1, 0);
    const QString stored = kz::profile::ReadString(clientIni, "AudioConfig", "capDevId", QString()).left(260);
    // The stored endpoint id decides, since an index can shift when devices come and go. A
    // microphone found at index 2 is opened and saved as Capture "2", with its id unchanged.
    const int index = m_pMedia->EndpointIndex(1, stored);
    if (index >= 0) {
      m_pMedia->OpenCapture(index);
      kz::profile::WriteString(videoIni, "AudioConfig", "Capture", QString::number(index));
    } else if (mics > 0) {
      m_pMedia->OpenCapture(0);
      kz::profile::WriteString(videoIni, "AudioConfig", "Capture", "0");
      kz::profile::WriteString(clientIni, "AudioConfig", "capDevId", m_pMedia->EndpointId(1, 0));
    }
  }
  return 1;
}

LRESULT CKZClientDlg::OnCameraArrival() {
  const int n = m_pMedia != nullptr ? m_pMedia->CameraCount() : 0;
  LOG_DEBUG("收到插入摄像头的消息个数：%d", n);
  if (n > 0) {
    if (m_pDlgTestAVideo != nullptr) m_pDlgTestAVideo->LoadVideoDevices();
    if (m_pDlgStatusBar != nullptr) m_pDlgStatusBar->SetNoCamera(0);
    // No null test is needed, because a count above 0 can only have come from m_pMedia.
    m_pMedia->CaptureInsertedDevices(n);
  }
  return 1;
}

LRESULT CKZClientDlg::OnCameraRemoval() {
  if (m_pMedia == nullptr) return 1;
  // The camera state is checked before counting, and the no-camera mark is set only when the last
  // camera is gone.
  m_pMedia->CheckCameraState();
  if (m_pMedia->CameraCount() < 1 && m_pDlgStatusBar != nullptr) m_pDlgStatusBar->SetNoCamera(1);
  return 1;
}

LRESULT CKZClientDlg::OnSpeakerNotify(WPARAM mediaId) {
  if (m_pVoiceIncentive == nullptr || m_pFrame == nullptr) return 1;
  const ST_SYNC_LAYOUT& layout = m_pFrame->SyncCur();
  // In window mode 2 the banner is left out unless the product type is also 2.
  if (layout.winmode == 2 && layout.productType != 2) return 1;
  const WORD id = static_cast<WORD>(mediaId);
  // If the banner can simply stay up for this speaker, the tile search is skipped.
  if (m_pVoiceIncentive->KeepShowing(id)) return 1;
  const int i = m_pLayout ? m_pLayout->FindVideoIndex(id) : -1;
  // The index is -1 when the speaker has no tile, and the cast gives null for another tile type;
  // both count as no visible name.
  auto* tile = i >= 0 && m_pLayout ? dynamic_cast<CDlgVideo*>(m_pLayout->GetTile(i)) : nullptr;
  // A tile too small for its name label gets the banner instead.
  const bool nameVisible = tile != nullptr && tile->IsNameVisible();
  // The first argument is 0 only if the speaker's video is broadcast and the name can be read on
  // its tile. A broadcast speaker in a tiny tile therefore gives 1.
  m_pVoiceIncentive->ShowSpeaker(IsVideoBroadcast(id) && nameVisible ? 0 : 1, id);
  return 1;
}

LRESULT CKZClientDlg::OnDeviceChange(WPARAM w) {
  // The audio check waits for a short timer and the camera work goes through the message queue, so
  // the device notice itself returns at once.
  if (w == 7) SetTimer(TIMER_AUDIO_DEVICE_CHECK, 10);
  if (w == 0x8000) PostMessage(WM_CAMERA_ARRIVAL, 0, 0);
  return 1;
}
