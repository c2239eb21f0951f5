// The meeting window as the program builds it (the entry's seam, the real
// controller, the window's own hosts): no hook of any host the window fills
// is empty, and every child answers the window interfaces' operations with
// its own code rather than the interface's do-nothing default. A hook or an
// operation added later is listed here or the guard fails (each list is
// compared with its header).
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "AppFakes.h"
#include "app/KZClientDlg.h"
#include "app/MeetingWindowSeam.h"
#include "conference/MainFrame.h"
#include "docs/DocHost.h"
#include "participants/DlgUserList.h"
#include "participants/SelectUserTree.h"
#include "roomctl/RoomCtlHost.h"
#include "settings/SettingsHost.h"
#include "video/DlgCycleSet.h"
#include "video/LayoutManager.h"
#include "video/MainFrameVideo.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

using namespace kz::views;

namespace {

QString Header(const char* relative) {
  QFile f(QStringLiteral(KZ_SOURCE_DIR "/src/") + QLatin1String(relative));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative;
  return QString::fromUtf8(f.readAll());
}

// The names of a host's std::function members, read from its header.
QSet<QString> HookNames(const char* header) {
  QSet<QString> names;
  static const QRegularExpression re(QStringLiteral(R"(^\s*std::function<.*>\s+(\w+);)"),
                                     QRegularExpression::MultilineOption);
  for (auto it = re.globalMatch(Header(header)); it.hasNext();) names.insert(it.next().captured(1));
  return names;
}

// "Class::Function" of every virtual with a body in the window interfaces.
QSet<QString> DefaultedViewFunctions() {
  QSet<QString> names;
  QString cls;
  static const QRegularExpression classRe(QStringLiteral(R"(^class (\w+) )"));
  static const QRegularExpression fnRe(QStringLiteral(R"(^\s*virtual [^(]*?(\w+)\(.*\)\s*(const\s*)?\{)"));
  for (const QString& line : Header("views/MainWindowChildViews.h").split('\n')) {
    if (auto m = classRe.match(line); m.hasMatch()) cls = m.captured(1);
    if (auto m = fnRe.match(line); m.hasMatch()) names.insert(cls + "::" + m.captured(1));
  }
  return names;
}

// The function a virtual call on obj lands in: GCC's bound member pointer;
// clang (the sanitizer builds) has no such extension, so there the member
// pointer is read as the Itanium C++ ABI lays it out: for a virtual function,
// 1 + the slot's byte offset in the vtable, and the adjustment of this.
template <class I, class R, class... A>
const void* Overrider(I* obj, R (I::*pmf)(A...)) {
#if defined(__clang__)
  struct ItaniumPmf {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  static_assert(sizeof(pmf) == sizeof(ItaniumPmf));
  ItaniumPmf raw;
  std::memcpy(&raw, &pmf, sizeof raw);
  if ((raw.ptr & 1) == 0) return reinterpret_cast<const void*>(raw.ptr);
  const char* self = reinterpret_cast<const char*>(obj) + raw.adj;
  const char* vtable = *reinterpret_cast<const char* const*>(self);
  return *reinterpret_cast<const void* const*>(vtable + raw.ptr - 1);
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  return reinterpret_cast<const void*>(obj->*pmf);
#pragma GCC diagnostic pop
#endif
}

// Demangled name of the function at an address (the test links with -rdynamic).
std::string FunctionName(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) return "?";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                           std::free);
  return status == 0 && d ? d.get() : info.dli_sname;
}

// Hooks each window leaves empty on purpose, with the reason.
const std::map<QString, const char*> kEmptyByDesign = {
    {"docPageTab", "pointer, not a hook"},
    // Empty, the device windows use the media device manager itself.
    {"cameras", "the media device manager's camera map"},
    {"enableVideo", "the media device manager's switch"},
    {"sendDeviceState", "the media device manager's report"},
};

// The window interfaces' defaults a real child need not replace: nothing in
// the program calls them on that kind of child.
const std::map<QString, const char*> kDefaultByDesign = {
    {"ICommandDialog::Show", "command dialogs are made on their command, not with the window"},
};

class WiringGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    seam = std::make_unique<kz::app::CMeetingWindowSeam>(&frame, &media);
    ASSERT_TRUE(seam->OpenMeetingWindow(nullptr, {}));
    w = seam->Window();
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    frame.SetExit(1);
    seam.reset();
  }
  XMainFrame frame;
  appfakes::Log log;
  appfakes::FakeMedia media{&log};
  std::unique_ptr<kz::app::CMeetingWindowSeam> seam;
  CKZClientDlg* w = nullptr;
};

}  // namespace

#define KZ_HOOK(host, name) {#name, [](const auto& h) { return static_cast<bool>(h.name); }},

TEST_F(WiringGuard, EveryHookOfEveryHostIsFilled) {
  using Room = kz::roomctl::CRoomCtlHost;
  using Settings = kz::settings::CSettingsHost;
  using Doc = kzdocs::CDocHost;
  const std::map<QString, std::function<bool(const Room&)>> room = {
#define X(n) KZ_HOOK(Room, n)
      X(isAdmin) X(isLeader) X(isRecordAllowed) X(recordState) X(isConfLocked) X(isH323Enabled) X(
          isInterjectAllowed) X(roomName) X(mySpeakState) X(myLeadState) X(remoteControlState) X(screenStatus)
          X(applySpeak) X(applyLead) X(setBulletin) X(responseControl) X(closeTestVideo) X(startVideoPaging)
              X(stopVideoPaging) X(postCommand) X(closeMain) X(minimizeMain) X(winState) X(maximizeToWorkArea)
                  X(calcNormalRect) X(showSysSet) X(setMainDisplayMode) X(layoutMode) X(isCycling)
                      X(stopCycle) X(refreshBulletin) X(setBulletinText) X(startLocalRecord) X(stopRecord)
                          X(isPushToTalk) X(setAllCameras) X(showDeviceTest) X(setScreenViewFull)
                              X(stopScreenShare) X(setDockMicState) X(isFullScreen) X(isFullVideo)
                                  X(hasEnlargedTile) X(isScreenViewerFull) X(isSharingOwnWindow)
                                      X(isMainMinimized) X(workArea) X(giveUpControl) X(leaveFullScreen)
                                          X(statusBarCommand) X(userPanel) X(panelOnChatTab) X(panelShowTab)
                                              X(showNetDocList) X(giveUpAdmin) X(focusMain) X(avServerAddress)
                                                  X(mediaTotals) X(screenTotals) X(suspendVideoRecv)
                                                      X(audioControl) X(sendMeetingSound) X(chatNotice)
                                                          X(meetingSoundsAllowed) X(docAddItem)
                                                              X(docRemoveItem) X(docUpdateLeaderState)
                                                                  X(videoUpdatePageCount)
#undef X
  };
  const std::map<QString, std::function<bool(const Settings&)>> settings = {
#define X(n) KZ_HOOK(Settings, n)
      X(hasConference) X(myUserId) X(isLeader) X(transmit) X(media) X(mediaShareState) X(setFollowLead)
          X(setDocLeadMode) X(mainWindow) X(showDeviceDlg) X(isDeviceDlgVisible) X(hideDeviceDlg)
              X(showDeviceTest) X(reloadAllTexts) X(changePassword) X(showSystemMessages) X(showNames)
                  X(setNameColor) X(setScreenDisplayMode) X(setCameraState) X(unmuteSpeaker) X(hasTreeItem)
                      X(isVideoShown) X(showVideoInWnd) X(closeTestVideoOf) X(cameras) X(enableVideo)
                          X(sendDeviceState) X(makePreviewTile)
#undef X
  };
  const std::map<QString, std::function<bool(const Doc&)>> doc = {
#define X(n) KZ_HOOK(Doc, n)
      X(isLeader) X(docManager) X(winMode) X(switchWinMode) X(fullScreen) X(minimized) X(workAreaTop)
          X(askCloseView) X(stopMediaShare) X(docFrame) X(toolBox) X(docDlg) X(screenStatus) X(controlState)
              X(mediaShareState) X(wasInDocMode) X(addDocItem) X(removeDocItem) X(hasDocTab) X(activateDocTab)
                  X(docModeRelayout) X(isAdmin) X(myAccount) X(uploadDocument) X(shareLocalDoc)
                      X(shareDocList)
#undef X
  };
  auto check = [](const char* header, const auto& table, const auto& host) {
    QSet<QString> listed;
    for (const auto& [name, filled] : table) {
      listed.insert(name);
      if (!kEmptyByDesign.count(name)) {
        EXPECT_TRUE(filled(host)) << header << ": hook " << name.toStdString() << " is empty";
      }
    }
    for (const QString& name : HookNames(header))
      EXPECT_TRUE(listed.contains(name))
          << header << ": hook " << name.toStdString() << " is not guarded here";
  };
  // The participant panel's hooks into the meeting window.
  auto* users = dynamic_cast<CDlgUserList*>(w->GetUserList());
  ASSERT_NE(users, nullptr);
  EXPECT_TRUE(users->onFullDockTab);
  EXPECT_TRUE(users->onTileBroadcastIcon);
  check("roomctl/RoomCtlHost.h", room, w->RoomCtlHost());
  check("settings/SettingsHost.h", settings, *w->SettingsHost());
  check("docs/DocHost.h", doc, kzdocs::DocHost());
}

TEST_F(WiringGuard, EveryChildReplacesTheInterfaceDefaults) {
  // Children made on first use are asked for, as the controller would.
  w->GetHouselampDlg();
  w->GetChatGroupDlg();
  auto* bar = dynamic_cast<IControlBarWnd*>(w->GetControlBar());
  auto* status = dynamic_cast<IStatusBarWnd*>(w->GetStatusBar());
  auto* users = dynamic_cast<IUserListWnd*>(w->GetUserList());
  auto* layout = dynamic_cast<ILayoutManagerWnd*>(w->GetLayoutManager());
  auto* dock = dynamic_cast<IFullDockWnd*>(w->GetFullDock());
  auto* pull = w->GetPullTab();
  auto* share = dynamic_cast<IScreenShareSetWnd*>(w->GetScreenShareSet());
  auto* local = w->GetLocalUp();
  auto* voice = dynamic_cast<IVoiceIncentiveWnd*>(w->GetVoiceIncentive());
  auto* lamp = dynamic_cast<IHouselampWnd*>(w->GetHouselampDlg());
  auto* group = dynamic_cast<IChatGroupWnd*>(w->GetChatGroupDlg());
  std::unique_ptr<IPopClapWnd> clap(w->CreatePopClap(w));
  for (const void* child :
       {static_cast<const void*>(bar), static_cast<const void*>(status), static_cast<const void*>(users),
        static_cast<const void*>(layout), static_cast<const void*>(dock), static_cast<const void*>(pull),
        static_cast<const void*>(share), static_cast<const void*>(local), static_cast<const void*>(voice),
        static_cast<const void*>(lamp), static_cast<const void*>(group),
        static_cast<const void*>(clap.get())})
    ASSERT_NE(child, nullptr);

  // Each entry: the interface function and where a call on the real child lands.
  std::map<QString, std::string> landed;
#define KZ_VIEW(obj, Iface, fn) landed[#Iface "::" #fn] = FunctionName(Overrider<Iface>(obj, &Iface::fn));
  KZ_VIEW(bar, IChildWindow, ReloadTexts)
  KZ_VIEW(bar, IControlBarWnd, LayoutBullBoard)
  KZ_VIEW(bar, IControlBarWnd, IsMediaViewActive)
  KZ_VIEW(bar, IControlBarWnd, SetFullScreenChecked)
  KZ_VIEW(bar, IControlBarWnd, IsAutoPageTurn)
  KZ_VIEW(bar, IControlBarWnd, SetAutoPageTurn)
  KZ_VIEW(bar, IControlBarWnd, SetBulletinText)
  KZ_VIEW(bar, IControlBarWnd, LayoutDocPageTab)
  KZ_VIEW(status, IStatusBarWnd, LayoutPopSPL)
  KZ_VIEW(status, IStatusBarWnd, ResumeRecord)
  KZ_VIEW(status, IStatusBarWnd, EnableAudioButton)
  KZ_VIEW(status, IStatusBarWnd, SetNetQuality)
  KZ_VIEW(status, IStatusBarWnd, ToggleSpeaker)
  KZ_VIEW(users, IUserListWnd, ShowPanel)
  KZ_VIEW(users, IUserListWnd, IsFloating)
  KZ_VIEW(users, IUserListWnd, SetFloating)
  KZ_VIEW(users, IUserListWnd, HideHoverPopups)
  KZ_VIEW(users, IUserListWnd, IsCursorInChatInput)
  KZ_VIEW(users, IUserListWnd, AddDepartment)
  KZ_VIEW(users, IUserListWnd, AddSubDepartment)
  KZ_VIEW(users, IUserListWnd, SetRedraw)
  KZ_VIEW(users, IUserListWnd, GetUserTree)
  KZ_VIEW(layout, ILayoutManagerWnd, CreateWindows)
  KZ_VIEW(layout, ILayoutManagerWnd, DestroyWindows)
  KZ_VIEW(layout, ILayoutManagerWnd, SetAreaRect)
  KZ_VIEW(layout, ILayoutManagerWnd, SetWinMode)
  KZ_VIEW(layout, ILayoutManagerWnd, UpdateLayout)
  KZ_VIEW(layout, ILayoutManagerWnd, OnMainMove)
  KZ_VIEW(layout, ILayoutManagerWnd, ReloadTexts)
  KZ_VIEW(layout, ILayoutManagerWnd, SetFullScreenVideo)
  KZ_VIEW(layout, ILayoutManagerWnd, IsFullVideo)
  KZ_VIEW(layout, ILayoutManagerWnd, SetFullVideo)
  KZ_VIEW(layout, ILayoutManagerWnd, ExchangeVideoAtPoints)
  KZ_VIEW(layout, ILayoutManagerWnd, StartCycleInFreeWnds)
  KZ_VIEW(layout, ILayoutManagerWnd, FindVideoIndex)
  KZ_VIEW(layout, ILayoutManagerWnd, SetVideosState)
  KZ_VIEW(layout, ILayoutManagerWnd, GetMainMode)
  KZ_VIEW(layout, ILayoutManagerWnd, GetFourthMode)
  KZ_VIEW(layout, ILayoutManagerWnd, GetDocWidget)
  KZ_VIEW(layout, ILayoutManagerWnd, OnDocPageKey)
  KZ_VIEW(layout, ILayoutManagerWnd, GetScreenPlay)
  KZ_VIEW(layout, ILayoutManagerWnd, GetMediaPlay)
  KZ_VIEW(layout, ILayoutManagerWnd, StartMediaPlay)
  KZ_VIEW(layout, ILayoutManagerWnd, RepostEnlarged)
  KZ_VIEW(layout, ILayoutManagerWnd, HandleScreenFull)
  KZ_VIEW(dock, IFullDockWnd, ShowIfFullScreen)
  KZ_VIEW(dock, IFullDockWnd, ShowDockBar)
  KZ_VIEW(dock, IFullDockWnd, ShowDockBarAlways)
  KZ_VIEW(dock, IFullDockWnd, SetMicState)
  KZ_VIEW(dock, IFullDockWnd, SetUserListTab)
  KZ_VIEW(dock, IFullDockWnd, UncheckPanelButtons)
  KZ_VIEW(dock, IFullDockWnd, RefreshBoardButton)
  KZ_VIEW(pull, IPullTabWnd, ShowPullTab)
  KZ_VIEW(pull, IPullTabWnd, ShowIfFullScreen)
  KZ_VIEW(pull, IPullTabWnd, OnExpand)
  KZ_VIEW(pull, IPullTabWnd, OnCollapse)
  KZ_VIEW(pull, IPullTabWnd, QuitThread)
  KZ_VIEW(clap.get(), IPopClapWnd, ShowAbove)
  KZ_VIEW(clap.get(), IPopClapWnd, CanStartSounds)
  KZ_VIEW(clap.get(), IPopClapWnd, SoundState)
  KZ_VIEW(share, IScreenShareSetWnd, ShowDlg)
  KZ_VIEW(local, ILocalUpWnd, SetInfoText)
  KZ_VIEW(local, ILocalUpWnd, ShowDlg)
  KZ_VIEW(voice, IVoiceIncentiveWnd, ShowSpeaker)
  KZ_VIEW(voice, IVoiceIncentiveWnd, KeepShowing)
  KZ_VIEW(voice, IVoiceIncentiveWnd, Reposition)
  KZ_VIEW(lamp, IHouselampWnd, IsCursorInEdit)
  KZ_VIEW(lamp, IHouselampWnd, ShowDialog)
  KZ_VIEW(group, IChatGroupWnd, ShowDlg)
#undef KZ_VIEW

  for (const auto& [name, function] : landed) {
    if (kDefaultByDesign.count(name)) continue;
    const std::string iface = name.section("::", 0, 0).toStdString() + "::";
    const std::string base = "kz::views::" + iface;
    EXPECT_TRUE(function != "?" && function.rfind(base, 0) != 0 &&
                function.rfind("kz::views::IChildWindow::", 0) != 0)
        << name.toStdString() << " lands in " << function;
  }
  for (const QString& name : DefaultedViewFunctions())
    EXPECT_TRUE(landed.count(name) || kDefaultByDesign.count(name))
        << name.toStdString() << " is not guarded here";
}

// The layout's window onto the meeting reaches the real children: the device
// test's preview tile is found by its video, and the document tab strip is
// placed by the divisor the layout hands on.
TEST_F(WiringGuard, TheLayoutReachesThePreviewTileAndTheDocumentTabStrip) {
  auto* layout = dynamic_cast<XLayoutManager*>(w->GetLayoutManager());
  ASSERT_NE(layout, nullptr);
  XMainFrameVideo* video = layout->GetControllerVideo();
  ASSERT_NE(video, nullptr);

  IDeviceTestView* test = w->GetDeviceTest();
  ASSERT_NE(test, nullptr);
  IVideoTileView* preview = test->PreviewTile();
  ASSERT_NE(preview, nullptr);
  constexpr WORD kPreviewId = 0x1230;
  preview->SetMediaID(kPreviewId);
  EXPECT_EQ(static_cast<IVideoTileView*>(video->GetPreviewTile()), preview);
  EXPECT_EQ(layout->FindVideoWnd(kPreviewId), preview);

  QWidget* strip = w->RoomCtlHost().docStrip;
  ASSERT_NE(strip, nullptr);
  QWidget* bar = strip->parentWidget();
  ASSERT_NE(bar, nullptr);
  bar->resize(1200, bar->height());
  // Left edge (bar width - 320) / divisor for a layout other than data only.
  for (int divisor : {5, 2}) {
    strip->setGeometry(QRect());
    video->LayoutDocPageTab(divisor);
    EXPECT_EQ(strip->x(), (bar->width() - 320) / divisor) << divisor;
    EXPECT_EQ(strip->width(), bar->width() - strip->x() - 381) << divisor;
  }
}

// The polling filter the window opens on its command lists the participants'
// channels in the participant library's selection tree, as its child.
TEST_F(WiringGuard, ThePollingFilterListsInTheUserSelectionTree) {
  w->OnCommand(kz::video::ID_VIDEO_CYCLE_FILTER);
  auto* filter = w->findChild<CDlgCycleFilter*>();
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->isVisible());
  auto* tree = dynamic_cast<CSelectUserTree*>(filter->List());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->parentWidget(), filter);
}
