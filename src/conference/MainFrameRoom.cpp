// The meeting window controller's side of the room: room events, the
// media-file share state and layout synchronisation.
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
// Room events
// =============================================================================

QString XMainFrame::RecordCodeText(int code, bool fromRoomData) const {
  if (code == 0) return fromRoomData ? GetLangText(2794) : QString();
  // Slot 0 is a filler so that codes 1 to 4 index the table directly: code 3 gives text 2797, a
  // comma and the text of LANG_ID(2806). A code outside 0 to 4 gets text 2797 alone.
  static const UINT kDetail[] = {0, LANG_ID(2800), LANG_ID(2803), LANG_ID(2806), LANG_ID(2809)};
  if (code >= 1 && code <= 4) return GetLangText(2797) + "," + GetLangText(kDetail[code]);
  return GetLangText(2797);
}

// The arguments describe the block just written, while room is the manager's copy of the whole
// record. The bulletin is decoded from the block itself; the other fields are read from room by
// their fixed offsets. The tests are separate ifs, not a chain, so one write can pass more than
// one of them.
void XMainFrame::OnRoomPrivateData(WORD offset, WORD length, const BYTE* data) {
  if (data == nullptr || m_pConfManager == nullptr) return;
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IStatusBarView* status = w != nullptr ? w->GetStatusBar() : nullptr;
  const BYTE* room = m_pConfManager->GetRoomPrivateData();
  if (offset == ROOMDATA_OFS_BULLETIN) {
    // A single zero byte means an empty bulletin and clears the notice. Lengths outside 2 to 259
    // that are not this case change nothing.
    if (length == 1 && data[0] == 0) {
      if (w != nullptr && w->GetHouselampDlg() != nullptr) w->GetHouselampDlg()->ApplyNotice(QString(), true);
    } else if (length >= 2 && length <= 259) {
      // The length byte is trusted only as far as the bytes that arrived and the field.
      const int n = std::min<int>({data[0], length - 1, ROOM_BULLETIN_MAX});
      // One byte larger than the longest text and zero-filled, so the text stays terminated even
      // when n equals ROOM_BULLETIN_MAX. Example for n: a 4-byte block whose length byte says 200
      // yields at most 3 text bytes.
      char text[ROOM_BULLETIN_MAX + 1] = {};
      std::memcpy(text, data + 1, static_cast<size_t>(n));
      CStringConvert conv;
      if (w != nullptr && w->GetHouselampDlg() != nullptr) {
        w->GetHouselampDlg()->ApplyNotice(conv.GBKToCString(text, static_cast<size_t>(n)), true);
      }
    }
  }
  if (offset == ROOMDATA_OFS_RECORD_ALLOWED) {
    if (g_bServerRecord && status != nullptr) status->CheckRecordRight();
  }
  // The rights may come inside a larger block (the room's data as a whole
  // after a re-login): any write that covers them counts.
  if (offset <= ROOMDATA_OFS_CHAT_RIGHTS && ROOMDATA_OFS_CHAT_RIGHTS < offset + length) {
    if (w != nullptr && w->GetUserList() != nullptr && w->GetUserList()->GetChatDlg() != nullptr) {
      // Read from the room record, not from data: in a larger block the byte's position within
      // data would depend on offset.
      w->GetUserList()->GetChatDlg()->UpdateChatTargets(room[ROOMDATA_OFS_CHAT_RIGHTS]);
    }
  }
  if (offset == ROOMDATA_OFS_INTERJECT && status != nullptr) {
    status->UpdateSpeakButton();
    status->UpdateInterjectTip();
    // status is non-null only when w is, so w needs no test of its own in this block.
    if (w->GetFullDock() != nullptr) w->GetFullDock()->RefreshState();
    // When the room switches this byte to 0 while push-to-talk is running (its tag is nonzero),
    // the talk is ended here as if the user had stopped it.
    if (status->GetPushToTalkTag() != 0 && room[ROOMDATA_OFS_INTERJECT] == 0) w->OnPushToTalkEnd(0, 0);
  }
  if (offset == ROOMDATA_OFS_SERVER_RECORD && m_pConfManager->IsServerRecordMode()) {
    // Bit 0 says whether recording runs, and the bits above it carry the result code once it has
    // stopped. Example: state 1 means running; state 6 has bit 0 clear and 6 >> 1 = 3, so the
    // message is built for code 3; state 0 gives code 0 and text 2794.
    const BYTE state = room[ROOMDATA_OFS_SERVER_RECORD];
    if (state & 1) {
      if (w != nullptr) w->ShowTips(GetLangText(2791));
      if (status != nullptr) status->ShowRecordIndicator(SW_SHOW);
    } else {
      const QString text = RecordCodeText(state >> 1, true);
      ShowSysMsgAndTip(text);
      if (status != nullptr) status->ShowRecordIndicator(SW_HIDE);
    }
  }
}

void XMainFrame::OnServerNotice(int value) {
  ShowSysMsgAndTip(GetLangText(value == 1 ? LANG_ID(1891) : LANG_ID(217)));
}

void XMainFrame::OnPasswordResult(int result) {
  // The fallback text, kept for a result other than the three tested below.
  UINT text = LANG_ID(1975);
  if (result == 0) text = LANG_ID(1966);
  if (result == 0x1022) text = LANG_ID(1972);
  if (result == 0x1024) text = LANG_ID(1963);
  if (m_pMainWnd != nullptr) m_pMainWnd->PopMsg(GetLangText(1), GetLangText(text), 0, 0, nullptr);
}

void XMainFrame::OnRoomState(int state) {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetControlBar() != nullptr)
    m_pMainWnd->GetControlBar()->ShowBar(state);
  // m_strNotice is used as scratch space: filled, shown and emptied again before the method
  // returns.
  m_strNotice = GetLangText(state != 0 ? LANG_ID(145) : LANG_ID(148));
  ShowSysMsg(m_strNotice);
  m_strNotice.clear();
}

void XMainFrame::OnKicked(WORD /*reason*/, int /*value*/) {
  // After a dismissal its notice already ends the meeting.
  if (m_pMainWnd == nullptr || m_bDismissed) return;
  // The box runs without a nested loop; the meeting closes once it is gone.
  kz::views::IMainWindowView* w = m_pMainWnd;
  w->PopMsg(GetLangText(1), GetLangText(3100), 5, 0, [this, w](int) {
    m_bExit = 1;
    // The answer arrives later, so the captured window is compared with the current one before it
    // is used. If the window has been replaced or is gone, m_bExit is still set but nothing is
    // posted.
    if (m_pMainWnd == w) w->PostClose();
  });
}

void XMainFrame::OnConfModeChanged(BYTE mode) {
  g_nConfMode = mode;
  RefreshDocLeadMode();
}

void XMainFrame::OnRoomTip() {
  ShowSysMsgAndTip(GetLangText(232));
}

void XMainFrame::OnRoomResult(int value) {
  ShowSysMsgAndTip(GetLangText(value == 1 ? LANG_ID(1906) : LANG_ID(1909)));
}

void XMainFrame::OnRecordResult(int result) {
  // Zero shows nothing: with fromRoomData false, RecordCodeText would return an empty string for
  // it.
  if (result == 0) return;
  ShowSysMsgAndTip(RecordCodeText(result, false));
}

void XMainFrame::OnMeetingSound(const BYTE* data, WORD length) {
  if (m_pMainWnd == nullptr || m_pMainWnd->GetUserList() == nullptr) return;
  kz::views::IChatView* chat = m_pMainWnd->GetUserList()->GetChatDlg();
  kz::views::IPopClapView* clap = chat != nullptr ? chat->GetPopClap() : nullptr;
  if (clap == nullptr) return;
  // An empty payload is the stop command, so it is handled before data is looked at and data may
  // be null here.
  if (length == 0) {
    clap->StopSound(false);
    return;
  }
  if (length != 1 || data == nullptr) return;
  // The sound's digit '0'..'3' picks it; other bytes are ignored.
  using Play = void (kz::views::IPopClapView::*)(bool);
  // The order is part of the protocol: the index is the digit sent by the peer. Example: '2' is
  // index 2 and plays applause. New sounds belong at the end, and the range check below follows
  // the table's size.
  static constexpr Play kSounds[] = {
      &kz::views::IPopClapView::PlayBroadcast, &kz::views::IPopClapView::PlayIntervalMusic,
      &kz::views::IPopClapView::PlayApplause, &kz::views::IPopClapView::PlayCheer};
  // The subtraction is done in int, so a byte below '0' becomes negative and fails the lower bound
  // instead of wrapping to a large index.
  const int sound = data[0] - '0';
  if (sound >= 0 && sound < static_cast<int>(std::size(kSounds))) (clap->*kSounds[sound])(false);
}

// =============================================================================
// Media-file sharing state
// =============================================================================

int XMainFrame::StartMediaShare() {
  if (m_byMediaShare == 1) return 0;
  m_byMediaShare = 1;
  ST_SUB_MEDIA media{};
  media.byState = 1;
  media.wUserID = GetMyUserID();
  media.nChannel = m_serverItem.nScreenChannel;
  // The room record goes first: receivers accept the command only from the
  // participant it names (or the presenter).
  if (m_pConfManager != nullptr && m_pConfManager->GetRoomPrivateData() != nullptr) {
    // Layout of the record: bytes 0 and 1 hold the user id, bytes 2 to 5 the channel, byte 6 the
    // active flag. It is packed by hand because a struct with these members could contain padding.
    // StopMediaShare zeroes the same seven bytes, so the two sizes must stay equal.
    BYTE record[7] = {};
    std::memcpy(record, &media.wUserID, 2);
    std::memcpy(record + 2, &media.nChannel, 4);
    record[6] = 1;
    m_pConfManager->SetRoomPrivateData(ROOMDATA_OFS_MEDIA, sizeof(record), record, 0);
  }
  if (m_pConfManager != nullptr) m_pConfManager->Transmit(0, SUBCOMMAND_MEDIA, &media, sizeof(media));
  LOG_DEBUG("开始共享媒体，发送SUBCOMMAND_MEDIA和设置会议室私有数据");
  m_strNotice = GetLangText(379);
  ShowSysMsgAndTip(m_strNotice);
  LOG_DEBUG("<%s>", m_strNotice.toUtf8().constData());
  m_strNotice.clear();
  return 1;
}

void XMainFrame::StopMediaShare() {
  kz::views::IMediaPlayView* play = m_pMainWnd != nullptr ? m_pMainWnd->GetMediaPlayDlg() : nullptr;
  // Without a play window nothing happens at all: the share state stays as it is and no stop is
  // sent.
  if (play == nullptr) return;
  if (m_byMediaShare == 1 && m_pConfManager != nullptr) {
    // Left zeroed on purpose: byState 0 is what OnMediaCommand on the other side takes as the end
    // of the share.
    ST_SUB_MEDIA media{};
    m_pConfManager->Transmit(0, SUBCOMMAND_MEDIA, &media, sizeof(media));
    m_byMediaShare = 0;
    LOG_DEBUG("停止媒体共享 发送SUBCOMMAND_MEDIA和设置会议室私有数据");
    const BYTE zeros[7] = {};
    m_pConfManager->SetRoomPrivateData(ROOMDATA_OFS_MEDIA, sizeof(zeros), zeros, 0);
    m_strNotice = GetLangText(382);
    ShowSysMsgAndTip(m_strNotice);
    LOG_DEBUG("<%s>", m_strNotice.toUtf8().constData());
    m_strNotice.clear();
    play->StopMediaPlay();
    return;
  }
  // Reached when the share is not mine, or when there is no conference manager to tell. Just the
  // local playback and receiving are taken down and the remembered sharer is forgotten; nothing
  // goes to the room.
  play->DetachRender();
  play->StopMediaRecv();
  m_byMediaShare = 0;
  m_wMediaSharerID = 0;
}

void XMainFrame::OnMediaCommand(WORD sender, const BYTE* data, WORD length) {
  if (m_pMainWnd == nullptr || m_pMainWnd->GetMediaPlayDlg() == nullptr) return;
  ST_SUB_MEDIA media{};
  if (!kz::conf::ReadPayload(reinterpret_cast<const char*>(data), length, media)) return;
  // A start counts only while nothing is shared. With my own share running (1) or another one
  // known (2) it is ignored, so the first sharer stays recorded.
  if (media.byState == 1 && m_byMediaShare == 0) {
    m_strNotice = GetLangText(385);
    ShowSysMsg(m_strNotice);
    m_byMediaShare = 2;
    m_wMediaSharerID = UserOf(sender);
    if (m_pMainWnd->GetControlBar() != nullptr) m_pMainWnd->GetControlBar()->AddDocItem(GetLangText(1060), 1);
  } else if (media.byState == 0 && (m_byMediaShare == 1 || m_byMediaShare == 2)) {
    m_pMainWnd->StopMediaPlay();
    m_strNotice = GetLangText(388);
    ShowSysMsg(m_strNotice);
  } else if (media.byState == 2) {
    m_strNotice = GetLangText(391);
    ShowSysMsg(m_strNotice);
    m_byMediaShare = 2;
  }
}

// =============================================================================
// Layout synchronisation
// =============================================================================

void XMainFrame::LayoutToSyncRecord(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target) {
  // The namespace qualification is required: the bare name would find this member first and call
  // itself without end.
  kz::conf::LayoutToSyncRecord(source, target);
}

void XMainFrame::SyncRecordToLayout(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target) {
  kz::conf::SyncRecordToLayout(source, target);
}

void XMainFrame::ApplySyncLayout(const BYTE* data, WORD length, int local) {
  ST_SYNC_LAYOUT copy{};
  // Decoding comes before any state is touched, so a rejected record leaves both the layout and
  // m_bSyncEnabled as they were.
  if (!kz::conf::ReadSyncLayout(reinterpret_cast<const char*>(data), length, copy)) return;
  // Lowered while the received layout is applied and raised again at the end. An early return
  // added between the two would leave it at 0.
  m_bSyncEnabled = 0;
  kz::views::IMainWindowView* w = m_pMainWnd;
  const bool screenBusy = m_bScreenBroadcast == 2 || m_bRemoteControl == 1;
  m_syncCur.wReserved12 = copy.wReserved12;
  // Source and target are the same object, so the conversion has to work in place.
  SyncRecordToLayout(&copy, &copy);
  if (copy.productType != m_syncCur.productType || copy.winmode != m_syncCur.winmode ||
      copy.mainDisplay != m_syncCur.mainDisplay || copy.bySubMode != m_syncCur.bySubMode) {
    m_syncCur.productType = copy.productType;
    m_syncCur.winmode = copy.winmode;
    m_syncCur.mainDisplay = copy.mainDisplay;
    m_syncCur.bySubMode = copy.bySubMode;
    if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->SetMainMode(m_syncCur.productType);
    // Display 8 needs a leader and a running media share; otherwise 4 is used instead. Only
    // m_syncCur is changed, copy keeps the 8. If the same record arrives again, 8 differs from 4,
    // the block runs once more and the media view can open if a share has started meanwhile.
    if (m_syncCur.mainDisplay == 8) {
      if (m_wLeaderID == 0 || m_byMediaShare == 0) {
        m_syncCur.mainDisplay = 4;
      } else if (w != nullptr && w->GetControlBar() != nullptr &&
                 w->GetControlBar()->GetDocPageTab() != nullptr) {
        w->GetControlBar()->GetDocPageTab()->ActivateMediaView();
      }
    }
    if (!screenBusy) {
      LOG_DEBUG("收到网络同步布局mainDisplay:%d  productType:%d winmode:%d", m_syncCur.mainDisplay,
                m_syncCur.productType, m_syncCur.winmode);
      if (w != nullptr) w->RecalcLayout(false);
    }
  }
  LOG_DEBUG("layout applied: productType %d mainDisplay %d winmode %d", m_syncCur.productType,
            m_syncCur.mainDisplay, m_syncCur.winmode);
  // Must be stored before ApplySyncCells, which takes the wanted cells from m_syncRecv and
  // compares them with m_syncCur.
  m_syncRecv = copy;
  if (!kz::conf::SameCells(copy, m_syncCur)) ApplySyncCells(local);
  if (copy.wFullVideoID != m_syncCur.wFullVideoID) {
    // Recorded even when the screen is busy, so m_syncCur keeps matching what was received. An id
    // of 0 means that no video is enlarged.
    m_syncCur.wFullVideoID = copy.wFullVideoID;
    if (!screenBusy && w != nullptr) {
      w->ShowFullVideo(copy.wFullVideoID, copy.wFullVideoID != 0);
      if (copy.wFullVideoID == 0 && w->GetFullDock() != nullptr) w->GetFullDock()->RestoreUserList();
    }
  }
  m_bSyncEnabled = 1;
}

void XMainFrame::ApplySyncCells(int local) {
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    // Only cells that differ are worked on. The new id is written to m_syncCur after the call,
    // because ApplySyncCell passes m_syncCur to the tile exchange and the cell must still hold its
    // old id at that point.
    if (m_syncCur.wVideoUserID[i] != m_syncRecv.wVideoUserID[i]) {
      const WORD newId = m_syncRecv.wVideoUserID[i];
      ApplySyncCell(i, m_syncCur.wVideoUserID[i], newId, local);
      m_syncCur.wVideoUserID[i] = newId;
    }
  }
  kz::views::ILayoutManagerView* layout = m_pMainWnd != nullptr ? m_pMainWnd->GetLayoutManager() : nullptr;
  if (layout == nullptr) return;
  for (int i = 0; i < kz::conf::kSyncAppliedCells; ++i) {
    const WORD shown = layout->GetMediaIDAt(i);
    // The second pass catches leftovers: a tile that still shows a video although the applied
    // layout has 0 in that cell. Empty tiles and cells that are meant to be filled are skipped.
    if (shown == 0 || m_syncCur.wVideoUserID[i] != 0) continue;
    if (local) {
      CloseVideoInLayout(shown);
    } else if (m_pConfManager != nullptr) {
      m_pConfManager->RecvVideo(shown, 0);
    }
  }
}

void XMainFrame::ApplySyncCell(int tile, WORD oldId, WORD newId, int local) {
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::ILayoutManagerView* layout = w != nullptr ? w->GetLayoutManager() : nullptr;
  auto closeOld = [&] {
    // In monitor mode the replaced video is kept running. An old id of 0 means the cell was empty,
    // so there is nothing to close.
    if (g_AppInfo.bMeetMonitor || oldId == 0) return;
    if (local) {
      CloseVideoInLayout(oldId);
    } else if (m_pConfManager != nullptr) {
      m_pConfManager->RecvVideo(oldId, 0);
    }
  };
  if (newId == 0) {
    // The cell is to become empty. If the old video has a saved tile it is moved there; it is
    // closed only when no such tile is found.
    const int j = w != nullptr ? w->FindSavedTileIndex(oldId) : -1;
    if (j < 0) {
      closeOld();
    } else if (layout != nullptr) {
      layout->ExchangeVideoByIndex(tile, j, &m_syncCur);
    }
    return;
  }
  // A video already on some tile is moved by swapping the two tiles, which spares stopping and
  // requesting it again. Example: cell 0 should show 24 and tile 3 has it, so tiles 0 and 3 are
  // exchanged.
  const int j = layout != nullptr ? layout->FindMediaIndexFrom(0, newId) : -1;
  if (j >= 0) {
    layout->ExchangeVideoByIndex(tile, j, &m_syncCur);
    return;
  }
  // The old video is closed before the new one is requested. With local set both steps go directly
  // to the layout; otherwise they are requests to the conference manager, 0 to stop and 1 to
  // receive.
  closeOld();
  if (local) {
    RecvVideoToLayout(newId);
  } else if (m_pConfManager != nullptr) {
    LOG_DEBUG("布局同步未接收的视频，向CS发送请求接收视频%d", newId);
    m_pConfManager->RecvVideo(newId, 1);
  }
}

void XMainFrame::ResyncLayout(int local) {
  // A resync that is not local follows the leader's layout, so without a leader there is nothing
  // to follow. The pending flag is left set for a later call.
  if (local == 0 && m_wLeaderID == 0) return;
  if (!m_bSyncPending) return;
  // Same substitution as in ApplySyncLayout, made here on the stored record itself, so that a
  // media view that has ended is not asked for again.
  if (m_syncSentWire.mainDisplay == 8 && m_byMediaShare == 0) m_syncSentWire.mainDisplay = 4;
  if (m_wLeaderID == 0) {
    const ST_SYNC_LAYOUT copy = m_syncCur;
    ApplySyncLayout(reinterpret_cast<const BYTE*>(&copy), sizeof(copy), local);
  } else {
    const ST_SYNC_LAYOUT copy = m_syncSentWire;
    ApplySyncLayout(reinterpret_cast<const BYTE*>(&copy), sizeof(copy), local);
  }
  m_bSyncPending = 0;
}

void XMainFrame::SendLayoutTo(WORD userId) {
  // The service keeps no layout: without this, a participant entering after my
  // last change (a late one, or one back from an outage after me) would keep
  // his own until my next change.
  if (!IsLeader() || m_pConfManager == nullptr || userId == 0 || userId == GetMyUserID()) return;
  LOG_DEBUG("my layout to %d, who entered after it was sent: productType:%d", userId,
            m_syncSentWire.productType);
  // The stored record is passed on as it is, without LayoutToSyncRecord, because m_syncSentWire is
  // what ApplySyncLayout decodes as a received record.
  m_pConfManager->Transmit(userId, SUBCOMMAND_SYNCWNDLAYOUT, &m_syncSentWire, sizeof(m_syncSentWire));
}

void XMainFrame::SendCameraControl(WORD mediaId, int command) {
  const WORD owner = UserOf(mediaId);
  // The low three bits of a media id select the camera: 266 & 7 = 2.
  const int index = mediaId & 7;
  if (owner == GetMyUserID()) {
    if (m_pMediaManager != nullptr) m_pMediaManager->ControlCamera(index, command);
    return;
  }
  if (m_pConfManager == nullptr) return;
  // Index first, then command, one signed byte each. A command must therefore fit into -128 to 127
  // to reach the peer unchanged, while the local call above passes the full int.
  const signed char payload[2] = {static_cast<signed char>(index), static_cast<signed char>(command)};
  m_pConfManager->Transmit(owner, SUBCOMMAND_CAMERACONTROL, payload, sizeof(payload));
}

namespace {
// Carries the answer from the worker to the window's thread inside a std::any. OnAvServerList
// casts back to exactly this type, and the vector owns its items, so they outlive the manager that
// supplied them.
struct AvServerList {
  std::vector<ST_SERVER_ITEM> items;
};
}  // namespace

void XMainFrame::ResetAVServerIp() {
  // The data-server request blocks; it runs on a worker and posts its answer.
  if (m_bAvLookupRunning.exchange(true)) return;
  // The previous worker lowers the running flag shortly before it ends, so its thread object can
  // still be joinable here. Assigning a new thread to a joinable one would terminate the program.
  if (m_avLookup.joinable()) m_avLookup.join();
  CStringConvert conv;
  char name[64] = {};
  CopyGBK(name, sizeof(name), conv.CStringToGBK(m_szLoginName));
  std::string password = conv.CStringToGBK(m_szLoginPwd);
  // The stored password may already be a digest; hashing it again would give a value the server
  // does not expect.
  std::string digest = m_bPwdIsDigest ? password : GetMD5String(password.c_str());
  std::fill(password.begin(), password.end(), '\0');
  // One byte longer than a 16-byte address and zero-filled, so an address that fills its field
  // still ends in a terminator.
  char server[17] = {};
  std::memcpy(server, m_serverItem.szCsAddress, sizeof(m_serverItem.szCsAddress));
  const std::string serverText = server;
  const std::string nameText = name;
  const int confId = m_nConfID;
  const HWND32 target = GetSafeHwnd();
  DsFactory create = m_dsCreate != nullptr ? m_dsCreate : &JV_CreateDsManager;
  DsRelease release = m_dsRelease != nullptr ? m_dsRelease : &JV_DestroyDsManager;
  // The inputs are captured by value, so the worker does not read login or server members that may
  // change meanwhile. this is still used for the running flag, so the object has to outlive the
  // thread. mutable is needed to overwrite the captured digest.
  m_avLookup = std::thread([=, this]() mutable {
    AvServerList list;
    // Stays -1 when no manager could be created, which OnAvServerList treats as a failed lookup.
    int result = -1;
    if (IDsManager* ds = create()) {
      const ST_SERVER_ITEM* items = nullptr;
      int count = 0;
      result =
          ds->GetServerList(serverText.c_str(), &items, &count, confId, nameText.c_str(), digest.c_str(), 0);
      // Copied before release(ds), since the pointer leads into the manager's own list.
      if (result == 0 && items != nullptr && count > 0) list.items.assign(items, items + count);
      release(ds);
    }
    std::fill(digest.begin(), digest.end(), '\0');
    // Lowered before the answer is posted, so a new lookup can already be started when the message
    // is handled.
    m_bAvLookupRunning = false;
    kz::PostMessage(target, WM_AVSERVER_LIST, 0, result, std::any(std::move(list)));
  });
}

void XMainFrame::OnAvServerList(LPARAM result, std::any& payload) {
  auto* list = std::any_cast<AvServerList>(&payload);
  if (result != 0 || list == nullptr || list->items.empty() || m_pMediaManager == nullptr) return;
  const QByteArray current = m_pMediaManager->GetMediaServerAddr();
  // The address in use is kept if it is still anywhere in the list; only otherwise is the first
  // entry taken. The length is bounded by 16 because the field may be filled without a terminator.
  for (const ST_SERVER_ITEM& item : list->items) {
    const QByteArray address(item.szAvAddress, static_cast<qsizetype>(strnlen(item.szAvAddress, 16)));
    if (address == current) return;
  }
  char first[17] = {};
  std::memcpy(first, list->items.front().szAvAddress, 16);
  LOG_INFO("ResetAVServerIp ip=%s", first);
  m_pMediaManager->SetServerAddr(first);
}

void XMainFrame::SuspendVideoRecv(int pause, int /*unused*/) {
  kz::views::ILayoutManagerView* layout = m_pMainWnd != nullptr ? m_pMainWnd->GetLayoutManager() : nullptr;
  if (layout == nullptr) return;
  if (pause) {
    // Cycling is stopped before the walk over the tiles, because the loop passes over a tile that
    // still reports cycling.
    if (layout->IsCycling()) layout->StopCycleInAllWnds();
  }
  for (int i = 0; i < kz::views::ILayoutManagerView::kTileCount; ++i) {
    kz::views::IVideoTileView* tile = layout->GetTile(i);
    if (tile == nullptr) continue;
    const WORD id = tile->GetMediaID();
    IMediaControl* media =
        (m_pMediaManager != nullptr && id != 0) ? m_pMediaManager->GetMediaObject(id) : nullptr;
    if (pause) {
      // Empty tiles, tiles paused earlier and cycling tiles are left alone. The paused mark set
      // next is what the resume branch goes by, so resuming touches only tiles that carry it.
      if (id == 0 || tile->IsVideoPaused() || tile->IsCycling()) continue;
      tile->SetVideoPaused(1);
      if (media != nullptr) media->StopRecvVideo(id);
      tile->SetRender(nullptr);
      tile->Invalidate();
    } else {
      if (!tile->IsVideoPaused()) continue;
      tile->SetVideoPaused(0);
      if (id != 0 && media != nullptr) {
        // Receiving restarts with the tile's own parameters, and the renderer is fetched
        // afterwards, because the pause took it away from the tile. If there is no renderer yet,
        // the tile is just redrawn.
        media->RecvVideo(id, tile->GetRecvParam(), this, tile->GetSafeHwnd(), WM_VIDEO_FIRSTFRAME);
        if (IVideoRender* render = media->GetVideoRender(id)) {
          tile->SetRender(render);
          tile->SetCaption(tile->GetCaption());
        }
      }
      tile->Invalidate();
    }
  }
}

int XMainFrame::HasEnlargedVideo() {
  kz::views::ILayoutManagerView* layout = m_pMainWnd != nullptr ? m_pMainWnd->GetLayoutManager() : nullptr;
  if (layout == nullptr) return 0;
  for (int i = 0; i < kz::views::ILayoutManagerView::kTileCount; ++i) {
    kz::views::IVideoTileView* tile = layout->GetTile(i);
    if (tile != nullptr && tile->IsEnlarged()) return 1;
  }
  return 0;
}
