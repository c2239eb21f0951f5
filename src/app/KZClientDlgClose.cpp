// Leaving a meeting: the confirmation and the ordered close back to the room
// list. A close under way cannot start a second one.
#include <QCloseEvent>
#include <QPointer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "app/DlgReconnect.h"
#include "app/KZClientDlg.h"
#include "app/KeepAwake.h"
#include "app/KeyHookFilter.h"
#include "app/MeetingMedia.h"
#include "conference/MainFrame.h"
#include "docs/DocViewTabs.h"
#include "views/DocumentViews.h"
#include "platform/core/Log.h"
#include "ui/DlgPopMsg.h"

void CKZClientDlg::PostClose() {
  PostMessage(WM_CLOSE_REQUEST, 0, 0);
}

void CKZClientDlg::closeEvent(QCloseEvent* e) {
  // The program ending closes every window on its own; the owner then ends
  // the meeting in order (DestroyMeetingWindow).
  if (!e->spontaneous() || m_closeState == CloseState::Closed) {
    e->accept();
    return;
  }
  // The window manager's close (and Alt+F4) asks like every other close.
  e->ignore();
  OnClose();
}

void CKZClientDlg::OnClose() {
  const int exitSet = m_pFrame != nullptr ? m_pFrame->IsExit() : 0;
  LOG_INFO("主窗体收到WM_CLOSE消息，m_bExit=%d", exitSet);
  if (m_closeState == CloseState::Closing || m_closeState == CloseState::Closed) return;
  if (m_closeState == CloseState::Confirming) {
    // A decided end (dismissal, Cancel of the reconnection) while the user
    // is still asked: the box goes, the meeting closes once.
    if (!exitSet) return;
    if (m_pCloseBox) {
      m_pCloseBox->disconnect(this);
      m_pCloseBox->hide();
      m_pCloseBox->deleteLater();
    }
    ContinueClose();
    return;
  }
  if (exitSet) {
    ContinueClose();
    return;
  }
  const bool idle = m_pFrame == nullptr || m_pFrame->CheckDocIdle();
  int text = LANG_ID(367);
  int type = 1;
  if (!idle) {
    text = g_bServerConverting == 1 ? LANG_ID(367) : LANG_ID(3301);
    type = 15;
  }
  m_closeState = CloseState::Confirming;
  auto* box = new CDlgPopMsg(GetLangText(370), GetLangText(text), 0, type, this, true);
  m_pCloseBox = box;
  QObject::connect(box, &QDialog::finished, this, [this, box, type](int answer) {
    box->deleteLater();
    if (m_closeState != CloseState::Confirming) return;
    if (answer != IDOK) {
      m_closeState = CloseState::Open;
      // The running document work comes forward.
      if (type == 15 && m_pDlgFileList != nullptr) m_pDlgFileList->ShowDlg();
      return;
    }
    ContinueClose();
  });
  box->setWindowModality(Qt::WindowModal);
  box->show();
}

void CKZClientDlg::ContinueClose() {
  m_closeState = CloseState::Closing;
  if (m_pFrame != nullptr) m_pFrame->SetExit(0);
  if (m_pDlgStatusBar != nullptr && m_pDlgStatusBar->IsLocalRecording()) m_pDlgStatusBar->StopLocalRecord();
  KillTimer(kz::app::TIMER_KEEP_AWAKE);
  KillTimer(kz::app::TIMER_CLEAR_MEMERY);
  KillTimer(TIMER_NET_STATISTICS);
  // A reconnection under way ends first (its attempt aborted, its result
  // dropped): its thread uses the conference controller that the stop logs
  // out and the children released next.
  if (m_pDlgReconnect != nullptr) m_pDlgReconnect->StopThread();
  if (m_pFrame != nullptr) m_pFrame->StopWork();
  LOG_DEBUG("停止工作结束 开始释放窗体");
  ReleaseChildWindows();
  LOG_DEBUG("释放窗体结束，开始关闭设备");
  if (m_pMedia != nullptr) m_pMedia->DestroyMedia();
  LOG_DEBUG("关闭设备结束");
  m_pKeyHook.reset();
  m_pKeepAwake.reset();
  FinishClose();
}

void CKZClientDlg::FinishClose() {
  const QRect monitor = MonitorRect(false);
  hide();
  if (m_pFrame != nullptr) {
    if (m_pFrame->GetMainWindow() == this) m_pFrame->SetMainWindow(nullptr);
    m_pFrame->SetReconnecting(0);
  }
  m_closeState = CloseState::Closed;
  LOG_INFO("退出会议室结束，重新显示会议列表");
  if (m_onClosed) m_onClosed(monitor);
}

// =============================================================================
// Connection loss
// =============================================================================

void CKZClientDlg::OnConnectionLost() {
  QWidget* column = m_pDlgToolBox != nullptr ? m_pDlgToolBox->Widget() : nullptr;
  m_rcToolsAtLoss = column != nullptr && column->isVisible()
                        ? column->frameGeometry().translated(-frameGeometry().topLeft())
                        : QRect();
  if (m_pLayout && m_pLayout->IsCycling()) m_pLayout->StopCycleInAllWnds();
  if (m_pFrame != nullptr) m_pFrame->KeepDataLayoutAtLoss();
  if (m_pFrame != nullptr && m_pFrame->GetDocManager() != nullptr) m_pFrame->GetDocManager()->ResetView();
  if (m_pDlgControlBar != nullptr && m_pDlgControlBar->GetDocPageTab() != nullptr)
    m_pDlgControlBar->GetDocPageTab()->ResetItems();
  kzdocs::CloseAllDocViews();
  // Without a document the data layout would show an empty area.
  if (m_pFrame != nullptr && m_pFrame->SyncCur().productType != 0) {
    LOG_DEBUG("the data layout closes with its documents");
    SetMainDisplayMode(0);
  }
  m_netQuality.Clear();
  if (m_pLayout) m_pLayout->CloseAllVideos();
  if (m_pDlgReconnect == nullptr && m_pFrame != nullptr) {
    XMainFrame* frame = m_pFrame;
    // The login runs on the reconnection thread; nothing on this thread uses
    // the conference manager meanwhile (the pump is stopped, the window
    // disabled), and the close stops the thread before it does.
    m_pDlgReconnect =
        new CDlgReconnect([frame] { return frame->ReLoginCS(); },
                          [frame](bool aborted) { frame->AbortLoginCS(aborted); }, GetSafeHwnd(), nullptr);
  }
  if (m_pDlgReconnect != nullptr) {
    m_pDlgReconnect->ShowTopMost(frameGeometry());
    PostMessage(WM_RECONNECT, RECONNECT_LOST, 0);
  }
}
