// What the meeting window hands its neighbours, acting in the window the
// program builds (the entry's seam, the real controller in a room of the real
// meeting-service): the participant trees' lists leave hiding after a choice
// to the tree, which closes its menu and lists,
// tips wait for a reconnection, the share set-up takes the media file's bar
// off the screen, the data layout shows the media view when its tab is the
// active one, the page keys turn document pages in document display, the
// settings page's screen display mode reaches the remote-screen viewer, and
// the upload box, the media file's window and the remote-screen viewer follow
// a language switch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <cstring>
#include <memory>

#include "AppFakes.h"
#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "app/KZClientDlg.h"
#include "app/MeetingWindowSeam.h"
#include "chat_share/DlgMediaControl.h"
#include "chat_share/DlgMediaPlay.h"
#include "chat_share/DlgRemoteScreen.h"
#include "chat_share/DlgShareSet.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "docs/DlgFileList.h"
#include "docs/DlgFrame.h"
#include "participants/DlgUserList.h"
#include "participants/MyTreeCtrl.h"
#include "roomctl/DlgConfLayout.h"
#include "roomctl/DlgPopMediaSel.h"
#include "roomctl/DlgControlBar.h"
#include "service/MeetingService.h"
#include "settings/DlgSysSet.h"
#include "settings/DlgSysSetChild.h"
#include "support/ServiceRoom.h"
#include "ui/DlgPopSwitch.h"
#include "ui/ButtonCheck.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/XEBmpButton.h"
#include "ui/MsgTipsDlg.h"
#include "video/LayoutManager.h"

using appfakes::ProcessPosted;
using appfakes::PumpUntil;

namespace {

// alice in room 100 of a running service, in the meeting window the entry
// controller opens.
class WindowHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_AppInfo.bMeetMonitor = 0;
    ST_SERVER_ITEM item{};
    std::strcpy(item.szCsAddress, "127.0.0.1");
    item.wCsPort = service->Port();
    frame.SetServerInfo(&item);
    ASSERT_EQ(roomtest::Login(frame, 100, "alice"), 0);
    seam = std::make_unique<kz::app::CMeetingWindowSeam>(&frame, &media);
    ASSERT_TRUE(seam->OpenMeetingWindow(nullptr, {}));
    w = seam->Window();
    ASSERT_NE(w, nullptr);
    ProcessPosted();
  }
  void TearDown() override {
    frame.SetExit(1);
    seam.reset();
  }
  CDlgUserList* Panel() { return dynamic_cast<CDlgUserList*>(w->GetUserList()); }
  CDlgControlBar* ControlBar() {
    auto* child = dynamic_cast<kz::views::IChildWindow*>(w->GetControlBar());
    return child != nullptr ? dynamic_cast<CDlgControlBar*>(child->Widget()) : nullptr;
  }

  std::unique_ptr<CMeetingService> service = roomtest::StartService();
  XMainFrame frame;
  appfakes::Log log;
  appfakes::FakeMedia media{&log};
  std::unique_ptr<kz::app::CMeetingWindowSeam> seam;
  CKZClientDlg* w = nullptr;
};

}  // namespace

// A list of one of the three participant trees does not hide itself after a
// choice (the tree's handler hides its menu and lists once it has acted); any
// other list closes at once.
TEST_F(WindowHooks, ParticipantTreeListsLeaveHidingToTheTree) {
  CDlgUserList* panel = Panel();
  ASSERT_NE(panel, nullptr);
  struct Case {
    const char* owner;
    QWidget* notify;
    bool staysOpen;
  };
  const Case cases[] = {
      {"department tree", panel->GetDepartmentTree(), true},
      {"search-result tree", panel->GetSearchResultTree(), true},
      {"presenter tree", panel->GetPresenterTree(), true},
      {"participant panel", panel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    CDlgPopSwitch list(c.notify);
    list.SetListMode(1)->SetNotifyWnd(c.notify);
    list.Create(c.notify);
    list.AddItem(7, QStringLiteral("camera 2"));
    list.UpdateItems();
    list.ShowPop(SW_SHOW);
    ASSERT_FALSE(list.isHidden());
    list.OnItemClick(0xFFFD, 7);
    EXPECT_EQ(!list.isHidden(), c.staysOpen);
    ProcessPosted();
  }
}

// A reconnection shows no slide-in tips; once back, tips show again.
TEST_F(WindowHooks, TipsWaitForTheReconnection) {
  for (const auto& [reconnecting, tips] : {std::pair{1, 0}, std::pair{0, 1}}) {
    SCOPED_TRACE(reconnecting);
    frame.SetReconnecting(reconnecting);
    w->ShowTips(QStringLiteral("会议室已锁定"));
    EXPECT_EQ(w->findChildren<CMsgTipsDlg*>().size(), tips);
  }
}

// OK of the share set-up hides the media file's control bar, a window of its
// own above the media area that would otherwise be shared with the screen.
TEST_F(WindowHooks, ShareSetUpTakesTheMediaBarOffTheScreen) {
  auto* layout = dynamic_cast<XLayoutManager*>(w->GetLayoutManager());
  ASSERT_NE(layout, nullptr);
  auto* play = dynamic_cast<CDlgMediaPlay*>(layout->GetMediaPlay());
  ASSERT_NE(play, nullptr);
  CDlgMediaControl* bar = play->ControlBar();
  ASSERT_NE(bar, nullptr);
  bar->ShowBar(true);
  ASSERT_TRUE(bar->isVisible());
  auto* setUp = dynamic_cast<CDlgScreenShareSet*>(w->GetScreenShareSet());
  ASSERT_NE(setUp, nullptr);
  setUp->ShowDlg();
  setUp->OkButton()->click();
  ProcessPosted();
  EXPECT_FALSE(bar->isVisible());
}

// The layout pop-up's data and mixed layouts show the shared media file when
// the control bar's active document tab is the media view, else documents.
TEST_F(WindowHooks, DataLayoutShowsTheMediaViewWhenItsTabIsActive) {
  CDlgControlBar* bar = ControlBar();
  ASSERT_NE(bar, nullptr);
  bar->CreatePopups();
  CDlgConfLayout* popup = bar->LayoutPopup();
  ASSERT_NE(popup, nullptr);
  kz::views::IDocPageTabView* tabs = w->GetControlBar()->GetDocPageTab();
  ASSERT_NE(tabs, nullptr);
  struct Case {
    bool mediaTab;
    int button;
    BYTE kind, mainDisplay, fourth;
  };
  const Case cases[] = {
      {false, CDlgConfLayout::IDC_DATA, 1, 4, 1},
      {false, CDlgConfLayout::IDC_MIXED, 2, 4, 0},
      {true, CDlgConfLayout::IDC_DATA, 1, 8, 1},
      {true, CDlgConfLayout::IDC_MIXED, 2, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "media tab " << c.mediaTab << ", button " << c.button);
    if (c.mediaTab) tabs->ActivateMediaView();
    popup->OnCommand(c.button);
    const ST_SYNC_LAYOUT& l = frame.SyncCur();
    EXPECT_EQ(l.productType, c.kind);
    EXPECT_EQ(l.mainDisplay, c.mainDisplay);
    EXPECT_EQ(l.bySubMode, c.fourth);
    EXPECT_EQ(w->GetMainMode(), c.mainDisplay);
  }
}

// In document display the presenter's Page Up / Left turn back and Page Down /
// Right forward, released anywhere in the program; in video display they
// turn nothing.
TEST_F(WindowHooks, PageKeysTurnDocumentPagesInDocumentDisplay) {
  frame.GetConfManager()->ApplyLead();
  ASSERT_TRUE(PumpUntil([&] { return frame.IsLeader(); }));
  auto* pages = dynamic_cast<CDlgFrame*>(w->GetDocFrameDlg());
  ASSERT_NE(pages, nullptr);
  QWindow* window = w->windowHandle();
  ASSERT_NE(window, nullptr);
  struct Case {
    BYTE mainDisplay;
    int key;
    int pageAfter;
  };
  const Case cases[] = {
      {4, Qt::Key_PageDown, 4}, {4, Qt::Key_Right, 4},    {4, Qt::Key_PageUp, 2},
      {4, Qt::Key_Left, 2},     {2, Qt::Key_PageDown, 3}, {2, Qt::Key_Left, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "display " << int(c.mainDisplay) << ", key " << c.key);
    pages->Tool()->SetPageInfo(5, 3);
    w->SwitchWinMode(c.mainDisplay, 1);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
    ProcessPosted();
    EXPECT_EQ(pages->Tool()->Page(), c.pageAfter);
  }
}

// The settings page's choice of how a shared screen is shown (fit, one to
// one, stretched) reaches the viewer the meeting window made.
TEST_F(WindowHooks, TheSettingsPageSetsTheViewersDisplayMode) {
  auto* viewer = dynamic_cast<CDlgScreenPlay*>(w->GetScreenPlayDlg());
  ASSERT_NE(viewer, nullptr);
  CDlgSysSet* settings = w->GetSysSetDlg();
  ASSERT_NE(settings, nullptr);
  auto* page = settings->findChild<CDlgSysSetChild*>();
  ASSERT_NE(page, nullptr);
  const BYTE saved = g_AppInfo.bAutoScreen;
  for (int mode : {1, 2, 0}) {
    SCOPED_TRACE(mode);
    if (mode == g_AppInfo.bAutoScreen) g_AppInfo.bAutoScreen = static_cast<BYTE>(3 - mode);
    page->OnScreenModeChanged(mode);
    EXPECT_EQ(viewer->GetDisplayMode(), mode);
  }
  g_AppInfo.bAutoScreen = saved;
}

// The box of a shared local file's upload speaks the language chosen during
// the meeting.
TEST_F(WindowHooks, TheUploadBoxFollowsALanguageSwitch) {
  auto* box = dynamic_cast<CDlgFileLocalUpInfo*>(w->GetLocalUp());
  ASSERT_NE(box, nullptr);
  const int saved = g_ConfigManger.GetLanguage();
  for (int language : {1, 2, 0}) {
    SCOPED_TRACE(language);
    g_ConfigManger.SetLanguage(language);
    w->ReloadAllTexts();
    EXPECT_EQ(box->CancelButton()->text(), GetLangText(3124));
  }
  g_ConfigManger.SetLanguage(saved);
  w->ReloadAllTexts();
}

// A language picked in the settings window reaches the media file's window
// and the remote-screen viewer, which the layout places: the player bar's
// quality caption as painted (against a bar made in that language), its
// quality list, the tips of the window's own buttons, and the viewer's notice
// and button.
TEST_F(WindowHooks, TheMediaWindowAndTheRemoteScreenFollowALanguageSwitch) {
  auto* play = dynamic_cast<CDlgMediaPlay*>(w->GetMediaPlayDlg());
  auto* viewer = dynamic_cast<CDlgScreenPlay*>(w->GetScreenPlayDlg());
  ASSERT_NE(play, nullptr);
  ASSERT_NE(viewer, nullptr);
  CDlgMediaControl* bar = play->ControlBar();
  ASSERT_NE(bar, nullptr);
  auto* qualities = dynamic_cast<CDlgPopMediaSel*>(bar->QualityPop());
  ASSERT_NE(qualities, nullptr);
  ASSERT_EQ(qualities->Items().size(), 3u);
  CDlgSysSet* settings = w->GetSysSetDlg();
  ASSERT_NE(settings, nullptr);
  const QSize barSize(900, 76);
  bar->resize(barSize);
  bar->Redraw(true);
  const QRect caption = bar->PartRect(CDlgMediaControl::PART_QUALITY);
  auto captionOf = [&](CDlgMediaControl& b) { return b.Surface().copy(caption).convertToFormat(QImage::Format_ARGB32); };
  const QImage chinese = captionOf(*bar);
  struct Tip {
    int button;
    UINT text;
  };
  const Tip tips[] = {{1098, 1996}, {1104, 1993}, {1100, 2014}, {1103, 2563}, {1029, 2689}};
  const UINT qualityTexts[3] = {2290, 2293, 2302};
  const int saved = g_ConfigManger.GetLanguage();
  ASSERT_EQ(saved, 0);
  for (int language : {1, 2, 0}) {
    SCOPED_TRACE(language);
    settings->ShowDlg();
    settings->Page()->Combo(CDlgSysSetChild::IDC_LANGUAGE)->setCurrentIndex(language);
    settings->hide();
    ProcessPosted();
    ASSERT_EQ(g_ConfigManger.GetLanguage(), language);

    CDlgMediaControl fresh;
    fresh.Create();
    fresh.resize(barSize);
    fresh.Redraw(true);
    const QImage shown = captionOf(*bar);
    EXPECT_TRUE(shown == captionOf(fresh)) << "the bar's quality caption is not the one of a bar made now";
    EXPECT_EQ(shown == chinese, language == 0);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(qualities->Items()[i]->text().toStdString(), GetLangText(qualityTexts[i]).toStdString()) << i;
    for (const Tip& t : tips) {
      CXEBmpButton* button = play->LegacyButton(t.button);
      ASSERT_NE(button, nullptr) << t.button;
      EXPECT_EQ(button->toolTip().toStdString(), GetLangText(t.text).toStdString()) << t.button;
    }
    EXPECT_EQ(viewer->Notice()->GetWindowText().toStdString(), GetLangText(2314).toStdString());
    EXPECT_EQ(viewer->BackButton()->text().toStdString(), GetLangText(2323).toStdString());
  }
}
