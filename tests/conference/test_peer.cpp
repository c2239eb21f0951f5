// Peer commands from entitled and unentitled senders, and the layout record
// received from the presenter.
#include <cstring>

#include "ConfFixture.h"
#include "conference/PeerCommands.h"

using namespace fakes;

namespace {

// Builds a record as it travels between peers, so winmode holds a wire code, not a layout mode.
// The list names just the cells to fill; the rest keep what ResetSyncLayout gives them. Indexes
// are not checked against the size of wVideoUserID.
ST_SYNC_LAYOUT WireLayout(std::initializer_list<std::pair<int, WORD>> cells, WORD full = 0) {
  ST_SYNC_LAYOUT r;
  // The reset has to come first, since it would wipe any field set before it.
  kz::conf::ResetSyncLayout(r);
  r.winmode = 8;  // wire code of layout mode 4
  r.mainDisplay = 2;
  for (auto [i, id] : cells) r.wVideoUserID[i] = id;
  r.wFullVideoID = full;
  return r;
}

TEST_F(ConfFixture, PeerCommandsCheckSenderAndLength) {
  Enter();
  frame->HandleLeadingStatus(kPresenter, 2, 0);  // the presenter is known
  rec.Clear();
  const ST_SYNC_LAYOUT layout = WireLayout({{0, kPlain}});
  // One byte more than the record, from a buffer that holds it.
  std::vector<BYTE> longLayout(sizeof(layout) + 1, 0);
  // The copy begins with the same record that the presenter's accepted case sends, so the extra
  // byte alone can cause the drop.
  std::memcpy(longLayout.data(), &layout, sizeof(layout));
  const BYTE camera[2] = {2, 3};
  // Differs from camera in the first byte only, so the case shows that 9 is outside the accepted
  // camera range.
  const BYTE badCamera[2] = {9, 3};
  const BYTE sound = '2';
  // 207 and 4481 are the exact lengths accepted below; the short cases claim 100 and 4480 bytes of
  // the same buffers.
  std::vector<BYTE> devParam(207, 0);
  std::vector<BYTE> devInfo(4481, 0);
  // Four bytes come before two UTF-16 characters, 8 bytes in all. The short case claims 3, less
  // than those four leading bytes.
  std::vector<BYTE> chat = {0, 0, 0, 0, 'h', 0, 'i', 0};
  struct Case {
    const char* what;
    WORD from;
    WORD code;
    const void* data;
    // Given apart from the data, so a short case can point at a whole buffer and merely claim
    // fewer bytes.
    WORD length;
    std::string expect;  // empty: dropped
  } cases[] = {
      {"layout from presenter", kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100, "Cs.RequestVideo:32"},
      {"layout from anyone", kPlain, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100, ""},
      {"layout from admin", kAdmin, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100, ""},
      {"short layout", kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 99, ""},
      {"long layout", kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, longLayout.data(), 101, ""},
      {"camera from admin", kAdmin, SUBCOMMAND_CAMERACONTROL, camera, 2, "ControlCamera:2,3"},
      {"camera from presenter media id", kPresenter + 3, SUBCOMMAND_CAMERACONTROL, camera, 2,
       "ControlCamera:2,3"},
      {"camera from anyone", kPlain, SUBCOMMAND_CAMERACONTROL, camera, 2, ""},
      {"camera out of range", kAdmin, SUBCOMMAND_CAMERACONTROL, badCamera, 2, ""},
      {"camera short", kAdmin, SUBCOMMAND_CAMERACONTROL, camera, 1, ""},
      {"device params from admin", kAdmin, SUBCOMMAND_SETDEVPARAM, devParam.data(), 207,
       "SetRemoteParam:207"},
      {"device params from anyone", kPlain, SUBCOMMAND_SETDEVPARAM, devParam.data(), 207, ""},
      {"device params short", kAdmin, SUBCOMMAND_SETDEVPARAM, devParam.data(), 100, ""},
      {"device info answer", kPlain, SUBCOMMAND_DEVPARAM, devInfo.data(), 4481, "OnHandleRespParam:4481"},
      {"device info short", kPlain, SUBCOMMAND_DEVPARAM, devInfo.data(), 4480, ""},
      {"device request", kPlain, SUBCOMMAND_GETDEVPARAM, "", 0, "SendDeviceInfo:32"},
      {"sound from admin", kAdmin, SUBCOMMAND_MEETINGSOUND, &sound, 1, "PlayApplause:0"},
      {"sound from anyone", kPlain, SUBCOMMAND_MEETINGSOUND, &sound, 1, ""},
      {"sound stopped by admin", kAdmin, SUBCOMMAND_MEETINGSOUND, "", 0, "StopSound:0"},
      {"sound payload too long", kAdmin, SUBCOMMAND_MEETINGSOUND, "23", 2, ""},
      {"chat", kPlain, SUBCOMMAND_CHAT, chat.data(), 8, "OnRecvChatMsg:0,32,8"},
      {"chat short", kPlain, SUBCOMMAND_CHAT, chat.data(), 3, ""},
      {"unknown sender", 200, SUBCOMMAND_CHAT, chat.data(), 8, ""},
      {"dismiss from anyone", kPlain, SUBCOMMAND_DISMISS, "", 0, ""},
      {"dismiss from presenter", kPresenter, SUBCOMMAND_DISMISS, "", 0, ""},
      {"code without a case", kAdmin, 0x106, "", 0, ""},
      {"ignored H.323 call", kAdmin, SUBCOMMAND_H323CALL, "", 0, ""},
      {"ignored video notice", kAdmin, SUBCOMMAND_VIDEORECVNOTICE, "\x01", 1, ""},
      {"code above the range", kAdmin, 0x200, "", 0, ""},
      {"screen code comes later", kPresenter, SUBCOMMAND_SCREEN, "1234567", 7, ""},
      // The talker is the sender, not the user id in the payload.
      {"talk state from its sender", kPlain, SUBCOMMAND_TALKSTATE, "123", 3, "RecvMedia:32"},
      {"talk state short", kPlain, SUBCOMMAND_TALKSTATE, "12", 2, ""},
      {"group join from admin", kAdmin, SUBCOMMAND_VOICEGROUPJOIN, "", 0, "SysMsg"},
      {"group join from neither admin nor creator", kPlain, SUBCOMMAND_VOICEGROUPJOIN, "", 0, ""},
      {"group join from the presenter", kPresenter, SUBCOMMAND_VOICEGROUPJOIN, "", 0, ""},
      {"group leave from neither admin nor creator", kPlain, SUBCOMMAND_VOICEGROUPLEAVE, "", 0, ""},
      {"group update of the wrong length", kPlain, SUBCOMMAND_VOICEGROUPUPDATE, "123", 3, ""},
  };
  // The cases run in order on one controller, and whatever state a case leaves is there for the
  // next. A new case has to fit its place in the table.
  for (const Case& c : cases) {
    rec.Clear();
    Transmit(c.from, c.code, c.data, c.length);
    if (c.expect.empty()) {
      // A dropped command must leave no recorded call at all, which is stricter than the other
      // branch, where further calls beside the expected one are allowed.
      EXPECT_TRUE(rec.calls.empty()) << c.what << "\n" << rec.Dump();
    } else {
      EXPECT_TRUE(rec.Has(c.expect)) << c.what << "\n" << rec.Dump();
    }
  }
  // An accepted dismissal shows itself as a message box, so this covers the two dismiss cases for
  // which looking at the recorded calls might not be enough.
  EXPECT_TRUE(wnd.boxes.empty());
}

// The state has to stay 0 through both refused starts, so that the 2 seen later can come only from
// the start sent once the room record names kPlain.
TEST_F(ConfFixture, MediaShareCommandOnlyFromSharerOrPresenter) {
  Enter();
  ST_SUB_MEDIA start{};
  start.byState = 1;
  Transmit(kPlain, SUBCOMMAND_MEDIA, &start, sizeof(start));
  EXPECT_EQ(frame->GetMediaShareState(), 0);
  Transmit(kPresenter, SUBCOMMAND_MEDIA, &start, 15);  // short
  EXPECT_EQ(frame->GetMediaShareState(), 0);
  // The room record names the sharer.
  const WORD sharer = kPlain;
  std::memcpy(cs.roomInfo.roomPrivate + ROOMDATA_OFS_MEDIA, &sharer, 2);
  // The controller works from its manager's copy of the room data. Without the refresh the id just
  // written would go unseen and kPlain would still be refused.
  frame->GetConfManager()->RefreshRoomInfo();
  Transmit(kPlain, SUBCOMMAND_MEDIA, &start, sizeof(start));
  EXPECT_EQ(frame->GetMediaShareState(), 2);
  // Without the media window the command is ignored.
  wnd.hasMediaPlay = false;
  ST_SUB_MEDIA stop{};
  // The stop record is all zero, so byState is 0 where the start had 1. If it were handled, the
  // state would not stay at 2.
  Transmit(kPresenter, SUBCOMMAND_MEDIA, &stop, sizeof(stop));
  EXPECT_EQ(frame->GetMediaShareState(), 2);
}

// The command itself only opens a notice; leaving hangs on that notice being closed. Closing the
// window straight away would pull it down while the message queue is still being read.
TEST_F(ConfFixture, DismissFromAdminClosesAfterTheNoticeOutsideThePump) {
  Enter();
  Transmit(kAdmin, SUBCOMMAND_DISMISS, "", 0);
  ASSERT_EQ(wnd.boxes.size(), 1u);
  EXPECT_EQ(wnd.boxes[0].countdown, 2);
  EXPECT_EQ(wnd.boxes[0].text, GetLangText(457));
  EXPECT_EQ(wnd.closes, 0);  // nothing closed while the queue was read
  // Closing the notice is the step that sets the exit state and closes the main window, exactly
  // once.
  wnd.CloseBox();
  EXPECT_EQ(frame->IsExit(), 1);
  EXPECT_EQ(wnd.closes, 1);
}

TEST_F(ConfFixture, LayoutRecordIsKeptBeforeStreamsAndAppliedAfter) {
  // With false the stream server is not yet connected, so a layout that arrives now can be stored
  // but its videos cannot be requested.
  Enter(false);
  frame->HandleLeadingStatus(kPresenter, 2, 0);
  rec.Clear();
  // The second cell holds a media id, the user id plus an offset: 24 + 1 = 25. It is kept whole in
  // the record and requested as 25, not as user 24.
  const ST_SYNC_LAYOUT layout = WireLayout({{0, kPlain}, {1, kAdmin + 1}});
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  EXPECT_EQ(frame->IsSyncPending(), 1);
  EXPECT_EQ(frame->SyncSentWire().wVideoUserID[1], kAdmin + 1);
  EXPECT_FALSE(rec.Has("Cs.RequestVideo"));
  // The first stream notice applies the kept record.
  frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
  EXPECT_TRUE(rec.Has("Cs.RequestVideo:32"));
  EXPECT_TRUE(rec.Has("Cs.RequestVideo:25"));
  EXPECT_EQ(frame->IsSyncPending(), 0);
  // The kept record is still in wire form; applying it translates wire code 8 into layout mode 4.
  EXPECT_EQ(frame->SyncCur().winmode, 4);
  EXPECT_TRUE(rec.Has("SetMainMode:0"));
}

TEST_F(ConfFixture, LayoutApplyMovesTilesInsteadOfReopening) {
  Enter();
  frame->HandleLeadingStatus(kPresenter, 2, 0);
  // Shown now: 32 in tile 2.
  wnd.layout.tiles[2]->mediaId = kPlain;
  // The tile in the window and the controller's current record must agree that 32 is in tile 2, or
  // the test would start from a state that contradicts itself.
  frame->SyncCur().wVideoUserID[2] = kPlain;
  rec.Clear();
  ST_SYNC_LAYOUT layout = WireLayout({{5, kPlain}});
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  // The target tile comes first, then the one the video is in now: 32 goes from 2 to 5. Its stream
  // is already running, so no new request may follow.
  EXPECT_TRUE(rec.Has("ExchangeVideoByIndex:5,2")) << rec.Dump();
  EXPECT_FALSE(rec.Has("Cs.RequestVideo"));
  EXPECT_EQ(frame->SyncCur().wVideoUserID[5], kPlain);
  // A change only in the 37th cell changes no tile.
  rec.Clear();
  layout.wVideoUserID[36] = kAdmin;
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  // Proves that the record was accepted, so the missing calls below mean "no tile changed" and not
  // "command dropped".
  EXPECT_EQ(frame->SyncRecv().wVideoUserID[36], kAdmin);
  EXPECT_FALSE(rec.Has("Cs.RequestVideo"));
  EXPECT_FALSE(rec.Has("ExchangeVideoByIndex"));
  // Full video on and off.
  rec.Clear();
  layout.wFullVideoID = kPlain;
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  EXPECT_TRUE(rec.Has("ShowFullVideo:32,1"));
  // The calls are not cleared between the two sends; the checks still tell them apart because
  // switching on records 32,1 and switching off 0,0.
  layout.wFullVideoID = 0;
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  EXPECT_TRUE(rec.Has("ShowFullVideo:0,0"));
  EXPECT_TRUE(rec.Has("RestoreUserList"));
  // mainDisplay 8 without a shown media file becomes 4.
  layout.winmode = 0;
  // The translation from wire code 0 leaves display 8 as it is, so the change to 4 is made by the
  // controller when it applies the record.
  layout.mainDisplay = 8;
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  EXPECT_EQ(frame->SyncCur().mainDisplay, 4);
}

TEST_F(ConfFixture, ResyncLayoutNeedsPresenterUnlessLocal) {
  Enter();
  frame->SyncCur().wVideoUserID[0] = kPlain;
  const ST_SYNC_LAYOUT layout = WireLayout({});
  // The right to send a layout is withdrawn in the sender's user record, and the command is then
  // dropped.
  cs.userManager.users[kPresenter]->byLeadState = 0;
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);  // not presenter: dropped
  EXPECT_EQ(frame->IsSyncPending(), 0);
  cs.userManager.users[kPresenter]->byLeadState = 2;
  frame->HandleLeadingStatus(kPresenter, 2, 0);
  Transmit(kPresenter, SUBCOMMAND_SYNCWNDLAYOUT, &layout, 100);
  // The accepted record is still pending here, which gives the two ResyncLayout calls below
  // something to act on.
  EXPECT_EQ(frame->IsSyncPending(), 1);
  frame->HandleLeadingStatus(kPresenter, 0, 2);  // no presenter now
  rec.Clear();
  // Without a presenter, argument 0 must do nothing: no call is recorded and the record stays
  // pending. Argument 1 skips that condition.
  frame->ResyncLayout(0);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(frame->IsSyncPending(), 1);
  // Locally the current layout is applied again.
  frame->ResyncLayout(1);
  EXPECT_EQ(frame->IsSyncPending(), 0);
  EXPECT_EQ(frame->SyncRecv().wVideoUserID[0], 0);
}

TEST_F(ConfFixture, CameraControlGoesToOwnerOrLocalCamera) {
  Enter();
  // An id within my own range drives the local camera directly, and nothing is sent.
  frame->SendCameraControl(kMe + 2, 4);
  EXPECT_TRUE(rec.Has("ControlCamera:2,4"));
  EXPECT_TRUE(SentWith(SUBCOMMAND_CAMERACONTROL).empty());
  // 33 is split into owner 32 and camera 1. The command goes to 32 and carries the camera number,
  // not the media id.
  frame->SendCameraControl(kPlain + 1, 3);
  auto sent = SentWith(SUBCOMMAND_CAMERACONTROL);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, kPlain);
  EXPECT_EQ(sent[0].data, (std::vector<BYTE>{1, 3}));
}

TEST_F(ConfFixture, MyMediaStateIsKeptUntilStreamsAreReady) {
  Enter(false);
  frame->SetMyMediaState(3, 1, 2, 0, 2, 0);
  EXPECT_FALSE(rec.Has("SendMediaState"));
  frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
  // Connecting may already have sent the kept state; clearing here lets the last check compare the
  // whole list with a single call.
  rec.Clear();
  // 255 leaves a value alone. The second, fourth and sixth still show the earlier 1, 0 and 0, and
  // only the fifth is set, to 7. The first and third, given earlier as 3 and 2, go out as 1 now
  // that the streams are ready.
  frame->SetMyMediaState(255, 255, 255, 255, 7, 255);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"SendMediaState:1,1,1,0,7,0"}));
}

}  // namespace

namespace {

TEST_F(ConfFixture, PausingVideoSkipsPollingTilesAndResumesOnlyPaused) {
  Enter();
  wnd.layout.tiles[0]->mediaId = kPlain;
  wnd.layout.tiles[1]->mediaId = kAdmin;
  wnd.layout.tiles[1]->cycling = 1;
  // This tile is given no media id: the enlarged flag alone decides HasEnlargedVideo.
  wnd.layout.tiles[2]->enlarged = 1;
  wnd.layout.cycling = 1;
  EXPECT_EQ(frame->HasEnlargedVideo(), 1);
  frame->SuspendVideoRecv(1, 0);
  EXPECT_TRUE(rec.Has("StopCycleInAllWnds"));
  EXPECT_EQ(wnd.layout.tiles[0]->paused, 1);
  EXPECT_EQ(wnd.layout.tiles[1]->paused, 0);  // polling
  EXPECT_EQ(wnd.layout.tiles[3]->paused, 0);  // empty
  frame->SuspendVideoRecv(0, 0);
  EXPECT_EQ(wnd.layout.tiles[0]->paused, 0);
  wnd.layout.tiles[2]->enlarged = 0;
  EXPECT_EQ(frame->HasEnlargedVideo(), 0);
}

}  // namespace

namespace {

// A voice group's creator (the high half of its id) may take me out of it;
// another participant may not.
TEST_F(ConfFixture, VoiceGroupLeaveObeysTheCreatorOnly) {
  Enter();
  // With creator 32 (0x20) the id is 0x00208001: the creator in the high 16 bits, 0x8001 in the
  // low ones.
  const DWORD group = (static_cast<DWORD>(kPlain) << 16) | 0x8001;
  cs.userManager.users[kMe]->privateData.dwGroupID = group;
  rec.Clear();
  // Being presenter gives no right over the group: sender 16 does not match the 32 in the high
  // half.
  Transmit(kPresenter, SUBCOMMAND_VOICEGROUPLEAVE, "", 0);
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.dwGroupID, group);
  Transmit(kPlain, SUBCOMMAND_VOICEGROUPLEAVE, "", 0);
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.dwGroupID, 0u);
  // Leaving clears the current group but keeps its id as the previous one.
  EXPECT_EQ(cs.userManager.users[kMe]->privateData.dwPrevGroupID, group);
  EXPECT_TRUE(rec.Has("SysMsg"));
}

}  // namespace
