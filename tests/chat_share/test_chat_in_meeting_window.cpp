// The chat panel inside the real meeting window, logged in to the real
// meeting-service: its meeting-sounds button is enabled only for an
// administrator in a room that allows the sounds, and opens the room
// controls' pop-up above itself; a language change reaches the panel and the
// pop-up it holds.
#include "ChatTestSupport.h"
#include "Common/ConfigManger.h"
#include "app/AppFakes.h"
#include "app/KZClientDlg.h"
#include "chat_share/ChatRules.h"
#include "conference/MainFrame.h"
#include "roomctl/DlgPopClap.h"
#include "roomctl/FullScreenModels.h"
#include "ui/ButtonCheck.h"
#include "ui/JVGdiBtn.h"
#include "ui/KzPngButton.h"

using namespace ctest;

namespace {

std::unique_ptr<CMeetingService> StartSoundsService() {
  CServiceConfig config;
  std::string error;
  EXPECT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/chat_share/chat-service.ini", config, error)) << error;
  auto service = std::make_unique<CMeetingService>(std::move(config));
  EXPECT_TRUE(service->Start(0));
  return service;
}

// A controller logged in to a room and its meeting window, as the entry
// controller makes them (media devices stand in).
struct MeetingWindow {
  MeetingWindow(WORD port, int room, const QString& name, const QString& password, int loginType) {
    ST_SERVER_ITEM item{};
    std::strcpy(item.szCsAddress, "127.0.0.1");
    item.wCsPort = port;
    frame.SetServerInfo(&item);
    frame.SetLoginInfo(name, password, loginType);
    WORD wait = 0;
    joined = frame.LoginCS(room, &wait, 0) == 0;
    if (!joined) return;
    dlg = std::make_unique<CKZClientDlg>(&frame, &media);
    dlg->SetTimerHost(&timers);
    dlg->Create();
    dlg->show();
    dlg->setGeometry(0, 0, 1280, 800);
    dlg->RecalcLayout(true);
    ptest::ProcessPosted();
  }
  ~MeetingWindow() {
    if (dlg == nullptr) return;
    frame.SetExit(1);
    dlg->OnClose();
    dlg.reset();
  }
  CDlgChat* Chat() const { return dlg->GetChatPanel(); }
  CDlgPopClap* Pop() const { return dynamic_cast<CDlgPopClap*>(Chat()->GetPopClap()); }

  XMainFrame frame;
  appfakes::Log log;
  appfakes::FakeMedia media{&log};
  appfakes::FakeTimers timers;
  std::unique_ptr<CKZClientDlg> dlg;
  bool joined = false;
};

class ChatInMeetingWindow : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    savedLanguage = g_ConfigManger.GetLanguage();
    g_ConfigManger.SetLanguage(LANGUAGE_SIMPLIFIED_CHINESE);
  }
  void TearDown() override {
    g_ConfigManger.SetLanguage(savedLanguage);
    ChatTest::TearDown();
  }
  int savedLanguage = 0;
};

TEST_F(ChatInMeetingWindow, SoundsButtonFollowsTheRoomAndTheRole) {
  auto service = StartSoundsService();
  const struct {
    const char* name;
    int room;
    const char* user;
    const char* password;
    int loginType;
    bool enabled;
  } cases[] = {
      {"administrator, sounds allowed", 100, "chair", "chair-pw", CS_LOGIN_ACCOUNT, true},
      {"administrator, sounds not allowed", 200, "chair", "chair-pw", CS_LOGIN_ACCOUNT, false},
      {"participant, sounds allowed", 100, "bob", "", CS_LOGIN_NUMBER, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeetingWindow w(service->Port(), c.room, c.user, c.password, c.loginType);
    ASSERT_TRUE(w.joined);
    ASSERT_NE(w.Chat(), nullptr);
    ASSERT_NE(w.Pop(), nullptr);
    EXPECT_EQ(w.Chat()->ClapButton()->isEnabled(), c.enabled);
    EXPECT_FALSE(w.Pop()->isVisible());
    // A click (the disabled button's handler called directly) opens the
    // pop-up only where the sounds may be started; it sits above the button.
    w.Chat()->OnBnClickedClap();
    ptest::ProcessPosted();
    EXPECT_EQ(w.Pop()->isVisible(), c.enabled);
    if (c.enabled) {
      const QPoint buttonTop = w.Chat()->ClapButton()->mapToGlobal(QPoint(0, 0));
      const QRect pop(w.Pop()->mapToGlobal(QPoint(0, 0)), w.Pop()->size());
      EXPECT_EQ(pop.bottom() + 1, buttonTop.y());
      EXPECT_NEAR(pop.center().x(), buttonTop.x() + w.Chat()->ClapButton()->width() / 2, 1);
    }
  }
}

TEST_F(ChatInMeetingWindow, LanguageChangeReachesTheChatPanelAndItsPopup) {
  auto service = StartSoundsService();
  MeetingWindow w(service->Port(), 100, "chair", "chair-pw", CS_LOGIN_ACCOUNT);
  ASSERT_TRUE(w.joined);
  ASSERT_NE(w.Chat(), nullptr);
  ASSERT_NE(w.Pop(), nullptr);
  const kz::roomctl::MeetSound& sound = kz::roomctl::MeetSounds().front();
  auto texts = [&] {
    return QStringList{w.Chat()->SendButton()->text(), w.Chat()->TargetBox()->itemText(0),
                       w.Chat()->ClapButton()->toolTip(), w.Pop()->Item(sound.ctrlId)->text()};
  };
  auto expected = [&] {
    return QStringList{GetLangText(946), GetLangText(kz::chat::IDS_CHAT_TO_ALL), GetLangText(499),
                       GetLangText(sound.caption)};
  };
  EXPECT_EQ(texts(), expected());
  const QStringList chinese = texts();

  g_ConfigManger.SetLanguage(LANGUAGE_ENGLISH);
  w.dlg->ReloadAllTexts();
  ptest::ProcessPosted();
  EXPECT_EQ(texts(), expected());
  EXPECT_EQ(texts()[0], QStringLiteral("Send"));
  for (int i = 0; i < chinese.size(); ++i) EXPECT_NE(texts()[i], chinese[i]) << i;
}

}  // namespace
