// The chairman's functions against the real meeting service: the row menu and
// its actions reach a second client (speaking, presenter, broadcast, ask to
// leave), a participant who is not chairman gets no menu and the service
// refuses his requests, the meeting settings apply, the roll call fetches and
// exports, the H.323 call meets the service's gateway, and the password changes.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "Common/LangText.h"
#include "Common/MD5.h"
#include "FeedSupport.h"
#include "ParticipantsTestSupport.h"
#include "participants/ChairRules.h"
#include "participants/DlgCallH323.h"
#include "participants/DlgConfRollcall.h"
#include "participants/DlgConfSet.h"
#include "participants/DlgModUserPwd.h"
#include "participants/TreePaintRules.h"
#include "service/MeetingService.h"
#include "support/ServiceClient.h"
#include "ui/ButtonCheck.h"
#include "ui/ComboBoxXP.h"
#include "ui/TransparentStatic.h"
#include "ui/DlgPopMsg.h"
#include "ui/DlgPopSwitch.h"
#include "ui/EditXP.h"
#include "ui/IconListBox.h"
#include "ui/KzPngButton.h"
#include "ui/ListCtrlCl.h"

using namespace ptest;
using namespace kz::participants;

namespace {

constexpr int kRoom = 100;          // H.323 allowed
constexpr int kRoomNoH323 = 200;    // H.323 not allowed

std::unique_ptr<CMeetingService> StartService() {
  CServiceConfig config;
  std::string error;
  EXPECT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/conference/conference-service.ini", config, error))
      << error;
  config.limits.guessDelayMs = 0;
  CServiceAccount bob;
  bob.id = 502;
  bob.name = "bob";
  bob.passwordMd5 = GetMD5String("bob-pw");
  config.accounts.push_back(bob);
  for (auto& r : config.rooms) {
    if (r.id == kRoom) {
      r.config.byRecordFlags |= 0x10;
      r.config.wMaxSpeakers = 4;
      r.config.byShareFlags |= 0x09;  // desktop sharing with remote assistance
    }
    if (r.id == kRoomNoH323) r.passwordMd5.clear();
  }
  auto service = std::make_unique<CMeetingService>(std::move(config));
  EXPECT_TRUE(service->Start(0));
  return service;
}

// The meeting window with a floating video tile.
class ChairWindow : public PanelWindow {
 public:
  explicit ChairWindow(fakes::Recorder* r) : PanelWindow(r), tile(r, 99) {}
  kz::views::IVideoTileView* GetExtraVideo() override { return &tile; }
  void ShowControlRequest(const QString&, const QString&, WORD requester) override {
    controlRequests.push_back(requester);
  }
  fakes::FakeTile tile;
  std::vector<WORD> controlRequests;
};

struct Client : roomtest::ServiceClient<ChairWindow> {
  explicit Client(WORD port) : ServiceClient(port) {
    wnd.Attach(frame.get());
    frame->SetVideoCycle(&cycle);
    wnd.panel->SetChatDlg(nullptr, &wnd.chat);
  }
  ~Client() { Close(); }
  int Join(int room, const QString& name, const QString& password = QString(), int type = CS_LOGIN_NUMBER) {
    const int result = ServiceClient::Join(room, name, password, type);
    if (result == 0) Tree()->CreatePopupsNow();
    return result;
  }
  XConfManager* Conf() { return frame->GetConfManager(); }
  CMyTreeCtrl* Tree() { return wnd.panel->GetDepartmentTree(); }
  ST_TREE_USER_ITEM* Seen(WORD id) { return Tree()->Model().FindUserItem(id); }
  // The centre of a participant's row, at the x of a part of it.
  QPoint RowPoint(WORD id, int part = HOVER_ROW) {
    CUserTreeModel& m = Tree()->Model();
    const int row = m.RowOf(m.FindUserAnywhere(id));
    const int y = (row - Tree()->GetFirstVisibleRow()) * Tree()->GetItemHeight() + Tree()->GetItemHeight() / 2;
    for (int x = 1; x < Tree()->GetRowWidth(); ++x)
      if (HoverPartAt(x, Tree()->GetRowWidth(), g_fExchangePW, Tree()->LocalLeaderOrAdmin()) == part)
        return QPoint(x, y);
    return QPoint(-1, y);
  }

  fakes::FakeVideoCycle cycle{&rec};
};

class ChairService : public ParticipantsTest {
 protected:
  void SetUp() override {
    ParticipantsTest::SetUp();
    CDlgPopMsg::SetShownHook([this](CDlgPopMsg& box) {
      shownTexts << box.MessageLabel()->GetWindowText();
      if (answer) answer(box);
    });
  }
  void TearDown() override {
    CDlgPopMsg::SetShownHook(nullptr);
    ParticipantsTest::TearDown();
  }
  // The chairman (administrator account) and a guest in the room.
  void JoinTwo(int room = kRoom) {
    ASSERT_EQ(chair.Join(room, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
    ASSERT_EQ(guest.Join(room, "guest"), 0);
    ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id()) != nullptr; }));
    ASSERT_TRUE(chair.frame->IsAdmin());
    ProcessPosted();  // the trees lay their rows out on the next turn of the loop
  }

  std::unique_ptr<CMeetingService> service = StartService();
  Client chair{service->Port()};
  Client guest{service->Port()};
  QStringList shownTexts;
  std::function<void(CDlgPopMsg&)> answer;
};

TEST_F(ChairService, MenuActionsReachTheOtherClient) {
  JoinTwo();
  // The guest announces a camera and a microphone.
  guest.Conf()->SendMediaState(1, 1, 1, 0, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byVideoMask == 1; }));

  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  CDlgPopSwitch* menu = chair.Tree()->ChairMenu();
  ASSERT_TRUE(menu->isVisible());
  for (int id : {ID_CHAIR_GRANT_LEAD, ID_CHAIR_GRANT_SPEAK, ID_CHAIR_BROADCAST, ID_CHAIR_REMOTE_PARAM,
                 ID_CHAIR_REMOTE_ASSIST, ID_CHAIR_ASK_TO_LEAVE})
    EXPECT_TRUE(menu->HasItem(id)) << id;
  EXPECT_EQ(chair.Tree()->GetMenuUserID(), guest.Id());

  // Speaking: granted, seen by the guest himself; taken back.
  chair.Tree()->OnChairCommand(ID_CHAIR_GRANT_SPEAK);
  // Both sides learn it before the next action, which acts on what the chairman sees.
  ASSERT_TRUE(PumpUntil([&] {
    return guest.Seen(guest.Id())->bySpeakState == 2 && chair.Seen(guest.Id())->bySpeakState == 2;
  }));
  EXPECT_FALSE(menu->isVisible());
  chair.Tree()->OnChairCommand(ID_CHAIR_GRANT_SPEAK);
  ASSERT_TRUE(PumpUntil([&] {
    return guest.Seen(guest.Id())->bySpeakState == 0 && chair.Seen(guest.Id())->bySpeakState == 0;
  }));

  // Presenter: the icon click on his row grants it, a second click takes it back.
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id(), HOVER_PRESENTER));
  ASSERT_TRUE(PumpUntil([&] { return guest.frame->IsLeader() && chair.Seen(guest.Id())->byLeadState == 2; }));
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id(), HOVER_PRESENTER));
  ASSERT_TRUE(PumpUntil([&] { return !guest.frame->IsLeader() && chair.Seen(guest.Id())->byLeadState == 0; }));

  // Broadcast: the video icon of a one-camera participant broadcasts channel 0.
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id(), HOVER_VIDEO));
  ASSERT_TRUE(PumpUntil([&] {
    return guest.Seen(guest.Id())->byBroadcastMask == 1 && chair.Seen(guest.Id())->byBroadcastMask == 1;
  }));
  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->OnChairCommand(ID_CHAIR_BROADCAST);
  ASSERT_TRUE(PumpUntil([&] { return guest.Seen(guest.Id())->byBroadcastMask == 0; }));

  // Ask to leave: cancelled first, then confirmed.
  answer = [](CDlgPopMsg& box) { box.ClickCancel(); };
  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->OnChairCommand(ID_CHAIR_ASK_TO_LEAVE);
  ASSERT_TRUE(PumpUntil([&] { return shownTexts.contains(GetLangText(3151)); }));
  answer = [](CDlgPopMsg& box) { box.ClickOk(); };
  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->OnChairCommand(ID_CHAIR_ASK_TO_LEAVE);
  const WORD gone = guest.Id();
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(gone) == nullptr; }));
  EXPECT_EQ(shownTexts.count(GetLangText(3151)), 2);
}

TEST_F(ChairService, RemoteParametersAndAssistanceReachTheParticipant) {
  JoinTwo();
  auto assistEntry = [&] {
    chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
    CDlgPopSwitch* menu = chair.Tree()->ChairMenu();
    EXPECT_TRUE(menu->isVisible());
    CButtonCheck* e = menu->Item(ID_CHAIR_REMOTE_ASSIST);
    return std::make_pair(e != nullptr && e->isEnabled(), e != nullptr ? e->text() : QString());
  };

  // Remote parameters open the device dialog for the participant.
  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  ASSERT_NE(chair.Tree()->ChairMenu()->Item(ID_CHAIR_REMOTE_PARAM), nullptr);
  EXPECT_TRUE(chair.Tree()->ChairMenu()->Item(ID_CHAIR_REMOTE_PARAM)->isEnabled());
  chair.Tree()->OnChairCommand(ID_CHAIR_REMOTE_PARAM);
  EXPECT_TRUE(chair.rec.Has("Device.ShowForMedia:" + fakes::N(guest.Id()))) << chair.rec.Dump();
  EXPECT_FALSE(chair.Tree()->ChairMenu()->isVisible());

  // Assistance: the request reaches the participant, and the entry now withdraws it.
  EXPECT_EQ(assistEntry(), std::make_pair(true, GetLangText(1309)));
  chair.Tree()->OnChairCommand(ID_CHAIR_REMOTE_ASSIST);
  ASSERT_TRUE(PumpUntil([&] { return !guest.wnd.controlRequests.empty(); }));
  EXPECT_EQ(guest.wnd.controlRequests.front(), chair.Id());
  EXPECT_EQ(chair.frame->HasOwnControlRequest(), 1);
  EXPECT_EQ(assistEntry(), std::make_pair(true, GetLangText(2422)));
  chair.Tree()->OnChairCommand(ID_CHAIR_REMOTE_ASSIST);
  ASSERT_TRUE(PumpUntil([&] { return guest.frame->IsControlRequestWithdrawn() == 1; }));
  EXPECT_EQ(chair.frame->HasOwnControlRequest(), 0);
  EXPECT_EQ(guest.wnd.controlRequests.size(), 1u);
}

TEST_F(ChairService, SpeakerLimitIsCheckedBeforeTheRequest) {
  JoinTwo();
  guest.Conf()->SendMediaState(0, 1, 0, 0, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byAudio != 0; }));
  const WORD saved = g_nMaxSpeakers;
  g_nMaxSpeakers = 0;
  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->OnChairCommand(ID_CHAIR_GRANT_SPEAK);
  g_nMaxSpeakers = saved;
  ASSERT_TRUE(PumpUntil([&] { return shownTexts.contains(FormatLangText(2245, {"0"})); }));
  ProcessPosted();
  EXPECT_EQ(guest.Seen(guest.Id())->bySpeakState, 0);
}

TEST_F(ChairService, AParticipantWhoIsNotChairmanIsRefused) {
  JoinTwo();
  // No menu for him, and no icon acts on another's row.
  guest.Tree()->RightClickAt(guest.RowPoint(chair.Id()));
  EXPECT_FALSE(guest.Tree()->ChairMenu()->isVisible());
  guest.Tree()->ClickAt(guest.RowPoint(chair.Id(), HOVER_SPEAK));
  // Sent past the client's checks, the service refuses every chairman request.
  guest.Conf()->AwardSpeek(chair.Id(), 2);
  guest.Conf()->AwardLead(guest.Id(), 2);
  guest.Conf()->KickUser(chair.Id(), 5, "");
  guest.Conf()->LockConf(1);
  guest.Conf()->SetConfMode(1);
  chair.Conf()->SendMediaState(1, 1, 1, 0, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return guest.Seen(chair.Id())->byVideoMask == 1; }));
  guest.Conf()->BroadcastVideo(chair.Id(), 1);
  // A marker the chairman sends afterwards arrives after any effect the
  // refused requests could have had.
  chair.Conf()->ApplySpeak();
  ASSERT_TRUE(PumpUntil([&] { return guest.Seen(chair.Id())->bySpeakState == 2; }));
  ProcessPosted();
  EXPECT_EQ(guest.Seen(chair.Id())->byBroadcastMask, 0);
  EXPECT_FALSE(guest.frame->IsLeader());
  EXPECT_EQ(guest.frame->IsConfLocked(), 0);
  EXPECT_NE(chair.Seen(guest.Id()), nullptr);
  EXPECT_EQ(chair.frame->IsConfLocked(), 0);
}

TEST_F(ChairService, MeetingSettingsApplyWhatChanged) {
  JoinTwo();
  CDlgConfSet dlg(chair.frame.get(), chair.wnd.host.get());
  dlg.ShowSettings();
  EXPECT_EQ(dlg.ModeCombo()->currentIndex(), 0);
  EXPECT_EQ(dlg.Switch(CDlgConfSet::IDC_LOCK)->GetChecked(), 0);
  const bool publicBefore = dlg.Switch(CDlgConfSet::IDC_PUBLIC_CHAT)->GetChecked() != 0;
  dlg.Switch(CDlgConfSet::IDC_LOCK)->click();
  dlg.Switch(CDlgConfSet::IDC_PUBLIC_CHAT)->click();
  dlg.ModeCombo()->setCurrentIndex(1);
  dlg.OnApply();
  EXPECT_FALSE(dlg.isVisible());
  ASSERT_TRUE(PumpUntil([&] { return guest.frame->IsConfLocked() != 0; }));
  ASSERT_TRUE(PumpUntil([&] { return guest.Conf()->IsPublicChatAllowed() != publicBefore; }));
  ASSERT_TRUE(PumpUntil([&] { return g_nConfMode == 1 && chair.frame->IsConfLocked() != 0; }));
  // Shown again: the current values.
  dlg.ShowSettings();
  EXPECT_EQ(dlg.Switch(CDlgConfSet::IDC_LOCK)->GetChecked(), 1);
  EXPECT_EQ(dlg.ModeCombo()->currentIndex(), 1);
  dlg.Switch(CDlgConfSet::IDC_LOCK)->click();
  dlg.ModeCombo()->setCurrentIndex(0);
  dlg.OnApply();
  ASSERT_TRUE(PumpUntil([&] { return guest.frame->IsConfLocked() == 0 && g_nConfMode == 0; }));
}

TEST_F(ChairService, RollCallFetchesCountsAndExports) {
  JoinTwo();
  CDlgConfRollcall dlg(chair.frame.get(), chair.wnd.host.get());
  bool loaded = false;
  dlg.onLoaded = [&] { loaded = true; };
  dlg.Show(0);
  ASSERT_TRUE(PumpUntil([&] { return loaded; }));
  // Accounts chair and bob, plus the guest present now.
  EXPECT_EQ(dlg.Result().rows.size(), 3u);
  EXPECT_EQ(dlg.Result().present, 2);
  EXPECT_EQ(dlg.Result().absent, 1);
  EXPECT_EQ(dlg.List()->GetCount(), 3);
  EXPECT_EQ(dlg.PresentLabel()->GetWindowText(), GetLangText(3034) + ":2");
  dlg.FilterCombo()->setCurrentIndex(2);  // absent: from the stored rows
  ASSERT_EQ(dlg.List()->GetCount(), 1);
  EXPECT_EQ(dlg.List()->item(0)->text(), "bob");

  QTemporaryDir dir;
  const QString path = dir.filePath("rollcall.txt");
  CDlgConfRollcall::SetSaveChooser([&](QWidget*) { return path; });
  dlg.OnExport();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n1     bob             ") + GetLangText(2512) + "\r\n")) << text.toStdString();
  // A file that cannot be written is reported.
  CDlgConfRollcall::SetSaveChooser([&](QWidget*) { return dir.filePath("missing/rollcall.txt"); });
  dlg.OnExport();
  EXPECT_TRUE(PumpUntil([&] { return shownTexts.contains(GetLangText(2485)); }));
  CDlgConfRollcall::SetSaveChooser(nullptr);

  // For a participant who is not administrator the service refuses the query.
  CDlgConfRollcall refused(guest.frame.get(), guest.wnd.host.get());
  loaded = false;
  refused.onLoaded = [&] { loaded = true; };
  refused.Show(0);
  ASSERT_TRUE(PumpUntil([&] { return loaded; }));
  EXPECT_TRUE(PumpUntil([&] { return shownTexts.contains(GetLangText(2377)); }));
  EXPECT_EQ(refused.List()->GetCount(), 0);
}

TEST_F(ChairService, H323CallConnectsThroughTheGateway) {
  JoinTwo();
  QTemporaryDir dir;
  CDlgCallH323 dlg(chair.frame.get(), chair.wnd.host.get());
  dlg.Show(0);
  dlg.SetHistoryPath(dir.filePath("H323Record.ini"));
  // An address with more after it is refused and leaves no row.
  dlg.AddressEdit()->setText("10.1.2.3;x");
  dlg.OnCall();
  EXPECT_TRUE(PumpUntil([&] { return shownTexts.contains(GetLangText(2773)); }));
  EXPECT_EQ(dlg.History()->GetItemCount(), 1);
  EXPECT_FALSE(dlg.IsCalling());

  dlg.AddressEdit()->setText("10.1.2.3");
  dlg.OnCall();
  EXPECT_TRUE(dlg.IsCalling());
  EXPECT_FALSE(dlg.AddressEdit()->isEnabled());
  EXPECT_EQ(dlg.CallCaption(), GetLangText(2764));
  EXPECT_EQ(dlg.History()->GetItemText(1, 2), GetLangText(2770));
  // The terminal joins as a participant named by the address.
  ASSERT_TRUE(PumpUntil([&] { return chair.frame->FindUserByName("10.1.2.3"); }));
  dlg.OnTimer(TIMER_H323_POLL);
  EXPECT_FALSE(dlg.IsCalling());
  EXPECT_EQ(dlg.History()->GetItemText(1, 2), GetLangText(2746));
  EXPECT_EQ(dlg.CallCaption(), GetLangText(2761));
  const auto saved = LoadH323History(dir.filePath("H323Record.ini"));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].address, "10.1.2.3");
}

TEST_F(ChairService, H323CallTimesOutAndKeepsTwentyOneHistoryRows) {
  JoinTwo(kRoomNoH323);
  QTemporaryDir dir;
  CDlgCallH323 dlg(chair.frame.get(), chair.wnd.host.get());
  dlg.Show(0);
  dlg.SetHistoryPath(dir.filePath("H323Record.ini"));
  dlg.AddressEdit()->setText("10.0.0.1");
  dlg.OnCall();
  for (int i = 0; i < H323_POLL_LIMIT - 1; ++i) dlg.OnTimer(TIMER_H323_POLL);
  EXPECT_TRUE(dlg.IsCalling());
  dlg.OnTimer(TIMER_H323_POLL);
  EXPECT_FALSE(dlg.IsCalling());
  EXPECT_EQ(dlg.History()->GetItemText(1, 2), GetLangText(2749));
  // Clicking a history row fills the address; during a call it does not.
  dlg.OnListClick(1);
  EXPECT_EQ(dlg.AddressEdit()->text(), "10.0.0.1");
  // Calls and hang-ups: the list keeps the header and 21 history rows.
  for (int i = 2; i <= 23; ++i) {
    dlg.AddressEdit()->setText(QStringLiteral("10.0.0.%1").arg(i));
    dlg.OnCall();
    dlg.OnListClick(2);
    EXPECT_EQ(dlg.AddressEdit()->text(), GetLangText(2767) + QStringLiteral("10.0.0.%1").arg(i));
    dlg.OnCall();  // hang up
    EXPECT_EQ(dlg.History()->GetItemText(1, 2), GetLangText(2764));
  }
  EXPECT_EQ(dlg.History()->GetItemCount(), 22);
  EXPECT_EQ(dlg.History()->GetItemText(1, 0), "10.0.0.23");
  EXPECT_EQ(dlg.History()->GetItemText(21, 0), "10.0.0.3");
  EXPECT_EQ(LoadH323History(dir.filePath("H323Record.ini")).size(), 21u);
  // Deleting keeps the header; clearing writes an empty history.
  dlg.History()->SetItemSelected(0, true);
  dlg.OnDeleteRecord();
  EXPECT_EQ(dlg.History()->GetItemCount(), 22);
  dlg.OnClearRecords();
  EXPECT_EQ(dlg.History()->GetItemCount(), 1);
  EXPECT_TRUE(LoadH323History(dir.filePath("H323Record.ini")).empty());
}

TEST_F(ChairService, PasswordChangeThroughTheService) {
  JoinTwo();
  struct Case {
    QString oldPwd, newPwd, repeat;
    UINT localRefusal;  // 0: sent
    UINT answer;        // the service's answer shown afterwards
  };
  const Case cases[] = {
      {"chair-pw", "new-pw", "new-pw2", 1963, 0},
      {"wrong", "new-pw", "new-pw", 0, 1972},
      {"chair-pw", "new-pw", "new-pw", 0, 1966},
      {"new-pw", "chair-pw", "chair-pw", 0, 1966},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldPwd.toStdString() + "->" + c.newPwd.toStdString());
    chair.wnd.boxes.clear();
    shownTexts.clear();
    answer = [](CDlgPopMsg& box) { box.ClickOk(); };
    CDlgModUserPwd dlg(chair.Conf());
    dlg.Create();
    dlg.OldEdit()->setText(c.oldPwd);
    dlg.NewEdit()->setText(c.newPwd);
    dlg.RepeatEdit()->setText(c.repeat);
    dlg.ClickOk();
    if (c.localRefusal != 0) {
      EXPECT_TRUE(PumpUntil([&] { return shownTexts.contains(GetLangText(c.localRefusal)); }));
      continue;
    }
    ASSERT_TRUE(PumpUntil([&] { return !chair.wnd.boxes.empty(); }));
    EXPECT_EQ(chair.wnd.boxes.back().text, GetLangText(c.answer));
  }
  // A guest (no account) is told the change failed.
  CDlgModUserPwd dlg(guest.Conf());
  dlg.Create();
  dlg.OldEdit()->setText("a");
  dlg.NewEdit()->setText("b");
  dlg.RepeatEdit()->setText("b");
  dlg.ClickOk();
  ASSERT_TRUE(PumpUntil([&] { return !guest.wnd.boxes.empty(); }));
  EXPECT_EQ(guest.wnd.boxes.back().text, GetLangText(1975));
}

}  // namespace

namespace {

QImage Labelled(const QImage& img, const QString& label) {
  QImage out(img.width(), img.height() + 24, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 24, img);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, img.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, label);
  return out;
}

QImage OnGrey(const QImage& img) {
  QImage out(img.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(0xF3, 0xF3, 0xF3));
  QPainter(&out).drawImage(0, 0, img);
  return out;
}

// The chairman's dialogs and the row menu, filled from a real meeting, into
// contact_sheet_chairman.png in the build folder.
TEST_F(ChairService, ContactSheet) {
  JoinTwo();
  guest.Conf()->SendMediaState(3, 1, 2, 0, 2, 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byVideoMask == 3; }));
  std::vector<QImage> cells;

  chair.wnd.host->show();
  chair.Tree()->RightClickAt(chair.RowPoint(guest.Id()));
  ProcessPosted();
  cells.push_back(Labelled(OnGrey(chair.Tree()->ChairMenu()->Surface()), "chairman's menu"));
  chair.Tree()->HideHoverPopups();

  CDlgConfSet set(chair.frame.get(), chair.wnd.host.get());
  set.ShowSettings();
  ProcessPosted();
  cells.push_back(Labelled(set.grab().toImage(), "meeting settings"));
  set.hide();

  CDlgConfRollcall roll(chair.frame.get(), chair.wnd.host.get());
  bool loaded = false;
  roll.onLoaded = [&] { loaded = true; };
  roll.Show(0);
  ASSERT_TRUE(PumpUntil([&] { return loaded; }));
  ProcessPosted();
  cells.push_back(Labelled(roll.grab().toImage(), "roll call"));
  roll.hide();

  QTemporaryDir dir;
  CDlgCallH323 h323(chair.frame.get(), chair.wnd.host.get());
  h323.Show(0);
  h323.SetHistoryPath(dir.filePath("H323Record.ini"));
  h323.AddressEdit()->setText("10.1.2.3");
  h323.OnCall();
  ProcessPosted();
  cells.push_back(Labelled(h323.grab().toImage(), "H.323 call, calling"));
  h323.hide();

  g_ConfigManger.SetLanguage(1);
  CDlgModUserPwd pwd(chair.Conf(), chair.wnd.host.get());
  pwd.Create();
  pwd.OldEdit()->setText("secret");
  pwd.ShowWindow(SW_SHOW);
  ProcessPosted();
  cells.push_back(Labelled(pwd.grab().toImage(), "password change (en)"));
  set.ReloadTexts();
  set.ShowSettings();
  ProcessPosted();
  cells.push_back(Labelled(set.grab().toImage(), "meeting settings (en)"));
  set.hide();
  pwd.hide();
  g_ConfigManger.SetLanguage(0);

  int width = 0, height = 0;
  for (const QImage& c : cells) {
    width += c.width() + 16;
    height = std::max(height, c.height());
  }
  QImage sheet(width + 16, height + 32, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xDD, 0xDD, 0xDD));
  QPainter p(&sheet);
  int x = 16;
  for (const QImage& c : cells) {
    p.drawImage(x, 16, c);
    x += c.width() + 16;
  }
  p.end();
  ASSERT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_chairman.png")));
}

}  // namespace

namespace {

std::string Rec(WORD id) {
  return std::to_string(id);
}
bool Recorded(const fakes::Recorder& r, const std::string& call) {
  return std::find(r.calls.begin(), r.calls.end(), call) != r.calls.end();
}

TEST_F(ChairService, RowClicksOpenListsTheFloatingVideoAndTips) {
  JoinTwo();
  // Three cameras, the first two broadcast.
  guest.Conf()->SendMediaState(7, 1, 3, 0, 3, 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byVideoCount == 3; }));
  chair.Conf()->BroadcastVideo(guest.Id(), 1);
  chair.Conf()->BroadcastVideo(guest.Id() + 1, 1);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byBroadcastMask == 3; }));

  // The video icon offers the three channels to broadcast, the broadcast ones marked.
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id(), HOVER_VIDEO));
  chair.Tree()->FireChairTimer(104);
  CDlgPopSwitch* cast = chair.Tree()->BroadcastList();
  EXPECT_TRUE(cast->isVisible());
  EXPECT_EQ(cast->GetRowCount(), 3);
  cast->ShowPop(SW_HIDE);

  // The row offers only the channel not broadcast to view.
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->FireChairTimer(105);
  CDlgPopSwitch* view = chair.Tree()->ViewList();
  ASSERT_TRUE(view->isVisible());
  EXPECT_EQ(view->GetRowCount(), 1);
  EXPECT_TRUE(view->HasItem(3));
  EXPECT_FALSE(view->HasItem(1));
  // Choosing it opens channel 2 in the floating tile.
  chair.Tree()->OnPopSwitchSelect(1, 3);
  EXPECT_TRUE(Recorded(chair.rec, "Cycle.RemoveMediaID:" + Rec(guest.Id() + 2)));
  // Shown there, the same choice closes it.
  chair.wnd.tile.mediaId = static_cast<WORD>(guest.Id() + 2);
  chair.Tree()->OnPopSwitchSelect(1, 3);
  EXPECT_TRUE(Recorded(chair.rec, "Cycle.PushBack:" + Rec(guest.Id() + 2)));
  chair.wnd.tile.mediaId = 0;

  // Every channel broadcast: no list, the tip says the videos are open.
  chair.Conf()->BroadcastVideo(guest.Id() + 2, 1);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byBroadcastMask == 7; }));
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->FireChairTimer(105);
  EXPECT_EQ(chair.Tree()->GetTipText(), GetLangText(3118));
  g_dwTreeTipTick = 0;
  chair.Tree()->FireChairTimer(107);
  EXPECT_TRUE(chair.Tree()->TipPopup()->isVisible());
}

TEST_F(ChairService, TipForAParticipantWithoutVideoShowsOncePerFiveSeconds) {
  JoinTwo();
  // Neither has a camera.
  guest.Conf()->SendMediaState(0, 1, 0, 0, 1, 0);
  chair.Conf()->SendMediaState(0, 1, 0, 0, 1, 0);
  ASSERT_TRUE(PumpUntil([&] {
    return chair.Seen(guest.Id())->byVideoCount == 0 && chair.Seen(chair.Id())->byVideoCount == 0;
  }));
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id()));
  EXPECT_EQ(chair.Tree()->GetTipText(), GetLangText(3148));
  chair.Tree()->FireChairTimer(107);
  CDlgPopSwitch* tip = chair.Tree()->TipPopup();
  ASSERT_TRUE(tip->isVisible());
  tip->ShowPop(SW_HIDE);
  // The same row again at once: the tip stays away.
  chair.Tree()->ClickAt(chair.RowPoint(guest.Id()));
  chair.Tree()->FireChairTimer(107);
  EXPECT_FALSE(tip->isVisible());
  // Another participant's tip is not held back.
  chair.Tree()->ClickAt(chair.RowPoint(chair.Id()));
  chair.Tree()->FireChairTimer(107);
  EXPECT_TRUE(tip->isVisible());
}

TEST_F(ChairService, AnOrdinaryParticipantOpensOnlyHisOwnVideo) {
  JoinTwo();
  guest.Conf()->SendMediaState(1, 1, 1, 0, 1, 0);
  chair.Conf()->SendMediaState(1, 1, 1, 0, 1, 0);
  ASSERT_TRUE(PumpUntil([&] {
    return guest.Seen(guest.Id())->byVideoMask == 1 && guest.Seen(chair.Id())->byVideoMask == 1;
  }));
  // Every click of his is a row click: another's row does nothing.
  guest.Tree()->ClickAt(guest.RowPoint(chair.Id()));
  EXPECT_FALSE(Recorded(guest.rec, "Cycle.RemoveMediaID:" + Rec(chair.Id())));
  EXPECT_EQ(guest.Conf()->FindPendingVideo(chair.Id()), false);
  // His own row opens his own video in the floating tile.
  guest.Tree()->ClickAt(guest.RowPoint(guest.Id()));
  EXPECT_TRUE(Recorded(guest.rec, "Cycle.RemoveMediaID:" + Rec(guest.Id())));
}

}  // namespace

namespace {

// What each way of taking the panel off the screen does to the video its tree
// opened in the floating tile: a minimise of the meeting window (its docked
// panel told of it as a spontaneous hide) keeps it; the panel's own hide,
// width 0, the chat tab and any hide of the floating panel close it.
struct PanelAway {
  const char* what;
  bool floating;
  std::function<void()> act;
  bool closes;
};

TEST_F(ChairService, TheTreesVideoOutlivesAMinimiseOfTheWindowOnlyWhileThePanelIsDocked) {
  JoinTwo();
  guest.Conf()->SendMediaState(1, 1, 1, 0, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.Seen(guest.Id())->byVideoMask == 1; }));
  CDlgUserList* panel = chair.wnd.panel;
  QWidget* window = chair.wnd.host.get();
  auto minimise = [window]() { window->setWindowState(Qt::WindowMinimized); };
  const PanelAway cases[] = {
      {"the window minimised", false, minimise, false},
      {"the window minimised twice", false,
       [window]() {
         window->setWindowState(Qt::WindowMinimized);
         window->setWindowState(Qt::WindowNoState);
         window->setWindowState(Qt::WindowMinimized);
       },
       false},
      {"the panel hidden", false, [panel]() { panel->hide(); }, true},
      {"the panel's width 0", false, [panel]() { panel->resize(0, panel->height()); }, true},
      {"the chat tab", false, [panel]() { panel->OnBnClickedChat(); }, true},
      {"the floating panel minimised with the window", true,
       [panel]() { panel->setWindowState(Qt::WindowMinimized); }, true},
      {"the floating panel hidden at the window's minimise", true,
       [window, panel]() {
         window->setWindowState(Qt::WindowMinimized);
         panel->hide();
       },
       true},
  };
  const std::string closed = "Cycle.PushBack:" + Rec(guest.Id());
  for (const PanelAway& c : cases) {
    SCOPED_TRACE(c.what);
    window->setWindowState(Qt::WindowNoState);
    window->show();
    panel->SetFloating(c.floating);
    panel->setWindowState(Qt::WindowNoState);
    panel->setGeometry(0, 0, 320, 700);
    panel->show();
    panel->OnBnClickedMembers();
    ASSERT_TRUE(panel->isVisible());
    chair.wnd.tile.mediaId = guest.Id();
    chair.rec.Clear();
    c.act();
    EXPECT_EQ(Recorded(chair.rec, closed), c.closes) << chair.rec.Dump();
    if (c.closes) continue;
    // Back with the window: the docked panel is there and the video still open.
    window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(Recorded(chair.rec, closed)) << chair.rec.Dump();
  }
  chair.wnd.tile.mediaId = 0;
  panel->SetFloating(false);
}

}  // namespace
