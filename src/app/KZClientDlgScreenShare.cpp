// The main window's part in desktop sharing: the remote-screen viewer it
// creates for the layout manager to place, the sharing set-up dialog, the
// modeless box of an assistance request, and the window operations the
// controller asks for while sharing.
#include <QGuiApplication>
#include <QScreen>

#include "Common/ConfigManger.h"
#include "app/KZClientDlg.h"
#include "chat_share/DlgRemoteScreen.h"
#include "chat_share/DlgShareSet.h"
#include "components/screenshare/ScreenShareObject.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "ui/DlgPopMsg.h"
#include "ui/UiHost.h"
#include "views/ParticipantViews.h"
#include "views/RoomControlViews.h"

namespace {

kz::screenshare::IJVScreenShare* ShareApiOf(XMainFrame* frame) {
  auto* object = frame != nullptr ? dynamic_cast<kz::screenshare::CScreenShareObject*>(frame->GetScreenShare())
                                  : nullptr;
  return object != nullptr ? object->Api() : nullptr;
}

}  // namespace

QWidget* CKZClientDlg::CreateScreenPlay() {
  auto* play = new CDlgScreenPlay(this);
  play->SetScreenShareApi(ShareApiOf(m_pFrame));
  XMainFrame* frame = m_pFrame;
  play->SetScreenStatusSource([frame] { return frame != nullptr ? static_cast<int>(frame->GetScreenStatus()) : 0; });
  QPointer<CKZClientDlg> self(this);
  play->SetFullViewHandler([self](BOOL on) {
    if (self) self->SetScreenViewFull(on);
  });
  play->show();
  return play;
}

kz::views::IScreenShareSetWnd* CKZClientDlg::CreateShareSetDialog() {
  CShareSetHost host;
  XMainFrame* frame = m_pFrame;
  QPointer<CKZClientDlg> self(this);
  host.screenStatus = [frame] { return frame != nullptr ? static_cast<int>(frame->GetScreenStatus()) : 0; };
  host.shareApi = [frame] { return ShareApiOf(frame); };
  host.mainWindow = [self] { return self ? static_cast<HWND32>(self->winId()) : HWND32{0}; };
  host.nearestMonitor = [self] { return self ? self->GetNearestMonitor() : 0; };
  host.popMsg = [self](const QString& text, int type, std::function<void(int)> done) {
    if (self) self->PopMsg(GetLangText(1), text, 0, type, std::move(done));
  };
  host.hideBarsForScreenShare = [self] {
    if (self) self->HideBarsForScreenShare();
  };
  host.screenBoard = [self]() -> kz::views::IJVScreenBoard* {
    return self && self->m_pDlgFullDock != nullptr ? self->m_pDlgFullDock->GetScreenBoard() : nullptr;
  };
  host.showMainWindow = [self] {
    if (self) self->ShowMainWindow();
  };
  host.hideMainWindowAndOverlays = [self] {
    if (!self) return;
    self->hide();
    if (self->m_pLayout) self->m_pLayout->ShowOverlays(FALSE);
  };
  host.refreshFullDock = [self] {
    if (self && self->m_pDlgFullDock != nullptr) self->m_pDlgFullDock->RefreshState();
  };
  host.isUserListVisible = [self] {
    return self && self->m_pDlgUserList != nullptr && self->m_pDlgUserList->Widget() != nullptr &&
           self->m_pDlgUserList->Widget()->isVisible();
  };
  host.hideUserList = [self] {
    if (self && self->m_pDlgUserList != nullptr) self->m_pDlgUserList->ShowPanel(SW_HIDE);
  };
  return new CDlgScreenShareSet(this, std::move(host));
}

int CKZClientDlg::GetNearestMonitor() {
  const QScreen* s = screen();
  const auto screens = QGuiApplication::screens();
  const int i = s != nullptr ? static_cast<int>(screens.indexOf(const_cast<QScreen*>(s))) : -1;
  return i >= 0 ? i + 1 : 0;
}

void CKZClientDlg::ShowMainWindow() { show(); }

void CKZClientDlg::RestoreIfMinimized() {
  if (isMinimized()) showMaximized();
}

void CKZClientDlg::ShowControlRequest(const QString& title, const QString& text, WORD requester) {
  // The box answers through the toolkit's hooks; they name this controller.
  kz::ui::CUiHost& ui = kz::ui::UiHost();
  XMainFrame* frame = m_pFrame;
  ui.answerControlRequest = [frame](int answer, int who) {
    if (frame != nullptr) frame->AnswerControlRequest(answer != 0, static_cast<WORD>(who));
  };
  ui.isControlRequestPending = [frame](int) { return frame != nullptr && !frame->IsControlRequestWithdrawn(); };
  ui.reControlStatus = [frame] { return frame != nullptr ? static_cast<int>(frame->GetReControlStatus()) : 0; };
  if (!ui.isReconnecting) ui.isReconnecting = [frame] { return frame != nullptr && frame->IsReconnecting() != 0; };
  if (m_pControlRequest.isNull()) m_pControlRequest = new CDlgPopMsg(this);
  m_pControlRequest->ResetMsg(title, text, 0, kz::ui::POPMSG_CONTROL_REQUEST, this, true);
  m_pControlRequest->SetRequesterID(requester);
  m_pControlRequest->DestroyWindow();
  m_pControlRequest->ShowModeless(this);
}
