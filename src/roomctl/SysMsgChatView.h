// The chat view as far as the system messages go: until the chat panel
// exists, the main window hands this out so that the controller's system
// messages reach the hidden system-messages window.
#pragma once

#include "roomctl/DlgSystemChat.h"
#include "views/ChatShareViews.h"

class CSysMsgChatView : public kz::views::IChatView {
 public:
  explicit CSysMsgChatView(CDlgSystemChat* window) : m_pWnd(window) {}
  void AddSystemMsg(const QString& text) override {
    if (m_pWnd != nullptr) m_pWnd->AddSystemMsg(text);
  }
  void OnRecvChatMsg(WORD, WORD, const char*, WORD) override {}
  void UpdateChatTargets(BYTE) override {}
  kz::views::IPopClapView* GetPopClap() override { return nullptr; }
  // Without the chat panel a notice is one more system message.
  void AddNoticeMsg(const QString& text) override { AddSystemMsg(text); }

 private:
  CDlgSystemChat* m_pWnd;
};
