/*
 * Answers the questions and passes on the requests of a tile's small control windows by forwarding
 * them to the conference controller and its video side. Both pointers are borrowed and may be
 * null: queries then give false, zero or null, and actions do nothing. The limits and the
 * monitoring flag come from globals, so they can be read without a controller.
 */
#include "video/VideoControlSite.h"

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "components/cs/CsManager.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "video/LayoutManager.h"
#include "video/MainFrameVideo.h"
#include "views/AppShellViews.h"

namespace kz::video {

namespace {
// Not owned: whoever registers a site must set this back to null before destroying it, or
// CurrentControlSite hands out a dangling pointer.
XVideoControlSite* g_currentSite = nullptr;
}

XVideoControlSite* CurrentControlSite() {
  return g_currentSite;
}

void SetCurrentControlSite(XVideoControlSite* site) {
  g_currentSite = site;
}

// Media id 0 is refused first. A local user id of 0 skips the ownership test, leaving the decision
// to the role alone.
bool XVideoControlSite::MayControlCamera(WORD mediaId) {
  if (m_pFrame == nullptr || mediaId == 0) return false;
  const WORD me = m_pFrame->GetMyUserID();
  if (me != 0 && m_pFrame->IsMyMediaID(mediaId)) return true;
  // The owner's client accepts camera commands only from these roles.
  return m_pFrame->IsLeaderOrAdmin();
}

// Permission is not tested here; MayControlCamera is the separate question to ask first.
void XVideoControlSite::SendCameraControl(WORD mediaId, int code) {
  if (m_pFrame != nullptr) m_pFrame->SendCameraControl(mediaId, code);
}

bool XVideoControlSite::IsLeaderOrAdmin() {
  return m_pFrame != nullptr && m_pFrame->IsLeaderOrAdmin();
}

bool XVideoControlSite::HasConference() {
  return m_pFrame != nullptr && m_pFrame->GetConfManager() != nullptr;
}

std::shared_ptr<ST_USER_ITEM_DEPT> XVideoControlSite::GetUserItem(WORD userId) {
  return m_pFrame != nullptr ? m_pFrame->GetUserItem(userId) : nullptr;
}

int XVideoControlSite::GetSpeakerCount() {
  IUserManager* users = m_pFrame != nullptr ? m_pFrame->GetUserManager() : nullptr;
  return users != nullptr ? users->GetSpeakerCount() : 0;
}

int XVideoControlSite::GetMaxSpeakers() {
  return g_nMaxSpeakers;
}

int XVideoControlSite::GetBroadcastVideoCount() {
  return m_pVideo != nullptr ? m_pVideo->GetBroadcastVideoCount() : 0;
}

int XVideoControlSite::GetMaxRecvVideo() {
  return g_AppInfo.byMaxRecvVideo;
}

void XVideoControlSite::AwardSpeak(WORD userId, BYTE state) {
  // The controller can exist before its conference manager does, so both are tested; HasConference
  // tells beforehand whether the request will go anywhere.
  if (XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr) conf->AwardSpeek(userId, state);
}

void XVideoControlSite::BroadcastVideo(WORD mediaId, BYTE on) {
  if (XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr) conf->BroadcastVideo(mediaId, on);
}

void XVideoControlSite::ShowSpeakerLimit() {
  kz::views::IMainWindowView* w = m_pFrame != nullptr ? m_pFrame->GetMainWindow() : nullptr;
  if (w != nullptr)
    w->PopMsg(GetLangText(1), FormatLangText(2245, {QString::number(g_nMaxSpeakers)}), 0, 0, nullptr);
}

bool XVideoControlSite::IsMonitoring() {
  return g_AppInfo.bMeetMonitor != 0;
}

int XVideoControlSite::GetUserCount() {
  return m_pFrame != nullptr ? m_pFrame->GetUserOrderList().GetCount() : 0;
}

int XVideoControlSite::GetTilesPerPage() {
  // Only m_pVideo is tested, so its layout must exist for as long as m_pVideo is set.
  return m_pVideo != nullptr ? m_pVideo->GetLayout()->GetWndCount() : 0;
}

int XVideoControlSite::GetVideoCount() {
  return m_pVideo != nullptr ? m_pVideo->GetLayout()->GetVideoCount() : 0;
}

void XVideoControlSite::ClearLayoutVideos() {
  if (m_pVideo != nullptr) m_pVideo->ClearLayoutVideos();
}

void XVideoControlSite::ShowMonitorPage(int start) {
  if (m_pVideo != nullptr) m_pVideo->ShowMonitorPage(start, 0);
}

void XVideoControlSite::PostCommand(UINT commandId) {
  // Calling an empty std::function throws, hence the test.
  if (m_postCommand) m_postCommand(commandId);
}

}  // namespace kz::video
