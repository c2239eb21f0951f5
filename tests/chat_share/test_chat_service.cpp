// Chat between real controllers through the meeting service: both ways in
// Chinese and English, Enter sending the text as it stands, a private message
// not seen by a third participant, targets following joins and leaves under
// one rule whatever the order of joining.
#include <QKeyEvent>

#include "ChatTestSupport.h"
#include "chat_share/ChatRules.h"
#include "participants/DlgUserList.h"
#include "ui/JVGdiBtn.h"

using namespace ctest;
using kz::chat::CHAT_TARGET_ADMINS;
using kz::chat::CHAT_TARGET_ALL;

namespace {

std::vector<DWORD> TargetData(CDlgChat* chat) {
  std::vector<DWORD> out;
  for (int i = 0; i < chat->TargetBox()->count(); ++i) out.push_back(chat->TargetBox()->itemData(i).toUInt());
  return out;
}

TEST_F(ChatTest, ChatBothWaysAndAPrivateMessageNotSeenByAThird) {
  auto service = StartService();
  Member alice(service->Port(), "alice");
  Member bob(service->Port(), "bob");
  Member carol(service->Port(), "carol");
  ASSERT_TRUE(alice.joined && bob.joined && carol.joined);

  // Everybody, the administrators, then the other two (joins add them).
  for (Member* m : {&alice, &bob, &carol}) {
    ASSERT_TRUE(PumpUntil([&] { return m->Chat()->TargetBox()->count() == 4; })) << m->Id();
    const std::vector<DWORD> t = TargetData(m->Chat());
    EXPECT_EQ(t[0], CHAT_TARGET_ALL);
    EXPECT_EQ(t[1], CHAT_TARGET_ADMINS);
    EXPECT_EQ(std::count(t.begin(), t.end(), m->Id()), 0);
  }

  // Alice to everybody in Chinese; bob answers in English by Enter.
  alice.window.SelectTarget(CHAT_TARGET_ALL);
  const QString hello = QStringLiteral("大家好，今天的会议开始了");
  alice.window.Send(hello);
  EXPECT_TRUE(alice.window.HasMessage(hello));
  EXPECT_TRUE(alice.Chat()->InputBox()->toPlainText().isEmpty());
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage(hello) && carol.window.HasMessage(hello); }));
  CDlgChatData* got = bob.window.Messages().back();
  EXPECT_EQ(got->Header(), QStringLiteral("alice"));
  EXPECT_EQ(got->SenderId(), alice.Id());
  EXPECT_FALSE(got->IsOwn());
  EXPECT_FALSE(got->IsPrivate());
  // The first message of the meeting came after a time line.
  ASSERT_FALSE(bob.window.Canvas()->Bubbles().empty());
  EXPECT_TRUE(bob.window.Canvas()->Bubbles().front()->IsNotice());

  bob.window.SelectTarget(CHAT_TARGET_ALL);
  const QString reply = QStringLiteral("Hello alice, line one\nline two");
  bob.window.host->show();
  bob.window.panel->OnBnClickedChat();
  bob.window.host->activateWindow();
  bob.Chat()->InputBox()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bob.Chat()->InputBox(); }));
  // A blank typed there stays in the box; Enter breaks no line and sends the
  // text as it stands; the pasted line feed is folded to a blank.
  auto type = [&](const QString& text) {
    for (QChar c : text) {
      QKeyEvent key(QEvent::KeyPress, c == ' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
      QApplication::sendEvent(bob.Chat()->InputBox(), &key);
    }
  };
  auto enter = [&] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(bob.Chat()->InputBox(), &key);
  };
  type(QStringLiteral(" "));
  EXPECT_EQ(bob.Chat()->InputBox()->toPlainText(), QStringLiteral(" "));
  bob.Chat()->InputBox()->setPlainText(reply);
  enter();
  EXPECT_TRUE(bob.Chat()->InputBox()->toPlainText().isEmpty());
  const QString folded = QStringLiteral("Hello alice, line one line two");
  ASSERT_TRUE(PumpUntil([&] { return alice.window.HasMessage(folded) && carol.window.HasMessage(folded); }));
  EXPECT_TRUE(bob.window.HasMessage(folded));
  // Two messages typed at once, with no turn of the event loop between them,
  // arrive as the two that were typed.
  const size_t before = alice.window.Messages().size();
  type(QStringLiteral("first one"));
  enter();
  type(QStringLiteral("second"));
  enter();
  ASSERT_TRUE(PumpUntil([&] { return alice.window.HasMessage(QStringLiteral("second")); }));
  ASSERT_EQ(alice.window.Messages().size(), before + 2);
  EXPECT_EQ(alice.window.Messages()[before]->Text(), QStringLiteral("first one"));

  // Alice to bob alone: bob sees it as private, carol never.
  alice.window.SelectTarget(bob.Id());
  const QString secret = QStringLiteral("只给你 only for you");
  alice.window.Send(secret);
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage(secret); }));
  EXPECT_TRUE(bob.window.Messages().back()->IsPrivate());
  const CDlgChatData* own = alice.window.Messages().back();
  EXPECT_TRUE(own->IsOwn());
  EXPECT_EQ(own->Header(), GetLangText(2863) + " " + GetLangText(2860) + " bob");
  // Carol gets everything that follows, so the private one is not on its way.
  alice.window.SelectTarget(CHAT_TARGET_ALL);
  alice.window.Send(QStringLiteral("after"));
  ASSERT_TRUE(PumpUntil([&] { return carol.window.HasMessage(QStringLiteral("after")); }));
  EXPECT_FALSE(carol.window.HasMessage(secret));
  EXPECT_EQ(carol.window.Messages().size(), 5u);  // hello, the reply, the two typed at once, after

  // The reply button selects the sender; a leaver's entry goes.
  bob.window.SelectTarget(CHAT_TARGET_ALL);
  ASSERT_NE(bob.window.Messages().back()->ReplyButton(), nullptr);
  bob.window.Messages().back()->ReplyButton()->click();
  EXPECT_EQ(bob.Chat()->TargetBox()->currentData().toUInt(), alice.Id());
  const WORD carolId = carol.Id();
  bob.window.SelectTarget(carolId);
  carol.frame->StopWork();
  ASSERT_TRUE(PumpUntil([&] { return TargetData(bob.Chat()).size() == 3; }));
  const std::vector<DWORD> left = TargetData(bob.Chat());
  EXPECT_EQ(std::count(left.begin(), left.end(), carolId), 0);
  EXPECT_EQ(bob.Chat()->TargetBox()->currentIndex(), 0);
}

// Whom a participant may pick alone follows the room's rule, the same for
// those present when he came and for those who came after him.
TEST_F(ChatTest, PrivateTargetsFollowTheRoomRuleWhateverTheJoinOrder) {
  struct Case {
    const char* name;
    BYTE shareFlags;  // bit 7: private chat allowed by the room's configuration
    bool others;      // each can pick the other two
  } cases[] = {{"private chat on", 0x80, true}, {"private chat off", 0x00, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CServiceConfig config;
    std::string error;
    ASSERT_TRUE(
        CServiceConfig::Load(KZ_SOURCE_DIR "/tests/conference/conference-service.ini", config, error));
    for (auto& room : config.rooms)
      if (room.id == 100) room.config.byShareFlags = c.shareFlags;
    CMeetingService service(std::move(config));
    ASSERT_TRUE(service.Start(0));
    Member alice(service.Port(), "alice");
    Member bob(service.Port(), "bob");
    Member carol(service.Port(), "carol");
    ASSERT_TRUE(alice.joined && bob.joined && carol.joined);
    // Everybody has seen the last join once carol's chat reached the first two.
    carol.window.SelectTarget(CHAT_TARGET_ALL);
    carol.window.Send(QStringLiteral("here"));
    ASSERT_TRUE(PumpUntil([&] {
      return alice.window.HasMessage(QStringLiteral("here")) && bob.window.HasMessage(QStringLiteral("here"));
    }));
    for (Member* m : {&alice, &bob, &carol}) {
      const std::vector<DWORD> t = TargetData(m->Chat());
      for (Member* other : {&alice, &bob, &carol}) {
        if (other == m) continue;
        EXPECT_EQ(std::count(t.begin(), t.end(), other->Id()), c.others ? 1 : 0)
            << m->Id() << " picking " << other->Id();
      }
    }
  }
}

TEST_F(ChatTest, TooLongTextIsKeptAndNothingIsSent) {
  auto service = StartService();
  Member alice(service->Port(), "alice");
  Member bob(service->Port(), "bob");
  ASSERT_TRUE(PumpUntil([&] { return alice.Chat()->TargetBox()->count() == 3; }));
  alice.window.SelectTarget(CHAT_TARGET_ALL);
  const QString tooLong(999, QChar('x'));
  alice.window.Send(tooLong);
  EXPECT_EQ(alice.Chat()->InputBox()->toPlainText(), tooLong);
  EXPECT_TRUE(alice.window.Messages().empty());
  EXPECT_TRUE(
      alice.rec.Has("PopMsg:" + GetLangText(1).toStdString() + "|" + GetLangText(3106).toStdString()));
  // The longest allowed text goes through whole.
  const QString longest(998, QChar('y'));
  alice.window.Send(longest);
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage(longest); }));
}

}  // namespace
