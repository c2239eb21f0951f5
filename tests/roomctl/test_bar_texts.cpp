// Every text of the control bar and the status bar, in each state that
// changes one, shown whole in its place in the three languages.
#include "RoomCtlTestSupport.h"
#include "roomctl/DlgControlBar.h"
#include "roomctl/DlgStatusBar.h"
#include "support/TextFit.h"
#include "ui/KzPngButton.h"

using namespace roomtest;

namespace {

// One row drives both bars through a single state. Problems serves most fields through the host
// hooks, but monitoring is reached by clicking button 1051, talking by SetPushToTalkTag and
// recording also by ShowRecordIndicator. The label is used only to name the state in a reported
// problem.
struct BarState {
  const char* label;
  bool admin, monitoring;
  BYTE speak;
  bool interjectAllowed, talking;
  BYTE lead;
  int control;
  bool recording;
};

// Together the rows give each caption every text it can take.
constexpr BarState kStates[] = {
    {"participant at rest", false, false, 0, true, false, 0, 0, false},
    {"hand raised, talking in, applying, assisting, recording", false, false, 1, true, true, 1, 1, true},
    {"speaking, presenting, controlled", false, false, 2, true, false, 2, 2, false},
    {"administrator monitoring, no talking in", true, true, 0, false, false, 0, 0, true},
};

class BarTexts : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // Problems compares this global flag with the row's monitoring value before it measures
    // anything. A 1 left behind by another test would fail the first three rows, which never click
    // the button and expect 0.
    g_AppInfo.bMeetMonitor = 0;
    g_AppInfo.byMaxMonitorVideos = 9;
    g_AppInfo.strHotLine = QStringLiteral("400-800-1234");
    main.resize(1280, 720);
  }
  void TearDown() override {
    g_AppInfo.strHotLine.clear();
    g_AppInfo.bMeetMonitor = 0;
    g_ConfigManger.SetLanguage(0);
    ToolkitTest::TearDown();
  }

  // Both bars in state s, shown in a meeting window as the program lays them out.
  QStringList Problems(const BarState& s, int language, const kztest::LanguageMarks& marks) {
    // The recorder is declared before the two bars, which are given a pointer to its host, so it
    // is destroyed after them. The hooks below capture s by reference and are used only while this
    // call runs.
    HostRecorder rec;
    rec.admin = s.admin;
    rec.locked = true;
    rec.recordState = s.recording ? 1 : 0;
    rec.host.roomName = [] { return QStringLiteral("Product review"); };
    rec.host.mySpeakState = [&] { return s.speak; };
    rec.host.isInterjectAllowed = [&] { return s.interjectAllowed; };
    rec.host.remoteControlState = [&] { return s.control; };
    rec.host.myLeadState = [&] { return s.lead; };
    main.show();

    CDlgControlBar bar(&main, &rec.host);
    bar.setGeometry(0, 0, 1280, 70);
    bar.SetRoomTitle(QStringLiteral("Product review"), 81234);
    bar.SetMainMode(0);
    bar.StartMeetingClock();
    bar.CreatePopups();
    bar.show();
    // HostRecorder's paging hooks are what set bMeetMonitor to 1 and 0, so the check after the
    // click shows whether the button really switched monitoring on, or stayed off for the other
    // rows.
    if (s.monitoring) bar.Button(1051)->click();
    EXPECT_EQ(g_AppInfo.bMeetMonitor != 0, s.monitoring);

    CDlgStatusBar status(&main, &rec.host);
    status.setGeometry(0, 676, 960, 44);
    status.show();
    status.SetPushToTalkTag(s.talking ? 1 : 0);
    status.RefreshSpeakButtons(s.speak);
    status.RefreshLeadState();
    status.UpdateRemoteControlButton();
    status.ShowRecordIndicator(s.recording ? SW_SHOW : SW_HIDE);
    Pump();

    QStringList found;
    const QString where = QStringLiteral("%1, %2: ").arg(language).arg(QString::fromLatin1(s.label));
    for (QWidget* w : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&status)})
      for (const QString& p : kztest::TextProblems(w, language, marks)) found << where + p;
    if (s.monitoring) bar.Button(1051)->click();  // back for the next state
    return found;
  }

  // Parent of the bars that each Problems call creates and destroys; as a fixture member it
  // outlives them all.
  QWidget main;
  BoxWatcher boxes;
};

}  // namespace

TEST_F(BarTexts, EveryCaptionOfBothBarsFitsItsPlaceInEachStateAndLanguage) {
  const kztest::LanguageMarks marks(g_ConfigManger.GetLangTable());
  QStringList problems;
  // Three languages by four states give twelve passes. The problems are gathered and checked once
  // at the end, so one run reports every misfit instead of only the first.
  for (int language : {0, 1, 2}) {
    g_ConfigManger.SetLanguage(language);
    for (const BarState& s : kStates) problems << Problems(s, language, marks);
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}
