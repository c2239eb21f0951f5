/*
 * Turns pages of participants by asking the site for counts and telling it which user index to
 * start from. Turning uses the count from the last UpdatePageCount, so that must be called after
 * users or layout change.
 */
#include "video/VideoPaging.h"

#include <algorithm>

namespace kz::video {

int AutoPagePeriodMs(int configuredSeconds) {
  return std::max(configuredSeconds, kMinAutoPageSeconds) * 1000;
}

int PageCountFor(int users, int tilesPerPage) {
  tilesPerPage = std::max(tilesPerPage, 1);
  users = std::max(users, 0);
  // A remainder adds a page: 10 users on 4 tiles give 2 + 1 = 3.
  return users / tilesPerPage + (users % tilesPerPage != 0 ? 1 : 0);
}

int CVideoPaging::TilesPerPage() const {
  return std::max(m_pSite != nullptr ? m_pSite->GetTilesPerPage() : 1, 1);
}

void CVideoPaging::UpdatePageCount() {
  m_nPageCount = PageCountFor(m_pSite != nullptr ? m_pSite->GetUserCount() : 0, TilesPerPage());
  // With no users, both become 0.
  if (m_nCurPage > m_nPageCount) m_nCurPage = m_nPageCount;
}

void CVideoPaging::ShowCurrent() {
  if (m_pSite == nullptr) return;
  m_pSite->ClearLayoutVideos();
  // Pages count from 1, users from 0: page 3 with 4 tiles starts at 8.
  m_pSite->ShowMonitorPage((m_nCurPage - 1) * TilesPerPage());
}

bool CVideoPaging::Previous() {
  // Fewer than two pages leave nothing to turn to.
  if (m_nPageCount <= 1) return false;
  if (--m_nCurPage < 1) m_nCurPage = m_nPageCount;
  ShowCurrent();
  return true;
}

bool CVideoPaging::Next() {
  if (m_nPageCount <= 1) return false;
  if (++m_nCurPage > m_nPageCount) m_nCurPage = 1;
  ShowCurrent();
  return true;
}

void CVideoPaging::Tick() {
  if (m_pSite == nullptr) return;
  if (m_nPageCount < 2) {
    if (m_pSite->GetVideoCount() < m_pSite->GetUserCount()) m_pSite->ShowMonitorPage(0);
    return;
  }
  Next();
}

}  // namespace kz::video
