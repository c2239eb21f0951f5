// The meeting window controller's side of participants: joining, leaving,
// rights, media states, the leading state, video channels and speaking.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/MD5.h"
#include "Common/StringConvert.h"
#include "components/media/MediaControl.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/MainFrameCommon.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/DocumentViews.h"
#include "views/IMediaManagerService.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

using namespace kz::conf::frame;

// =============================================================================
// Participant events
// =============================================================================

void XMainFrame::OnUserJoin(ST_USER_ITEM_DEPT* user) {
  // Everything after AddUser depends on its success: a participant the list does not take enters
  // no cycle and is sent neither media state nor layout.
  if (user == nullptr || m_pMainWnd == nullptr) return;
  kz::views::IUserListView* list = m_pMainWnd->GetUserList();
  if (list == nullptr) return;
  // Shifts the department to the numbering of the list view, so department 3 becomes 13;
  // HandleSpeakState adds the same 10 when it redraws a row. The caller's record itself is
  // changed, and this has to happen before AddUser reads it.
  user->nDeptID += 10;
  if (list->AddUser(user) == 0) return;
  GetVideoCycle()->PushBackUser(user->wUserID);
  // The name field has 32 units and need not end in a zero when it is full. The search stops at
  // the first zero or at the end of the field, so the length never exceeds 32.
  const QString name = QString::fromUtf16(
      user->szName, static_cast<qsizetype>(std::find(user->szName, user->szName + 32, u'\0') - user->szName));
  LOG_DEBUG("加入会议室%d 用户名%s", user->wUserID, name.toUtf8().constData());
  list->SetUserCount(m_pConfManager->GetUserCount());
  if (m_bLeaderHeld && m_byMediaShare == 1) {
    ST_SUB_MEDIA media{};
    media.byState = 1;
    media.wUserID = GetMyUserID();
    media.nChannel = m_serverItem.nScreenChannel;
    m_pConfManager->Transmit(user->wUserID, SUBCOMMAND_MEDIA, &media, sizeof(media));
  }
  // The layout goes to the newcomer alone; the others have no need of it because somebody joined.
  SendLayoutTo(user->wUserID);
  AnnounceShareEndTo(user);
  ShowSysMsg(GetLangText(235) + " " + ShortenName(name) + "(" + QString::number(user->wUserID) + ") " +
             GetLangText(238));
}

// Takes a participant out of everything that refers to him: voice group, layout, videos, audio,
// screen sharing, video cycle and list. The conference manager still has his record at this point,
// which is why his name and group can be read first.
void XMainFrame::OnUserLeave(WORD userId, int deptId, BYTE /*reason*/) {
  if (m_pConfManager == nullptr) return;
  char16_t nameBuf[64] = {};
  m_pConfManager->GetUserName(userId, nameBuf);
  // The last unit is forced to zero, because fromUtf16 without a length reads up to a terminator.
  nameBuf[63] = 0;
  const QString name = QString::fromUtf16(nameBuf);
  LOG_DEBUG("退出会议室%d 用户名%s", userId, name.toUtf8().constData());

  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = m_pConfManager->GetMyPrivateData();
  if (his && mine && his->dwGroupID != 0 && his->dwGroupID == mine->dwGroupID &&
      CountVoiceGroupMembers(his->dwGroupID) == 2) {
    LeaveVoiceGroup();
  }

  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  // A user id has its low three bits clear, so adding 0 to 7 gives his media ids: user 40 owns 40
  // to 47. All eight are cleared, channel 7 with the shared media included.
  for (int channel = 7; channel >= 0; --channel) {
    const WORD media = static_cast<WORD>(userId + channel);
    m_userOrder.Remove(media);
    // Only a broadcast video is taken out of the shared layout record; StopMediaVideo below runs
    // for every channel, broadcast or not.
    if (w != nullptr && layout != nullptr && w->IsVideoBroadcast(media))
      layout->RemoveAndCompact(media, &m_syncCur);
    StopMediaVideo(media, 1, 1);
    CloseTestVideoOf(media);
  }
  if (w != nullptr && w->GetVoiceIncentive() != nullptr && w->GetVoiceIncentive()->GetSpeakerID() == userId) {
    w->GetVoiceIncentive()->HideSpeaker();
  }
  if (m_pMediaManager != nullptr) m_pMediaManager->StopRecvMedia(userId);
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->RemoveUser(userId, deptId);

  ScreenPeerLeft(userId);
  if (userId == m_wRemoteControlID && userId != 0) {
    if (m_bRemoteControl == 1) {
      m_bRemoteControl = 0;
      m_wRemoteControlID = 0;
      if (m_pScreenShare != nullptr) {
        m_pScreenShare->StopRecvScreen(1);
        if (w != nullptr) w->SetScreenViewFull(FALSE);
      }
    } else if (m_bRemoteControl == 2) {
      m_wRemoteControlID = 0;
      if (m_pScreenShare != nullptr) m_pScreenShare->StopControlShare();
    } else if (m_bOwnControlRequest) {
      m_bOwnControlRequest = 0;
      m_bRemoteControl = 0;
    }
    // The room's screen share may have gone on beside the remote control session. With that
    // session over, the leader's screen is received again and put back in the full view.
    if (m_bScreenBroadcast == 2 && m_pScreenShare != nullptr) {
      m_pScreenShare->RecvScreen(m_wLeaderID, m_serverItem.nScreenChannel);
      if (w != nullptr) w->SetScreenViewFull(TRUE);
    }
    if (w != nullptr && w->GetStatusBar() != nullptr) w->GetStatusBar()->UpdateRemoteControlButton();
  }
  if (userId == m_wScreenViewID && m_bScreenBroadcast == 2) {
    if (m_pScreenShare != nullptr) m_pScreenShare->StopRecvScreen(1);
    StoreScreenStatus(0);
  }
  // His id went with him (his cleared share record may have ended my viewing
  // already): the end of his share, should he be back, comes under his new id.
  if (userId == m_wScreenViewID) m_wScreenViewID = 0;
  GetVideoCycle()->RemoveUser(userId);
  // The manager still counts him, hence the minus one: with 5 counted, the list shows 4.
  const int count = m_pConfManager->GetUserCount() - 1;
  if (g_AppInfo.bMeetMonitor && w != nullptr && w->GetControlBar() != nullptr) {
    w->GetControlBar()->RefreshVideoPageTab();
  }
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserCount(count);
  m_strNotice =
      GetLangText(202) + " " + ShortenName(name) + "(" + QString::number(userId) + ") " + GetLangText(241);
  ShowSysMsg(m_strNotice);
  // Cleared at once, so that OnTransmit does not log the text with the next peer command.
  m_strNotice.clear();
}

// Brings this client in line with a participant's changed cameras in two passes. The first drops
// the channels he no longer has, the second starts receiving what should be seen, by window
// capacity when monitoring and by broadcast state otherwise. The layout is synchronised at the
// end.
void XMainFrame::OnUserMedia(ST_USER_ITEM_DEPT* user) {
  if (user == nullptr || m_pConfManager == nullptr) return;
  const WORD u = user->wUserID;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  // Stops at 6 because channel 7 is not a camera but the shared media, which HandleBroadcastVideo
  // looks after.
  for (int c = 0; c <= 6; ++c) {
    const WORD media = static_cast<WORD>(u + c);
    // Bit c of the mask stands for channel c. With mask 0x05 channels 0 and 2 exist, and 1 and 3
    // to 6 are taken out of the layout, the order and the list.
    if ((user->byChannelMask & (1 << c)) == 0) {
      if (w != nullptr && layout != nullptr && w->IsVideoBroadcast(media))
        layout->RemoveAndCompact(media, &m_syncCur);
      m_userOrder.Remove(media);
      StopMediaVideo(media, 1, 0);
      if (list != nullptr) list->SetUserVideoBroadcast(media, false);
    } else {
      m_userOrder.Touch(media);
    }
  }
  // Removing and adding him again renews his entry in the video cycle; it also puts him at its
  // end.
  GetVideoCycle()->RemoveUser(u);
  GetVideoCycle()->PushBackUser(u);
  if (list != nullptr) list->UpdateUser(user);
  // Three bits leave room for eight channels. A larger count would shift past the byte mask and
  // make u + c run into the ids of the next user.
  const int channels = std::min<int>(user->byChannelCount, 8);
  if (g_AppInfo.bMeetMonitor) {
    if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RefreshVideoPageTab();
    // The smaller of the window count and the configured maximum: 9 windows with a maximum of 4
    // give 4. Without a layout the limit is 0 and nothing is received.
    const int limit =
        layout != nullptr ? std::min<int>(layout->GetWndCount(), g_AppInfo.byMaxMonitorVideos) : 0;
    for (int c = 0; c < channels; ++c) {
      if ((user->byChannelMask & (1 << c)) == 0) continue;
      // The count is asked for again at each channel, so videos placed earlier in this loop use up
      // the limit.
      if (layout != nullptr && layout->GetVideoCount() < limit) {
        MediaVideoRecv(static_cast<WORD>(u + c), static_cast<int>(user->dwMediaObject));
        m_nMonitorPos = m_userOrder.GetCount() - 1;
      }
    }
  } else {
    for (int c = 0; c < channels; ++c) {
      const int bit = 1 << c;
      // A channel is received only if it exists and is being broadcast, so a stale broadcast bit
      // without a camera has no effect.
      if ((user->byChannelMask & bit) == 0 || (user->byBroadcastMask & bit) == 0) continue;
      const WORD media = static_cast<WORD>(u + c);
      if (list != nullptr) list->SetUserVideoBroadcast(media, true);
      const bool already = layout != nullptr && layout->FindMediaIndexFrom(0, media) != -1;
      // A video that already has a place is received again even at the limit, because it takes no
      // further window.
      if ((w != nullptr && w->GetBroadcastVideoCount() < g_AppInfo.byMaxRecvVideo) || already) {
        RecvVideoToLayout(media);
      } else {
        // Over the limit, this client asks for the broadcast to end. For an ordinary participant
        // the server refuses, and HandleBroadcastVideo takes that refusal (CS_VIDEO_NO_RIGHT)
        // quietly.
        m_pConfManager->BroadcastVideo(media, 0);
      }
    }
  }
  RestoreKeptBroadcastsOf(u);
  SyncWndLayout(1);
}

void XMainFrame::SendLastLayoutOnLeave() {
  // Nothing is sent when the current layout equals the last one sent, so the others are not made
  // to apply the same layout twice.
  if (kz::conf::SameRecord(m_syncCur, m_syncSent)) return;
  ST_SYNC_LAYOUT wire = m_syncCur;
  LayoutToSyncRecord(&m_syncBuild, &wire);
  m_pConfManager->Transmit(0, SUBCOMMAND_SYNCWNDLAYOUT, &wire, sizeof(wire));
  // Both forms of what was sent are kept: m_syncSent for the comparison above and m_syncSentWire
  // as the transmitted record.
  m_syncSent = m_syncBuild;
  m_syncSentWire = wire;
}

// Handles every change of the lead. State 2 is the presenter, 0 is none, and 1 is the step before
// the lead, which only brings me a tip. My own change and another's are treated separately, then
// both share the document part, and my buttons are refreshed last.
void XMainFrame::HandleLeadingStatus(WORD userId, BYTE newState, BYTE oldState) {
  if (m_pConfManager == nullptr) return;
  LOG_DEBUG("HandleLeadingStatus 1");
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  auto rebuildChatTargets = [&] {
    if (list != nullptr && list->GetChatDlg() != nullptr) {
      list->GetChatDlg()->UpdateChatTargets(m_pConfManager->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
  };
  // Passes the unchanged follow setting again with my present lead status. IsLeader() is read at
  // the call, so the lead fields have to be up to date before it is used.
  auto followLead = [&] {
    if (m_pDocManager != nullptr) m_pDocManager->SetFollowLead(m_pDocManager->GetFollowLead(), IsLeader());
  };
  if (list != nullptr) list->SetUserLeading(userId, newState);
  const WORD myId = GetMyUserID();
  const bool isMe = userId == myId;
  if (isMe) {
    if (newState == 2) {
      ShowUserNotice(LANG_ID(244), LANG_ID(247), userId);
      if (w != nullptr) w->ShowTips(GetLangText(259));
      LOG_DEBUG("用户：%d 已经获取主讲身份", userId);
      m_wLeaderID = myId;
      if (g_AppInfo.bMeetMonitor) {
        StopVideoPaging();
      } else {
        CloseUnbroadcastVideos();
      }
      m_bLeaderHeld = 1;
      // From now on the layout comes from me, so the last one received is forgotten;
      // m_bSyncPending is cleared below for the same reason.
      std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
      // Broadcast my first camera; after a reconnection that waits for the
      // stream server, before which the service knows no camera of mine.
      if (!BroadcastsWaitForStream()) BroadcastFirstCamera();
      m_bSyncPending = 0;
      if (m_syncCur.productType == 1 || m_syncCur.productType == 2) m_syncCur.winmode = 8;
      if (m_syncCur.mainDisplay == 8 || m_syncCur.mainDisplay == 16) {
        m_syncCur.mainDisplay = 4;
        if (w != nullptr) w->RecalcLayout(true);
      }
      // The record of what was last sent starts from my current layout, before SyncWndLayout below
      // distributes it.
      m_syncSentWire = m_syncCur;
      LayoutToSyncRecord(&m_syncSentWire, &m_syncSentWire);
      // Waits under the same condition as the first camera. After a reconnection the stream server
      // case of OnNetMsg does both in the same order.
      if (!BroadcastsWaitForStream()) RestoreBroadcasts();
      m_pConfManager->RestoreRoomSettings();
      SyncWndLayout(1);
      m_wLastLeaderID = m_wLeaderID;
      followLead();
      rebuildChatTargets();
    } else if (newState == 1) {
      if (w != nullptr) w->ShowTips(GetLangText(250));
    } else if (newState == 0 && oldState == 2) {
      if (w != nullptr && w->GetScreenShareSet() != nullptr && w->GetScreenShareSet()->IsVisible()) {
        w->GetScreenShareSet()->Hide();
      }
      if (w != nullptr && w->IsFullScreen() && w->GetToolBoxDlg() != nullptr)
        w->GetToolBoxDlg()->ShowDlg(SW_HIDE);
      if (w != nullptr) w->ShowTips(GetLangText(256));
      // My shares are ended while m_bLeaderHeld and m_wLeaderID still name me as the leader; the
      // fields are reset only afterwards.
      StopScreenShare();
      if (w != nullptr) w->StopMediaPlay();
      m_bLeaderHeld = 0;
      m_wLeaderID = 0;
      if (layout != nullptr && layout->IsCycling()) {
        // The cycle is stopped first so that the layout sent is the final one. It must go out
        // before m_syncSent is zeroed below, as SendLastLayoutOnLeave compares against that
        // record.
        layout->StopCycleInAllWnds();
        SendLastLayoutOnLeave();
      }
      GetVideoCycle()->StopCycle(false);
      std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
      std::memset(&m_syncSent, 0, sizeof(m_syncSent));
      followLead();
      // Without the lead and without administrator rights, another participant's video in the
      // extra window is closed by toggling it. An empty window (user id 0) and my own picture are
      // left alone.
      if (!IsAdmin() && w != nullptr && w->GetExtraVideo() != nullptr) {
        const WORD shown = w->GetExtraVideo()->GetMediaID();
        if (UserOf(shown) != 0 && UserOf(shown) != myId && w->GetUserTree() != nullptr) {
          w->GetUserTree()->ToggleUserVideo(shown);
        }
      }
      rebuildChatTargets();
    } else if (newState == 0 && oldState == 1) {
      if (w != nullptr) w->ShowTips(GetLangText(265));
    }
  } else {
    if (newState == 2) {
      ShowUserNotice(LANG_ID(202), LANG_ID(247), userId);
      m_wLeaderID = userId;
      LOG_DEBUG("用户：%d 已经获取主讲人身份", userId);
    } else if (newState == 0 && oldState == 2) {
      // Value 2 marks media shared by somebody else, which ends here together with his lead.
      if (m_byMediaShare == 2 && w != nullptr) w->StopMediaPlay();
      if (m_pScreenShare != nullptr && m_bScreenBroadcast == 2) {
        StoreScreenStatus(0);
        // In state 1 the screen being received is my remote control partner's, so reception and
        // view are left to that session; OnUserLeave ends it if the partner goes.
        if (m_bRemoteControl != 1) {
          if (w != nullptr && w->GetScreenShareSet() != nullptr && w->GetScreenShareSet()->IsVisible()) {
            w->GetScreenShareSet()->Hide();
          }
          m_pScreenShare->StopRecvScreen(1);
          if (w != nullptr) w->SetScreenViewFull(FALSE);
        }
      }
      m_wLeaderID = 0;
      // The former leader is remembered after m_wLeaderID is cleared.
      m_wLastLeaderID = userId;
      std::memset(&m_syncRecv, 0, sizeof(m_syncRecv));
    }
  }
  // Document presenter mode.
  if (newState == 2) {
    // Shared by both branches above, so the lead fields they set are already in place when the
    // document side is switched.
    RefreshDocLeadMode();
    if (m_pDocManager != nullptr) m_pDocManager->SetLeader(isMe);
    if (isMe && g_nOpenDocCount > 0) UpdateDocToolBox(true);
    // For a participant who does not lead, UpdateDocToolBox works out "hidden" in full screen, so
    // this removes a toolbox left over from before.
    if (!isMe && w != nullptr && w->IsFullScreen()) UpdateDocToolBox(false);
  } else if (newState == 0 && oldState == 2) {
    // A full-screen video was part of the ended lead. A copy without it goes through
    // ApplySyncLayout, the way a layout received from a peer does, instead of m_syncCur being
    // edited here.
    if (m_syncCur.wFullVideoID != 0) {
      ST_SYNC_LAYOUT copy = m_syncCur;
      copy.wFullVideoID = 0;
      LayoutToSyncRecord(&copy, &copy);
      ApplySyncLayout(reinterpret_cast<const BYTE*>(&copy), sizeof(copy), 0);
    }
    RefreshDocLeadMode();
    if (m_pDocManager != nullptr) m_pDocManager->SetLeader(false);
  }
  // These controls show my own lead state, so another participant's change does not touch them.
  if (isMe && w != nullptr) {
    if (w->GetControlBar() != nullptr) w->GetControlBar()->UpdateRightsState();
    if (w->GetStatusBar() != nullptr) w->GetStatusBar()->SetLeadButtonState(newState);
    if (w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    if (w->GetFileList() != nullptr) w->GetFileList()->UpdateLeaderState(newState == 2, false);
  }
  LOG_DEBUG("HandleLeadingStatus 2");
}

void XMainFrame::OnUserRight(WORD userId, int deptId, BYTE role) {
  if (m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IUserListView* list = w != nullptr ? w->GetUserList() : nullptr;
  // The list and the notice follow anyone's role; nearly all the rest concerns only a change of my
  // own.
  if (list != nullptr) list->SetUserRole(userId, deptId, role);
  const bool admin = IsAdminRole(role);
  ShowUserNotice(LANG_ID(202), admin ? LANG_ID(271) : LANG_ID(268), userId);
  if (userId == GetMyUserID()) {
    LOG_DEBUG("my role is now %d", role);
    // Every role that is not an administrator's is stored as 1, whatever value arrived.
    m_pConfManager->SetMyRole(admin ? role : 1);
    if (admin) {
      if (w != nullptr) w->ShowTips(GetLangText(373));
      // The password is kept only if one was applied. An administrator role that came without a
      // password leaves an earlier kept one as it is.
      if (!m_pConfManager->AppliedAdminPassword().isEmpty())
        KeepChairPassword(m_pConfManager->AppliedAdminPassword());
      m_pConfManager->RestoreRoomSettings();
    } else {
      if (w != nullptr) w->ShowTips(GetLangText(376));
      // An empty text drops the kept password, so a later reconnection does not present it for a
      // role that was taken from me.
      KeepChairPassword(QString());
      // Monitoring does not outlast the administrator role. It is ended through the control bar's
      // command, so the view closes the way it does when the user leaves it.
      if (g_AppInfo.bMeetMonitor && w != nullptr && w->GetControlBar() != nullptr) {
        w->GetControlBar()->PostCommand(kLeaveMonitorCommand);
      }
      if (m_bScreenBroadcast == 2 && w != nullptr && w->GetScreenPlayDlg() != nullptr &&
          w->GetScreenPlayDlg()->GetWindowTag() == 0) {
        w->SetScreenViewFull(TRUE);
      }
      if (!IsLeader() && m_wLeaderID != 0) {
        m_bSyncPending = 1;
        ResyncLayout(0);
        if (w != nullptr && w->GetExtraVideo() != nullptr) {
          const WORD shown = w->GetExtraVideo()->GetMediaID();
          // As on losing the lead, another's video in the extra window is closed, while my own
          // picture or an empty window stays.
          if (UserOf(shown) != 0 && UserOf(shown) != GetMyUserID() && w->GetUserTree() != nullptr) {
            w->GetUserTree()->ToggleUserVideo(shown);
          }
        }
      }
    }
    // The mode itself is unchanged; it is applied again because its effect has to be worked out
    // for my new role.
    OnConfModeChanged(g_nConfMode);
    if (w != nullptr) {
      if (w->GetControlBar() != nullptr) w->GetControlBar()->RefreshManageMenu();
      if (w->GetStatusBar() != nullptr) w->GetStatusBar()->RefreshLeadState();
      if (w->GetFileList() != nullptr) w->GetFileList()->UpdateManageRight();
    }
    if (list != nullptr && list->GetChatDlg() != nullptr) {
      list->GetChatDlg()->UpdateChatTargets(m_pConfManager->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
  }
  if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
}

void XMainFrame::OnRoleUnchanged(WORD userId, BYTE role) {
  // Only an answer about my own role matters here; the password handling below would make no sense
  // for anybody else's.
  if (m_pConfManager == nullptr || userId != GetMyUserID()) return;
  LOG_INFO("administrator password refused, my role stays %d", role);
  // The refused password is not kept. Without the role, a password kept from
  // before no longer admits (the room's may have changed): it is dropped too,
  // so a reconnection does not try it again; with the role, the kept one stays.
  if (IsAdminRole(role)) {
    m_pConfManager->ForgetAdminPassword();
  } else {
    KeepChairPassword(QString());
  }
}

// =============================================================================
// Video channel and speaking events
// =============================================================================

void XMainFrame::OnVideoChannel(WORD mediaId, WORD error, int stream) {
  // Tells three results apart: an error is only reported, a stream other than 0 means the channel
  // was opened, and stream 0 without an error means it was closed.
  if (m_pConfManager == nullptr) return;
  if (error != 0) {
    // Three of the error codes have a text of their own; for any other code this stays 0 and the
    // notice has no added reason.
    UINT textC = 0;
    if (error == 0x100C) textC = LANG_ID(169);
    if (error == 0x100E) textC = LANG_ID(172);
    if (error == 0x1010) textC = LANG_ID(175);
    ShowUserNotice(LANG_ID(160), LANG_ID(166), mediaId, textC);
    return;
  }
  if (stream != 0) {
    // An opened channel counts only if a request for it is pending; otherwise nothing is received
    // and nothing is reported.
    if (!m_pConfManager->TakePendingVideo(mediaId)) return;
    MediaVideoRecv(mediaId, stream);
    ShowUserNotice(LANG_ID(160), LANG_ID(2389), mediaId);
    return;
  }
  m_pConfManager->SetPendingVideoState(mediaId, 0xFF, 0xFF, 1);
  // The notice depends on StopMediaVideo's result, so a close that returns 0 there passes without
  // a message.
  if (StopMediaVideo(mediaId, 0, 1) != 0) ShowUserNotice(LANG_ID(157), LANG_ID(2389), mediaId);
}

// Follows the start or end of one broadcast: the list mark first, then the layout and reception,
// then the notice. Error replies leave before any of these are changed.
void XMainFrame::HandleBroadcastVideo(WORD mediaId, int error, BYTE on, int stream) {
  LOG_DEBUG("HandleBroadcastVideo 1");
  const int c = mediaId & 7;
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (error == CS_VIDEO_NO_RIGHT && on == 0) {
    // An ordinary participant over his receive limit asks to end a broadcast
    // for the room; the server keeps it running for the others. Nothing to tell.
    LOG_DEBUG("broadcast of %d goes on: ending it is not my right", mediaId);
    LOG_DEBUG("HandleBroadcastVideo 2");
    return;
  }
  if (error != 0) {
    ShowUserNotice(LANG_ID(187), LANG_ID(166), mediaId);
    LOG_DEBUG("HandleBroadcastVideo 2");
    return;
  }
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserVideoBroadcast(mediaId, on != 0);
  // In monitoring mode the broadcast state of a camera does not decide what the windows show, so
  // only the list and the notices follow it. Channel 7, the shared media, is handled in both
  // modes.
  const bool monitorOther = g_AppInfo.bMeetMonitor && c != 7;
  if (on == 0) {
    ShowUserNotice(LANG_ID(178), LANG_ID(184), mediaId);
    LOG_DEBUG("停止广播%d的视频 是第七路吗7==%d", mediaId, c);
    if (!monitorOther) {
      if (w != nullptr && w->GetLayoutManager() != nullptr)
        w->GetLayoutManager()->RemoveAndCompact(mediaId, &m_syncCur);
      // Applies only to another participant's shared media (value 2); a share of my own has the
      // value 1 and is not ended from here.
      if (c == 7 && m_byMediaShare == 2) {
        if (g_AppInfo.bMeetMonitor) {
          StopMediaShare();
          if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RemoveDocItem(1, false);
        } else if (w != nullptr) {
          w->StopMediaPlay();
        }
      }
      StopMediaVideo(mediaId, 0, 1);
    }
    SyncWndLayout(1);
  } else {
    LOG_DEBUG("开始接收广播%d的视频 是第七路吗7==%d", mediaId, c);
    if (!monitorOther) MediaVideoRecv(mediaId, stream);
    // Only when no share is known yet. My own share has already set the value 1, and the broadcast
    // of my channel 7 must not turn it into another's.
    if (c == 7 && m_byMediaShare == 0) {
      m_byMediaShare = 2;
      // The channel is removed, so media id 47 gives user 40. The audio handlers compare user ids
      // with this field, and IsSenderEntitled lets this user send the sharer's commands.
      m_wMediaSharerID = UserOf(mediaId);
      if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->AddDocItem(GetLangText(1060), 1);
    }
    ShowUserNotice(LANG_ID(181), LANG_ID(184), mediaId);
  }
  LOG_DEBUG("HandleBroadcastVideo 2");
}

// Sorts a speaking change by voice group. State 2 is speaking, 1 is asking to speak and 0 is
// neither; the stream is the one his sound is received with.
void XMainFrame::OnUserAudioStatus(WORD userId, BYTE newState, BYTE oldState, int stream) {
  if (m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (newState == 0 && g_AppInfo.bVoiceIncentive && w != nullptr && w->GetVoiceIncentive() != nullptr) {
    w->GetVoiceIncentive()->HideSpeaker();
  }
  LOG_DEBUG("用户%d的音频状态变更 status=%d old=%d", userId, newState, oldState);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = m_pConfManager->GetMyPrivateData();
  if (newState == 2) SetSpeakerStream(userId, stream);
  if (his && mine) {
    // With both ids 0 the room handler takes over, with the same id other than 0 the group
    // handler. Different ids, such as 0 and a group's, mean that we do not hear each other, and
    // only the list mark changes.
    if (his->dwGroupID == mine->dwGroupID) {
      if (his->dwGroupID == 0) {
        HandleSpeakState(userId, newState, oldState, stream);
      } else {
        HandleGroupSpeakState(userId, newState, stream);
      }
    } else {
      if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserSpeakState(userId, newState);
      // HandleSpeakState leaves the sound of the media sharer and of a push-to-talk speaker
      // running without the floor, so across groups it has to be cut here.
      if ((userId == m_wMediaSharerID || his->byTalking) && m_pMediaManager != nullptr) {
        m_pMediaManager->StopRecvMedia(userId);
      }
    }
  }
  if (w != nullptr && w->GetLayoutManager() != nullptr) {
    kz::views::ILayoutManagerView* layout = w->GetLayoutManager();
    kz::views::IVideoTileView* first = layout->GetTile(0);
    // The first tile is asked on behalf of all of them; in popup mode the speaking marks are left
    // alone.
    if (first != nullptr && !first->IsPopupMode()) {
      for (int i = 0; i < kz::views::ILayoutManagerView::kTileCount; ++i) {
        kz::views::IVideoTileView* tile = layout->GetTile(i);
        // Compared by user and not by media id, so every camera of the speaker gets the mark. An
        // empty tile has the id 0 and is skipped.
        if (tile != nullptr && tile->GetMediaID() != 0 && UserOf(tile->GetMediaID()) == userId) {
          tile->SetSpeakState(newState == 2 ? 1 : 0);
        }
      }
    }
  }
  // A request to speak is flagged only for those who can act on it, the leader and the
  // administrators.
  if (newState == 1 && IsLeaderOrAdmin() && w != nullptr && w->GetUserList() != nullptr) {
    w->GetUserList()->MarkMemberEvent();
  }
}

// Speaking changes between people who are in no voice group. My own change switches my microphone
// and buttons and returns; another's decides whether his sound is received.
void XMainFrame::HandleSpeakState(WORD userId, BYTE newState, BYTE oldState, int param) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserSpeakState(userId, newState);
  if (userId == GetMyUserID()) {
    kz::views::IStatusBarView* status = w != nullptr ? w->GetStatusBar() : nullptr;
    if (newState == 2) {
      if (m_pMediaManager != nullptr) m_pMediaManager->EnableAudioSend(true);
      ShowSysMsgAndTip(GetLangText(190));
      m_bFloorHeld = 1;
      auto me = m_pConfManager->GetMyUserItem();
      if (me && me->privateData.byTalking) {
        // Having the floor replaces push-to-talk. The flag is cleared in the manager's record and
        // in a copy, and the copy is what SetUserPrivateData gets.
        ST_USER_PRIVATEDATA copy = me->privateData;
        copy.byTalking = 0;
        m_pConfManager->ModifyUserPrivateData(userId, [](ST_USER_PRIVATEDATA* d) { d->byTalking = 0; });
        m_pConfManager->SetUserPrivateData(userId, copy);
        if (w != nullptr && w->GetUserList() != nullptr)
          w->GetUserList()->RedrawUser(userId, me->nDeptID + 10);
        // The tag must go back to 0 here, otherwise losing the floor later would take the
        // push-to-talk branch and leave the microphone open.
        if (status != nullptr) status->SetPushToTalkTag(0);
        if (w != nullptr) w->SetPushToTalk(false);
      }
    } else if (newState == 1) {
      if (w != nullptr) w->ShowTips(GetLangText(193));
    } else if (newState == 0 && oldState == 2) {
      // Push-to-talk keeps the microphone open.
      if (!(status != nullptr && status->GetPushToTalkTag() != 0) && m_pMediaManager != nullptr) {
        m_pMediaManager->EnableAudioSend(false);
      }
      m_bFloorHeld = 0;
      ShowSysMsgAndTip(GetLangText(196));
      if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    } else if (newState == 0 && oldState == 1) {
      ShowSysMsgAndTip(GetLangText(199));
    }
    if (status != nullptr) status->RefreshSpeakButtons(newState);
    if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    return;
  }
  if (newState == 2) ShowUserNotice(LANG_ID(202), LANG_ID(205), userId);
  if (newState == 0 && oldState == 2) ShowUserNotice(LANG_ID(202), LANG_ID(211), userId);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  auto mine = m_pConfManager->GetMyPrivateData();
  if (!his || !mine || m_pMediaManager == nullptr) return;
  // The groups are compared again because reception is started only within the same one.
  if (his->dwGroupID == mine->dwGroupID && newState == 2) {
    m_pMediaManager->RecvMedia(userId, param);
  } else {
    // The sharer's sound and a push-to-talk speaker's go on without the floor. When a sharer gives
    // it up (2 to 0), nothing is stopped and the next line requests his sound again with the new
    // stream; for an ordinary speaker reception stops.
    if (userId != m_wMediaSharerID && !his->byTalking) m_pMediaManager->StopRecvMedia(userId);
    if (newState == 0 && userId == m_wMediaSharerID) m_pMediaManager->RecvMedia(userId, param);
  }
}

// The same task inside a voice group, with only two outcomes: 2 opens the sound, and any other
// state, 1 included, closes it.
void XMainFrame::HandleGroupSpeakState(WORD userId, BYTE newState, int param) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->SetUserSpeakState(userId, newState);
  if (userId == GetMyUserID()) {
    if (newState == 2) {
      if (m_pMediaManager != nullptr) m_pMediaManager->EnableAudioSend(true);
      ShowSysMsgAndTip(GetLangText(190));
      if (w != nullptr && w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    } else {
      if (m_pMediaManager != nullptr) m_pMediaManager->EnableAudioSend(false);
      m_pConfManager->ModifyUserPrivateData(userId,
                                            [](ST_USER_PRIVATEDATA* d) { d->bySpeakBeforeGroup = 2; });
      ShowSysMsgAndTip(GetLangText(196));
    }
    if (w != nullptr && w->GetStatusBar() != nullptr) w->GetStatusBar()->RefreshSpeakButtons(newState);
    return;
  }
  ShowUserNotice(LANG_ID(202), newState == 2 ? LANG_ID(2176) : LANG_ID(2179), userId);
  auto his = m_pConfManager->GetUserPrivateData(userId);
  if (!his || m_pMediaManager == nullptr) return;
  // As in the room, the media sharer and a push-to-talk speaker stay audible when they stop
  // speaking.
  if (newState == 2) {
    m_pMediaManager->RecvMedia(userId, param);
  } else if (userId != m_wMediaSharerID && !his->byTalking) {
    m_pMediaManager->StopRecvMedia(userId);
  }
}

// Opens or closes one video in a window. A param of 0 closes it; any other value is the stream to
// receive. Without a window given, the extra video window is used.
void XMainFrame::ShowMediaInWnd(WORD mediaId, int /*unused*/, int param, kz::views::IVideoTileView* window) {
  if (m_pConfManager == nullptr) return;
  kz::views::IVideoTileView* tile = window;
  if (tile == nullptr && m_pMainWnd != nullptr) tile = m_pMainWnd->GetExtraVideo();
  if (param == 0) {
    m_pConfManager->SetPendingVideoState(mediaId, 0xFF, 0xFF, 1);
    if (mediaId == 0) return;
    if (tile != nullptr) {
      // The tile lets go of the video before its reception is stopped, so it no longer names a
      // media id that delivers nothing.
      tile->SetMediaID(0);
      tile->SetNextMediaID(0, true);
    }
    if (m_pMediaManager != nullptr) {
      if (IMediaControl* media = m_pMediaManager->GetMediaObject(mediaId)) media->StopRecvVideo(mediaId);
    }
    // A closed video goes back into the cycle and loses its mark; opening one below does the
    // reverse, so a video shown here is not cycled at the same time.
    GetVideoCycle()->PushBack(mediaId);
    m_userOrder.SetFlag(mediaId, 0);
    if (tile != nullptr) tile->ShowWindow(false);
    return;
  }
  // As in OnVideoChannel, a video without a pending request is not opened.
  if (!m_pConfManager->TakePendingVideo(mediaId)) return;
  if (mediaId == 0 || mediaId == GetMyUserID() + 7) return;
  IMediaControl* media = m_pMediaManager != nullptr ? m_pMediaManager->GetMediaObject(mediaId) : nullptr;
  GetVideoCycle()->RemoveMediaID(mediaId);
  m_userOrder.SetFlag(mediaId, 1);
  if (media == nullptr || tile == nullptr) return;
  tile->SetMediaID(mediaId);
  tile->SetRecvParam(param);
  // The tile's window handle and WM_VIDEO_FIRSTFRAME go along with the request, so the tile must
  // already exist as a window.
  media->RecvVideo(mediaId, param, this, tile->GetSafeHwnd(), WM_VIDEO_FIRSTFRAME);
  // Asked for only after reception has been started, and it may still be null; the tile then keeps
  // its former renderer and caption.
  IVideoRender* render = media->GetVideoRender(mediaId);
  const QString caption = m_pVideo != nullptr ? m_pVideo->GetMediaTitle(mediaId) : QString();
  if (render != nullptr) {
    tile->SetRender(render);
    tile->SetCaption(caption);
  }
}

// Accepts null and changes only the record it is given. Nothing is published from here, whereas
// HandleSpeakState also passes its cleared copy to SetUserPrivateData.
void ClearTalkRequest(ST_USER_PRIVATEDATA* record) {
  if (record != nullptr) record->byTalking = 0;
}
