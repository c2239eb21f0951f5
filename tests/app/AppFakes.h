// Recording stand-ins of the meeting window's children (the windows of other
// areas not built yet), of its media operations and of its timers, and a
// meeting window that creates them.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/KZClientDlg.h"
#include "components/cs/CsRecords.h"
#include "app/MeetingMedia.h"
#include "components/media/AudioControl.h"
#include "support/Pump.h"

namespace appfakes {

// One list shared by the fakes of a test, so the order of calls across different objects can be
// compared. The fakes hold a plain pointer to it and some write from their destructors, so it must
// be declared before the window and outlive it.
struct Log {
  std::vector<std::string> calls;
  void Add(const std::string& s) { calls.push_back(s); }
  // Matches by the start of the entry: "layout.SetWinMode" counts the call with whatever
  // arguments, but "media.OpenPlayer:1" also counts an entry ending in ":12". Give the full text
  // when the argument matters, and mind longer numbers.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  bool Has(const std::string& prefix) const { return Count(prefix) > 0; }
  // Index of the first call with this prefix, -1 when none.
  int IndexOf(const std::string& prefix) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    // A missing call sorts before every real index, so a test of order should also check that the
    // earlier call was made.
    return -1;
  }
  void Clear() { calls.clear(); }
  std::string Dump() const {
    std::string out;
    for (const auto& c : calls) out += c + "\n";
    return out;
  }
};

// Gives the edges as left,top,right,bottom, not a width and height: a rectangle from 10,20 to
// 110,70 becomes "10,20,110,70".
inline std::string R(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

using kz::test::PumpUntil;
using kz::test::ProcessPosted;

// A plain panel that paints its name, so a picture shows where it lies.
class Panel : public QWidget {
 public:
  Panel(QWidget* parent, QString name, QColor color) : QWidget(parent), m_name(std::move(name)), m_color(color) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setPen(QColor(60, 60, 60));
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it is
    // shrunk by one to keep the whole frame visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect(), Qt::AlignCenter, m_name);
  }

 private:
  QString m_name;
  QColor m_color;
};

// Not a widget itself, unlike the other child fakes: its only window is the video panel, which
// exists between CreateWindows and DestroyWindows. Queries without state return zero, null or
// false, so callers see a meeting with no tiles, videos or document view.
class FakeLayout : public kz::views::ILayoutManagerWnd {
 public:
  explicit FakeLayout(Log* log) : m_log(log) {}
  ~FakeLayout() override { m_log->Add("layout.deleted"); }
  kz::views::IVideoTileView* GetTile(int) override { return nullptr; }
  void CloseAllVideos() override { m_log->Add("layout.CloseAllVideos"); }
  int ExchangeVideoByIndex(int, int, ST_SYNC_LAYOUT*) override { return 0; }
  int FindMediaIndexFrom(int, WORD) override { return -1; }
  WORD GetMediaIDAt(int) override { return 0; }
  int GetVideoCount() override { return 0; }
  int GetWndCount() override { return 0; }
  int IsCycling() override { return cycling; }
  int RemoveAndCompact(WORD, ST_SYNC_LAYOUT*) override { return 0; }
  void ShowOverlays(BOOL) override {}
  // Logs and also clears the flag that IsCycling reports, so code that stops the cycle and later
  // asks again gets a consistent answer; StartCycleInFreeWnds sets it back to 1.
  void StopCycleInAllWnds() override {
    m_log->Add("layout.StopCycle");
    cycling = 0;
  }
  bool IsDocDlgVisible() override { return false; }
  void CreateWindows(QWidget* main) override {
    m_log->Add("layout.CreateWindows");
    // The panel is a child of the main window, so Qt deletes it with that window if DestroyWindows
    // was not called first; the destructor here leaves it alone.
    video = new Panel(main, "video area", QColor(40, 44, 52));
  }
  void DestroyWindows() override {
    m_log->Add("layout.DestroyWindows");
    delete video;
    // Cleared so that a later SetAreaRect only records its rectangle instead of moving a deleted
    // panel, and a second DestroyWindows deletes null, which does nothing.
    video = nullptr;
  }
  // Keeps the latest rectangle of every area for the test to read, but moves a real widget only
  // for area 1, and only once CreateWindows has made the panel. A rectangle set earlier is not
  // applied afterwards; the layout has to be computed again.
  void SetAreaRect(int area, const RECT& rc) override {
    areas[area] = rc;
    if (area == 1 && video != nullptr) kz::wnd::MoveWindow(video, rc);
  }
  void SetWinMode(BYTE a, BYTE b, BYTE c, BYTE d) override {
    modes = {a, b, c, d};
    // The bytes are promoted to int, so they are logged as numbers and not as characters: modes 1,
    // 0, 2, 0 give "layout.SetWinMode:1,0,2,0".
    m_log->Add("layout.SetWinMode:" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d));
  }
  void UpdateLayout(int send) override { m_log->Add("layout.UpdateLayout:" + std::to_string(send)); }
  void SetFullScreenVideo(WORD id, int e, int idx) override {
    m_log->Add("layout.SetFullScreenVideo:" + std::to_string(id) + "," + std::to_string(e) + "," +
               std::to_string(idx));
  }
  // Full video is plain state, not logged: a test may set the field directly to put the window in
  // that mode, or read it after the call.
  int IsFullVideo() override { return fullVideo; }
  void SetFullVideo(int on) override { fullVideo = on; }
  void StartCycleInFreeWnds() override {
    m_log->Add("layout.StartCycle");
    cycling = 1;
  }
  void ShowNames(int) override {}
  void SetNameColor(COLORREF) override {}
  void OnMainMove() override {}
  void ReloadTexts() override {}
  void ExchangeVideoAtPoints(POINT, POINT, ST_SYNC_LAYOUT*) override {}
  int FindVideoIndex(WORD) override { return -1; }
  void SetVideosState(int) override {}
  BYTE GetMainMode() override { return 0; }
  BYTE GetFourthMode() override { return 0; }
  QWidget* GetDocWidget() override { return nullptr; }
  void OnDocPageKey(int) override {}
  kz::views::IScreenPlayView* GetScreenPlay() override { return nullptr; }
  kz::views::IMediaPlayView* GetMediaPlay() override { return nullptr; }
  bool StartMediaPlay() override { return false; }
  void RepostEnlarged() override {}
  void HandleScreenFull(int) override {}

  Log* m_log;
  std::map<int, RECT> areas;
  kz::app::WinModes modes;
  int cycling = 0;
  int fullVideo = 0;
  QWidget* video = nullptr;
};

// Both a QWidget and the view interface: the window lays it out through Widget() and commands it
// through the interface. The Qt parent given to the constructor deletes it along with the window,
// and the destructor's entry shows when that happened.
class FakeControlBar : public Panel, public kz::views::IControlBarWnd {
 public:
  FakeControlBar(QWidget* parent, Log* log) : Panel(parent, "control bar", QColor(51, 133, 237)), m_log(log) {}
  ~FakeControlBar() override { m_log->Add("controlbar.deleted"); }
  QWidget* Widget() override { return this; }
  // Only the view number is logged, not the title, and the result is 0 for each call.
  int AddDocItem(const QString&, int view) override {
    m_log->Add("bar.AddDocItem:" + std::to_string(view));
    return 0;
  }
  void OnMeetingMonitor() override {}
  void RefreshManageMenu() override { m_log->Add("bar.RefreshManageMenu"); }
  void RefreshVideoPageTab() override {}
  void RemoveDocItem(int, bool) override {}
  void SetMainMode(BYTE mode) override { mainMode = mode; }
  void SetRoomTitle(const QString& name, int) override { title = name; }
  void ShowBar(int) override {}
  void StartMeetingClock() override {}
  void UpdateRightsState() override {}
  void PostCommand(UINT) override {}
  kz::views::IDocPageTabView* GetDocPageTab() override { return nullptr; }
  bool IsAutoPageTurn() override { return autoPage; }
  void SetAutoPageTurn(bool on) override { autoPage = on; }
  void ReloadTexts() override {}
  void LayoutBullBoard() override {}
  bool IsMediaViewActive() override { return false; }
  void SetFullScreenChecked(bool) override {}
  void SetBulletinText(const QString&) override {}
  void LayoutDocPageTab(int) override {}

  Log* m_log;
  BYTE mainMode = 0;
  QString title;
  bool autoPage = false;
};

class FakeStatusBar : public Panel, public kz::views::IStatusBarWnd {
 public:
  FakeStatusBar(QWidget* parent, Log* log) : Panel(parent, "status bar", QColor(230, 233, 238)), m_log(log) {}
  ~FakeStatusBar() override { m_log->Add("statusbar.deleted"); }
  QWidget* Widget() override { return this; }
  void CheckRecordRight() override {}
  // Follows StartLocalRecord and StopLocalRecord through the recording field. StopRecordIfRunning
  // and SuspendRecord leave the field as it is, so a test that relies on them sees no change here.
  int IsLocalRecording() override { return recording; }
  void RefreshLeadState() override { m_log->Add("status.RefreshLeadState"); }
  void RefreshSpeakButtons(BYTE) override {}
  void SetAudioControl(void*) override { m_log->Add("status.SetAudioControl"); }
  void SetLeadButtonState(BYTE) override {}
  void SetNoCamera(int v) override { m_log->Add("status.SetNoCamera:" + std::to_string(v)); }
  void ShowRecordIndicator(int) override {}
  int StartLocalRecord() override {
    m_log->Add("status.StartLocalRecord");
    recording = 1;
    // Recording starts without conditions and reports 1; a test that needs a recording already
    // running can set the field instead.
    return 1;
  }
  void StopLocalRecord() override {
    m_log->Add("status.StopLocalRecord");
    recording = 0;
  }
  void StopRecordIfRunning() override {}
  void SuspendRecord() override {}
  void UpdateInterjectTip() override {}
  void UpdateRemoteControlButton() override {}
  void UpdateSpeakButton() override {}
  // The tag is kept as written and handed back, with no log entry, so a test checks it by value.
  int GetPushToTalkTag() const override { return talkTag; }
  void SetPushToTalkTag(int tag) override { talkTag = tag; }
  void ResumeRecord() override { m_log->Add("status.ResumeRecord"); }
  void EnableAudioButton(int mic, int enable) override {
    // The entry holds the microphone flag first and the enable flag second: ":1,0" means mic = 1
    // and enable = 0.
    m_log->Add("status.EnableAudioButton:" + std::to_string(mic) + "," + std::to_string(enable));
  }
  void ReloadTexts() override {}
  void SetCameraState(bool) override {}
  void LayoutPopSPL() override {}
  void SetNetQuality(int) override {}
  void ToggleSpeaker() override {}

  Log* m_log;
  int recording = 0;
  int talkTag = 0;
};

class FakeUserList : public Panel, public kz::views::IUserListWnd {
 public:
  FakeUserList(QWidget* parent, Log* log) : Panel(parent, "participants", QColor(244, 246, 249)), m_log(log) {}
  ~FakeUserList() override { m_log->Add("userlist.deleted"); }
  QWidget* Widget() override { return this; }
  void AddDefaultDepartment() override {}
  void AddScreenControlUser(WORD) override {}
  int RemoveScreenControlUser(WORD) override { return 0; }
  void ClearScreenControlUsers() override {}
  // Returns 1 for a new id, and 0 for null or an id already listed. Adding user 5 twice gives 1,
  // then 0, and the set still holds one entry.
  int AddUser(ST_USER_ITEM_DEPT* user) override {
    if (user == nullptr || users.count(user->wUserID)) return 0;
    users.insert(user->wUserID);
    return 1;
  }
  void ClearAllUsers() override {
    m_log->Add("userlist.ClearAllUsers");
    // Users go but departments stay, so a sub-department can still be added under a parent created
    // before the clearing.
    users.clear();
  }
  void ClearMyUserID() override {}
  kz::views::IChatView* GetChatDlg() override { return nullptr; }
  int IsVideoBroadcast(WORD) override { return 0; }
  int GetBroadcastVideoCount() override { return 0; }
  void MarkMemberEvent() override {}
  void RedrawUser(WORD, int) override {}
  // Erasing an id that is not in the set does nothing, so removing a user twice is harmless.
  void RemoveUser(WORD id, int) override { users.erase(id); }
  void SetMyMediaState(int, int, BYTE, BYTE, BYTE, BYTE) override {}
  void SetMyUserID(WORD, void*) override {}
  void SetUserCount(int) override {}
  void SetUserLeading(WORD, BYTE) override {}
  void SetUserRole(WORD, int, BYTE) override {}
  void SetUserSpeakState(WORD, BYTE) override {}
  void SetUserVideoBroadcast(WORD, bool) override {}
  void UpdateUser(ST_USER_ITEM_DEPT*) override {}
  // Every command but SW_HIDE is turned into SW_SHOW, so a minimise or restore request simply
  // makes the panel visible.
  void ShowPanel(int cmd) override { kz::wnd::ShowWindow(this, cmd == SW_HIDE ? SW_HIDE : SW_SHOW); }
  void AddDepartment(int key, const QString&) override { depts.insert(key); }
  // A parent must be known before its child. After AddDepartment(1), adding 5 under 1 succeeds and
  // then 7 under 5 does too, since children join the same set; adding 8 under 9 is refused and
  // leaves the set unchanged.
  bool AddSubDepartment(int parent, int key, const QString&) override {
    if (!depts.count(parent)) return false;
    depts.insert(key);
    return true;
  }
  void ReloadTexts() override {}
  bool IsFloating() override { return false; }
  void SetFloating(bool) override {}
  void HideHoverPopups() override {}
  bool IsCursorInChatInput() override { return false; }
  void SetRedraw(bool) override {}
  kz::views::IUserTreeView* GetUserTree() override { return nullptr; }

  Log* m_log;
  std::set<WORD> users;
  std::set<int> depts;
};

// Channel 0's audio control: no device opens and no parameter is known.
class FakeAudioControl : public IAudioControl {
 public:
  bool OpenCapture(int) override { return false; }
  void CloseCapture() override {}
  bool OpenPlayer(int) override { return false; }
  void ClosePlayer() override {}
  // Returns 0 and leaves the output value untouched, so a caller must not read it after this
  // result.
  int GetParam(int, int*) override { return 0; }
  int SetParam(int, const int*) override { return 0; }
  void StartBufferPlay() override {}
  void PlayBuffer(const void*, int) override {}
  void StopBufferPlay() override {}
  void SetNotifyWindow(HWND32) override {}
  void SetVoiceIncentive(bool, WORD) override {}
  void SetStateWindow(HWND32) override {}
};

// Device counts start at zero, so by default the window runs as on a machine without speakers,
// microphones or cameras; a test raises the public fields before the step that reads them. Opening
// and closing only leave log entries and do not change the counts.
class FakeMedia : public kz::app::IMeetingMedia {
 public:
  explicit FakeMedia(Log* log) : m_log(log) {}
  int SpeakerCount() override { return speakers; }
  int MicCount() override { return mics; }
  int CameraCount() override { return cameras; }
  void StartCapture() override { m_log->Add("media.StartCapture"); }
  bool HasAudioControl() override { return audio; }
  // The cast to IAudioControl* comes before the conversion to void*, because a void* can only be
  // turned back into the very pointer type it was made from. Null is returned when the audio flag
  // is off, in step with HasAudioControl.
  void* AudioControl() override { return audio ? static_cast<IAudioControl*>(&m_audio) : nullptr; }
  void OpenPlayer(int d) override { m_log->Add("media.OpenPlayer:" + std::to_string(d)); }
  void ClosePlayer() override { m_log->Add("media.ClosePlayer"); }
  void OpenCapture(int d) override { m_log->Add("media.OpenCapture:" + std::to_string(d)); }
  void CloseCapture() override { m_log->Add("media.CloseCapture"); }
  QString EndpointId(int flow, int index) override {
    // Flow 1 and index 0 give "dev-1-0", so each pair has its own id, whatever the device counts
    // say.
    return QString("dev-%1-%2").arg(flow).arg(index);
  }
  // Only the id in the known field is found, at index 3; others give -2. Ids made by EndpointId
  // are therefore not found unless the test stores one in that field.
  int EndpointIndex(int, const QString& id) override { return id == known ? 3 : -2; }
  int GetStatistics(BYTE*, int) override { return 0; }
  void EnableAudioSend(bool on) override { m_log->Add(std::string("media.EnableAudioSend:") + (on ? "1" : "0")); }
  void CheckCameraState() override { m_log->Add("media.CheckCameraState"); }
  void CaptureInsertedDevices(int n) override { m_log->Add("media.CaptureInserted:" + std::to_string(n)); }
  void CheckRemovedDevices() override { m_log->Add("media.CheckRemovedDevices"); }
  void DestroyMedia() override { m_log->Add("media.DestroyMedia"); }
  void GetStatTotals(UINT64*, bool) override {}
  void SetRecordHandler(bool, IRecordHandler*) override {}

  Log* m_log;
  int speakers = 0;
  int mics = 0;
  int cameras = 0;
  bool audio = true;
  QString known = "usb-mic";
  FakeAudioControl m_audio;
};

// Timers on a fake clock: ticks happen when the test says.
class FakeTimers : public kz::app::ITimerHost {
 public:
  // Setting a running timer again replaces its interval and keeps one entry, so the map shows the
  // last period asked for. Nothing here calls back into the window.
  void SetTimer(UINT id, UINT ms) override { running[id] = ms; }
  void KillTimer(UINT id) override { running.erase(id); }
  bool Runs(UINT id) const { return running.count(id) != 0; }
  std::map<UINT, UINT> running;
};

// The meeting window with the stand-ins as its children.
class TestDlg : public CKZClientDlg {
 public:
  TestDlg(XMainFrame* frame, kz::app::IMeetingMedia* media, Log* log, bool withChildren = true)
      : CKZClientDlg(frame, media), m_log(log), m_children(withChildren) {}
  // Filled by the factories below and null until the window calls them. They do not own the
  // objects, so read them only while the window still has its children.
  FakeLayout* layout = nullptr;
  FakeControlBar* bar = nullptr;
  FakeStatusBar* status = nullptr;
  FakeUserList* users = nullptr;

 protected:
  kz::views::ILayoutManagerWnd* CreateLayoutManager() override {
    // The assignment keeps a typed pointer for the test while the window receives the interface.
    // With withChildren false all four factories return null, which runs the window without
    // children. The layout manager gets no Qt parent, so it is not deleted through one as the
    // other three are.
    return m_children ? (layout = new FakeLayout(m_log)) : nullptr;
  }
  kz::views::IControlBarWnd* CreateControlBar() override {
    return m_children ? (bar = new FakeControlBar(this, m_log)) : nullptr;
  }
  kz::views::IStatusBarWnd* CreateStatusBar() override {
    return m_children ? (status = new FakeStatusBar(this, m_log)) : nullptr;
  }
  kz::views::IUserListWnd* CreateUserList() override {
    return m_children ? (users = new FakeUserList(this, m_log)) : nullptr;
  }

 private:
  Log* m_log;
  bool m_children;
};

}  // namespace appfakes
