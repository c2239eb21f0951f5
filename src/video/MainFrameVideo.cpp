/*
 * Links the layout manager to the conference objects: it starts and stops audio and video
 * receivers, assigns them to layout tiles, pages through videos in meeting monitoring, begins and
 * ends the own desktop share, and feeds polling tiles. Opening a video runs from the layout, which
 * yields a window handle, to the media object that receives into it, and then to the renderer
 * attached to the tile. The layout record, the polling queue and the flags of the ordered user
 * list are shared state, so opening and closing a layout video updates them together. The layout
 * calls back through the site methods, many of which simply forward to the main frame or the main
 * window view.
 */
#include "video/MainFrameVideo.h"

#include <QCoreApplication>
#include <QScreen>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "components/media/MediaControl.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"
#include "video/DlgVideo.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/IMediaManagerService.h"
#include "views/MainWindowChildViews.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"

namespace {

// The low three bits of a media id are the channel and the rest is the user id: 4099 gives user
// 4096, channel 3.
WORD UserOfMedia(WORD mediaId) { return static_cast<WORD>(mediaId & ~7); }

// The 32-bit value itself travels in the pointer argument; it is not the address of a structure
// and must not be dereferenced.
const void* StreamInfo(DWORD value) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)); }

}  // namespace

XMainFrameVideo::XMainFrameVideo(XMainFrame* frame, XLayoutManager* layout) : m_pFrame(frame), m_pLayout(layout) {
  // From here on the layout manager calls back into this object through the site interface.
  if (m_pLayout != nullptr) m_pLayout->SetSite(this);
}

kz::views::IMainWindowView* XMainFrameVideo::Wnd() {
  // Asked anew on each use and null when there is no frame, so callers test the result before
  // using the view.
  return m_pFrame != nullptr ? m_pFrame->GetMainWindow() : nullptr;
}

IMediaControl* XMainFrameVideo::MediaOf(WORD mediaId) {
  kz::views::IMediaManagerService* media = m_pFrame != nullptr ? m_pFrame->GetMediaManager() : nullptr;
  // Null for id 0 as well as for a missing media manager, which lets callers pass an empty id
  // without a check of their own.
  return media != nullptr && mediaId != 0 ? media->GetMediaObject(mediaId) : nullptr;
}

// ---------------------------------------------------------------------------
// Audio receivers
// ---------------------------------------------------------------------------

int XMainFrameVideo::AddAudioSource(WORD userId, int recvInfo) {
  // Audio receivers hang on my own media object, with the other user's id as argument; video
  // receivers are started on the media object of the video's own id instead.
  IMediaControl* mine = MediaOf(m_pFrame->GetMyUserID());
  return mine != nullptr ? mine->RecvAudio(userId, StreamInfo(static_cast<DWORD>(recvInfo))) : 0;
}

int XMainFrameVideo::RemoveAudioSource(WORD userId) {
  IMediaControl* mine = MediaOf(m_pFrame->GetMyUserID());
  return mine != nullptr ? mine->StopRecvAudio(userId) : 0;
}

// Starts what a user already sends: speech first, then the broadcast cameras, then the shared
// media file. My own entry is skipped.
void XMainFrameVideo::AddUserReceivers(ST_USER_ITEM_DEPT* user, std::shared_ptr<ST_USER_PRIVATEDATA> myPrivate) {
  if (user == nullptr || user->wUserID == m_pFrame->GetMyUserID()) return;
  XConfManager* conf = m_pFrame->GetConfManager();
  kz::views::IMediaManagerService* media = m_pFrame->GetMediaManager();
  const DWORD myGroup = myPrivate ? myPrivate->dwGroupID : 0;
  const bool sameGroup = user->privateData.dwGroupID == myGroup;
  const bool speaking = user->bySpeakState == 2;
  const int stream = static_cast<int>(user->dwMediaObject);
  if (speaking && sameGroup) {
    if (media != nullptr) media->RecvMedia(user->wUserID, stream);
    LOG_DEBUG("Add recv Audio %d", user->wUserID);
  } else if (user->privateData.byTalking && conf != nullptr && !conf->IsInVoiceGroup()) {
    if (media != nullptr) media->RecvMedia(user->wUserID, stream);
    LOG_DEBUG("Add recv Audio %d", user->wUserID);
  }
  // Channel 7 (the shared media file) is received once, below.
  for (int c = 0; c < user->byChannelCount && c < 7; ++c) {
    // A channel must be both broadcast and present: with a broadcast mask of 5 and a channel mask
    // of 1, only channel 0 is opened, although bit 2 is broadcast too.
    const int bit = 1 << c;
    if ((user->byBroadcastMask & bit) == 0 || (user->byChannelMask & bit) == 0) continue;
    MediaVideoRecv(static_cast<WORD>(user->wUserID + c), stream);
    LOG_DEBUG("Add recv VideoBroadcast %d", user->wUserID);
  }
  if (user->byBroadcastMask & 0x80) {
    const int ok = MediaVideoRecv(static_cast<WORD>(user->wUserID + 7), stream);
    // The document entry is added only when the share state was still 0; setting it to 2 keeps a
    // further call from adding a second entry.
    if (ok != 0 && m_pFrame->GetMediaShareState() == 0) {
      m_pFrame->SetMediaShareState(2);
      kz::views::IMainWindowView* w = Wnd();
      if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->AddDocItem(GetLangText(1060), 1);
    }
    LOG_DEBUG("Add recv VideoBroadcast %d", user->wUserID);
    // A speaker of my group already has his audio received above, so only a silent sharer needs it
    // started for the sound of the file.
    if (!speaking && sameGroup) {
      if (media != nullptr) media->RecvMedia(user->wUserID, stream);
      m_pFrame->SetMediaSharerID(user->wUserID);
      LOG_DEBUG("Add recv Media Audio %d", user->wUserID);
    }
  }
}

// ---------------------------------------------------------------------------
// Video receivers and the layout
// ---------------------------------------------------------------------------

QString XMainFrameVideo::GetMediaTitle(WORD mediaId) {
  // An unknown user gives an empty title rather than a bare channel suffix.
  XConfManager* conf = m_pFrame->GetConfManager();
  if (conf == nullptr) return {};
  QString name = conf->GetUserNameOfMedia(mediaId);
  if (name.isEmpty()) return {};
  const int c = mediaId & 7;
  // Channel 0 carries no suffix and the others count from two: media id 4097 is channel 1 and is
  // shown as "-2".
  const QString channel = c >= 1 ? QStringLiteral("-%1").arg(c + 1) : QString();
  const QString own = m_pFrame->IsMyMediaID(mediaId) ? QStringLiteral("(%1)").arg(GetLangText(2842)) : QString();
  // The name gives way so that the channel and the own-video mark always fit.
  const int room = kMediaTitleChars - static_cast<int>(channel.size() + own.size());
  // The room can come out negative when the suffixes alone exceed the limit; the name is then
  // dropped entirely.
  if (name.size() > room) name.truncate(std::max(0, room));
  return name + channel + own;
}

// The tile must already exist, since its window handle is the target of the first-frame message.
void XMainFrameVideo::StartReceiver(WORD mediaId, int recvParam, HWND32 hwnd) {
  IMediaControl* media = MediaOf(mediaId);
  if (media == nullptr) return;
  const QString title = GetMediaTitle(mediaId);
  // With smart adjust off, the receiver starts here and its renderer goes to the tile at once.
  // With it on, the tile gets only its title and a null renderer, and no receiver is started here.
  if (g_AppInfo.bSmartAdjust == 0) {
    media->RecvVideo(mediaId, recvParam, m_pFrame, hwnd, WM_VIDEO_FIRSTFRAME);
    if (IVideoRender* render = media->GetVideoRender(mediaId)) m_pLayout->AttachRender(mediaId, title, render);
  } else {
    m_pLayout->AttachRender(mediaId, title, nullptr);
  }
}

// Opens a broadcast video in the layout. Returns 1 when it was handled, including ids that need no
// receiver, and 0 when the layout gave no window or a camera has no media object.
int XMainFrameVideo::MediaVideoRecv(WORD mediaId, int recvParam) {
  LOG_DEBUG("MediaVideoRecv %d 1", mediaId);
  m_pFrame->CloseTestVideoOf(mediaId);
  const WORD myId = m_pFrame->GetMyUserID();
  // My own shared media file is never received back; my own cameras do pass on to the layout.
  if (mediaId == 0 || mediaId == myId + 7) return 1;
  IMediaControl* media = MediaOf(mediaId);
  const WORD user = UserOfMedia(mediaId);
  ST_SYNC_LAYOUT& cur = m_pFrame->SyncCur();
  // The shared media file takes a path of its own: it does not touch the polling queue or the
  // order list flags, does not publish the layout, and is attached without a title.
  if ((mediaId & 7) == 7) {
    LOG_DEBUG("MediaVideoRecv %d 2（第七路）", mediaId);
    const HWND32 hwnd = m_pLayout->AddVideo(mediaId, recvParam, &cur, m_pFrame->SyncRecv());
    if (media != nullptr) {
      media->RecvVideo(mediaId, recvParam, m_pFrame, hwnd, WM_VIDEO_FIRSTFRAME);
      if (IVideoRender* render = media->GetVideoRender(mediaId)) m_pLayout->AttachRender(mediaId, {}, render);
    }
    auto item = m_pFrame->GetUserItem(user);
    XConfManager* conf = m_pFrame->GetConfManager();
    auto his = conf != nullptr ? conf->GetUserPrivateData(user) : nullptr;
    if (item && his) {
      auto mine = conf->GetMyPrivateData();
      const DWORD myGroup = mine ? mine->dwGroupID : 0;
      // Someone in speak state 2 is left out here, as his audio is received on account of his
      // speech.
      if (item->bySpeakState != 2 && his->dwGroupID == myGroup && media != nullptr)
        media->RecvAudio(user, StreamInfo(item->dwMediaObject));
      m_pFrame->SetMediaSharerID(user);
    }
    return 1;
  }
  LOG_DEBUG("MediaVideoRecv 2");
  const HWND32 hwnd = m_pLayout->AddVideo(mediaId, recvParam, &cur, m_pFrame->SyncRecv());
  // Stops before the queue and the flags change, so a video that found no window remains available
  // to polling and paging.
  if (hwnd == 0) return 0;
  m_pFrame->SyncWndLayout(1);
  LOG_DEBUG("MediaVideoRecv %d 3", mediaId);
  // A video with a fixed tile must not also come up by polling, and its flag keeps GetUnflagged
  // from offering it for a monitoring page.
  m_pFrame->GetVideoCycle()->RemoveMediaID(mediaId);
  m_pFrame->GetUserOrderList().SetFlag(mediaId, 1);
  if (media == nullptr) {
    LOG_DEBUG("MediaVideoRecv %d 5", mediaId);
    return 0;
  }
  StartReceiver(mediaId, recvParam, hwnd);
  LOG_DEBUG("MediaVideoRecv %d 4", mediaId);
  return 1;
}

// Opens a camera without publishing the layout, unlike MediaVideoRecv. Channel 7 is refused
// because the shared file needs the sound and sharer handling done there.
void XMainFrameVideo::RecvVideoToLayout(WORD mediaId) {
  if (mediaId == 0 || (mediaId & 7) == 7) return;
  // Only the low 16 bits serve as the receive parameter: 0x12345 becomes 0x2345.
  const int param = static_cast<int>(m_pFrame->GetServerInfo().nScreenChannel & 0xFFFF);
  const HWND32 hwnd = m_pLayout->AddVideo(mediaId, param, &m_pFrame->SyncCur(), m_pFrame->SyncRecv());
  if (hwnd == 0) return;
  m_pFrame->GetVideoCycle()->RemoveMediaID(mediaId);
  m_pFrame->GetUserOrderList().SetFlag(mediaId, 1);
  StartReceiver(mediaId, param, hwnd);
}

// Undoes RecvVideoToLayout, also without publishing. The cleared flag and the return to the queue
// make the video eligible for paging and polling again.
void XMainFrameVideo::CloseVideoInLayout(WORD mediaId) {
  const int cleared = m_pLayout->ClearVideo(mediaId, &m_pFrame->SyncCur());
  // The tiles are rearranged only when ClearVideo gave a non-negative result, the layout is
  // automatic and the program is not exiting.
  if (cleared >= 0 && !m_pFrame->IsExit() && m_pLayout->IsAutoMode()) m_pLayout->UpdateLayout(1);
  if (IMediaControl* media = MediaOf(mediaId)) media->StopRecvVideo(mediaId);
  m_pFrame->GetVideoCycle()->PushBack(mediaId);
  m_pFrame->GetUserOrderList().SetFlag(mediaId, 0);
}

int XMainFrameVideo::StopMediaVideo(WORD mediaId, int /*unused*/, BYTE sync) {
  if (mediaId == 0) return 0;
  // The layout is published only if DelVideo reports a change. The receiver, queue and flag are
  // reset either way, so a video that had no tile is stopped as well.
  if (m_pLayout->DelVideo(mediaId, &m_pFrame->SyncCur(), sync)) m_pFrame->SyncWndLayout(sync);
  if (IMediaControl* media = MediaOf(mediaId)) media->StopRecvVideo(mediaId);
  m_pFrame->GetVideoCycle()->PushBack(mediaId);
  m_pFrame->GetUserOrderList().SetFlag(mediaId, 0);
  return 1;
}

void XMainFrameVideo::CloseUnbroadcastVideos() {
  // The ids are collected before any is closed, because StopMediaVideo alters the layout that this
  // loop walks. Polling tiles are left alone, broadcast or not.
  std::vector<WORD> ids;
  for (int i = 0; i < kz::video::kTileCount; ++i) {
    kz::video::ILayoutTile* tile = m_pLayout->GetVideoWnd(i);
    if (tile == nullptr || tile->GetMediaID() == 0 || tile->IsCycling()) continue;
    if (!IsVideoBroadcast(tile->GetMediaID())) ids.push_back(tile->GetMediaID());
  }
  for (WORD id : ids) StopMediaVideo(id, 0, 1);
}

// ---------------------------------------------------------------------------
// Meeting monitoring
// ---------------------------------------------------------------------------

void XMainFrameVideo::ShowMonitorPage(int start, int count) {
  if (!g_AppInfo.bMeetMonitor) return;
  // The page size is the smaller of the cell count and the configured maximum, and a count of 0
  // asks for a whole page: 9 cells with a maximum of 16 give 9, while a count of 4 gives 4.
  const int n = std::min<int>(m_pLayout->GetWndCount(), g_AppInfo.byMaxMonitorVideos);
  const int fetch = count == 0 ? n : std::min(n, count);
  // The whole page is fetched before the first video opens, since opening sets flags and would
  // shift the positions that start counts over.
  std::vector<WORD> ids;
  m_pFrame->GetUserOrderList().GetUnflagged(ids, start, fetch);
  // The cursor advances by what was found, not by what was asked for: starting at 9 with 5 videos
  // left, it stands at 14.
  m_pFrame->SetMonitorPos(start + static_cast<int>(ids.size()));
  // Opened one after the other without pausing the GUI thread.
  for (WORD id : ids) RecvVideoToLayout(id);
}

void XMainFrameVideo::ClearLayoutVideos() {
  // Collected first, because closing a video can rearrange the tiles in automatic mode and an
  // index loop could then miss some.
  std::vector<WORD> ids;
  for (int i = 0; i < kz::video::kTileCount; ++i)
    if (WORD id = m_pLayout->GetMediaIDAt(i)) ids.push_back(id);
  for (WORD id : ids) CloseVideoInLayout(id);
  m_pFrame->SetMonitorPos(0);
}

void XMainFrameVideo::StartVideoPaging(int defaultLayout) {
  m_pFrame->CloseTestVideo();
  // Must be set before ShowMonitorPage below, which returns at once while monitoring is off.
  g_AppInfo.bMeetMonitor = 1;
  kz::views::IMainWindowView* w = Wnd();
  if (defaultLayout) {
    ST_SYNC_LAYOUT& cur = m_pFrame->SyncCur();
    cur.productType = kz::video::DISPLAY_VIDEO;
    cur.winmode = kz::video::LAYOUT_NINE;
    cur.mainDisplay = kz::video::MAIN_VIDEO;
    cur.bySubMode = 0;
    if (w != nullptr) w->RecalcLayout(true);
  }
  SetVideoPage(1);
  // The page count follows the layout just applied.
  if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RefreshVideoPageTab();
  // Closing comes before the first page is fetched: it clears the flags of the videos shown so
  // far, so the page can start from position 0 of the full list.
  ClearLayoutVideos();
  ShowMonitorPage(0, 0);
}

void XMainFrameVideo::StopVideoPaging() {
  g_AppInfo.bMeetMonitor = 0;
  kz::views::IMainWindowView* w = Wnd();
  if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RefreshVideoPageTab();
  // Layout sync stays off while videos are reopened and closed below; the finished layout is
  // published once it is on again.
  m_pFrame->SetSyncEnabled(0);
  m_pFrame->SetSyncPending(1);
  m_pFrame->ResyncLayout(1);
  // Only the presenter, or anyone in a room without one, reopens the broadcast videos here.
  if (m_pFrame->GetLeaderID() == 0 || m_pFrame->IsLeader()) {
    // The user walk only gathers ids; the receivers are started after it has ended.
    std::vector<WORD> broadcast;
    if (XConfManager* conf = m_pFrame->GetConfManager()) {
      conf->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
        for (int c = 0; c < 7; ++c) {
          const int bit = 1 << c;
          if ((user->byBroadcastMask & bit) && (user->byChannelMask & bit))
            broadcast.push_back(static_cast<WORD>(user->wUserID + c));
        }
        return true;
      });
    }
    for (WORD id : broadcast) RecvVideoToLayout(id);
  }
  if (m_pFrame->GetScreenStatus() == 2 && w != nullptr) w->SetScreenViewFull(TRUE);
  // Runs after the reopening, so that what remains of the monitoring pages is removed and the
  // broadcast videos stay.
  CloseUnbroadcastVideos();
  m_pFrame->SetSyncEnabled(1);
  m_pFrame->SyncWndLayout(1);
}

// ---------------------------------------------------------------------------
// The own desktop share
// ---------------------------------------------------------------------------

bool XMainFrameVideo::IsSharingOwnWindow() {
  kz::views::IMainWindowView* w = Wnd();
  // A missing view counts as not sharing an own window, in which case the start of a share hides
  // the main window.
  return w != nullptr && w->GetScreenShareSet() != nullptr && w->GetScreenShareSet()->IsOwnWindowShared();
}

void XMainFrameVideo::OnScreenShareStarted() {
  if (m_pFrame->GetScreenShare() == nullptr) return;
  m_pFrame->SetScreenStatus(1);
  kz::views::IMainWindowView* w = Wnd();
  // The main window and the overlays are hidden so that they do not cover what is shared, but they
  // must stay when the share is a window of the program itself.
  if (!IsSharingOwnWindow()) {
    m_pLayout->ShowOverlays(FALSE);
    if (m_main != nullptr) m_main->window()->hide();
  }
  m_pFrame->CloseTestVideo();
  if (w != nullptr) w->UpdateFullScreenBar(w->IsFullScreen() ? 1 : 0);
  const WORD myId = m_pFrame->GetMyUserID();
  const int channel = m_pFrame->GetServerInfo().nScreenChannel;
  if (XConfManager* conf = m_pFrame->GetConfManager()) {
    // The leading 1 marks the start; TellShareEnded sends the same structure zeroed for the end.
    // Target 0 addresses the room, not a single user.
    ST_SUB_SCREEN sub{1, myId, channel};
    conf->Transmit(0, SUBCOMMAND_SCREEN, &sub, sizeof(sub));
    // Packed by hand into six bytes, two for the user id and four for the channel, as a structure
    // of both would normally be padded to eight. On a little-endian machine, user 4096 with
    // channel 2 gives 00 10 02 00 00 00.
    BYTE room[6];
    std::memcpy(room, &myId, 2);
    std::memcpy(room + 2, &channel, 4);
    conf->SetRoomPrivateData(0, sizeof(room), room, 1);
  }
  m_pFrame->ShowSysMsg(GetLangText(361));
  if (w != nullptr) w->ShowTips(GetLangText(361));
}

void XMainFrameVideo::StopScreenShare() {
  XConfManager* conf = m_pFrame->GetConfManager();
  IScreenShareObject* share = m_pFrame->GetScreenShare();
  if (share == nullptr || conf == nullptr) return;
  if (m_pFrame->GetScreenStatus() != 1) {
    // A notice turned the state off (or another's share switched me to
    // viewing) while my share ran on: its viewers still wait for its end.
    if (m_pFrame->TakeShareEndUntold()) TellShareEnded(conf);
    return;
  }
  // The mark for an untold end is taken off and its result ignored, because the end is told at the
  // bottom of this method.
  m_pFrame->TakeShareEndUntold();
  // Changed before the windows are restored, so a repeated call no longer sees state 1 and does
  // not run the restoration twice.
  m_pFrame->SetScreenStatus(0);
  kz::views::IMainWindowView* w = Wnd();
  // The board drew over what I shared; it goes with the share.
  if (kz::views::IJVScreenBoard* board =
          w != nullptr && w->GetFullDock() != nullptr ? w->GetFullDock()->GetScreenBoard() : nullptr) {
    board->Show(false);
    board->SetTarget(0, 0);
  }
  // Through the main window: it comes back in the state it had before.
  if (m_main != nullptr && !m_main->window()->isVisible()) {
    if (w != nullptr)
      w->ShowMainWindow();
    else
      m_main->window()->show();
  }
  // An enlarged tile decides how the window comes back: the full-screen layout is applied only if
  // no tile is enlarged, otherwise RepostEnlarged brings the full video back.
  bool enlarged = false;
  for (int i = 0; i < kz::video::kTileCount && !enlarged; ++i) {
    kz::video::ILayoutTile* tile = m_pLayout->GetVideoWnd(i);
    enlarged = tile != nullptr && tile->IsEnlarged();
  }
  m_pLayout->RepostEnlarged();
  if (!enlarged && w != nullptr) {
    w->ApplyFullScreenLayout(w->IsFullScreen() ? 1 : 0);
    w->UpdateFullScreenBar(w->IsFullScreen() ? 1 : 0);
  }
  m_pLayout->ShowOverlays(TRUE);
  share->StopControlShare();
  if (w != nullptr && w->GetUserList() != nullptr) w->GetUserList()->ClearScreenControlUsers();
  TellShareEnded(conf);
}

// Announces the end of my share, in a way that depends on who the room holds as the sharer now.
void XMainFrameVideo::TellShareEnded(XConfManager* conf) {
  const WORD me = m_pFrame->GetMyUserID();
  const WORD sharer = m_pFrame->GetRoomScreenSharer();
  ST_SUB_SCREEN sub{};
  if (sharer == 0 || sharer == me) {
    conf->Transmit(0, SUBCOMMAND_SCREEN, &sub, sizeof(sub));
    // Overwrites the user id and channel that OnScreenShareStarted stored in the room data. In the
    // other branch the room data is left alone, because another share is running.
    const BYTE zeros[6] = {};
    conf->SetRoomPrivateData(0, sizeof(zeros), zeros, 1);
  } else {
    // Another's share runs now: his client would take the end of mine for
    // the end of his. The others are told one by one.
    LOG_INFO("the end of my share told to all but %d, who shares now", sharer);
    // With me as 4096 and the present sharer as 4104, user 4112 gets the message and 4104 does
    // not.
    conf->ForEachUser([&](ST_USER_ITEM_DEPT* user) {
      if (user->wUserID != me && user->wUserID != sharer)
        conf->Transmit(user->wUserID, SUBCOMMAND_SCREEN, &sub, sizeof(sub));
      return true;
    });
  }
  kz::views::IMainWindowView* w = Wnd();
  m_pFrame->ShowSysMsg(GetLangText(364));
  if (w != nullptr) w->ShowTips(GetLangText(364));
}

// ---------------------------------------------------------------------------
// ILayoutSite
// ---------------------------------------------------------------------------

WORD XMainFrameVideo::GetLeaderID() { return m_pFrame->GetLeaderID(); }
bool XMainFrameVideo::IsLeader() { return m_pFrame->IsLeader(); }
bool XMainFrameVideo::IsLeaderOrAdmin() { return m_pFrame->IsLeaderOrAdmin(); }
bool XMainFrameVideo::IsAdmin() { return m_pFrame->IsAdmin(); }
void XMainFrameVideo::SyncWndLayout(BYTE send) { m_pFrame->SyncWndLayout(send); }
ST_SYNC_LAYOUT* XMainFrameVideo::GetLayoutRecord() { return &m_pFrame->SyncCur(); }

void XMainFrameVideo::SetVideoState(WORD mediaId, int status) {
  // The meaning flips here: the layout passes nonzero for a shown video, while the media object
  // receives true for one that is not shown.
  if (IMediaControl* media = MediaOf(mediaId)) media->SetVideoState(mediaId, status == 0);
}

bool XMainFrameVideo::IsVideoBroadcast(WORD mediaId) {
  // The main window's answer is final when there is one. Without it the user's mask is tested:
  // media id 4098 checks bit 2, value 4, of user 4096, and an unknown user counts as not
  // broadcasting.
  if (kz::views::IMainWindowView* w = Wnd()) return w->IsVideoBroadcast(mediaId) != 0;
  auto user = m_pFrame->GetUserItem(UserOfMedia(mediaId));
  return user && (user->byBroadcastMask & (1 << (mediaId & 7))) != 0;
}

void XMainFrameVideo::GetUnflagged(std::vector<WORD>& out, int start, int n) {
  m_pFrame->GetUserOrderList().GetUnflagged(out, start, n);
}
int XMainFrameVideo::GetOrderCount() { return m_pFrame->GetUserOrderList().GetCount(); }
int XMainFrameVideo::GetMonitorIndex() { return m_pFrame->GetMonitorPos(); }
void XMainFrameVideo::SetMonitorIndex(int index) { m_pFrame->SetMonitorPos(index); }

void XMainFrameVideo::SetVideoPage(int page) {
  // The page is stored before the tab is refreshed, so that the tab is not drawn from the old
  // number.
  if (kz::video::XVideoControlSite* site = m_pLayout->GetControlSite()) site->SetVideoPage(page);
  kz::views::IMainWindowView* w = Wnd();
  if (w != nullptr && w->GetControlBar() != nullptr) w->GetControlBar()->RefreshVideoPageTab();
}

void XMainFrameVideo::LeaveFullVideo(WORD mediaId) {
  if (kz::views::IMainWindowView* w = Wnd()) w->ShowFullVideo(mediaId, false);
}

void XMainFrameVideo::HideBarsForFullVideo() {
  if (kz::views::IMainWindowView* w = Wnd()) w->HideBarsForFullVideo();
}

void XMainFrameVideo::ShowBarsAfterFullVideo() {
  if (kz::views::IMainWindowView* w = Wnd()) w->ShowBarsAfterFullVideo();
}

RECT XMainFrameVideo::GetMonitorWorkArea() {
  QScreen* screen = m_main != nullptr ? m_main->screen() : nullptr;
  // Without a main window or screen, the layout's own area stands in for the work area.
  return screen != nullptr ? kz::wnd::ToRECT(screen->availableGeometry()) : m_pLayout->GetAreaRect(1);
}

void XMainFrameVideo::SetFloatingTile(kz::video::ILayoutTile* tile) {
  m_pFloating = tile;
  // The main window's floating tile follows, so that what it shows and
  // closes is the window that floats now.
  if (kz::views::IMainWindowView* w = Wnd()) w->SetExtraVideo(tile);
}

kz::video::ILayoutTile* XMainFrameVideo::GetFloatingTile() {
  // A tile set by a swap takes precedence; until then, or after a null was set, the main window's
  // extra video is used if it is a layout tile.
  if (m_pFloating != nullptr) return m_pFloating;
  kz::views::IMainWindowView* w = Wnd();
  return w != nullptr ? dynamic_cast<kz::video::ILayoutTile*>(w->GetExtraVideo()) : nullptr;
}

kz::video::ILayoutTile* XMainFrameVideo::GetPreviewTile() {
  kz::views::IMainWindowView* w = Wnd();
  kz::views::IDeviceTestView* test = w != nullptr ? w->GetDeviceTest() : nullptr;
  // There is a preview tile only while the main window has a device test view.
  return test != nullptr ? dynamic_cast<kz::video::ILayoutTile*>(test->PreviewTile()) : nullptr;
}

void XMainFrameVideo::LayoutDocPageTab(int cellCount) {
  kz::views::IMainWindowView* w = Wnd();
  if (auto* bar = w != nullptr ? dynamic_cast<kz::views::IControlBarWnd*>(w->GetControlBar()) : nullptr)
    bar->LayoutDocPageTab(cellCount);
}

void XMainFrameVideo::InvalidateArea(const RECT& area) {
  // Qt schedules this repaint for the event loop, so calls in quick succession can be merged.
  if (m_main != nullptr) m_main->update(kz::wnd::ToQRect(area));
}

RECT XMainFrameVideo::ScreenToMain(const RECT& rc) {
  // Without a main window the rectangle is returned unchanged, still in screen coordinates.
  return m_main != nullptr ? kz::wnd::ScreenToClient(m_main, rc) : rc;
}

void XMainFrameVideo::PostFullVideo(WORD mediaId, int enlarged) {
  // Both ways are deferred, so the caller finishes its own tile changes before the main window
  // reacts.
  if (m_mainHwnd != 0) {
    kz::PostMessage(m_mainHwnd, kz::video::WM_FULL_VIDEO, mediaId, enlarged);
    return;
  }
  // Without a window handle the main window view is told after this event.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, mediaId, enlarged] {
        if (kz::views::IMainWindowView* w = Wnd()) w->ShowFullVideo(mediaId, enlarged != 0);
      },
      Qt::QueuedConnection);
}

void XMainFrameVideo::StopRecvAndRequeue(WORD mediaId) {
  // The tile and the layout record are not touched here; the caller has to see to them.
  if (IMediaControl* media = MediaOf(mediaId)) media->StopRecvVideo(mediaId);
  m_pFrame->GetVideoCycle()->PushBack(mediaId);
}

// ---------------------------------------------------------------------------
// Polling
// ---------------------------------------------------------------------------

int XMainFrameVideo::GetBroadcastVideoCount() {
  kz::views::IMainWindowView* w = Wnd();
  return w != nullptr ? w->GetBroadcastVideoCount() : 0;
}

void XMainFrameVideo::ShowNotice(int textId) {
  if (kz::views::IMainWindowView* w = Wnd()) w->PopMsg(GetLangText(1), GetLangText(textId), 0, 0, nullptr);
}

bool XMainFrameVideo::CanPollInto(kz::video::ILayoutTile* tile) {
  if (tile == nullptr || !tile->IsVisible()) return false;
  // A hidden main window stops polling, but a missing one does not.
  if (m_main != nullptr && !m_main->isVisible()) return false;
  const RECT rc = tile->GetPlacedRect();
  // Both sides must be at least two pixels: a tile collapsed to 1 by 1 is refused, 2 by 2 is
  // accepted.
  return rc.Width() > 1 && rc.Height() >= 2;
}

// Gives a polling tile its next video, either in the background behind the picture it still shows
// or by switching at once. It changes the layout record without publishing it.
void XMainFrameVideo::RecvNextVideoInWnd(kz::video::ILayoutTile* tile, WORD mediaId) {
  if (tile == nullptr) return;
  // A next id still waiting for its first picture is given up first.
  tile->SetNextMediaID(0, true);
  const WORD previous = tile->GetMediaID();
  // Asking for the video already shown thus only cancels a pending one; id 0 does the same, as it
  // has no media object.
  if (mediaId == previous) return;
  IMediaControl* media = MediaOf(mediaId);
  // Checked before anything is stopped, so the present picture stays if either media object is
  // missing.
  if (media == nullptr || (previous != 0 && MediaOf(previous) == nullptr)) return;
  ST_SYNC_LAYOUT* rec = GetLayoutRecord();
  const int index = tile->GetWindowTag();
  // The window tag is the tile's slot in the record; an enlarged tile must also carry the new id
  // into the full video field.
  auto setSlot = [&](WORD id) {
    kz::video::SetLayoutSlot(rec, index, id);
    if (rec != nullptr && tile->IsEnlarged()) rec->wFullVideoID = id;
  };
  const WORD myId = m_pFrame->GetMyUserID();
  // Only another user's video replacing a shown one goes through the background; my own video or
  // an empty tile switches at once.
  if (UserOfMedia(mediaId) != myId && previous != 0) {
    // In the background: the tile switches when the first picture arrives.
    media->RecvVideo(mediaId, kz::video::POLL_RECV_PARAM, m_pFrame, tile->GetSafeHwnd(),
                     kz::video::WM_VIDEO_STOPFOREVIDEO);
    tile->SetNextMediaID(mediaId, true);
    // The slot names the next video before its picture is there: with 4096 shown and 4104 pending,
    // the record already holds 4104 while the tile still shows 4096.
    setSlot(mediaId);
    return;
  }
  // The old video leaves the tile before its receiver stops, and then goes back to the end of the
  // queue for a later turn.
  if (previous != 0) {
    tile->SetMediaID(0);
    if (IMediaControl* old = MediaOf(previous)) old->StopRecvVideo(previous);
    m_pFrame->GetVideoCycle()->PushBack(previous);
  }
  media->RecvVideo(mediaId, kz::video::POLL_RECV_PARAM, m_pFrame, tile->GetSafeHwnd(), WM_VIDEO_FIRSTFRAME);
  tile->SetMediaID(mediaId);
  tile->SetRecvParam(kz::video::POLL_RECV_PARAM);
  setSlot(mediaId);
  AttachPolledRender(tile, media, mediaId);
}

void XMainFrameVideo::ShowPolledVideo(kz::video::ILayoutTile* tile, WORD mediaId) {
  // Only out of the queue: taking it out of polling altogether would empty
  // the very tile that now shows it.
  if (kz::video::CVideoCycle* cycle = m_pLayout != nullptr ? m_pLayout->GetVideoCycle() : nullptr)
    cycle->TakeFromQueue(mediaId);
  if (IMediaControl* media = MediaOf(mediaId)) AttachPolledRender(tile, media, mediaId);
}

void XMainFrameVideo::AttachPolledRender(kz::video::ILayoutTile* tile, IMediaControl* media, WORD mediaId) {
  // The title changes only together with the renderer, so a tile without a new renderer keeps its
  // old caption.
  if (IVideoRender* render = media->GetVideoRender(mediaId)) {
    tile->SetRender(render);
    tile->SetCaption(GetMediaTitle(mediaId));
  }
}

// Empties the tile of both its shown and its pending id, then frees the slot and publishes the
// record. The video is not queued again here.
void XMainFrameVideo::ClearPolledTile(kz::video::ILayoutTile* tile, WORD mediaId) {
  tile->SetMediaID(0);
  tile->SetNextMediaID(0, true);
  if (IMediaControl* media = MediaOf(mediaId)) media->StopRecvVideo(mediaId);
  kz::video::SetLayoutSlot(GetLayoutRecord(), tile->GetWindowTag(), 0);
  SyncWndLayout(1);
}

void XMainFrameVideo::StopPendingVideo(WORD mediaId) {
  // Stops the receiver only: the queue, the tile and the layout record stay as they are.
  if (IMediaControl* media = MediaOf(mediaId)) media->StopRecvVideo(mediaId);
}
