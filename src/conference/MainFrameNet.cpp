// The meeting window controller's side of the network: peer commands, the
// conference library's messages and the components' callbacks.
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
// Peer commands
// =============================================================================

bool XMainFrame::IsSenderEntitled(WORD code, WORD sender, WORD length) const {
  // The rule table decides first: a code without a rule is refused here, before the length or the
  // sender is looked at.
  const kz::conf::PeerCommandRule* rule = kz::conf::FindPeerCommandRule(code);
  if (rule == nullptr) return false;
  // Both limits are inclusive. The length is settled here so that the handlers in OnTransmit can
  // read fields from the payload without each one measuring it again.
  if (length < rule->length.min || length > rule->length.max) {
    LOG_WARN("peer command 0x%x from %d dropped: %d bytes", code, sender, length);
    return false;
  }
  // The sender arrives as a media id, so the channel bits are masked off before the lookup: 43
  // (binary 101011) becomes user 40. A sender who is not in the user list gets no right, not even
  // the one open to anyone.
  auto user = GetUserItem(UserOf(sender));
  if (!user) {
    LOG_WARN("peer command 0x%x from unknown sender %d dropped", code, sender);
    return false;
  }
  // Lead state 2 is the presenter, the same value HandleLeadingStatus acts on. Both rights come
  // from the user record found above, never from what the command says about its sender.
  const bool presenter = user->byLeadState == 2;
  const bool admin = IsAdminRole(user->byRole);
  // Starts as refused, so a kind of right that the switch does not handle rejects the command
  // instead of letting it pass.
  bool entitled = false;
  switch (rule->right) {
    case kz::conf::PeerRight::Anyone:
      entitled = true;
      break;
    case kz::conf::PeerRight::Presenter:
      entitled = presenter;
      break;
    case kz::conf::PeerRight::Admin:
      entitled = admin;
      break;
    case kz::conf::PeerRight::AdminOrPresenter:
      entitled = admin || presenter;
      break;
    case kz::conf::PeerRight::AdminOrGroupCreator: {
      // The creator's user id is the high half of the group id I carry
      // (published to me before the join command).
      auto mine = m_pConfManager != nullptr ? m_pConfManager->GetUserPrivateData(GetMyUserID()) : nullptr;
      entitled = admin || (mine && mine->dwGroupID != 0 &&
                           kz::conf::VoiceGroupCreator(mine->dwGroupID) == UserOf(sender));
      break;
    }
    case kz::conf::PeerRight::SharerOrPresenter: {
      // Stays 0 when there is no conference manager. The id is copied as two bytes because the
      // room data is a plain byte block and the offset need not suit a WORD.
      WORD roomSharer = 0;
      if (m_pConfManager != nullptr)
        std::memcpy(&roomSharer, m_pConfManager->GetRoomPrivateData() + ROOMDATA_OFS_MEDIA, 2);
      const WORD who = UserOf(sender);
      // Zero stands for "no sharer", so a sender id of 0 must not match it. The sharer counts
      // whether he is known from the room data or from m_wMediaSharerID, which
      // HandleBroadcastVideo sets when a media broadcast starts.
      entitled = presenter || (who != 0 && (who == roomSharer || who == m_wMediaSharerID));
      break;
    }
  }
  if (!entitled) LOG_WARN("peer command 0x%x from %d dropped: sender not entitled", code, sender);
  return entitled;
}

// Ends the meeting for this client in two steps: the notice first, then, once it is answered, the
// exit flag and the posted close. Without a main window there is nobody to tell, and the exit flag
// is set at once.
void XMainFrame::HandleDismiss(WORD /*sender*/) {
  // A second dismissal (another administrator's) finds the notice up already.
  if (m_bDismissed) return;
  // Set before the notice opens, because another dismissal can arrive while the box is still up
  // and has to return at the test above.
  m_bDismissed = true;
  if (m_pMainWnd == nullptr) {
    m_bExit = 1;
    return;
  }
  kz::views::IMainWindowView* w = m_pMainWnd;
  LOG_INFO("dismissal notice shown: %s / %s", GetLangText(463).toUtf8().constData(),
           GetLangText(457).toUtf8().constData());
  // The close is posted once the notice is gone: never from inside the pump.
  w->PopMsg(GetLangText(463), GetLangText(457), 2, 0, [this, w](int) {
    // The exit flag is set whatever became of the window; the close is posted only if the main
    // window is still the one that showed the notice.
    m_bExit = 1;
    if (m_pMainWnd == w) w->PostClose();
  });
}

// Entry point for commands from other participants. A command passes the null check, the rule
// lookup and IsSenderEntitled before the switch hands it to its handler, so a new command needs a
// rule in the table as well as a case here.
void XMainFrame::OnTransmit(WORD toUser, WORD fromUser, WORD code, const BYTE* data, WORD length) {
  LOG_DEBUG("transmit to=%d from=%d sub=0x%x", toUser, fromUser, code);
  // Commands without a payload may come without a buffer.
  if (data == nullptr && length != 0) return;
  // Looked up here as well as in IsSenderEntitled; a code without a rule skips the whole switch
  // and leaves no warning in the log.
  const kz::conf::PeerCommandRule* rule = kz::conf::FindPeerCommandRule(code);
  if (rule != nullptr && IsSenderEntitled(code, fromUser, length)) {
    kz::views::IMainWindowView* w = m_pMainWnd;
    const char* payload = reinterpret_cast<const char*>(data);
    switch (code) {
      case SUBCOMMAND_CHAT:
        if (w != nullptr && w->GetUserList() != nullptr && w->GetUserList()->GetChatDlg() != nullptr) {
          w->GetUserList()->GetChatDlg()->OnRecvChatMsg(toUser, fromUser, payload, length);
        }
        break;
      case SUBCOMMAND_SYNCWNDLAYOUT:
        // The layout is stored and marked pending even when it cannot be applied yet, as in
        // monitoring mode or before the stream server has answered. The stream server case of
        // OnNetMsg calls ResyncLayout once m_bStreamReady is set.
        m_bSyncPending = 1;
        std::memcpy(&m_syncSentWire, data, sizeof(m_syncSentWire));
        if (!g_AppInfo.bMeetMonitor && m_bStreamReady) ApplySyncLayout(data, length, 0);
        break;
      case SUBCOMMAND_GETDEVPARAM:
        if (m_pMediaManager != nullptr) m_pMediaManager->SendDeviceInfo(fromUser);
        break;
      case SUBCOMMAND_DEVPARAM:
        if (w != nullptr && w->GetDeviceDlg() != nullptr)
          w->GetDeviceDlg()->OnHandleRespParamFrom(UserOf(fromUser), payload, length);
        break;
      case SUBCOMMAND_SETDEVPARAM:
        if (m_pMediaManager != nullptr) m_pMediaManager->SetRemoteParam(payload, length);
        break;
      case SUBCOMMAND_CAMERACONTROL: {
        // The bytes are read as signed, so 0xFF becomes -1 and fails the range test below instead
        // of passing as 255. Both numbers must be in range before the media manager sees them.
        const int index = static_cast<signed char>(data[0]);
        const int command = static_cast<signed char>(data[1]);
        if (index < 0 || index >= kz::conf::kCameraCount || command < 0 ||
            command > kz::conf::kCameraCommandMax) {
          LOG_WARN("camera control out of range index=%d command=%d", index, command);
          break;
        }
        if (m_pMediaManager != nullptr) m_pMediaManager->ControlCamera(index, command);
        break;
      }
      case SUBCOMMAND_MEDIA:
        OnMediaCommand(fromUser, data, length);
        break;
      case SUBCOMMAND_DISMISS:
        HandleDismiss(fromUser);
        break;
      case SUBCOMMAND_MEETINGSOUND:
        OnMeetingSound(data, length);
        break;
      case SUBCOMMAND_VOICEGROUPJOIN:
        OnVoiceGroupJoined();
        break;
      case SUBCOMMAND_VOICEGROUPLEAVE:
        OnVoiceGroupLeave();
        break;
      case SUBCOMMAND_VOICEGROUPUPDATE:
        OnVoiceGroupUpdate(data, length);
        break;
      case SUBCOMMAND_TALKSTATE:
        // This handler gets the plain user id, while the media and screen handlers get the sender
        // as it came, channel bits included.
        OnTalkState(UserOf(fromUser), data, length);
        break;
      case SUBCOMMAND_SCREEN:
      case SUBCOMMAND_GRANTSCREENCONTROL:
      case SUBCOMMAND_ASKSCREENCONTROL:
      case SUBCOMMAND_CONTROLSTATUS:
      case SUBCOMMAND_REQUESTCONTROL:
      case SUBCOMMAND_RESPONSTCONTROL:
        OnScreenPeerCommand(code, fromUser, data, length);
        break;
      default:
        break;
    }
  }
  // Reached for refused commands too. A text a handler left in m_strNotice is logged once and
  // cleared, so it cannot show up again with the next command.
  if (!m_strNotice.isEmpty()) {
    LOG_DEBUG("%s", m_strNotice.toUtf8().constData());
    m_strNotice.clear();
  }
}

// =============================================================================
// Network messages
// =============================================================================

void XMainFrame::OnNetMsg(WPARAM code, LPARAM value) {
  // The codes are those the callbacks further down post with WM_NETMSG; value is the single number
  // each of them passes along. For the connection messages any value but 0 means success.
  switch (code) {
    case NETMSG_CONNECTED_MEDIASERVER: {
      LOG_DEBUG("NETMSG_CONNECTED_MEDIASERVER 1");
      if (value != 0) {
        QByteArray address =
            m_pMediaManager != nullptr ? m_pMediaManager->GetMediaServerAddr() : QByteArray();
        // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and its terminator.
        // The whole field is copied into the server record, so nothing of a longer former address
        // stays behind.
        char field[16] = {};
        CopyGBK(field, sizeof(field), address.constData());
        std::memcpy(m_serverItem.szAvAddress, field, sizeof(field));
        LOG_INFO("AVServer ip=%s", field);
        m_nMediaFailCount = 0;
        // Every media channel connects and reports on its own; the user hears
        // of the connection once, when it comes.
        if (!m_bMediaConnected) {
          ShowSysMsg(GetLangText(292));
          ShowSysMsg("IP:" + NarrowText(field, sizeof(field)));
        }
      } else {
        ShowSysMsg(GetLangText(295));
        ++m_nMediaFailCount;
      }
      // The third failure in a row resets the server address: counts 1 and 2 only show the
      // message, 3 triggers the reset and counting starts again. A success in between sets the
      // count back to 0.
      if (m_nMediaFailCount > 2) {
        ResetAVServerIp();
        m_nMediaFailCount = 0;
      }
      // Stored only after the test above, which needs the former state to tell a first connection
      // from a repeated one.
      m_bMediaConnected = static_cast<int>(value);
      LOG_DEBUG("NETMSG_CONNECTED_MEDIASERVER 2");
      break;
    }
    case NETMSG_CONNECTED_STREAMSERVER: {
      LOG_DEBUG("NETMSG_CONNECTED_STREAMSERVER 1");
      // The same for the stream path: a success repeated by another channel
      // says nothing new.
      if (value == 0 || m_nStreamNotice != 1)
        ShowSysMsg(GetLangText(value != 0 ? LANG_ID(298) : LANG_ID(301)));
      // Remembering a failure as 0 lets the next success be announced again, while failures are
      // shown each time.
      m_nStreamNotice = value != 0 ? 1 : 0;
      // Everything below is the one-time start of the stream path. Repeated reports end here for
      // as long as m_bStreamReady stays set.
      if (m_bStreamReady) break;
      m_bStreamReady = 1;
      if (m_pMediaManager != nullptr) {
        // My cameras and audio state are published before the broadcasts below, since broadcasting
        // a camera needs the service to know of it.
        const kz::views::MediaDeviceState state = m_pMediaManager->GetDeviceState();
        SetMyMediaState(state.videoMask, state.audioOpen, state.cameraCount, 0, state.captureDeviceCount, 0);
      }
      if (m_pConfManager != nullptr) {
        // Participants who are already in the conference get their receivers now, because the
        // stream path was not ready before.
        auto mine = m_pConfManager->GetMyPrivateData();
        const BYTE ok = m_pConfManager->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
          AddUserReceivers(user, mine);
          return true;
        });
        if (!ok) LOG_WARN("接收发言的音频，和广播的视频失败");
      }
      // Makes up for what HandleLeadingStatus puts off while BroadcastsWaitForStream() holds: the
      // first camera, then the kept broadcasts, then the layout that shows them. Only the leader
      // does this.
      if (m_bRestoreBroadcasts && IsLeader()) {
        BroadcastFirstCamera();
        RestoreBroadcasts();
        SyncWndLayout(1);
      }
      ResyncLayout(0);
      if (m_pMainWnd != nullptr) m_pMainWnd->SetTimer(TIMER_NET_STATISTICS, kNetStatisticsPeriodMs);
      LOG_DEBUG("NETMSG_CONNECTED_STREAMSERVER 2");
      break;
    }
    case NETMSG_MEDIA_NOTICE5:
    case NETMSG_MEDIA_NOTICE2:
    case NETMSG_MEDIA_NOTICE6:
    case NETMSG_MEDIA_NOTICE4: {
      // The four notices differ only in their subject; 310 is the one for NETMSG_MEDIA_NOTICE5,
      // and the tests below replace it for the others.
      UINT subject = LANG_ID(310);
      if (code == NETMSG_MEDIA_NOTICE2) subject = LANG_ID(313);
      if (code == NETMSG_MEDIA_NOTICE6) subject = LANG_ID(316);
      if (code == NETMSG_MEDIA_NOTICE4) subject = LANG_ID(319);
      m_strNotice = GetLangText(subject) + GetLangText(value != 0 ? LANG_ID(304) : LANG_ID(307));
      ShowSysMsg(m_strNotice);
      LOG_DEBUG("%s", m_strNotice.toUtf8().constData());
      break;
    }
    case NETMSG_WB_FILELIST: {
      LOG_DEBUG("NETMSG_WB_FILELIST:%d", static_cast<int>(value));
      static const UINT kTexts[] = {LANG_ID(277), LANG_ID(280), LANG_ID(283), LANG_ID(286), LANG_ID(289)};
      // Values count from 1 and the table from 0, so value 3 picks entry 2, text 283. The range
      // test keeps 0 and anything above 5 from indexing outside the table.
      if (value >= 1 && value <= 5) ShowSysMsg(GetLangText(kTexts[value - 1]));
      break;
    }
    case NETMSG_WB_MSGRESULt: {
      LOG_DEBUG("NETMSG_WB_MSGRESULt:%d", static_cast<int>(value));
      // 7 and 8: the document connection was lost and is back.
      static const UINT kTexts[] = {LANG_ID(322), LANG_ID(325), LANG_ID(328),  LANG_ID(340),
                                    LANG_ID(331), LANG_ID(328), LANG_ID(8822), LANG_ID(8825)};
      // The position in the table is what counts, not the order of the text ids: value 4 gives
      // text 340, and values 3 and 6 share text 328.
      if (value >= 1 && value <= 8) ShowSysMsg(GetLangText(kTexts[value - 1]));
      break;
    }
    case NETMSG_VIDEO_SYNC:
      LOG_DEBUG("NETMSG_VIDEO_SYNC 1");
      SyncWndLayout(1);
      LOG_DEBUG("NETMSG_VIDEO_SYNC 2");
      break;
    case NETMSG_SCREEN_LOGIN:
    case NETMSG_SCREEN_MSGOFRECEVIER:
    case NETMSG_SCREEN_MSGOFSENDER:
    case NETMSG_SCREEN_SHARE:
      OnScreenNetMsg(code, value);
      break;
    default:
      break;
  }
  // Clears the text the media notices built, so that OnTransmit does not log it a second time.
  m_strNotice.clear();
}

// =============================================================================
// Component callbacks (component threads: post only)
// =============================================================================

void XMainFrame::OnWbMsgResult(int value, int) {
  // Only the first number is passed on; OnNetMsg turns it into a text. The other result callbacks
  // follow the same pattern.
  PostMessage(WM_NETMSG, NETMSG_WB_MSGRESULt, value);
}
int XMainFrame::GetMainShowCmd() {
  return m_pMainWnd != nullptr ? m_pMainWnd->GetMainShowCmd() : 0;
}
void XMainFrame::OnShowToolBox(BYTE show) {
  // The numbers 1, 2 and 3 posted with WM_DOCMSG are the cases of OnDocMsgPosted and have to be
  // changed in both places together.
  PostMessage(WM_DOCMSG, 1, show);
}
void XMainFrame::OnToolBoxState(WORD state) {
  PostMessage(WM_DOCMSG, 2, state);
}

namespace {
// Carries the three numbers of a document event, more than the two message parameters hold. It
// travels by value inside the std::any, so nobody has to free it.
struct DocEventRecord {
  WORD type;
  int kind;
  int value;
};
}  // namespace

void XMainFrame::OnDocNotify(int type, int kind, int value) {
  PostMessage(WM_DOCMSG, 3, 0, std::any(DocEventRecord{static_cast<WORD>(type), kind, value}));
}

void XMainFrame::OnDocReady(const void* docId32) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetFileList() != nullptr) {
    m_pMainWnd->GetFileList()->AddReadyDocId(static_cast<const BYTE*>(docId32));
  }
}

void XMainFrame::OnDocMessage(int code, const QString& msg, int msgStat) {
  LOG_DEBUG("文档底层消息=%d msg=<%s> msgStat=%d", code, msg.left(8188).toUtf8().constData(), msgStat);
  if (m_pMainWnd == nullptr || m_pMainWnd->GetFileList() == nullptr) return;
  // The record keeps the whole message; only the log line above is cut, at 8188 characters. Code 7
  // is handed to the list as a separate flag.
  auto record = std::make_shared<kz::views::ST_DOC_MSG>();
  record->code = code;
  record->msgStat = msgStat;
  record->msg = msg;
  m_pMainWnd->GetFileList()->PushDocMsg(record, code == 7);
}

void XMainFrame::OnFileListResult(int value, int) {
  PostMessage(WM_NETMSG, NETMSG_WB_FILELIST, value);
}

// Counterpart of the WM_DOCMSG posts above: wParam tells which callback posted, and lParam or the
// payload holds its data.
void XMainFrame::OnDocMsgPosted(WPARAM wParam, LPARAM lParam, std::any& payload) {
  switch (wParam) {
    case 1:
      UpdateDocToolBox(lParam != 0);
      break;
    case 2:
      SetDocToolState(static_cast<WORD>(lParam & 0xFFFF));
      break;
    case 3:
      // The pointer form of any_cast gives null for a payload of another type, so such a message
      // is dropped without an exception.
      if (auto* rec = std::any_cast<DocEventRecord>(&payload)) OnDocEvent(rec->type, rec->kind, rec->value);
      break;
    default:
      LOG_WARN("收到错误消息参数 wp=%d", static_cast<int>(wParam));
      break;
  }
}

// A request to show counts only for the leader, and not while the window is minimized. Past that
// test the state is worked out afresh, so passing false does not force hiding: with the document
// visible and the window not full screen the toolbox is still shown. A participant without the
// lead in full screen gets it hidden.
void XMainFrame::UpdateDocToolBox(bool show) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w == nullptr) return;
  if (show && (!IsLeader() || w->IsMinimized())) return;
  kz::views::IToolBoxView* tools = w->GetToolBoxDlg();
  if (tools == nullptr) return;
  const bool docVisible = w->GetLayoutManager() != nullptr && w->GetLayoutManager()->IsDocDlgVisible();
  const bool visible = docVisible && (!w->IsFullScreen() || IsLeader());
  // Shown without activation, so the toolbox does not take the keyboard focus from the window in
  // use.
  tools->ShowDlg(visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void XMainFrame::SetDocToolState(WORD state) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetToolBoxDlg() != nullptr) {
    m_pMainWnd->GetToolBoxDlg()->SetZoomLevel(state, false);
  }
}

// The type selects the action, and the meaning of kind depends on it: a page argument for type 2,
// the thing to open for type 3, a view for type 4 and the argument of RestoreDataLayout for type
// 6.
void XMainFrame::OnDocEvent(WORD type, int kind, int value) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  if (w == nullptr) return;
  switch (type) {
    case 1:
      if (w->GetDocFrameDlg() != nullptr) w->GetDocFrameDlg()->SetPageInfo(0, value);
      break;
    case 2:
      if (w->GetDocFrameDlg() != nullptr) w->GetDocFrameDlg()->SetPageInfo(kind, value);
      break;
    case 3:
      if (kind == 1 && w->GetFileList() != nullptr) w->GetFileList()->ShowDlg();
      // Kind 2 goes through a short timer, while the other kinds call their target directly.
      if (kind == 2) w->SetTimer(TIMER_SHOWDLG_LOCALUP, 100);
      if (kind == 3) w->StartMediaShare();
      if (kind == 4) w->StartScreenShare();
      break;
    case 4:
      if (w->GetControlBar() != nullptr && w->GetControlBar()->GetDocPageTab() != nullptr) {
        w->GetControlBar()->GetDocPageTab()->ActivateView(kind);
      }
      break;
    case 5:
      if (w->GetFileList() != nullptr && w->GetFileList()->IsVisible()) w->GetFileList()->HideDlg();
      break;
    case 6:
      RestoreDataLayout(kind);
      break;
    default:
      break;
  }
}

void XMainFrame::OnMediaServerConnected(int value) {
  PostMessage(WM_NETMSG, NETMSG_CONNECTED_MEDIASERVER, value);
}
void XMainFrame::OnStreamServerConnected(int value) {
  PostMessage(WM_NETMSG, NETMSG_CONNECTED_STREAMSERVER, value);
}
void XMainFrame::OnMediaNotice2(int, int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE2, value);
}
void XMainFrame::OnMediaNotice4(int, int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE4, value);
}
void XMainFrame::OnMediaNotice5(int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE5, value);
}
void XMainFrame::OnMediaNotice6(int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE6, value);
}
void XMainFrame::OnMediaNotice7(int value) {
  PostMessage(WM_NETMSG, NETMSG_MEDIA_NOTICE7, value & 0xFFFF);
}

void XMainFrame::OnVideoControlState(WORD mediaId, BYTE value) {
  if (m_pMediaManager == nullptr) return;
  // The low three bits pick the local video control, so media id 43 addresses channel 3; the user
  // part is not looked at.
  if (IVideoLocalControl* control = m_pMediaManager->GetVideoControl(mediaId & 7))
    control->SetControlState(value);
}

void XMainFrame::OnScreenLogin(int value) {
  PostMessage(WM_NETMSG, NETMSG_SCREEN_LOGIN, value);
}
void XMainFrame::OnScreenShareState(int nStatus) {
  LOG_DEBUG("处理开始屏幕共享的消息 0 开始共享 1停止共享 2共享失败 nStatus:%d", nStatus);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_SHARE, nStatus);
}
void XMainFrame::OnScreenSendRequest(int nStatus) {
  LOG_DEBUG("收到请求开始发送屏幕数据的消息 0 请求发送 其它 停止发送 nStatus:%d", nStatus);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_SENDREQ, nStatus);
}
int XMainFrame::OnScreenReceiverMsg(int wParam, int) {
  LOG_DEBUG(
      "处理屏幕接收者的消息,wParam = 1,lParam=0 , 表示断线重连上了,通知上层,重新调用接收屏幕数据 wParam:%d",
      wParam);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_MSGOFRECEVIER, wParam);
  return 0;
}
int XMainFrame::OnScreenSenderMsg(int wParam, int) {
  LOG_DEBUG(
      "处理屏幕发送者的消息,wParam = 1,lParam=0 , 表示断线重连上了,通知上层,请上层通知其它用户重新接收屏幕 "
      "wParam:%d",
      wParam);
  PostMessage(WM_NETMSG, NETMSG_SCREEN_MSGOFSENDER, wParam);
  return 0;
}

int XMainFrame::OnControlApplication(int remoteUserId, int lParam) {
  LOG_DEBUG("处理申请控制的消息 wParam 远程用户ID lParam 1表示取消协助  0 表示取消控制 wParam:%d lParam:%d",
            remoteUserId, lParam);
  // 1: I give up controlling my partner's screen (the full-screen bar's exit);
  // otherwise I give up the control granted over the shared screen I view.
  if (lParam == 1)
    GiveUpScreenControl();
  else
    GiveUpSharedScreenControl();
  return 0;
}
