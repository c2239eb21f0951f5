// The meeting window's part of the settings and device windows: the settings
// window made on first use, the device dialog and device test as its children,
// and the hooks through which those windows reach the window, the controller
// and the other children.
#include <QPointer>

#include "app/KZClientDlg.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/DlgSystemChat.h"
#include "settings/DlgDevice.h"
#include "participants/DlgModUserPwd.h"
#include "settings/DlgSysSet.h"
#include "settings/DlgTestAVideo.h"
#include "video/DlgVideo.h"
#include "views/ChatShareViews.h"
#include "views/VideoViews.h"

using namespace kz::views;

IDeviceTestWnd* CKZClientDlg::CreateDeviceTest() {
  auto* test = new CDlgTestAVideo(nullptr, &m_settingsHost);
  test->Create(this);
  return test;
}

IDeviceDialogWnd* CKZClientDlg::CreateDeviceDlg() {
  auto* dlg = new CDlgDevice(nullptr, &m_settingsHost);
  dlg->Create(this);
  if (m_pFrame != nullptr) dlg->SetMyUserID(m_pFrame->GetMyUserID());
  return dlg;
}

CDlgSysSet* CKZClientDlg::GetSysSetDlg() {
  if (m_pDlgSysSet == nullptr) {
    m_pDlgSysSet = new CDlgSysSet(nullptr, &m_settingsHost);
    m_pDlgSysSet->Create(this);
    m_pDlgSysSet->hide();
  }
  return m_pDlgSysSet;
}

CDlgModUserPwd* CKZClientDlg::PasswordDialog() const {
  return m_pDlgModPwd.data();
}

// Modal to the settings window whose button asked for it, without a nested
// loop: the meeting may end while it is up, and it goes with the window.
void CKZClientDlg::OpenPasswordDialog() {
  if (m_pFrame == nullptr || m_pFrame->GetConfManager() == nullptr) return;
  if (m_pDlgModPwd) {
    m_pDlgModPwd->raise();
    m_pDlgModPwd->activateWindow();
    return;
  }
  // A dialog of the settings window (the dialog base tells the window
  // manager so, which then keeps it above that window).
  auto* dlg = new CDlgModUserPwd(m_pFrame->GetConfManager(), GetSysSetDlg());
  dlg->setAttribute(Qt::WA_DeleteOnClose, true);
  dlg->Create();
  m_pDlgModPwd = dlg;
  LOG_INFO("password dialog shown");
  dlg->open();
}

void CKZClientDlg::ReloadSettingsTexts() {
  if (m_pDlgSysSet != nullptr) m_pDlgSysSet->ReloadTexts();
}

void CKZClientDlg::FillSettingsHost() {
  m_settingsHost = kz::settings::CSettingsHost{};
  kz::settings::BindFrame(m_settingsHost, m_pFrame);
  QPointer<CKZClientDlg> self(this);
  XMainFrame* frame = m_pFrame;
  m_roomHost.showSysSet = [self] {
    if (self) self->GetSysSetDlg()->ShowDlg();
  };
  m_roomHost.showDeviceTest = [self] {
    if (self && self->m_pDlgTestAVideo != nullptr) self->m_pDlgTestAVideo->ShowTest();
  };
  m_settingsHost.mainWindow = [self]() -> QWidget* { return self.data(); };
  m_settingsHost.showDeviceDlg = [self](WORD mediaId) {
    if (!self) return;
    if (IDeviceDialogView* dlg = self->GetDeviceDlg()) dlg->ShowForMedia(mediaId);
  };
  m_settingsHost.isDeviceDlgVisible = [self] { return self && self->m_pDlgDevice && self->m_pDlgDevice->IsDlgVisible(); };
  m_settingsHost.hideDeviceDlg = [self] {
    if (self && self->m_pDlgDevice != nullptr) self->m_pDlgDevice->HideDlg();
  };
  m_settingsHost.showDeviceTest = m_roomHost.showDeviceTest;
  m_settingsHost.reloadAllTexts = [self] {
    if (self) self->ReloadAllTexts();
  };
  m_settingsHost.showSystemMessages = [self] {
    if (!self || self->m_pDlgSystemChat == nullptr) return;
    CDlgSystemChat* sys = self->m_pDlgSystemChat;
    QWidget* owner = sys->parentWidget() != nullptr ? sys->parentWidget() : self.data();
    sys->move(owner->mapToGlobal(owner->rect().center()) - QPoint(sys->width() / 2, sys->height() / 2));
    sys->show();
    sys->raise();
  };
  m_settingsHost.showNames = [self](int show) {
    if (self && self->m_pLayout) self->m_pLayout->ShowNames(show);
  };
  m_settingsHost.setNameColor = [self](COLORREF colour) {
    if (self && self->m_pLayout) self->m_pLayout->SetNameColor(colour);
  };
  m_settingsHost.setScreenDisplayMode = [self](int mode) {
    if (!self) return;
    if (IScreenPlayView* play = self->GetScreenPlayDlg()) play->SetDisplayMode(mode);
  };
  m_settingsHost.setCameraState = [self](bool anyOn) {
    if (self && self->m_pDlgStatusBar != nullptr) self->m_pDlgStatusBar->SetCameraState(anyOn);
  };
  m_settingsHost.unmuteSpeaker = [self] {
    if (self && self->m_pDlgStatusBar != nullptr) self->m_pDlgStatusBar->ToggleSpeaker();
  };
  m_settingsHost.changePassword = [self] {
    if (self) self->OpenPasswordDialog();
  };
  m_settingsHost.makePreviewTile = [](QWidget* parent) -> IVideoTileView* {
    auto* tile = new CDlgVideo(parent, kz::video::VIDEO_TILE_PREVIEW);
    tile->SetWindowTag(kz::video::TILE_PREVIEW);
    return tile;
  };
  m_settingsHost.hasTreeItem = [frame](WORD userId) { return frame != nullptr && frame->GetUserItem(userId) != nullptr; };
}
