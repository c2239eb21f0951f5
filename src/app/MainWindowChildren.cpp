/*
 * Wraps three room-control widgets, so that the meeting window reaches them only through its view
 * interfaces. Each wrapper creates its widget in the constructor, passes calls on to it and
 * deletes it in the destructor. The control bar wrapper does more: it also makes the video page
 * tab and ties it to the host and to the current video control site, and it takes those ties back
 * before the bar goes. Where the interface and the widget differ in argument types, the conversion
 * happens here.
 */
#include "app/MainWindowChildren.h"

#include "conference/MainFrame.h"
#include "docs/DlgDocPageTab.h"
#include "roomctl/DlgControlBar.h"
#include "roomctl/DlgHouselamp.h"
#include "roomctl/DlgStatusBar.h"
#include "roomctl/RoomCtlHost.h"
#include "ui/KzPngButton.h"
#include "video/DlgVideoPageTab.h"

namespace kz::app {

// =============================================================================
// Control bar
// =============================================================================

CControlBarChild::CControlBarChild(QWidget* parent, kz::roomctl::CRoomCtlHost* host)
    : m_bar(new CDlgControlBar(parent, host)), m_host(host) {
  // The video page tab pages through the meeting's videos while monitoring;
  // its buttons post their commands to the main window like the bar's.
  if (kz::video::XVideoControlSite* site = kz::video::CurrentControlSite(); site != nullptr && host != nullptr) {
    // Reads the host's postCommand at this moment, so the host must have it set before the control
    // bar is created.
    site->SetCommandPoster(host->postCommand);
    m_pageTab = new CDlgVideoPageTab(m_bar, site);
    // The host gets a plain pointer that doesn't notice the tab's deletion, so the destructor has
    // to clear it.
    host->videoPageTab = m_pageTab;
    // The callbacks capture this guarded pointer by value rather than the wrapper, so a call that
    // arrives after the tab is gone does nothing.
    QPointer<CDlgVideoPageTab> tab(m_pageTab);
    host->videoUpdatePageCount = [tab] {
      if (tab) tab->UpdatePageCount();
    };
    site->SetVideoPageListener([tab](int page) {
      if (tab) tab->SetCurPage(page);
    });
  }
}
// Takes back the ties made in the constructor while the tab still exists, and only then deletes
// the bar. With the order reversed, a tab that went with the bar would leave m_pageTab null, and
// both tests would skip the clean-up.
CControlBarChild::~CControlBarChild() {
  // Clears the host's entries only while they still name this tab, so a tab registered there later
  // by someone else is kept.
  if (m_host != nullptr && m_pageTab != nullptr && m_host->videoPageTab == m_pageTab) {
    m_host->videoPageTab = nullptr;
    m_host->videoUpdatePageCount = nullptr;
  }
  // The site is asked for again rather than remembered from the constructor, as there may be none
  // by now.
  if (m_pageTab != nullptr)
    if (kz::video::XVideoControlSite* site = kz::video::CurrentControlSite()) site->SetVideoPageListener(nullptr);
  delete m_bar;
}
// Answers false when there is no tab, which is the case if the constructor found no control site
// or got no host.
bool CControlBarChild::IsAutoPageTurn() {
  return m_pageTab != nullptr && m_pageTab->IsAutoPage() != 0;
}
void CControlBarChild::SetAutoPageTurn(bool on) {
  if (m_pageTab != nullptr) m_pageTab->SetAutoPage(on ? 1 : 0);
}
// The wrapper stays the owner: a caller that deleted the returned widget would make the destructor
// delete it a second time.
QWidget* CControlBarChild::Widget() {
  return m_bar;
}
bool CControlBarChild::IsMediaViewActive() {
  // The cast gives null both for a missing tab and for another implementation of the interface, so
  // either case counts as not active.
  auto* tab = dynamic_cast<CDlgDocPageTab*>(GetDocPageTab());
  return tab != nullptr && tab->IsMediaViewActive();
}
void CControlBarChild::ReloadTexts() {
  m_bar->ReloadTexts();
  // The page tab is refreshed here on its own, and skipped when it was never made or is already
  // gone.
  if (m_pageTab != nullptr) m_pageTab->ReloadTexts();
}
int CControlBarChild::AddDocItem(const QString& caption, int viewId) {
  return m_bar->AddDocItem(caption, viewId);
}
void CControlBarChild::OnMeetingMonitor() {
  m_bar->OnMeetingMonitor();
}
void CControlBarChild::RefreshManageMenu() {
  m_bar->RefreshManageMenu();
}
void CControlBarChild::RefreshVideoPageTab() {
  m_bar->RefreshVideoPageTab();
}
void CControlBarChild::RemoveDocItem(int viewId, bool keepActive) {
  m_bar->RemoveDocItem(viewId, keepActive);
}
void CControlBarChild::SetMainMode(BYTE mode) {
  m_bar->SetMainMode(mode);
}
void CControlBarChild::SetRoomTitle(const QString& roomName, int roomId) {
  m_bar->SetRoomTitle(roomName, roomId);
}
void CControlBarChild::ShowBar(int showCmd) {
  m_bar->ShowBar(showCmd);
}
void CControlBarChild::StartMeetingClock() {
  m_bar->StartMeetingClock();
}
void CControlBarChild::UpdateRightsState() {
  m_bar->UpdateRightsState();
}
void CControlBarChild::PostCommand(UINT commandId) {
  m_bar->PostCommand(commandId);
}
kz::views::IDocPageTabView* CControlBarChild::GetDocPageTab() {
  return m_bar->GetDocPageTab();
}
void CControlBarChild::LayoutBullBoard() {
  m_bar->LayoutBullBoard();
}
void CControlBarChild::SetFullScreenChecked(bool checked) {
  // The bar's full-screen button.
  if (CKzPngButton* button = m_bar->Button(1034)) button->SetChecked(checked ? 1 : 0);
}
void CControlBarChild::SetBulletinText(const QString& text) {
  m_bar->SetBulletinText(text);
}

void CControlBarChild::LayoutDocPageTab(int divisor) {
  m_bar->LayoutDocPageTab(divisor);
}

// =============================================================================
// Status bar
// =============================================================================

CStatusBarChild::CStatusBarChild(QWidget* parent, kz::roomctl::CRoomCtlHost* host)
    : m_bar(new CDlgStatusBar(parent, host)) {}
// Nothing was registered with the host in this constructor, so deleting the bar is all there is to
// undo.
CStatusBarChild::~CStatusBarChild() {
  delete m_bar;
}
QWidget* CStatusBarChild::Widget() {
  return m_bar;
}
void CStatusBarChild::LayoutPopSPL() {
  m_bar->LayoutPopSPL();
}
void CStatusBarChild::SetCameraState(bool anyOn) {
  m_bar->SetCameraState(anyOn);
}
void CStatusBarChild::ToggleSpeaker() {
  m_bar->ToggleSpeaker();
}
void CStatusBarChild::ReloadTexts() {
  m_bar->ReloadTexts();
}
void CStatusBarChild::CheckRecordRight() {
  m_bar->CheckRecordRight();
}
int CStatusBarChild::IsLocalRecording() {
  return m_bar->IsLocalRecording();
}
void CStatusBarChild::RefreshLeadState() {
  m_bar->RefreshLeadState();
}
void CStatusBarChild::RefreshSpeakButtons(BYTE speakState) {
  m_bar->RefreshSpeakButtons(speakState);
}
// The pointer passes through untyped, so the compiler can't check that the caller hands over the
// kind of object the bar expects.
void CStatusBarChild::SetAudioControl(void* audioControl) {
  m_bar->SetAudioControl(audioControl);
}
void CStatusBarChild::SetLeadButtonState(BYTE leadState) {
  m_bar->SetLeadButtonState(leadState);
}
void CStatusBarChild::SetNoCamera(int noCamera) {
  m_bar->SetNoCamera(noCamera);
}
void CStatusBarChild::ShowRecordIndicator(int showCmd) {
  m_bar->ShowRecordIndicator(showCmd);
}
int CStatusBarChild::StartLocalRecord() {
  return m_bar->StartLocalRecord();
}
void CStatusBarChild::StopLocalRecord() {
  m_bar->StopLocalRecord();
}
void CStatusBarChild::StopRecordIfRunning() {
  m_bar->StopRecordIfRunning();
}
void CStatusBarChild::SuspendRecord() {
  m_bar->SuspendRecord();
}
void CStatusBarChild::UpdateInterjectTip() {
  m_bar->UpdateInterjectTip();
}
void CStatusBarChild::UpdateRemoteControlButton() {
  m_bar->UpdateRemoteControlButton();
}
void CStatusBarChild::UpdateSpeakButton() {
  m_bar->UpdateSpeakButton();
}
// The tag is held by the bar, not here; this reads what SetPushToTalkTag passed on to it.
int CStatusBarChild::GetPushToTalkTag() const {
  return m_bar->GetPushToTalkTag();
}
void CStatusBarChild::SetPushToTalkTag(int tag) {
  m_bar->SetPushToTalkTag(tag);
}
void CStatusBarChild::ResumeRecord() {
  m_bar->ResumeRecord();
}
// Both flags become bool by a test against 0, so 2 or -1 counts as true just as 1 does.
void CStatusBarChild::EnableAudioButton(int mic, int enable) {
  m_bar->EnableAudioButton(mic != 0, enable != 0);
}
// The level is narrowed to short and must fit in it: with a 16-bit short, 70000 would arrive as
// 4464.
void CStatusBarChild::SetNetQuality(int level) {
  m_bar->SetNetQuality(static_cast<short>(level));
}

// =============================================================================
// Bulletin dialog
// =============================================================================

CHouselampChild::CHouselampChild(QWidget* parent, kz::roomctl::CRoomCtlHost* host)
    : m_dlg(new CDlgHouselamp(parent, host)) {}
// As with the status bar, the dialog is the only thing to release.
CHouselampChild::~CHouselampChild() {
  delete m_dlg;
}
QWidget* CHouselampChild::Widget() {
  return m_dlg;
}
void CHouselampChild::ApplyNotice(const QString& text, bool fromRoom) {
  m_dlg->ApplyNotice(text, fromRoom);
}
bool CHouselampChild::IsCursorInEdit() {
  return m_dlg->IsCursorInEdit();
}
void CHouselampChild::ShowDialog(int showCmd) {
  m_dlg->ShowDialog(showCmd);
}
void CHouselampChild::ReloadTexts() {
  m_dlg->ReloadTexts();
}

}  // namespace kz::app
