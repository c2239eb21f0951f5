// The notice dialog between controllers through the real meeting-service: an
// administrator's notice reaches the others' dialogs and strips, his own
// dialog changes state only on the room's echo, and a participant who is
// neither administrator nor presenter cannot publish one.
#include <gtest/gtest.h>

#include "Common/ConfigManger.h"
#include "Common/StringConvert.h"
#include "RoomCtlTestSupport.h"
#include "conference/ConfFixture.h"
#include "conference/ConfManager.h"
#include "conference/Fakes.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "roomctl/DlgHouselamp.h"
#include "roomctl/NoticeEdit.h"
#include "support/ServiceClient.h"
#include "support/ServiceRoom.h"

using fakes::PumpUntil;

namespace {

using roomtest::StartService;

// The meeting window stand-in hands out a real notice dialog.
class Window : public fakes::FakeMainWindow {
 public:
  using FakeMainWindow::FakeMainWindow;
  kz::views::IHouselampView* GetHouselampDlg() override { return lamp; }
  kz::views::IHouselampView* lamp = nullptr;
};

struct Client : roomtest::ServiceClient<Window> {
  explicit Client(WORD port) : ServiceClient(port) {
    kz::roomctl::BindFrame(host, frame.get());
    host.setBulletinText = [this](const QString& t) { strip << t; };
    lamp = std::make_unique<CDlgHouselamp>(nullptr, &host);
    wnd.lamp = lamp.get();
  }
  ~Client() {
    Close();
    wnd.lamp = nullptr;
  }
  void Publish(const QString& text) {
    lamp->Edit()->setText(text);
    lamp->OnPublish();
  }

  kz::roomctl::CRoomCtlHost host;
  std::unique_ptr<CDlgHouselamp> lamp;
  QStringList strip;
};

class NoticeThroughService : public ui1test::ToolkitTest {};

}  // namespace

TEST_F(NoticeThroughService, PublishAndCancelReachTheOtherControllerAndAParticipantIsRefused) {
  auto service = StartService();
  Client chair(service->Port()), bob(service->Port());
  ASSERT_EQ(chair.Join(100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  ASSERT_TRUE(chair.frame->IsAdmin());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  ASSERT_FALSE(bob.frame->IsAdmin());
  ASSERT_FALSE(bob.frame->IsLeader());
  ASSERT_TRUE(PumpUntil([&] { return chair.wnd.userList.listed.count(bob.Id()) == 1; }));

  // Full field of mixed text: 100 characters, within the GBK field whole.
  const QString notice = QString(90, QChar(0x4F1A)) + QStringLiteral("Room 12:00");
  ASSERT_EQ(notice.size(), 100);
  chair.Publish(notice);
  // The strip runs at once; the dialog waits for the room.
  EXPECT_EQ(chair.strip, QStringList{notice});
  EXPECT_FALSE(chair.lamp->IsNoticeRunning());
  ASSERT_TRUE(PumpUntil([&] { return bob.lamp->IsNoticeRunning(); }));
  EXPECT_EQ(bob.lamp->Edit()->text(), notice);
  EXPECT_EQ(bob.lamp->CounterText(), "100/100");
  EXPECT_EQ(bob.strip, QStringList{notice});
  ASSERT_TRUE(PumpUntil([&] { return chair.lamp->IsNoticeRunning(); }));
  // A participant who joins later reads the running bulletin from the room.
  {
    Client carol(service->Port());
    ASSERT_EQ(carol.Join(100, "carol"), 0);
    EXPECT_EQ(kz::roomctl::ReadRoomBulletin(carol.frame.get()), notice);
  }

  // Bob may neither publish from his dialog nor write the field directly.
  bob.lamp->OnPublish();  // would cancel the running notice
  bob.frame->GetConfManager()->SetBulletin("forged", 1);
  // A chat behind the forged write on the same connection: once it arrives,
  // the write has been dealt with.
  roomtest::SendChat(*bob.frame, u"hi");
  ASSERT_TRUE(PumpUntil([&] { return !chair.wnd.chat.chats.empty(); }));
  fakes::ProcessPosted();
  EXPECT_TRUE(chair.lamp->IsNoticeRunning());
  EXPECT_EQ(chair.lamp->Edit()->text(), notice);
  EXPECT_EQ(chair.strip, (QStringList{notice, notice}));  // own publish, then the room's echo
  char field[260] = {};
  const int n = chair.frame->GetConfManager()->GetBulletin(field, sizeof(field));
  EXPECT_EQ(CStringConvert().GBKToCString(field, static_cast<size_t>(n)), notice);

  // Cancel: the strip goes at once, both dialogs return to publishing on the echo.
  chair.lamp->OnPublish();
  EXPECT_EQ(chair.strip.back(), QString());
  ASSERT_TRUE(PumpUntil([&] { return !bob.lamp->IsNoticeRunning() && !chair.lamp->IsNoticeRunning(); }));
  EXPECT_EQ(bob.strip.back(), QString());
  EXPECT_EQ(bob.lamp->Edit()->text(), notice);  // the last text stays for editing
}

TEST_F(NoticeThroughService, ANoticeGbkCannotHoldIsRefusedWithAMessageAndNothingReachesTheRoom) {
  auto service = StartService();
  Client chair(service->Port()), bob(service->Port());
  ASSERT_EQ(chair.Join(100, "chair", "chair-pw", CS_LOGIN_ACCOUNT), 0);
  ASSERT_TRUE(chair.frame->IsAdmin());
  ASSERT_EQ(bob.Join(100, "bob"), 0);
  ASSERT_TRUE(PumpUntil([&] { return chair.wnd.userList.listed.count(bob.Id()) == 1; }));
  roomtest::BoxWatcher boxes;
  const char* const refused[] = {
      "Lunch \xF0\x9F\x8D\x95 at noon",            // emoji
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",          // Hebrew
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",  // Arabic
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    boxes.texts.clear();
    chair.Publish(QString::fromUtf8(text));
    EXPECT_EQ(boxes.texts, QStringList{GetLangText(5681)});
    EXPECT_TRUE(chair.strip.isEmpty());
    EXPECT_EQ(chair.lamp->Edit()->text(), QString::fromUtf8(text));  // kept for mending
  }
  // A notice that fits goes out; it is the first the room sees.
  const QString fits = QStringLiteral("Lunch at noon, ") + QString(3, QChar(0x4F1A));
  chair.Publish(fits);
  ASSERT_TRUE(PumpUntil([&] { return bob.lamp->IsNoticeRunning(); }));
  EXPECT_EQ(bob.strip, QStringList{fits});
  EXPECT_EQ(bob.lamp->Edit()->text(), fits);
}
