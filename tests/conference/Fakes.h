// Recording fakes of the windows the conference core drives, of the media
// device manager, and of the conference library's client object for the tests
// that feed the pump directly. Every fake writes "Operation:args" lines into
// one shared recorder.
#pragma once

#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/ComponentHandlers.h"
#include "components/cs/CsManager.h"
#include "conference/SyncLayout.h"
#include "views/AppShellViews.h"
#include "views/ChatShareViews.h"
#include "views/DocumentViews.h"
#include "views/IMediaManagerService.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

namespace fakes {

// Collects the calls of the fakes as text lines, in the order they were made across all of them.
// Each fake gets a pointer to the same recorder at construction and does not own it, so the
// recorder must outlive them. Tests drive the controller, then ask for lines by their beginning;
// where two fakes have an operation of the same name, a prefix such as "Wnd." or "Cycle." tells
// them apart.
struct Recorder {
  std::vector<std::string> calls;
  void Add(const std::string& s) { calls.push_back(s); }
  // Joins operation and text with a colon: "Tip" and "Hi" become "Tip:Hi".
  void Add(const std::string& op, const QString& arg) { calls.push_back(op + ":" + arg.toStdString()); }
  // rfind with position 0 can match only at the start of a line, so this counts prefixes.
  // "RemoveUser:8" counts "RemoveUser:8,0" and also "RemoveUser:80,0", but not
  // "Cycle.RemoveUser:8"; add the comma when the id must match exactly.
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  bool Has(const std::string& prefix) const { return Count(prefix) > 0; }
  void Clear() { calls.clear(); }
  // One call a line, meant to be streamed into a failing expectation.
  std::string Dump() const {
    std::string out;
    for (const auto& c : calls) out += c + "\n";
    return out;
  }
};

// Writes ids, bytes and flags alike as decimal numbers; a bool becomes 0 or 1, so a true flag
// reads "1" in a line.
inline std::string N(long long v) {
  return std::to_string(v);
}

// A tile reduced to public fields that the test sets and the controller reads back through the
// getters. Only SetMediaID leaves a line, since which video sits in which tile is what tests
// follow; index_ names the tile in it.
class FakeTile : public kz::views::IVideoTileView {
 public:
  explicit FakeTile(Recorder* r, int index) : r_(r), index_(index) {}
  int IsCycling() const override { return cycling; }
  int IsEnlarged() const override { return enlarged; }
  bool IsPopupMode() const override { return popup; }
  int IsVideoPaused() const override { return paused; }
  void SetVideoPaused(int p) override { paused = p; }
  void SetCaption(const QString& c) override { caption = c; }
  QString GetCaption() const override { return caption; }
  WORD GetMediaID() const override { return mediaId; }
  // Tile 3 given media 16 records "Tile3.SetMediaID:16". Id 0 empties the tile, and that is
  // recorded as well.
  void SetMediaID(WORD id) override {
    mediaId = id;
    r_->Add("Tile" + N(index_) + ".SetMediaID:" + N(id));
  }
  // Has no effect here: mediaId keeps its value until SetMediaID, or an exchange in the layout,
  // changes it.
  void SetNextMediaID(WORD, bool) override {}
  void SetRecvParam(int p) override { recvParam = p; }
  int GetRecvParam() const override { return recvParam; }
  // Keeps only whether a renderer is attached; the pointer itself is neither stored nor used.
  void SetRender(void* render) override { rendered = render != nullptr; }
  void SetSpeakState(BYTE s) override { speak = s; }
  void ShowWindow(bool s) override { shown = s; }
  void Invalidate() override {}
  HWND32 GetSafeHwnd() const override { return 0; }

  int cycling = 0, enlarged = 0, paused = 0, recvParam = 0;
  bool popup = false, rendered = false, shown = false;
  BYTE speak = 0;
  WORD mediaId = 0;
  QString caption;

 private:
  Recorder* r_;
  int index_;
};

// Owns the tiles and answers searches from their media ids, so a video placed through a tile is
// found by the layout at once. A tile with media id 0 counts as empty throughout.
class FakeLayout : public kz::views::ILayoutManagerView {
 public:
  // The position in the vector and the index the tile writes in its lines are the same number.
  explicit FakeLayout(Recorder* r) : r_(r) {
    for (int i = 0; i < kTileCount; ++i) tiles.emplace_back(std::make_unique<FakeTile>(r, i));
  }
  // Gives null outside 0 to kTileCount - 1; the tile stays owned by the layout.
  kz::views::IVideoTileView* GetTile(int i) override {
    return i >= 0 && i < kTileCount ? tiles[static_cast<size_t>(i)].get() : nullptr;
  }
  void CloseAllVideos() override { r_->Add("CloseAllVideos"); }
  // Swaps the ids directly in the tiles, so the exchange leaves its own line and no SetMediaID
  // lines. Both indexes must be valid tile numbers, as they are not checked before the tiles are
  // used.
  int ExchangeVideoByIndex(int i, int j, ST_SYNC_LAYOUT* cur) override {
    r_->Add("ExchangeVideoByIndex:" + N(i) + "," + N(j));
    std::swap(tiles[static_cast<size_t>(i)]->mediaId, tiles[static_cast<size_t>(j)]->mediaId);
    // Mirrors the swap in the caller's layout record when there is one. The bound of 37 is the
    // same span that SaveLayoutMediaIds fills.
    if (cur != nullptr && i < 37 && j < 37) std::swap(cur->wVideoUserID[i], cur->wVideoUserID[j]);
    return 1;
  }
  // Finds the first tile at or after start that shows id; a negative start counts as 0. With tiles
  // 16, 0, 16 and start 1, id 16 gives 2. Id 0 gives -1 although empty tiles hold it, so an empty
  // tile cannot pass for a video.
  int FindMediaIndexFrom(int start, WORD id) override {
    for (int i = std::max(start, 0); i < kTileCount; ++i)
      if (tiles[static_cast<size_t>(i)]->mediaId == id && id != 0) return i;
    return -1;
  }
  // An index out of range and an empty tile both give 0.
  WORD GetMediaIDAt(int i) override {
    return i >= 0 && i < kTileCount ? tiles[static_cast<size_t>(i)]->mediaId : 0;
  }
  // Counts occupied tiles, so a media id shown in two tiles counts twice. GetWndCount is separate:
  // it returns the wndCount the test chose.
  int GetVideoCount() override {
    return static_cast<int>(
        std::count_if(tiles.begin(), tiles.end(), [](auto& t) { return t->mediaId != 0; }));
  }
  int GetWndCount() override { return wndCount; }
  int IsCycling() override { return cycling; }
  // Recorded only: the tiles keep their ids, so a test that needs the video gone afterwards clears
  // the tile itself.
  int RemoveAndCompact(WORD id, ST_SYNC_LAYOUT*) override {
    r_->Add("RemoveAndCompact:" + N(id));
    return 1;
  }
  void ShowOverlays(BOOL) override {}
  // Also clears the flag, so IsCycling answers 0 after the controller has stopped the cycle.
  void StopCycleInAllWnds() override {
    r_->Add("StopCycleInAllWnds");
    cycling = 0;
  }
  bool IsDocDlgVisible() override { return docVisible; }
  void ShowNames(int) override {}
  void SetNameColor(COLORREF) override {}

  std::vector<std::unique_ptr<FakeTile>> tiles;
  int wndCount = 9;
  int cycling = 0;
  bool docVisible = false;

 private:
  Recorder* r_;
};

// Keeps no cycle list; the lines are all there is to check. Their "Cycle." prefix separates
// RemoveUser here from the user list's line of that name.
class FakeVideoCycle : public kz::views::IVideoCycleView {
 public:
  explicit FakeVideoCycle(Recorder* r) : r_(r) {}
  void PushBack(WORD id) override { r_->Add("Cycle.PushBack:" + N(id)); }
  void PushBackUser(WORD id) override { r_->Add("Cycle.PushBackUser:" + N(id)); }
  void RemoveMediaID(WORD id) override { r_->Add("Cycle.RemoveMediaID:" + N(id)); }
  void RemoveUser(WORD id) override { r_->Add("Cycle.RemoveUser:" + N(id)); }
  void SetCycleInterval(int ms) override { r_->Add("Cycle.SetCycleInterval:" + N(ms)); }
  void SetUserManager(IUserManager*) override { r_->Add("Cycle.SetUserManager"); }
  void StopCycle(bool q) override { r_->Add("Cycle.StopCycle:" + N(q)); }

 private:
  Recorder* r_;
};

// Stands in for the part that starts and stops receiving: it records which id was asked for and
// reports success without touching the layout. A test that expects a video in a tile has to place
// it there.
class FakeControllerVideo : public kz::views::IControllerVideoView {
 public:
  explicit FakeControllerVideo(Recorder* r) : r_(r) {}
  int AddAudioSource(WORD u, int) override {
    r_->Add("AddAudioSource:" + N(u));
    return 1;
  }
  int RemoveAudioSource(WORD u) override {
    r_->Add("RemoveAudioSource:" + N(u));
    return 1;
  }
  // Reads the id from the record, so u must not be null; the private data is not looked at.
  void AddUserReceivers(ST_USER_ITEM_DEPT* u, std::shared_ptr<ST_USER_PRIVATEDATA>) override {
    r_->Add("AddUserReceivers:" + N(u->wUserID));
  }
  void CloseUnbroadcastVideos() override { r_->Add("CloseUnbroadcastVideos"); }
  void CloseVideoInLayout(WORD id) override { r_->Add("CloseVideoInLayout:" + N(id)); }
  // The title is the id in decimal, which makes messages built from it predictable: media 16 is
  // titled "16".
  QString GetMediaTitle(WORD id) override { return QString::number(id); }
  int MediaVideoRecv(WORD id, int p) override {
    r_->Add("MediaVideoRecv:" + N(id) + "," + N(p));
    return 1;
  }
  void OnScreenShareStarted() override {}
  void RecvVideoToLayout(WORD id) override { r_->Add("RecvVideoToLayout:" + N(id)); }
  // The line holds the id and the sync flag, not the middle argument. The result is stopResult,
  // which a test changes to see how the controller takes a refusal.
  int StopMediaVideo(WORD id, int, BYTE sync) override {
    r_->Add("StopMediaVideo:" + N(id) + "," + N(sync));
    return stopResult;
  }
  void StopScreenShare() override { r_->Add("StopScreenShare"); }
  void StopVideoPaging() override { r_->Add("StopVideoPaging"); }
  int stopResult = 1;

 private:
  Recorder* r_;
};

// Owned by the control bar and reached through GetDocPageTab. SetLeadMode and ResetItems leave no
// line, so their calls cannot be checked here.
class FakeDocPageTab : public kz::views::IDocPageTabView {
 public:
  explicit FakeDocPageTab(Recorder* r) : r_(r) {}
  void ActivateMediaView() override { r_->Add("ActivateMediaView"); }
  void ResetItems() override {}
  void ActivateView(int v) override { r_->Add("ActivateView:" + N(v)); }
  void SetLeadMode(bool) override {}
  DWORD GetActiveID() const override { return 0; }

 private:
  Recorder* r_;
};

// Records the controller's updates of the bar. It owns the document page tab and returns the same
// object each time, both writing to one recorder, so the order of calls between bar and tab can be
// checked.
class FakeControlBar : public kz::views::IControlBarView {
 public:
  explicit FakeControlBar(Recorder* r) : r_(r), tab(r) {}
  // Caption and view number are joined by a comma: "Board" and 3 give "AddDocItem:Board,3".
  // RemoveDocItem records the view number alone.
  int AddDocItem(const QString& c, int v) override {
    r_->Add("AddDocItem:" + c.toStdString() + "," + N(v));
    return 1;
  }
  void OnMeetingMonitor() override {}
  void RefreshManageMenu() override { r_->Add("RefreshManageMenu"); }
  void RefreshVideoPageTab() override { r_->Add("RefreshVideoPageTab"); }
  void RemoveDocItem(int v, bool) override { r_->Add("RemoveDocItem:" + N(v)); }
  void SetMainMode(BYTE m) override { r_->Add("SetMainMode:" + N(m)); }
  void SetRoomTitle(const QString& n, int id) override {
    r_->Add("SetRoomTitle:" + n.toStdString() + "," + N(id));
  }
  void ShowBar(int s) override { r_->Add("ShowBar:" + N(s)); }
  void StartMeetingClock() override { r_->Add("StartMeetingClock"); }
  void UpdateRightsState() override { r_->Add("UpdateRightsState"); }
  void PostCommand(UINT id) override { r_->Add("PostCommand:" + N(id)); }
  kz::views::IDocPageTabView* GetDocPageTab() override { return &tab; }

 private:
  Recorder* r_;

 public:
  FakeDocPageTab tab;
};

// Answers the controller's questions from localRecording and pttTag and records the refresh calls.
// Starting or stopping a local recording leaves no line and does not change localRecording; the
// test sets that field.
class FakeStatusBar : public kz::views::IStatusBarView {
 public:
  explicit FakeStatusBar(Recorder* r) : r_(r) {}
  void CheckRecordRight() override { r_->Add("CheckRecordRight"); }
  int IsLocalRecording() override { return localRecording; }
  void RefreshLeadState() override { r_->Add("RefreshLeadState"); }
  void RefreshSpeakButtons(BYTE s) override { r_->Add("RefreshSpeakButtons:" + N(s)); }
  void SetAudioControl(void*) override {}
  void SetLeadButtonState(BYTE s) override { r_->Add("SetLeadButtonState:" + N(s)); }
  void SetNoCamera(int) override {}
  void ShowRecordIndicator(int s) override { r_->Add("ShowRecordIndicator:" + N(s)); }
  int StartLocalRecord() override { return 0; }
  void StopLocalRecord() override {}
  void StopRecordIfRunning() override { r_->Add("StopRecordIfRunning"); }
  void SuspendRecord() override {}
  void UpdateInterjectTip() override { r_->Add("UpdateInterjectTip"); }
  void UpdateRemoteControlButton() override { r_->Add("UpdateRemoteControlButton"); }
  void UpdateSpeakButton() override { r_->Add("UpdateSpeakButton"); }
  int GetPushToTalkTag() const override { return pttTag; }
  // Stored and handed back by GetPushToTalkTag, so the controller finds the tag it left.
  void SetPushToTalkTag(int t) override { pttTag = t; }
  void SetCameraState(bool) override {}
  int localRecording = 0;
  int pttTag = 0;

 private:
  Recorder* r_;
};

class FakeFullDock : public kz::views::IFullDockView {
 public:
  explicit FakeFullDock(Recorder* r) : r_(r) {}
  void ExitFullScreen() override {}
  void RefreshState() override { r_->Add("FullDock.RefreshState"); }
  void RestoreUserList() override { r_->Add("RestoreUserList"); }
  void WatchFullScreenEnd() override { r_->Add("FullDock.WatchFullScreenEnd"); }
  kz::views::IJVScreenBoard* GetScreenBoard() override { return board; }
  // Null unless a test supplies a board; the dock does not own it, so it must stay alive as long
  // as it is set here.
  kz::views::IJVScreenBoard* board = nullptr;

 private:
  Recorder* r_;
};

// Keeps the latest notice in last besides recording it, so a test can compare the text without
// cutting it out of a line.
class FakeHouselamp : public kz::views::IHouselampView {
 public:
  explicit FakeHouselamp(Recorder* r) : r_(r) {}
  void ApplyNotice(const QString& t, bool fromRoom) override {
    r_->Add("ApplyNotice:" + t.toStdString() + "," + N(fromRoom));
    last = t;
  }
  QString last;

 private:
  Recorder* r_;
};

// Plays nothing: each call leaves one line with its flag as 0 or 1. The chat owns it and gives it
// out through GetPopClap.
class FakePopClap : public kz::views::IPopClapView {
 public:
  explicit FakePopClap(Recorder* r) : r_(r) {}
  void PlayBroadcast(bool s) override { r_->Add("PlayBroadcast:" + N(s)); }
  void PlayIntervalMusic(bool s) override { r_->Add("PlayIntervalMusic:" + N(s)); }
  void PlayApplause(bool s) override { r_->Add("PlayApplause:" + N(s)); }
  void PlayCheer(bool s) override { r_->Add("PlayCheer:" + N(s)); }
  void StopSound(bool s) override { r_->Add("StopSound:" + N(s)); }

 private:
  Recorder* r_;
};

// Keeps the shown texts in two lists, system messages and chat messages, and records a line for
// each call. The lists are separate from the recorder, so clearing the recorder leaves them
// filled.
class FakeChat : public kz::views::IChatView {
 public:
  explicit FakeChat(Recorder* r) : r_(r), clap(r) {}
  void AddSystemMsg(const QString& t) override {
    r_->Add("SysMsg", t);
    sysMsgs.push_back(t);
    // Runs after the message is recorded and stored, so the hook already sees it. A test uses it
    // to act in the middle of the controller's call; an empty hook is skipped, since calling one
    // would throw.
    if (onSysMsg) onSysMsg();
  }
  std::function<void()> onSysMsg;
  void OnRecvChatMsg(WORD to, WORD from, const char* payload, WORD len) override {
    r_->Add("OnRecvChatMsg:" + N(to) + "," + N(from) + "," + N(len));
    // The text starts after 4 bytes and is read as UTF-16: a len of 14 gives (14 - 4) / 2 = 5
    // characters, and an odd last byte is left out. A len of exactly 4 stores an empty text; a
    // shorter payload leaves only the line above.
    if (len >= 4) {
      std::u16string text(reinterpret_cast<const char16_t*>(payload + 4), (len - 4) / 2);
      chats.push_back(QString::fromStdU16String(text));
    }
  }
  void UpdateChatTargets(BYTE rights) override { r_->Add("UpdateChatTargets:" + N(rights)); }
  kz::views::IPopClapView* GetPopClap() override { return &clap; }
  // Notices take the path of system messages: they appear in sysMsgs, are recorded as "SysMsg" and
  // run the hook too.
  void AddNoticeMsg(const QString& t) override { AddSystemMsg(t); }
  std::vector<QString> sysMsgs;
  std::vector<QString> chats;

 private:
  Recorder* r_;

 public:
  FakePopClap clap;
};

// Keeps the listed users and the broadcasting users as two independent sets of ids, from which it
// answers the controller. It borrows the main window's chat, so GetChatDlg and the window's chat
// member are the same object.
class FakeUserList : public kz::views::IUserListView {
 public:
  explicit FakeUserList(Recorder* r, FakeChat* chat) : r_(r), chat_(chat) {}
  void AddDefaultDepartment() override {}
  void AddScreenControlUser(WORD) override {}
  int RemoveScreenControlUser(WORD) override { return 0; }
  void ClearScreenControlUsers() override {}
  // Returns 1 when the id is new to the list and 0 when it is already there. The line is written
  // in both cases, so counting lines counts calls, while listed shows the resulting users.
  int AddUser(ST_USER_ITEM_DEPT* u) override {
    r_->Add("AddUser:" + N(u->wUserID) + ",dept=" + N(u->nDeptID));
    return listed.insert(u->wUserID).second ? 1 : 0;
  }
  // Leaves no line and keeps count, which changes only through SetUserCount.
  void ClearAllUsers() override {
    listed.clear();
    broadcast.clear();
  }
  void ClearMyUserID() override {}
  kz::views::IChatView* GetChatDlg() override { return chat_; }
  int IsVideoBroadcast(WORD id) override { return broadcast.count(id) ? 1 : 0; }
  int GetBroadcastVideoCount() override { return static_cast<int>(broadcast.size()); }
  void MarkMemberEvent() override { r_->Add("MarkMemberEvent"); }
  void RedrawUser(WORD, int) override {}
  // Erasing an id that is not listed does nothing beyond the line. The set of broadcasting users
  // is not touched; that mark goes through SetUserVideoBroadcast.
  void RemoveUser(WORD id, int dept) override {
    r_->Add("RemoveUser:" + N(id) + "," + N(dept));
    listed.erase(id);
  }
  void SetMyMediaState(int, int, BYTE, BYTE, BYTE, BYTE) override {}
  void SetMyUserID(WORD id, void*) override { r_->Add("SetMyUserID:" + N(id)); }
  // Stores the number the controller announced, which need not equal listed.size(); comparing the
  // two checks the controller's own counting.
  void SetUserCount(int c) override {
    r_->Add("SetUserCount:" + N(c));
    count = c;
  }
  void SetUserLeading(WORD id, BYTE s) override { r_->Add("SetUserLeading:" + N(id) + "," + N(s)); }
  void SetUserRole(WORD id, int, BYTE role) override { r_->Add("SetUserRole:" + N(id) + "," + N(role)); }
  void SetUserSpeakState(WORD id, BYTE s) override { r_->Add("SetUserSpeakState:" + N(id) + "," + N(s)); }
  // Setting the same state twice changes nothing in the set, so GetBroadcastVideoCount counts
  // distinct ids, not calls.
  void SetUserVideoBroadcast(WORD id, bool on) override {
    r_->Add("SetUserVideoBroadcast:" + N(id) + "," + N(on));
    if (on) {
      broadcast.insert(id);
    } else {
      broadcast.erase(id);
    }
  }
  void UpdateUser(ST_USER_ITEM_DEPT* u) override { r_->Add("UpdateUser:" + N(u->wUserID)); }
  std::set<WORD> listed;
  std::set<WORD> broadcast;
  int count = 0;

 private:
  Recorder* r_;
  FakeChat* chat_;
};

// Finds no user by name, so the controller gets the answer for an unknown name each time.
class FakeUserTree : public kz::views::IUserTreeView {
 public:
  explicit FakeUserTree(Recorder* r) : r_(r) {}
  bool FindUserByName(const QString&) override { return false; }
  void ToggleUserVideo(WORD id) override { r_->Add("ToggleUserVideo:" + N(id)); }
  void RefreshMediaItem(WORD) override {}

 private:
  Recorder* r_;
};

// Its stop line begins with "MediaPlay." because the main window has a StopMediaPlay too, recorded
// as "Wnd.StopMediaPlay"; the prefix shows which of the two the controller called.
class FakeMediaPlay : public kz::views::IMediaPlayView {
 public:
  explicit FakeMediaPlay(Recorder* r) : r_(r) {}
  void DetachRender() override { r_->Add("DetachRender"); }
  void StopMediaPlay() override { r_->Add("MediaPlay.StopMediaPlay"); }
  void StopMediaRecv() override { r_->Add("StopMediaRecv"); }
  void ReloadTexts() override {}

 private:
  Recorder* r_;
};

// Needs no recorder: the one thing it keeps is visible, which the test sets and Hide clears.
class FakeScreenShareSet : public kz::views::IScreenShareSetView {
 public:
  void EnableShareModes(bool, bool) override {}
  bool IsOwnWindowShared() const override { return false; }
  bool IsVisible() const override { return visible; }
  void Hide() override { visible = false; }
  bool visible = false;
};

class FakeFileList : public kz::views::IFileListView {
 public:
  explicit FakeFileList(Recorder* r) : r_(r) {}
  void AddReadyDocId(const BYTE*) override { r_->Add("AddReadyDocId"); }
  void SetFileListApi(void*, int conf) override { r_->Add("SetFileListApi:" + N(conf)); }
  void SetResultHandler(IFileListMsgResult* h) override { resultHandler = h; }
  // The controller's callback object as last registered, null before that. A test calls it to play
  // a result coming from the file list.
  IFileListMsgResult* resultHandler = nullptr;
  // Records the message's code and whether it goes to the front; m must not be null, and the fake
  // does not keep it.
  void PushDocMsg(std::shared_ptr<kz::views::ST_DOC_MSG> m, bool front) override {
    r_->Add("PushDocMsg:" + N(m->code) + "," + N(front));
  }
  void SetMyAccountID(int id) override { r_->Add("SetMyAccountID:" + N(id)); }
  void ShowDlg() override { r_->Add("FileList.ShowDlg"); }
  void HideDlg() override { visible = false; }
  bool IsVisible() const override { return visible; }
  void UpdateLeaderState(bool p, bool) override { r_->Add("FileList.UpdateLeaderState:" + N(p)); }
  void UpdateManageRight() override { r_->Add("UpdateManageRight"); }
  void SetEditRight(int right) override { r_->Add("FileList.SetEditRight:" + N(right)); }
  bool visible = false;

 private:
  Recorder* r_;
};

class FakeDocFrame : public kz::views::IDocFrameView {
 public:
  explicit FakeDocFrame(Recorder* r) : r_(r) {}
  void SetPageInfo(int k, int v) override { r_->Add("SetPageInfo:" + N(k) + "," + N(v)); }
  void SetLeadMode(bool) override {}

 private:
  Recorder* r_;
};

// ShowDlg carries the "ToolBox." prefix because the file list records a ShowDlg as well.
class FakeToolBox : public kz::views::IToolBoxView {
 public:
  explicit FakeToolBox(Recorder* r) : r_(r) {}
  void SetZoomLevel(int l, bool n) override { r_->Add("SetZoomLevel:" + N(l) + "," + N(n)); }
  void ShowDlg(int s) override { r_->Add("ToolBox.ShowDlg:" + N(s)); }
  void SetLeadMode(bool) override {}

 private:
  Recorder* r_;
};

// Records that device parameters arrived and how long they were, not their bytes.
class FakeDeviceDialog : public kz::views::IDeviceDialogView {
 public:
  explicit FakeDeviceDialog(Recorder* r) : r_(r) {}
  void HideDlg() override {}
  void OnHandleRespParam(const char*, WORD len) override { r_->Add("OnHandleRespParam:" + N(len)); }
  void SetMyUserID(WORD id) override { r_->Add("Device.SetMyUserID:" + N(id)); }
  void ShowForMedia(WORD mediaId) override { r_->Add("Device.ShowForMedia:" + N(mediaId)); }
  bool IsDlgVisible() const override { return false; }
  // Goes through OnHandleRespParam, so both entry points leave the same line and the sender does
  // not appear in it.
  void OnHandleRespParamFrom(WORD, const char* payload, WORD len) override {
    OnHandleRespParam(payload, len);
  }

 private:
  Recorder* r_;
};

// A message box shown by the controller, held open until the test closes it.
struct PendingBox {
  QString title, text;
  int countdown = 0;
  // The controller's continuation, run with a result number when the box closes; until then the
  // controller is in the state of an open box.
  std::function<void(int)> onClosed;
};

// The root of the fake windows: it owns one of each and hands them out through the getters, all
// writing to one recorder. Questions about users go to the user list and layout requests read the
// tiles, so window and parts cannot disagree. Where the controller waits for the user or for a
// timer, nothing happens until the test acts, which keeps the tests free of real waiting.
class FakeMainWindow : public kz::views::IMainWindowView {
 public:
  explicit FakeMainWindow(Recorder* r)
      : r_(r),
        layout(r),
        controlBar(r),
        statusBar(r),
        fullDock(r),
        houselamp(r),
        chat(r),
        userList(r, &chat),
        userTree(r),
        mediaPlay(r),
        fileList(r),
        docFrame(r),
        toolBox(r),
        deviceDlg(r) {}
  void ApplyFullScreenLayout(int) override {}
  void DismissMeeting() override {}
  // Looks before indexing, as operator[] on the map would add the missing id with index 0. An id
  // the test did not save gives -1.
  int FindSavedTileIndex(WORD id) override { return savedIndex.count(id) ? savedIndex[id] : -1; }
  int GetBroadcastVideoCount() override { return userList.GetBroadcastVideoCount(); }
  int IsVideoBroadcast(WORD id) override { return userList.IsVideoBroadcast(id); }
  void LoadUserList() override { r_->Add("LoadUserList"); }
  void OnPushToTalkEnd(WPARAM, LPARAM) override { r_->Add("OnPushToTalkEnd"); }
  void RecalcLayout(bool) override { r_->Add("RecalcLayout"); }
  void ReloadAllTexts() override {}
  // Writes the ids the tiles show now into the first 37 slots of rec, with 0 for an empty tile.
  // rec must not be null, and the layout must have at least that many tiles.
  void SaveLayoutMediaIds(ST_SYNC_LAYOUT* rec) override {
    for (int i = 0; i < 37; ++i) rec->wVideoUserID[i] = layout.tiles[static_cast<size_t>(i)]->mediaId;
  }
  void SetPushToTalk(bool) override {}
  void SetRemovedDeviceTimer(BYTE) override {}
  void SetScreenViewFull(BOOL f) override { r_->Add("SetScreenViewFull:" + N(f)); }
  void ShowFullVideo(WORD id, bool e) override { r_->Add("ShowFullVideo:" + N(id) + "," + N(e)); }
  void HideBarsForFullVideo() override { r_->Add("HideBarsForFullVideo"); }
  void ShowBarsAfterFullVideo() override { r_->Add("ShowBarsAfterFullVideo"); }
  void ShowToast(const QString&) override {}
  void StartMediaShare() override { r_->Add("Wnd.StartMediaShare"); }
  void StartScreenShare() override { r_->Add("Wnd.StartScreenShare"); }
  void StopMediaPlay() override {
    r_->Add("Wnd.StopMediaPlay");
    // The hook runs inside the controller's call, after the line is written, so a test can let
    // something else happen while the stop is under way.
    if (onStopMediaPlay) onStopMediaPlay();
  }
  void SwitchWinMode(BYTE, int) override {}
  void ToggleOnlineRecord() override {}
  void UpdateFullScreenBar(int) override {}
  BYTE GetMainMode() override { return 2; }
  int GetMainShowCmd() override { return 1; }
  bool IsMinimized() override { return minimized; }
  bool IsFullScreen() override { return fullScreen; }
  // Only recorded; no timer runs and nothing fires. A test that needs the expiry has to trigger
  // the controller's reaction itself.
  void SetTimer(UINT id, UINT ms) override { r_->Add("Wnd.SetTimer:" + N(id) + "," + N(ms)); }
  void ShowTips(const QString& t) override { r_->Add("Tip", t); }
  // Returns at once and keeps the box with its callback, so the controller carries on while the
  // box is open. Title, text and countdown are separated by bars: "PopMsg:Title|Text|5". The
  // countdown is stored but never runs down.
  void PopMsg(const QString& title, const QString& text, int countdown, int,
              std::function<void(int)> cb) override {
    r_->Add("PopMsg:" + title.toStdString() + "|" + text.toStdString() + "|" + N(countdown));
    boxes.push_back({title, text, countdown, std::move(cb)});
  }
  void OnConnectionLost() override { r_->Add("OnConnectionLost"); }
  void PostClose() override {
    r_->Add("PostClose");
    // Counted beside the line, so the number survives a clearing of the recorder.
    ++closes;
  }
  int GetNearestMonitor() override { return 0; }
  void ShowMainWindow() override {}
  void RestoreIfMinimized() override {}
  void ShowControlRequest(const QString&, const QString&, WORD) override {}
  void SetExtraVideo(kz::views::IVideoTileView*) override {}
  kz::views::IPopClapWnd* CreatePopClap(QWidget*) override { return nullptr; }
  // Closes the oldest open box as its countdown would.
  void CloseBox() {
    // Closing with no box open does nothing, so a test should check boxes first if it depends on
    // one being there.
    if (boxes.empty()) return;
    // The box is moved out and erased before its callback runs. The callback may open another box,
    // and the push into the vector could move its elements; it may also close the next one, which
    // must then be at the front.
    PendingBox box = std::move(boxes.front());
    boxes.erase(boxes.begin());
    // Passes 1 as the result. A box opened without a callback just disappears.
    if (box.onClosed) box.onClosed(1);
  }

  // These getters return members, so a pointer the controller keeps stays valid for the window's
  // life. Those that return null stand for windows that do not exist in these tests, and the
  // controller's code for a missing window is what runs.
  kz::views::IControlBarView* GetControlBar() override { return &controlBar; }
  kz::views::IStatusBarView* GetStatusBar() override { return &statusBar; }
  kz::views::IFullDockView* GetFullDock() override { return &fullDock; }
  kz::views::IUserListView* GetUserList() override { return &userList; }
  kz::views::IUserTreeView* GetUserTree() override { return &userTree; }
  kz::views::IFileListView* GetFileList() override { return &fileList; }
  kz::views::ILayoutManagerView* GetLayoutManager() override { return &layout; }
  kz::views::IVideoTileView* GetExtraVideo() override { return nullptr; }
  kz::views::IVoiceIncentiveView* GetVoiceIncentive() override { return nullptr; }
  kz::views::IScreenShareSetView* GetScreenShareSet() override { return &shareSet; }
  kz::views::IScreenPlayView* GetScreenPlayDlg() override { return nullptr; }
  // With hasMediaPlay false the player window is missing, which lets one test class cover both
  // cases.
  kz::views::IMediaPlayView* GetMediaPlayDlg() override { return hasMediaPlay ? &mediaPlay : nullptr; }
  kz::views::INetQualityStatView* GetNetQualityStat() override { return nullptr; }
  kz::views::IDeviceTestView* GetDeviceTest() override { return nullptr; }
  kz::views::IHouselampView* GetHouselampDlg() override { return &houselamp; }
  kz::views::IChatGroupView* GetChatGroupDlg() override { return nullptr; }
  kz::views::IDeviceDialogView* GetDeviceDlg() override { return &deviceDlg; }
  kz::views::IDocFrameView* GetDocFrameDlg() override { return &docFrame; }
  kz::views::IToolBoxView* GetToolBoxDlg() override { return &toolBox; }

 private:
  Recorder* r_;

 public:
  // Members are built in this order, whatever the order in the constructor's list; chat stands
  // before userList, which takes its address.
  FakeLayout layout;
  FakeControlBar controlBar;
  FakeStatusBar statusBar;
  FakeFullDock fullDock;
  FakeHouselamp houselamp;
  FakeChat chat;
  FakeUserList userList;
  FakeUserTree userTree;
  FakeMediaPlay mediaPlay;
  FakeScreenShareSet shareSet;
  FakeFileList fileList;
  FakeDocFrame docFrame;
  FakeToolBox toolBox;
  FakeDeviceDialog deviceDlg;
  // Open boxes with the oldest first, the order in which CloseBox takes them.
  std::vector<PendingBox> boxes;
  std::map<WORD, int> savedIndex;
  std::function<void()> onStopMediaPlay;
  bool hasMediaPlay = true;
  bool minimized = false;
  bool fullScreen = false;
  int closes = 0;
};

// Replaces the document service: logins succeed at once, nothing is ever uploading, converting or
// busy, and the controller's instructions are kept as "Doc." lines. Events from documents come
// only from a test that calls handler.
class FakeDocManager : public kz::views::IDocManagerView {
 public:
  explicit FakeDocManager(Recorder* r) : r_(r) {}
  int GetConvertState() override { return 0; }
  void* GetDocView() override { return nullptr; }
  int IsUploading() override { return 0; }
  int IsBusy() override { return 0; }
  int IsConverting() override { return 0; }
  // The line shows address, port, conference and account; the other arguments are left out, so a
  // test cannot check them here.
  int Login(const QString& a, WORD port, int conf, int account, int, const QString&, WORD) override {
    r_->Add("Doc.Login:" + a.toStdString() + "," + N(port) + "," + N(conf) + "," + N(account));
    return 0;
  }
  void Logout() override { r_->Add("Doc.Logout"); }
  void ResetView() override {}
  // Recorded without being stored: GetFollowLead answers true whatever was set.
  void SetFollowLead(bool f, bool p) override { r_->Add("Doc.SetFollowLead:" + N(f) + "," + N(p)); }
  bool GetFollowLead() const override { return true; }
  void SetLeader(bool p) override { r_->Add("Doc.SetLeader:" + N(p)); }
  void SetOperable(int o) override { r_->Add("Doc.SetOperable:" + N(o)); }
  void SetDataHandler(IJVDataHandleMsg* h) override { handler = h; }
  void* GetFileListApi() override { return nullptr; }
  // The test chooses the number. NewWhiteboard leaves a line and does not raise it, so a second
  // request meets the same count unless the test changes it.
  int CountWhiteboards() override { return whiteboards; }
  void NewWhiteboard() override { r_->Add("Doc.NewWhiteboard"); }
  void SetMyUserID(WORD) override {}
  int whiteboards = 0;
  IJVDataHandleMsg* handler = nullptr;

 private:
  Recorder* r_;
};

// Stands in for devices and the media server. Connecting and receiving report success at once
// without any traffic, and the news that would follow from a real server has to come from the
// test. Camera count and device state are fields to set before the controller asks.
class FakeMediaManager : public kz::views::IMediaManagerService {
 public:
  explicit FakeMediaManager(Recorder* r) : r_(r) {}
  void SetMediaHandler(IMediaHandler* h) override { handler = h; }
  // server must not be null, as a std::string is built from it. The stored address is not changed;
  // only SetServerAddr does that.
  int ConnectMediaServer(WORD id, const char* server, WORD port, int, int conf) override {
    r_->Add("ConnectMediaServer:" + N(id) + "," + std::string(server) + "," + N(port) + "," + N(conf));
    return 0;
  }
  void DisconnectMediaServer() override { r_->Add("DisconnectMediaServer"); }
  QByteArray GetMediaServerAddr() const override { return address; }
  // Records the address and stores it, so GetMediaServerAddr returns the one set last; before any
  // call it returns the preset value of the field.
  void SetServerAddr(const char* s) override {
    r_->Add("SetServerAddr:" + std::string(s));
    address = s;
  }
  // Gives no media, video or audio object, so code that reaches for one takes its path for null.
  IMediaControl* GetMediaObject(WORD) override { return nullptr; }
  IVideoLocalControl* GetVideoControl(int) override { return nullptr; }
  IAudioControl* GetAudioControl() override { return nullptr; }
  int RecvMedia(WORD u, int) override {
    r_->Add("RecvMedia:" + N(u));
    return 1;
  }
  int StopRecvMedia(WORD u) override {
    r_->Add("StopRecvMedia:" + N(u));
    return 1;
  }
  void EnableAudioSend(bool on) override { r_->Add("EnableAudioSend:" + N(on)); }
  int GetCameraCount() override { return cameras; }
  kz::views::MediaDeviceState GetDeviceState() override { return state; }
  // Records the receiver only; no device information is gathered or sent.
  void SendDeviceInfo(WORD to) override { r_->Add("SendDeviceInfo:" + N(to)); }
  // Only the length is recorded; the bytes are not read, so any pointer will do.
  void SetRemoteParam(const char*, int len) override { r_->Add("SetRemoteParam:" + N(len)); }
  void ControlCamera(int i, int c) override { r_->Add("ControlCamera:" + N(i) + "," + N(c)); }
  // The callback object registered last, null before that. The fake never calls it; a test does,
  // to report a media event to the controller.
  IMediaHandler* handler = nullptr;
  QByteArray address = "127.0.0.1";
  int cameras = 1;
  kz::views::MediaDeviceState state{1, 1, 1, 1};

 private:
  Recorder* r_;
};

}  // namespace fakes
