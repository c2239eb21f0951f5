// What the tile menu asks of the meeting: the local role, the device dialog,
// participant names and the program's message box.
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "video/MainFrameVideo.h"
#include "views/AppShellViews.h"
#include "views/SettingsViews.h"

// Without a controller the default role goes back: no admin, no leader, user id 0. BuildTileMenu
// then offers just the three ratio entries.
kz::video::TileMenuRole XMainFrameVideo::GetMenuRole() {
  kz::video::TileMenuRole role;
  if (m_pFrame == nullptr) return role;
  role.admin = m_pFrame->IsAdmin();
  role.leader = m_pFrame->IsLeader();
  role.myUserId = m_pFrame->GetMyUserID();
  return role;
}

// Does nothing when there is no main window view or it has no device dialog.
void XMainFrameVideo::OpenRemoteParams(WORD mediaId) {
  kz::views::IMainWindowView* w = Wnd();
  if (w == nullptr) return;
  if (kz::views::IDeviceDialogView* dlg = w->GetDeviceDlg()) dlg->ShowForMedia(mediaId);
}

bool XMainFrameVideo::GetUserName(WORD userId, QString* name) {
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  if (conf == nullptr || name == nullptr) return false;
  char16_t buffer[129] = {};
  // A negative result means failure; *name then keeps what the caller had in it.
  if (conf->GetUserName(userId, buffer) < 0) return false;
  // fromUtf16 gets no length and reads up to the first zero, so the last element is forced to zero
  // whatever the call wrote.
  buffer[128] = 0;
  *name = QString::fromUtf16(buffer);
  return true;
}

bool XMainFrameVideo::IsFullVideo() { return m_pLayout != nullptr && m_pLayout->IsFullVideo() != 0; }

void XMainFrameVideo::PopMessage(const QString& title, const QString& text, int type) {
  if (kz::views::IMainWindowView* w = Wnd()) w->PopMsg(title, text, 0, type, nullptr);
}
