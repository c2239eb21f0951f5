// Renders the chat tab of two participants after a conversation in Chinese
// and English (public, private, a long wrapped message, a notice, a long
// name) into contact_sheet_chat.png in the build folder.
#include <QPainter>

#include "ChatTestSupport.h"
#include "chat_share/ChatRules.h"
#include "participants/DlgUserList.h"

using namespace ctest;
using kz::chat::CHAT_TARGET_ALL;

namespace {

// Puts img unscaled under a 24-pixel strip and writes the label into the strip's top 22 rows. The
// width stays that of img, so text wider than img.width() - 8 is clipped.
QImage Labelled(const QImage& img, const QString& label) {
  QImage out(img.width(), img.height() + 24, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setPen(Qt::black);
  p.drawText(QRect(4, 0, img.width() - 8, 22), Qt::AlignLeft | Qt::AlignVCenter, label);
  p.drawImage(0, 24, img);
  return out;
}

TEST_F(ChatTest, ContactSheetOfTheChatPanel) {
  auto service = StartService();
  Member alice(service->Port(), "alice");
  Member bob(service->Port(), QStringLiteral("王小明-市场部销售经理Manager"));
  // Both target lists must be filled before anything is sent: the receive rule shows nothing while
  // the receiver's list is empty.
  ASSERT_TRUE(PumpUntil([&] { return alice.Chat()->TargetBox()->count() == 3 && bob.Chat()->TargetBox()->count() == 3; }));
  for (Member* m : {&alice, &bob}) {
    m->window.host->resize(320, 640);
    m->window.panel->setGeometry(0, 0, 320, 640);
    m->window.host->show();
    m->window.panel->ShowPanel(SW_SHOW);
    m->window.panel->OnBnClickedChat();
  }
  alice.window.SelectTarget(CHAT_TARGET_ALL);
  bob.window.SelectTarget(CHAT_TARGET_ALL);
  const QString lines[] = {
      QStringLiteral("大家好，今天讨论第三季度的计划。"),
      QStringLiteral("Good morning! The slides are in the shared folder."),
      QStringLiteral("好的，我先介绍一下市场部的情况，然后请销售部补充。这一段文字比较长，需要换行显示在聊天气泡里面。"),
      QStringLiteral("OK"),
      QString::fromUtf8("Great \xf0\x9f\x91\x8d \xf0\x9f\x8e\x89"),
      QStringLiteral("这一条消息很长。").repeated(12),
  };
  int sent = 0;
  for (const QString& line : lines) {
    // Even lines go from alice to bob, odd ones back. Waiting for each to arrive before sending
    // the next keeps the conversation in the same order on both sides.
    Member& from = sent % 2 == 0 ? alice : bob;
    Member& to = sent % 2 == 0 ? bob : alice;
    from.window.Send(line);
    ASSERT_TRUE(PumpUntil([&] { return to.window.HasMessage(line); }));
    ++sent;
  }
  // A user's entry carries the user id as item data, so this switches alice from public to private
  // sending.
  alice.window.SelectTarget(bob.Id());
  const QString secret = QStringLiteral("私聊：会后留一下 please stay after the meeting");
  alice.window.Send(secret);
  ASSERT_TRUE(PumpUntil([&] { return bob.window.HasMessage(secret); }));
  bob.Chat()->AddNoticeMsg(QStringLiteral("管理员播放了掌声 Applause"));
  // Typed but not sent, so the picture also shows a filled input box.
  alice.Chat()->InputBox()->setPlainText(QStringLiteral("正在输入 typing..."));
  ptest::ProcessPosted();

  const QImage a = Labelled(alice.window.panel->grab().toImage(), "alice: sent, received, private to bob");
  const QImage b = Labelled(bob.window.panel->grab().toImage(), "bob: received private, notice");
  // The 12 spare columns form the gap between the panels, and the sheet takes the taller one's
  // height.
  QImage sheet(a.width() + b.width() + 12, std::max(a.height(), b.height()), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(200, 200, 200));
  QPainter p(&sheet);
  p.drawImage(0, 0, a);
  p.drawImage(a.width() + 12, 0, b);
  p.end();
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_chat.png");
  ASSERT_TRUE(sheet.save(path));
  // Both panels carry their bubbles.
  EXPECT_GE(alice.window.Messages().size(), 5u);
  // Messages() skips notices and time lines, so the applause notice does not count towards the
  // five; six public texts and one private one were sent.
  EXPECT_GE(bob.window.Messages().size(), 5u);
}

}  // namespace
