// The meeting window's hidden system-messages window.
#include "Common/SkinStyle.h"
#include "app/KZClientDlg.h"
#include "participants/DlgUserList.h"
#include "roomctl/DlgSystemChat.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/SysMsgChatView.h"

void CKZClientDlg::CreateRoomCtlWindows() {
  if (m_pDlgSystemChat != nullptr) return;
  // Collects the meeting's system messages while hidden; nothing shows it.
  m_pDlgSystemChat = new CDlgSystemChat(this);
  m_pDlgSystemChat->Create(this);
  const int s100 = kz::roomctl::Scaled(100, g_fExchangePW);
  m_pDlgSystemChat->MoveWindow(s100, s100, kz::roomctl::Scaled(300, g_fExchangePW),
                               kz::roomctl::Scaled(400, g_fExchangePW));
  m_pDlgSystemChat->hide();
  m_pSysMsgView = new CSysMsgChatView(m_pDlgSystemChat);
  // Until the chat panel exists, the participant panel's chat view is this
  // one, so that the controller's system messages arrive here.
  if (auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList); list != nullptr && list->GetChatDlg() == nullptr)
    list->SetChatDlg(nullptr, m_pSysMsgView);
}

void CKZClientDlg::ReleaseRoomCtlWindows() {
  if (auto* list = dynamic_cast<CDlgUserList*>(m_pDlgUserList); list != nullptr && list->GetChatDlg() == m_pSysMsgView)
    list->SetChatDlg(nullptr, nullptr);
  delete m_pSysMsgView;
  m_pSysMsgView = nullptr;
  delete m_pDlgSystemChat;
  m_pDlgSystemChat = nullptr;
}

kz::views::IChatView* CKZClientDlg::GetSysMsgChatView() {
  return m_pSysMsgView;
}
