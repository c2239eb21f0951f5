// The meeting window as the program builds it (the entry's seam, the real
// controller, the window's own hosts): every hook table of the sources is
// guarded here, no hook the window fills is empty, and no window interface
// keeps a do-nothing default that a forgotten forward would silently land in
// (the interfaces are pure; a default stays only where doing nothing is the
// operation's own behaviour, and is listed below with the reason). A hook
// table, a hook or a default added later is listed here or the guard fails
// (each list is compared with the sources).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "AppFakes.h"
#include "app/KZClientDlg.h"
#include "app/MeetingWindowSeam.h"
#include "chat_share/DlgShareSet.h"
#include "conference/MainFrame.h"
#include "docs/DocHost.h"
#include "participants/DlgUserList.h"
#include "participants/SelectUserTree.h"
#include "roomctl/DlgCallStatistics.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/RoomCtlHost.h"
#include "settings/SettingsHost.h"
#include "ui/UiHost.h"
#include "video/DlgCycleSet.h"
#include "video/LayoutManager.h"
#include "video/MainFrameVideo.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

using namespace kz::views;

namespace {

QString Source(const QString& relative) {
  QFile f(QStringLiteral(KZ_SOURCE_DIR "/src/") + relative);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
  return QString::fromUtf8(f.readAll());
}

// Every header of src/, relative to src/.
QStringList Headers(const QString& under = QString()) {
  QStringList out;
  const QString root = QStringLiteral(KZ_SOURCE_DIR "/src/");
  for (QDirIterator it(root + under, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
       it.hasNext();)
    out << it.next().mid(root.size());
  out.sort();
  return out;
}

// Every header and source of src/, relative to src/.
QStringList SourceFiles() {
  QStringList out;
  const QString root = QStringLiteral(KZ_SOURCE_DIR "/src/");
  for (QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    out << it.next().mid(root.size());
  return out;
}

// A header's lines with a declaration that runs over several lines joined
// into one (a std::function member or parameter list broken by the formatter),
// and a brace alone on its line joined to the line before.
QStringList JoinedLines(const QString& text) {
  QStringList out;
  for (const QString& line : text.split('\n')) {
    const QString t = line.trimmed();
    if (!out.isEmpty() && t == QStringLiteral("{") && !out.back().trimmed().endsWith(';') &&
        !out.back().trimmed().endsWith('}')) {
      out.back() += QStringLiteral(" {");
      continue;
    }
    if (!out.isEmpty()) {
      const QString prev = out.back().trimmed();
      const int opened = static_cast<int>(prev.count('<') - prev.count('>') + prev.count('(') - prev.count(')'));
      if (prev.startsWith(QStringLiteral("std::function<")) && opened > 0) {
        out.back() += ' ' + t;
        continue;
      }
    }
    out << line;
  }
  return out;
}

// A hook table: a struct of two or more std::function members.
// "Struct" -> its hook names.
// With members, "header: hook" of each table's hooks is added there.
std::map<QString, QSet<QString>> HookTables(QSet<QString>* members = nullptr) {
  static const QRegularExpression open(QStringLiteral(R"(^(\s*)struct (\w+)\s*(?::[^{;]*)?\{\s*$)"));
  static const QRegularExpression hook(QStringLiteral(R"(^\s*std::function<.*>\s+(\w+);)"));
  static const QRegularExpression close(QStringLiteral(R"(^(\s*)\};)"));
  std::map<QString, QSet<QString>> tables;
  for (const QString& header : Headers()) {
    struct Open {
      int indent;
      QString name;
      QSet<QString> hooks;
    };
    std::vector<Open> stack;
    for (const QString& line : JoinedLines(Source(header))) {
      if (auto m = open.match(line); m.hasMatch()) {
        stack.push_back({static_cast<int>(m.capturedLength(1)), m.captured(2), {}});
      } else if (auto h = hook.match(line); h.hasMatch() && !stack.empty()) {
        stack.back().hooks.insert(h.captured(1));
      } else if (auto c = close.match(line);
                 c.hasMatch() && !stack.empty() && c.capturedLength(1) == stack.back().indent) {
        if (stack.back().hooks.size() >= 2) {
          tables[stack.back().name] = stack.back().hooks;
          if (members != nullptr)
            for (const QString& hook : stack.back().hooks) members->insert(header + ": " + hook);
        }
        stack.pop_back();
      }
    }
  }
  return tables;
}

// The std::function members of a class's header (one class of hooks per header).
QSet<QString> HookNames(const char* header) {
  QSet<QString> names;
  static const QRegularExpression re(QStringLiteral(R"(^\s*std::function<.*>\s+(\w+);)"),
                                     QRegularExpression::MultilineOption);
  for (auto it = re.globalMatch(Source(QLatin1String(header))); it.hasNext();)
    names.insert(it.next().captured(1));
  return names;
}

// The interfaces of src/ (classes and structs named I + capital letter) with,
// per interface, its virtual functions: "Class::Function" -> has a body.
std::map<QString, bool> InterfaceFunctions() {
  std::map<QString, bool> out;
  static const QRegularExpression classRe(QStringLiteral(R"(^\s*(?:class|struct) (\w+)\b[^;]*$)"));
  static const QRegularExpression fnRe(QStringLiteral(R"(^\s*virtual [^(]*?(\w+)\(.*\)\s*(const\s*)?(\{|= 0;))"));
  static const QRegularExpression iface(QStringLiteral(R"(^I[A-Z])"));
  for (const QString& header : Headers()) {
    QString cls;
    for (const QString& line : JoinedLines(Source(header))) {
      if (auto m = classRe.match(line); m.hasMatch()) cls = m.captured(1);
      if (line.contains('~') || !iface.match(cls).hasMatch()) continue;
      if (auto m = fnRe.match(line); m.hasMatch()) out[cls + "::" + m.captured(1)] = m.captured(3) == "{";
    }
  }
  return out;
}

// "Class::Function" of every virtual with a body in an interface of src/; the
// reserved slots of the component interfaces keep their slot order and do nothing.
QSet<QString> DefaultedInterfaceFunctions() {
  QSet<QString> names;
  static const QRegularExpression reserved(QStringLiteral(R"(::Reserved\d+$)"));
  for (const auto& [name, body] : InterfaceFunctions())
    if (body && !reserved.match(name).hasMatch()) names.insert(name);
  return names;
}

// "Class::Function" of every function of the program that implements a pure
// interface function with an empty body, in a header (override {}) or a source.
QSet<QString> EmptyImplementations() {
  QSet<QString> pure;
  for (const auto& [name, body] : InterfaceFunctions())
    if (!body) pure.insert(name.section("::", 1));
  static const QRegularExpression classRe(QStringLiteral(R"(^\s*(?:class|struct) (\w+)\b[^;]*$)"));
  static const QRegularExpression inClass(QStringLiteral(R"((\w+)\([^()]*\)\s*(?:const\s*)?override\s*\{\s*\})"));
  static const QRegularExpression outOfClass(QStringLiteral(R"(^[\w:<>*& ]*?\b(\w+)::(\w+)\([^()]*\)\s*(?:const\s*)?\{\s*\})"));
  QSet<QString> out;
  for (const QString& file : SourceFiles()) {
    QString cls;
    for (const QString& line : JoinedLines(Source(file))) {
      if (auto m = classRe.match(line); m.hasMatch()) cls = m.captured(1);
      for (auto m = inClass.globalMatch(line); m.hasNext();) {
        const QString fn = m.next().captured(1);
        if (pure.contains(fn)) out.insert(cls + "::" + fn);
      }
      if (auto m = outOfClass.match(line); m.hasMatch() && pure.contains(m.captured(2)))
        out.insert(m.captured(1) + "::" + m.captured(2));
    }
  }
  return out;
}

// Hooks outside the host tables: public std::function members and setters
// that take a std::function. "header: name" -> whether the program's sources
// fill it (assign the member or call the setter through an object).
std::map<QString, bool> LooseHooks() {
  static const QRegularExpression member(QStringLiteral(R"(^\s*std::function<.*>\s+([a-z]\w*)\s*(?:=[^;]*)?;)"));
  static const QRegularExpression setter(QStringLiteral(R"(\b([Ss]et\w*)\s*\(\s*(?:const\s+)?std::function<)"));
  QStringList all;
  for (const QString& file : SourceFiles()) all << Source(file);
  const QString program = all.join('\n');
  // Members of the host tables are guarded with their tables.
  QSet<QString> tabled;
  HookTables(&tabled);
  std::map<QString, bool> out;
  for (const QString& header : Headers()) {
    for (const QString& line : JoinedLines(Source(header))) {
      QString name, filled;
      if (auto m = member.match(line); m.hasMatch()) {
        // A private member is filled by its class (a setter, found below, or its maker).
        if (m.captured(1).startsWith(QStringLiteral("m_")) || tabled.contains(header + ": " + m.captured(1)))
          continue;
        name = m.captured(1);
        filled = QStringLiteral(R"((\.|->)%1\s*=(?!=))").arg(name);
      } else if (auto m = setter.match(line); m.hasMatch()) {
        name = m.captured(1);
        // A call, not the definition of a static setter.
        filled = QStringLiteral(R"((\.|->|::)%1\s*\((?!\s*(const\s+)?std::function))").arg(name);
      } else {
        continue;
      }
      out[header + ": " + name] = QRegularExpression(filled).match(program).hasMatch();
    }
  }
  return out;
}

// Hooks the window leaves empty on purpose, with the reason.
const std::map<QString, const char*> kEmptyByDesign = {
    // Empty, the device windows use the media device manager itself.
    {"CSettingsHost::cameras", "the media device manager's camera map"},
    {"CSettingsHost::enableVideo", "the media device manager's switch"},
    {"CSettingsHost::sendDeviceState", "the media device manager's report"},
    {"CShareSetHost::enumerate", "empty: the display's own window list (tests give theirs)"},
    {"CStatsSources::clock", "empty: the tick count (tests give their clock)"},
    {"CDlgUserList::extraBroadcastCount", "the layout manager's extra count, which nothing raises above 0"},
};

// Hook tables the meeting window does not fill, with the reason.
const std::map<QString, const char*> kTablesElsewhere = {
    {"Host", "the meeting-service's document store, filled by the service (tests/service)"},
    {"Sinks", "the media engine's stream receivers, filled by the engine (tests/media)"},
};

// Interface defaults kept on purpose: doing nothing is the operation.
const std::map<QString, const char*> kDefaultByDesign = {
    {"IRecordHandler::OnExtraData", "the engine's second sound of the record sink, which the recording does not take"},
};

// Empty implementations of interface functions kept on purpose, with the reason.
const std::map<QString, const char*> kEmptyByPurpose = {
    {"CDlgExpand::ReloadTexts", "its caption is read at every drawing"},
    {"CDlgToolBox::ReloadTexts", "the tools are pictures"},
    {"CDlgFrame::ReloadTexts", "arrows and page numbers"},
    {"CSysMsgChatView::OnRecvChatMsg", "the system-message window stands in where there is no chat panel"},
    {"CSysMsgChatView::UpdateChatTargets", "the system-message window stands in where there is no chat panel"},
    {"XMainFrame::OnRoomUpdate", "the conference library's room update slot does nothing"},
    {"CDlgUserList::AddDefaultDepartment", "the participant panel adds no default department"},
    {"CCameraControler_SU_320::ClosePort", "a vendor library camera has no port of ours to close"},
    {"CCameraControler_SU_320::Stop", "the vendor library stops each move itself"},
    {"CCameraControler_SU_301P::ClosePort", "a vendor library camera has no port of ours to close"},
    {"CCameraControler_SU_301P::Stop", "the vendor library stops each move itself"},
    {"CDocViewFeed::OnFileDeleted", "the document views' feed takes views, not the file list"},
    {"CDocViewFeed::OnFileRenamed", "the document views' feed takes views, not the file list"},
    {"CDocViewFeed::OnFileMoved", "the document views' feed takes views, not the file list"},
    {"CDocViewFeed::OnFileList", "the document views' feed takes views, not the file list"},
    {"CDocViewFeed::OnFileListReread", "the document views' feed takes views, not the file list"},
    {"CDocViewFeed::OnFileStatus", "the document views' feed takes views, not the file list"},
    {"SyntheticCamera::SelectInput", "the synthetic camera has one input"},
    {"NullVideoCycle::PushBack", "the stand-in before the window's polling object, which receives the state"},
    {"NullVideoCycle::PushBackUser", "the stand-in before the window's polling object, which receives the state"},
    {"NullVideoCycle::RemoveMediaID", "the stand-in before the window's polling object, which receives the state"},
    {"NullVideoCycle::RemoveUser", "the stand-in before the window's polling object, which receives the state"},
    {"NullVideoCycle::SetCycleInterval", "the stand-in before the window's polling object, which receives the state"},
    {"NullVideoCycle::SetUserManager", "the stand-in before the window's polling object, which receives the state"},
    {"NullVideoCycle::StopCycle", "the stand-in before the window's polling object, which receives the state"},
};

// Hooks outside the host tables that the program leaves empty: their empty
// state is the real behaviour (a dialog, the clock), and tests give theirs.
const std::map<QString, const char*> kLooseHooksForTests = {
    {"app/KZClientDlg.h: SetFileChooser", "the file dialog"},
    {"chat_share/DlgMediaPlay.h: SetFileChooser", "the file dialog"},
    {"chat_share/DlgChat.h: clock", "the system clock"},
    {"components/screenshare/ScreenShare.h: SetPictureObserver", "the screen-share benchmark's latency probe"},
    {"docs/FileListTree.h: SetClock", "the tick count"},
    {"participants/DlgConfRollcall.h: SetSaveChooser", "the save dialog"},
    {"participants/DlgConfRollcall.h: onLoaded", "nothing waits for a fetch in the program"},
    {"participants/DlgUserList.h: extraBroadcastCount", "the layout manager's extra count, which nothing raises above 0"},
    {"participants/MyTreeCtrl.h: extraBroadcastCount", "handed on from the participant panel's"},
    {"participants/UserTreeModel.h: onItemDeleted", "the trees redraw on the row change instead"},
    {"roomctl/RoomCtlWidgets.h: SetMessageBoxHook", "the message box"},
    {"settings/SettingsHost.h: SetSettingsMessageBoxHook", "the message box"},
    {"settings/SettingsModels.h: SetDesktopOpenHook", "the desktop's URL handler"},
    {"ui/DlgPopMsg.h: SetShownHook", "nothing answers a box but the user"},
    {"ui/DlgPopMsg.h: SetUrlOpener", "the desktop's URL handler"},
    {"video/DlgCycleSet.h: SetUserSource", "the conference's participants"},
    {"video/DlgSpeek.h: cursorPos", "the pointer's position"},
    {"video/DlgCameraCtrl.h: onClosed", "the tile asks the pad whether it is open"},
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

#define KZ_HOOK(name) {#name, [](const auto& h) { return static_cast<bool>(h.name); }},

TEST_F(WiringGuard, EveryHookOfEveryHostIsFilled) {
  using Room = kz::roomctl::CRoomCtlHost;
  using Settings = kz::settings::CSettingsHost;
  using Doc = kzdocs::CDocHost;
  using Ui = kz::ui::CUiHost;
  using Record = kz::roomctl::CLocalRecord::Hooks;
  const std::map<QString, std::function<bool(const Room&)>> room = {
#define X(n) KZ_HOOK(n)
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
                                              X(showNetDocList) X(giveUpAdmin) X(focusMain) X(systemMenu)
                                                  X(avServerAddress) X(mediaTotals) X(screenTotals)
                                                      X(suspendVideoRecv) X(audioControl) X(sendMeetingSound)
                                                          X(chatNotice) X(meetingSoundsAllowed) X(docAddItem)
                                                              X(docRemoveItem) X(docUpdateLeaderState)
                                                                  X(videoUpdatePageCount)};
  const std::map<QString, std::function<bool(const Settings&)>> settings = {
      X(hasConference) X(myUserId) X(isLeader) X(transmit) X(media) X(mediaShareState) X(setFollowLead)
          X(setDocLeadMode) X(mainWindow) X(showDeviceDlg) X(isDeviceDlgVisible) X(hideDeviceDlg)
              X(showDeviceTest) X(reloadAllTexts) X(changePassword) X(showSystemMessages) X(showNames)
                  X(setNameColor) X(setScreenDisplayMode) X(setCameraState) X(unmuteSpeaker) X(hasTreeItem)
                      X(previewVideo) X(closeTestVideoOf) X(cameras) X(enableVideo)
                          X(sendDeviceState) X(makePreviewTile)};
  const std::map<QString, std::function<bool(const Doc&)>> doc = {
      X(isLeader) X(docManager) X(winMode) X(switchWinMode) X(fullScreen) X(minimized) X(workAreaTop)
          X(askCloseView) X(stopMediaShare) X(docFrame) X(toolBox) X(docDlg) X(screenStatus) X(controlState)
              X(mediaShareState) X(wasInDocMode) X(addDocItem) X(removeDocItem) X(hasDocTab) X(activateDocTab)
                  X(docModeRelayout) X(isAdmin) X(myAccount) X(uploadDocument) X(shareLocalDoc)
                      X(shareDocList)};
  const std::map<QString, std::function<bool(const Ui&)>> ui = {
      X(statusBar) X(docPageTab) X(isParticipantTree) X(isReconnecting) X(answerControlRequest)
          X(isControlRequestPending) X(reControlStatus) X(mainWindow)};
  const std::map<QString, std::function<bool(const CShareSetHost&)>> share = {
      X(screenStatus) X(shareApi) X(mainWindow) X(nearestMonitor) X(enumerate) X(popMsg) X(hideMediaControl)
          X(hideBarsForScreenShare) X(showMainWindow) X(hideMainWindowAndOverlays) X(refreshFullDock)
              X(isUserListVisible) X(hideUserList) X(screenBoard)};
  const std::map<QString, std::function<bool(const Record&)>> record = {
      X(ensureFolder) X(folderFailed) X(start) X(stop) X(showIndicator)};
  const std::map<QString, std::function<bool(const CStatsSources&)>> stats = {X(serverAddress) X(mediaTotals)
                                                                                  X(screenTotals) X(clock)};
  const std::map<QString, std::function<bool(const CDlgUserList&)>> users = {
      X(onTileBroadcastIcon) X(extraBroadcastCount) X(onFullDockTab) X(onAddChatTarget) X(onRemoveChatTarget)
#undef X
  };

  // The real objects the meeting window made.
  auto* shareSet = dynamic_cast<CDlgScreenShareSet*>(w->GetScreenShareSet());
  ASSERT_NE(shareSet, nullptr);
  auto* statusBar = dynamic_cast<CDlgStatusBar*>(
      w->GetStatusBar() != nullptr ? dynamic_cast<IChildWindow*>(w->GetStatusBar())->Widget() : nullptr);
  ASSERT_NE(statusBar, nullptr);
  // The windows the bar makes two seconds after it starts, made now.
  statusBar->CreatePopups();
  ASSERT_NE(statusBar->Statistics(), nullptr);
  auto* userList = dynamic_cast<CDlgUserList*>(w->GetUserList());
  ASSERT_NE(userList, nullptr);

  // Each table: its hooks as the sources declare them, and whether the real
  // object has them filled.
  std::map<QString, QSet<QString>> declared = HookTables();
  declared["CDlgUserList"] = HookNames("participants/DlgUserList.h");
  std::set<QString> guarded;
  auto check = [&](const QString& table, const auto& hooks, const auto& host) {
    guarded.insert(table);
    QSet<QString> listed;
    for (const auto& [name, filled] : hooks) {
      listed.insert(name);
      const QString key = table + "::" + name;
      if (!kEmptyByDesign.count(key)) {
        EXPECT_TRUE(filled(host)) << key.toStdString() << " is empty";
      }
    }
    for (const QString& name : declared[table])
      EXPECT_TRUE(listed.contains(name)) << (table + "::" + name).toStdString() << " is not guarded here";
  };
  check("CRoomCtlHost", room, w->RoomCtlHost());
  check("CSettingsHost", settings, *w->SettingsHost());
  check("CDocHost", doc, kzdocs::DocHost());
  check("CUiHost", ui, kz::ui::UiHost());
  check("CShareSetHost", share, shareSet->Host());
  check("Hooks", record, statusBar->LocalRecord().GetHooks());
  check("CStatsSources", stats, statusBar->Statistics()->Sources());
  check("CDlgUserList", users, *userList);

  // Every hook table of the sources is one of the above.
  for (const auto& [table, hooks] : declared)
    EXPECT_TRUE(guarded.count(table) || kTablesElsewhere.count(table))
        << "hook table " << table.toStdString() << " is not guarded here";
  for (const auto& [key, reason] : kEmptyByDesign) {
    const QString table = key.section("::", 0, 0);
    EXPECT_TRUE(declared[table].contains(key.section("::", 1))) << key.toStdString() << " no longer exists";
  }
}

// The meeting window's hooks are the toolkit's only road to it: once the
// window has gone they are empty again, so nothing reaches a dead window.
TEST_F(WiringGuard, TheToolkitHooksGoWithTheWindow) {
  ASSERT_TRUE(kz::ui::UiHost().isParticipantTree);
  frame.SetExit(1);
  seam.reset();
  const kz::ui::CUiHost& ui = kz::ui::UiHost();
  EXPECT_FALSE(ui.statusBar || ui.docPageTab || ui.isParticipantTree || ui.isReconnecting ||
               ui.answerControlRequest || ui.isControlRequestPending || ui.reControlStatus || ui.mainWindow);
}

// A forgotten forward must not build: no interface keeps a body, except the
// listed ones.
TEST(WiringGuardViews, NoWindowInterfaceKeepsADoNothingDefault) {
  const QSet<QString> defaults = DefaultedInterfaceFunctions();
  for (const QString& name : defaults)
    EXPECT_TRUE(kDefaultByDesign.count(name)) << name.toStdString() << " has a default body";
  for (const auto& [name, reason] : kDefaultByDesign)
    EXPECT_TRUE(defaults.contains(name)) << name.toStdString() << " no longer has a default";
}

// A pure function that the program implements with an empty body passes the
// compiler: each one is listed with its reason, or it is a forgotten forward.
TEST(WiringGuardViews, NoInterfaceFunctionIsImplementedEmptyWithoutAReason) {
  const QSet<QString> empty = EmptyImplementations();
  for (const QString& name : empty)
    EXPECT_TRUE(kEmptyByPurpose.count(name)) << name.toStdString() << " implements an interface function with {}";
  for (const auto& [name, reason] : kEmptyByPurpose)
    EXPECT_TRUE(empty.contains(name)) << name.toStdString() << " is no longer empty";
}

// Hooks held as members or set through setters, outside the host tables: the
// program fills each one, or it is listed with what its empty state does.
TEST(WiringGuardViews, EveryLooseHookIsFilledByTheProgram) {
  const std::map<QString, bool> hooks = LooseHooks();
  for (const auto& [hook, filled] : hooks)
    if (!filled) {
      EXPECT_TRUE(kLooseHooksForTests.count(hook)) << hook.toStdString() << " is never filled";
    }
  for (const auto& [hook, reason] : kLooseHooksForTests) {
    const auto it = hooks.find(hook);
    EXPECT_TRUE(it != hooks.end() && !it->second) << hook.toStdString() << " is filled or gone";
  }
  // The hooks the meeting window hands its children are among those found.
  for (const char* hook : {"chat_share/DlgChat.h: onNewChat", "video/LayoutManager.h: SetDocPageKeyHandler",
                           "video/VideoControlSite.h: SetVideoPageListener", "video/DlgVideo.h: SetOnCloseVideo"}) {
    const auto it = hooks.find(QString::fromLatin1(hook));
    EXPECT_TRUE(it != hooks.end() && it->second) << hook;
  }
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

// A tile in full video takes the whole monitor: the meeting window's bars and
// participant panel leave it, and come back when the tile goes back.
TEST_F(WiringGuard, FullVideoTakesTheBarsAwayAndGivesThemBack) {
  auto widget = [](auto* view) {
    auto* child = dynamic_cast<IChildWindow*>(view);
    return child != nullptr ? child->Widget() : nullptr;
  };
  const std::pair<const char*, QWidget*> bars[] = {{"control bar", widget(w->GetControlBar())},
                                                   {"status bar", widget(w->GetStatusBar())},
                                                   {"participant panel", widget(w->GetUserList())}};
  for (const auto& [name, bar] : bars) {
    ASSERT_NE(bar, nullptr) << name;
    ASSERT_FALSE(bar->isHidden()) << name;
  }
  w->SendMessage(WM_FULL_VIDEO, 17, 1);
  ASSERT_EQ(w->IsFullVideo(), 1);
  for (const auto& [name, bar] : bars) EXPECT_TRUE(bar->isHidden()) << name;
  w->SendMessage(WM_FULL_VIDEO, 17, 0);
  ASSERT_EQ(w->IsFullVideo(), 0);
  for (const auto& [name, bar] : bars) EXPECT_FALSE(bar->isHidden()) << name;
}
