// Voice groups through the meeting service: an administrator creates a group
// and puts two participants in; they get the floor and hear each other while
// an outsider does not; a command from somebody who is neither administrator
// nor the group's creator is ignored; a member taken out leaves; dismissing
// frees everybody.
#include "ChatTestSupport.h"
#include "Common/AppInfo.h"
#include "chat_share/ChatRules.h"
#include "chat_share/DlgMgrChatGroup.h"
#include "chat_share/VoiceGroupRules.h"
#include "conference/PeerCommands.h"
#include "ui/ComboBoxXP.h"

using namespace ctest;
using namespace kz::chat;

namespace {

DWORD GroupOf(Member& seenBy, WORD userId) {
  auto data = seenBy.frame->GetConfManager()->GetUserPrivateData(userId);
  return data ? data->dwGroupID : 0xFFFFFFFF;
}

BYTE SpeakOf(Member& seenBy, WORD userId) {
  auto u = seenBy.frame->GetUserItem(userId);
  return u ? u->bySpeakState : 0xFF;
}

bool HasSysMsg(Member& m, int textId) {
  const auto& msgs = m.window.SysView().sysMsgs;
  return std::find(msgs.begin(), msgs.end(), GetLangText(textId)) != msgs.end();
}

std::string Calls(WORD id, const char* what) {
  return std::string(what) + ":" + std::to_string(id);
}

// A member's voice reaches the listener along either of two paths, both
// ending in a receiver on the listener's own media object: the member's floor
// arriving when the listener already knows they share the group, or the
// listener's own joining finding the member already holding the floor. Which
// one it is depends on the order the service's updates come in.
bool Hears(const Member& listener, WORD speaker) {
  const auto& calls = listener.rec.calls;
  for (const char* path : {"RecvMedia", "AddAudioSource"})
    if (std::find(calls.begin(), calls.end(), Calls(speaker, path)) != calls.end()) return true;
  return false;
}

class VoiceGroups : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    ResetGroupIdCounter();
    saved = g_nMaxSpeakers;
    g_nMaxSpeakers = 8;
  }
  void TearDown() override {
    g_nMaxSpeakers = saved;
    ChatTest::TearDown();
  }
  WORD saved = 0;
};

TEST(VoiceGroupRules, IdsAndChecks) {
  ResetGroupIdCounter();
  EXPECT_EQ(NewGroupId(0x0123), 0x01238001u);
  EXPECT_EQ(NewGroupId(0x0123), 0x01238002u);
  EXPECT_EQ(NewGroupId(0x0040), 0x00408003u);
  EXPECT_EQ(EnumGroupIds({{1, 0, 0}, {2, 7, 0}, {3, 5, 0}, {4, 7, 0}}), (std::vector<DWORD>{7, 5}));
  const struct {
    const char* name;
    bool selected;
    int ticked, members, alreadySpeaking, speakers, max;
    int result;
  } joins[] = {
      {"no group", false, 2, 0, 0, 0, 8, IDS_GROUP_NONE_SELECTED},
      {"nobody ticked", true, 0, 2, 0, 0, 8, IDS_GROUP_NONE_TICKED},
      {"one into an empty group", true, 1, 0, 0, 0, 8, IDS_GROUP_TOO_FEW},
      {"seven into a group of two", true, 7, 2, 0, 0, 8, IDS_GROUP_TOO_MANY},
      {"six into a group of two", true, 6, 2, 0, 0, 8, 0},
      {"speaker limit, one already speaks", true, 2, 0, 1, 3, 4, 0},
      {"speaker limit reached", true, 2, 0, 0, 3, 4, IDS_GROUP_SPEAKER_LIMIT},
  };
  for (const auto& c : joins) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckJoin(c.selected, c.ticked, c.members, c.alreadySpeaking, c.speakers, c.max), c.result);
  }
  EXPECT_EQ(CheckLeave(4, 0), LeaveStep::RefuseNoneTicked);
  EXPECT_EQ(CheckLeave(4, 2), LeaveStep::SendLeave);
  EXPECT_EQ(CheckLeave(3, 2), LeaveStep::AskDismissWhole);
}

// The voice-group window a participant's meeting window holds, left open,
// follows every group change the service reports, whoever made it; what the
// user is choosing there (the group shown, his ticks) stays.
TEST_F(VoiceGroups, AnOpenWindowFollowsGroupChangesMadeElsewhere) {
  auto service = StartService();
  Member chair(service->Port(), "chair", "chair-pw", CS_LOGIN_ACCOUNT);
  Member bob(service->Port(), "bob");
  Member carol(service->Port(), "carol");
  Member dave(service->Port(), "dave");
  ASSERT_TRUE(chair.joined && bob.joined && carol.joined && dave.joined);
  ASSERT_TRUE(PumpUntil([&] { return dave.frame->GetConfManager()->GetUserCount() == 4; }));
  CDlgMgrChatGroup watching;
  watching.SetMainFrame(dave.frame.get());
  watching.Create();
  dave.window.chatGroup = &watching;
  watching.ShowDlg();
  ASSERT_EQ(watching.FreeList()->count(), 4);
  CDlgMgrChatGroup::Tick(watching.FreeList(), dave.Id());

  CDlgMgrChatGroup dlg;
  dlg.SetMainFrame(chair.frame.get());
  dlg.Create();
  dlg.ShowDlg();
  dlg.OnBnClickedCreate();
  const DWORD group = dlg.GroupBox()->itemData(0).toUInt();
  for (WORD id : {bob.Id(), carol.Id()}) CDlgMgrChatGroup::Tick(dlg.FreeList(), id);
  dlg.OnBnClickedJoin();
  auto listed = [](QListWidget* list) {
    std::vector<WORD> ids;
    for (int i = 0; i < list->count(); ++i)
      ids.push_back(static_cast<WORD>(list->item(i)->data(Qt::UserRole).toUInt()));
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  ASSERT_TRUE(PumpUntil([&] { return watching.MembersList()->count() == 2; }));
  ASSERT_EQ(watching.GroupBox()->count(), 1);
  EXPECT_EQ(watching.GroupBox()->itemData(0).toUInt(), group);
  std::vector<WORD> members{bob.Id(), carol.Id()}, free{chair.Id(), dave.Id()};
  std::sort(members.begin(), members.end());
  std::sort(free.begin(), free.end());
  EXPECT_EQ(listed(watching.MembersList()), members);
  EXPECT_EQ(listed(watching.FreeList()), free);
  for (int i = 0; i < watching.FreeList()->count(); ++i) {
    QListWidgetItem* item = watching.FreeList()->item(i);
    EXPECT_EQ(item->checkState() == Qt::Checked, item->data(Qt::UserRole).toUInt() == dave.Id());
  }
  // Bob leaves by himself, and carol, left alone, follows: the open window
  // ends with no group and everybody free.
  bob.frame->LeaveVoiceGroup();
  ASSERT_TRUE(PumpUntil([&] { return watching.FreeList()->count() == 4; }));
  EXPECT_EQ(watching.GroupBox()->count(), 0);
  EXPECT_EQ(watching.MembersList()->count(), 0);
  dave.window.chatGroup = nullptr;
}

TEST_F(VoiceGroups, CreateJoinHearLeaveDismissThroughTheService) {
  auto service = StartService();
  Member chair(service->Port(), "chair", "chair-pw", CS_LOGIN_ACCOUNT);
  Member bob(service->Port(), "bob");
  Member carol(service->Port(), "carol");
  Member dave(service->Port(), "dave");
  ASSERT_TRUE(chair.joined && bob.joined && carol.joined && dave.joined);
  ASSERT_TRUE(chair.frame->IsAdmin());
  ASSERT_TRUE(PumpUntil([&] { return chair.frame->GetConfManager()->GetUserCount() == 4; }));

  CDlgMgrChatGroup dlg;
  dlg.SetMainFrame(chair.frame.get());
  dlg.Create();
  dlg.ShowDlg();
  EXPECT_EQ(dlg.FreeList()->count(), 4);
  // One new empty group at a time; its id carries the creator.
  dlg.OnBnClickedCreate();
  dlg.OnBnClickedCreate();
  ASSERT_EQ(dlg.GroupBox()->count(), 1);
  const DWORD group = dlg.GroupBox()->itemData(0).toUInt();
  EXPECT_EQ(group, (static_cast<DWORD>(chair.Id()) << 16) | 0x8001u);
  // One participant alone is no group.
  CDlgMgrChatGroup::Tick(dlg.FreeList(), bob.Id());
  dlg.OnBnClickedJoin();
  EXPECT_TRUE(
      chair.rec.Has("PopMsg:" + GetLangText(1).toStdString() + "|" + GetLangText(2158).toStdString()));

  CDlgMgrChatGroup::Tick(dlg.FreeList(), carol.Id());
  dlg.OnBnClickedJoin();
  for (Member* m : {&chair, &bob, &carol, &dave}) {
    ASSERT_TRUE(PumpUntil([&] { return GroupOf(*m, bob.Id()) == group && GroupOf(*m, carol.Id()) == group; }))
        << m->Id();
  }
  ASSERT_TRUE(PumpUntil([&] { return SpeakOf(chair, bob.Id()) == 2 && SpeakOf(chair, carol.Id()) == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return HasSysMsg(bob, 2170) && HasSysMsg(carol, 2170); }));
  dlg.Refresh();
  EXPECT_EQ(dlg.MembersList()->count(), 2);
  EXPECT_EQ(dlg.FreeList()->count(), 2);
  // The window with one group, for a look.
  CDlgMgrChatGroup::Tick(dlg.FreeList(), dave.Id());
  ptest::ProcessPosted();
  EXPECT_TRUE(dlg.grab().toImage().save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_voice_groups.png")));
  CDlgMgrChatGroup::Tick(dlg.FreeList(), dave.Id(), false);

  // The members hear each other; the outsider hears neither.
  ASSERT_TRUE(PumpUntil([&] { return Hears(bob, carol.Id()) && Hears(carol, bob.Id()); }));
  EXPECT_FALSE(Hears(dave, bob.Id()));
  EXPECT_FALSE(Hears(dave, carol.Id()));

  // Dave is neither administrator nor creator: his leave command is ignored.
  // His chat line after it shows that bob has handled it.
  dave.frame->GetConfManager()->Transmit(bob.Id(), SUBCOMMAND_VOICEGROUPLEAVE, nullptr, 0);
  dave.window.SelectTarget(CHAT_TARGET_ALL);
  dave.window.Send("marker");
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage("marker"); }));
  EXPECT_EQ(GroupOf(bob, bob.Id()), group);
  EXPECT_FALSE(HasSysMsg(bob, 2173));

  // Dave joins too; bob is taken out of the three and leaves by himself.
  dlg.Refresh();
  CDlgMgrChatGroup::Tick(dlg.FreeList(), dave.Id());
  dlg.OnBnClickedJoin();
  ASSERT_TRUE(PumpUntil([&] { return GroupOf(chair, dave.Id()) == group; }));
  dlg.Refresh();
  ASSERT_EQ(dlg.MembersList()->count(), 3);
  CDlgMgrChatGroup::Tick(dlg.MembersList(), bob.Id());
  dlg.OnBnClickedLeave();
  ASSERT_TRUE(PumpUntil([&] { return GroupOf(chair, bob.Id()) == 0 && HasSysMsg(bob, 2173); }));
  auto bobData = bob.frame->GetConfManager()->GetUserPrivateData(bob.Id());
  ASSERT_TRUE(bobData);
  EXPECT_EQ(bobData->dwPrevGroupID, group);
  // The others stop hearing him through the group.
  ASSERT_TRUE(PumpUntil([&] { return carol.rec.Has(Calls(bob.Id(), "RemoveAudioSource")); }));

  // Dismissing frees the rest.
  dlg.Refresh();
  chair.window.boxes.clear();
  dlg.OnBnClickedDismiss();
  ASSERT_EQ(chair.window.boxes.size(), 1u);
  chair.window.boxes.back().onClosed(IDOK);
  ASSERT_TRUE(PumpUntil([&] { return GroupOf(chair, carol.Id()) == 0 && GroupOf(chair, dave.Id()) == 0; }));
  ASSERT_TRUE(PumpUntil([&] { return HasSysMsg(carol, 2173) && HasSysMsg(dave, 2173); }));
  dlg.Refresh();
  EXPECT_EQ(dlg.GroupBox()->count(), 0);
  EXPECT_EQ(dlg.FreeList()->count(), 4);
}

// The two arrival orders, each forced: bob is put in first and carol only
// once she has handled his floor, so she learns he speaks before she is in
// his group, while he learns her group before she speaks. Both hear each other.
TEST_F(VoiceGroups, MembersHearEachOtherWhicheverUpdateArrivesFirst) {
  auto service = StartService();
  Member chair(service->Port(), "chair", "chair-pw", CS_LOGIN_ACCOUNT);
  Member bob(service->Port(), "bob");
  Member carol(service->Port(), "carol");
  ASSERT_TRUE(chair.joined && bob.joined && carol.joined);
  ASSERT_TRUE(PumpUntil([&] { return carol.frame->GetConfManager()->GetUserCount() == 3; }));
  const DWORD group = NewGroupId(chair.Id());

  chair.frame->JoinVoiceGroup(bob.Id(), group);
  // The service keeps one sender's order: carol shows chair's chat line only
  // after she has handled bob's group and floor, which came before it.
  chair.window.SelectTarget(CHAT_TARGET_ALL);
  chair.window.Send("bob speaks");
  ASSERT_TRUE(PumpUntil(
      [&] { return carol.window.HasMessage("bob speaks") && bob.window.HasMessage("bob speaks"); }));
  ASSERT_EQ(SpeakOf(carol, bob.Id()), 2);
  ASSERT_EQ(GroupOf(carol, carol.Id()), 0u);
  EXPECT_FALSE(Hears(carol, bob.Id()));

  chair.frame->JoinVoiceGroup(carol.Id(), group);
  ASSERT_TRUE(PumpUntil([&] { return HasSysMsg(carol, 2170); }));
  EXPECT_TRUE(Hears(carol, bob.Id()));
  ASSERT_TRUE(PumpUntil([&] { return Hears(bob, carol.Id()); }));
  EXPECT_FALSE(Hears(chair, bob.Id()));
  EXPECT_FALSE(Hears(chair, carol.Id()));
}

}  // namespace
