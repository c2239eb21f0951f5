// The main window's part in desktop sharing: the remote-screen viewer it
// creates for the layout manager to place, the sharing set-up dialog, the
// modeless box of an assistance request, the window operations the
// controller asks for while sharing, and the toolkit's hooks into the window.
#include <QGuiApplication>
#include <QScreen>

#include "Common/ConfigManger.h"
#include "app/KZClientDlg.h"
#include "chat_share/DlgMediaControl.h"
#include "chat_share/DlgMediaPlay.h"
#include "chat_share/DlgRemoteScreen.h"
#include "chat_share/DlgShareSet.h"
#include "components/screenshare/ScreenShareObject.h"
#include "conference/MainFrame.h"
#include "participants/DlgUserList.h"
#include "platform/core/Log.h"
#include "platform/widgets/WindowOwner.h"
#include "platform/x11/StartState.h"
#include "ui/DlgPopMsg.h"
#include "ui/UiHost.h"
#include "video/LayoutManager.h"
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
  // The media file's control bar is a window of its own above the media
  // area: it would be shared with the screen.
  host.hideMediaControl = [self] {
    auto* play =
        self && self->m_pLayout ? dynamic_cast<CDlgMediaPlay*>(self->m_pLayout->GetMediaPlay()) : nullptr;
    CDlgMediaControl* bar = play != nullptr ? play->ControlBar() : nullptr;
    if (bar != nullptr && bar->isVisible()) bar->ShowBar(false);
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

void CKZClientDlg::ShowMainWindow() {
  // Back as it was before the share: a minimise undone from the task bar
  // would otherwise bring the window back minimised.
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  const bool hidden = !isVisible();
  if (x11 != nullptr && hidden && !isMinimized())
    kz::x11::SetNormalStartState(x11->display(), static_cast<unsigned long>(winId()));
  show();
  // The dialogs left open through the share stay above it.
  if (hidden) kz::wnd::ReclaimOwnedWindows(this);
}

void CKZClientDlg::RestoreIfMinimized() {
  if (isMinimized()) showMaximized();
}

void CKZClientDlg::FillUiHost() {
  kz::ui::CUiHost& ui = kz::ui::UiHost();
  XMainFrame* frame = m_pFrame;
  QPointer<CKZClientDlg> self(this);
  ui.statusBar = [self]() -> kz::CMessageTarget* {
    if (!self || self->m_pDlgStatusBar == nullptr) return nullptr;
    return dynamic_cast<kz::CMessageTarget*>(self->m_pDlgStatusBar->Widget());
  };
  // docPageTab is handed over with the document windows (CreateDocWindows).
  // A list of a participant tree does not hide itself on a choice: the tree
  // handles the choice and hides its menu and lists itself.
  ui.isParticipantTree = [self](const QObject* window) {
    auto* list = self ? dynamic_cast<CDlgUserList*>(self->m_pDlgUserList) : nullptr;
    if (list == nullptr || window == nullptr) return false;
    return window == static_cast<const QObject*>(list->GetDepartmentTree()) ||
           window == static_cast<const QObject*>(list->GetSearchResultTree()) ||
           window == static_cast<const QObject*>(list->GetPresenterTree());
  };
  ui.isReconnecting = [frame] { return frame != nullptr && frame->IsReconnecting() != 0; };
  // The control-request box answers through these; they name this controller.
  ui.answerControlRequest = [frame](int answer, int who) {
    if (frame != nullptr) frame->AnswerControlRequest(answer != 0, static_cast<WORD>(who));
  };
  ui.isControlRequestPending = [frame](int) { return frame != nullptr && !frame->IsControlRequestWithdrawn(); };
  ui.reControlStatus = [frame] { return frame != nullptr ? static_cast<int>(frame->GetReControlStatus()) : 0; };
  ui.mainWindow = [self]() -> QWidget* { return self.data(); };
}

void CKZClientDlg::ClearUiHost() {
  kz::ui::UiHost() = kz::ui::CUiHost{};
}

void CKZClientDlg::ShowControlRequest(const QString& title, const QString& text, WORD requester) {
  if (m_pControlRequest.isNull()) m_pControlRequest = new CDlgPopMsg(this);
  m_pControlRequest->ResetMsg(title, text, 0, kz::ui::POPMSG_CONTROL_REQUEST, this, true);
  m_pControlRequest->SetRequesterID(requester);
  m_pControlRequest->DestroyWindow();
  m_pControlRequest->ShowModeless(this);
}
