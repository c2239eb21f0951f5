// The chat panel of a meeting, shown on the participant panel's chat tab: a
// target box (everybody, the administrators, one participant), the input box,
// the send and meeting-sounds buttons and the conversation display. It sends
// and receives the peer command SUBCOMMAND_CHAT through the conference core.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

#include "chat_share/ChatRules.h"
#include "platform/widgets/DialogBase.h"
#include "views/ChatShareViews.h"

class CComboBoxXP;
class CJVGdiBtn;
class CKzPngButton;
class CDlgChatFrame;
struct ST_USER_ITEM_DEPT;
class XMainFrame;

namespace kz::views {
class IPopClapView;
class IPopClapWnd;
}  // namespace kz::views

class CDlgChat : public kz::CDialogBase, public kz::views::IChatView {
  Q_OBJECT
 public:
  static constexpr int IDC_CHAT_TARGET = 1042;
  static constexpr int IDC_CHAT_CLAP = 1043;
  static constexpr int IDC_CHAT_SEND = 1045;
  static constexpr int IDC_CHAT_INPUT = 1325;
  static constexpr int kRenewHeight = 20000;

  explicit CDlgChat(QWidget* parent = nullptr);
  ~CDlgChat() override;

  // --- wiring -----------------------------------------------------------------------
  void SetMainFrame(XMainFrame* frame) { m_pMainFrame = frame; }
  // The system-messages window of the room controls (texts that are not chat).
  void SetSystemMsgView(kz::views::IChatView* view) { m_pSysMsg = view; }
  // The meeting-sounds pop-up of the room controls, a child of this panel: it
  // says whether the sounds button may be enabled and shows itself above it.
  void SetPopClap(kz::views::IPopClapWnd* popClap);
  // The participant panel's new-content mark of the chat tab.
  std::function<void()> onNewChat;
  // Seconds since the epoch; tests give their own clock.
  std::function<qint64()> clock;

  // --- IChatView ------------------------------------------------------------------------
  void AddSystemMsg(const QString& text) override;
  void OnRecvChatMsg(WORD recipient, WORD sender, const char* payload, WORD length) override;
  void UpdateChatTargets(BYTE chatRights) override;
  kz::views::IPopClapView* GetPopClap() override;

  // --- the participant panel's and the pop-ups' calls -----------------------------------
  void ReloadTexts();
  void AddChatTarget(const ST_USER_ITEM_DEPT* user);
  void RemoveChatTarget(WORD userId);
  void AddNoticeMsg(const QString& text) override;
  BOOL IsCursorInInput() const;
  void SelectChatTarget(int userId);
  void OnBnClickedSend();
  void OnBnClickedClap();

  // --- for the tests and the contact sheet ----------------------------------------------
  CComboBoxXP* TargetBox() const { return m_pTarget; }
  QPlainTextEdit* InputBox() const { return m_pInput; }
  CDlgChatFrame* ChatFrame() const { return m_pFrame; }
  CKzPngButton* ClapButton() const { return m_pClap; }
  CJVGdiBtn* SendButton() const { return m_pSend; }
  qint64 LastTimeLine() const { return m_tLastTimeLine; }

 protected:
  BOOL OnInitDialog() override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool PreTranslateKey(QKeyEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void InitControls();
  void LayoutControls();
  void AddTimeLineIfDue();
  void RenewCanvasIfFull();
  void ResetChatTargets();
  void FillUserTargets();
  void AddTarget(const QString& caption, DWORD data);
  int FindTarget(DWORD data) const;
  // Which targets this participant may pick under the given chat rights.
  kz::chat::TargetPlan CurrentPlan(BYTE rights) const;
  QString GetSenderName(WORD sender, bool* privileged) const;
  qint64 Now() const;

  XMainFrame* m_pMainFrame = nullptr;
  kz::views::IChatView* m_pSysMsg = nullptr;
  kz::views::IPopClapWnd* PopClap() const;
  void EnableClap();

  // The pop-up's widget guards the interface pointer: both go with the widget.
  QPointer<QWidget> m_pPopClapWnd;
  kz::views::IPopClapWnd* m_pPopClap = nullptr;
  CJVGdiBtn* m_pSend = nullptr;
  CKzPngButton* m_pClap = nullptr;
  CComboBoxXP* m_pTarget = nullptr;
  QPlainTextEdit* m_pInput = nullptr;
  CDlgChatFrame* m_pFrame = nullptr;
  qint64 m_tLastTimeLine = 0;
  int m_nInputHeight = 0;
};
