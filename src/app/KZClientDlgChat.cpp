// The meeting window's chat panel: made once the participant panel and the
// system-messages window exist, shown on the panel's chat tab, and kept in
// step with the participants through the panel's chat hooks.
#include "app/KZClientDlg.h"
#include "chat_share/DlgChat.h"
#include "participants/DlgUserList.h"
#include "roomctl/SysMsgChatView.h"

void CKZClientDlg::CreateChatWindows() {
  auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList);
  if (m_pDlgChat != nullptr || list == nullptr) return;
  m_pDlgChat = new CDlgChat(list);
  m_pDlgChat->SetMainFrame(m_pFrame);
  m_pDlgChat->Create(list);
  // Texts that are not chat go to the system-messages window.
  m_pDlgChat->SetSystemMsgView(m_pSysMsgView);
  QPointer<CDlgUserList> panel(list);
  m_pDlgChat->onNewChat = [panel] {
    if (panel) panel->MarkNewChat();
  };
  CDlgChat* chat = m_pDlgChat;
  list->onAddChatTarget = [chat](const ST_USER_ITEM_DEPT& user) { chat->AddChatTarget(&user); };
  list->onRemoveChatTarget = [chat](WORD userId) { chat->RemoveChatTarget(userId); };
  list->SetChatDlg(m_pDlgChat, m_pDlgChat);
  // The meeting-sounds pop-up of the room controls, a child of the chat panel.
  if (kz::views::IPopClapWnd* clap = CreatePopClap(m_pDlgChat)) m_pDlgChat->SetPopClap(clap);
}

void CKZClientDlg::ReleaseChatWindows() {
  auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList);
  if (list != nullptr && list->GetChatDlg() == m_pDlgChat && m_pDlgChat != nullptr) {
    list->onAddChatTarget = nullptr;
    list->onRemoveChatTarget = nullptr;
    list->SetChatDlg(nullptr, nullptr);
  }
  delete m_pDlgChat;
  m_pDlgChat = nullptr;
}
