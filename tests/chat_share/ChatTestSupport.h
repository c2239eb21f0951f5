// Helpers of the chat tests: texts, skin and fonts as the program has them,
// and a meeting window holding a real participant panel with a real chat
// panel on its chat tab, wired as the program wires them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

#include "../participants/FeedSupport.h"
#include "../participants/ParticipantsTestSupport.h"
#include "chat_share/ChatDisplay.h"
#include "chat_share/DlgChat.h"
#include "conference/Fakes.h"
#include "conference/MainFrame.h"
#include "support/ServiceRoom.h"
#include "ui/ComboBoxXP.h"

namespace ctest {

using ptest::InitEnvironment;
using ptest::PumpUntil;
using roomtest::StartService;

class ChatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitEnvironment(); }
  void SetUp() override { g_fExchangePW = 1.0; }
  void TearDown() override { g_fExchangePW = 1.0; }
};

// The participant panel and its chat panel, as the meeting window makes them.
class ChatWindow : public ptest::PanelWindow {
 public:
  explicit ChatWindow(fakes::Recorder* r) : ptest::PanelWindow(r) {
    chat = new CDlgChat(panel);
    chat->Create(panel);
    chat->onNewChat = [this] { panel->MarkNewChat(); };
    panel->onAddChatTarget = [this](const ST_USER_ITEM_DEPT& u) { chat->AddChatTarget(&u); };
    panel->onRemoveChatTarget = [this](WORD id) { chat->RemoveChatTarget(id); };
    panel->SetChatDlg(chat, chat);
    chat->SetSystemMsgView(&SysView());
  }
  // The system messages (the window's recording chat view stands in).
  fakes::FakeChat& SysView() { return fakes::FakeMainWindow::chat; }
  void Attach(XMainFrame* f) {
    ptest::PanelWindow::Attach(f);
    chat->SetMainFrame(f);
  }
  // The voice-group window the meeting window holds (none unless a test sets one).
  kz::views::IChatGroupView* chatGroup = nullptr;
  kz::views::IChatGroupView* GetChatGroupDlg() override { return chatGroup; }
  CDlgChatShow* Canvas() const { return chat->ChatFrame()->Canvas(); }
  // Message bubbles only (time lines and notices left out).
  std::vector<CDlgChatData*> Messages() const {
    std::vector<CDlgChatData*> out;
    for (CDlgChatData* b : Canvas()->Bubbles())
      if (!b->IsNotice()) out.push_back(b);
    return out;
  }
  bool HasMessage(const QString& text) const {
    for (CDlgChatData* b : Messages())
      if (b->Text() == text) return true;
    return false;
  }
  void SelectTarget(DWORD data) {
    for (int i = 0; i < chat->TargetBox()->count(); ++i)
      if (chat->TargetBox()->itemData(i).toUInt() == data) chat->TargetBox()->setCurrentIndex(i);
  }
  void Send(const QString& text) {
    chat->InputBox()->setPlainText(text);
    chat->OnBnClickedSend();
  }
  CDlgChat* chat = nullptr;
};

// One participant: controller and window, logged in to room 100 and at work.
struct Member {
  Member(WORD port, const QString& name, const QString& password = QString(),
         int loginType = CS_LOGIN_NUMBER) {
    frame = std::make_unique<XMainFrame>();
    window.Attach(frame.get());
    frame->SetMainWindow(&window);
    frame->SetMediaManager(&media);
    frame->SetControllerVideo(&video);
    roomtest::UseService(*frame, port);
    joined = roomtest::Join(*frame, 100, name, password, loginType) == 0;
  }
  ~Member() {
    frame->StopWork();
    // As in the program: the meeting window's panels go before the
    // long-lived controller they point at.
    frame->SetMainWindow(nullptr);
    window.host.reset();
    window.panel = nullptr;
    window.chat = nullptr;
    frame.reset();
  }
  WORD Id() const { return frame->GetMyUserID(); }
  CDlgChat* Chat() { return window.chat; }
  fakes::Recorder rec;
  ChatWindow window{&rec};
  fakes::FakeMediaManager media{&rec};
  fakes::FakeControllerVideo video{&rec};
  std::unique_ptr<XMainFrame> frame;
  bool joined = false;
};

}  // namespace ctest
