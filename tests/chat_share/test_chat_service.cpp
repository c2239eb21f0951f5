// Chat between real controllers through the meeting service: both ways in
// Chinese and English, Enter sending a moment later, a private message not
// seen by a third participant, targets following joins and leaves.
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
  // A blank typed there stays in the box; Enter breaks no line and sends a
  // moment later; the pasted line feed is folded to a blank.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(bob.Chat()->InputBox(), &space);
  EXPECT_EQ(bob.Chat()->InputBox()->toPlainText(), QStringLiteral(" "));
  bob.Chat()->InputBox()->setPlainText(reply);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(bob.Chat()->InputBox(), &enter);
  EXPECT_EQ(bob.Chat()->InputBox()->toPlainText(), reply);
  const QString folded = QStringLiteral("Hello alice, line one line two");
  ASSERT_TRUE(PumpUntil([&] { return alice.window.HasMessage(folded) && carol.window.HasMessage(folded); }));
  EXPECT_TRUE(bob.window.HasMessage(folded));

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
  EXPECT_EQ(carol.window.Messages().size(), 3u);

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
  EXPECT_TRUE(alice.rec.Has("PopMsg:" + GetLangText(1).toStdString() + "|" + GetLangText(3106).toStdString()));
  // The longest allowed text goes through whole.
  const QString longest(998, QChar('y'));
  alice.window.Send(longest);
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage(longest); }));
}

}  // namespace
