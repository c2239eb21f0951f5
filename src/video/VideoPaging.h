// Page arithmetic of meeting monitoring: a page holds as many participants as
// the current layout has tiles, in the order of the ordered user list. The
// video page tab drives it; the automatic page turn calls Tick.
#pragma once

#include "video/VideoControlSite.h"

namespace kz::video {

// The automatic page turn never runs faster than this, whatever Client.ini says.
constexpr int kMinAutoPageSeconds = 10;
// Period of the automatic page turn for the configured seconds.
int AutoPagePeriodMs(int configuredSeconds);
// Pages for a number of users (at least one tile per page).
int PageCountFor(int users, int tilesPerPage);

class CVideoPaging {
 public:
  explicit CVideoPaging(IVideoPagingSite* site) : m_pSite(site) {}

  int GetCurPage() const { return m_nCurPage; }
  void SetCurPage(int page) { m_nCurPage = page; }
  int GetPageCount() const { return m_nPageCount; }
  int TilesPerPage() const;
  // Recounts the pages; a current page beyond them becomes the last.
  void UpdatePageCount();
  // One page back or on, wrapping; nothing with a single page. Returns whether turned.
  bool Previous();
  bool Next();
  // The automatic page turn: the next page, or with a single page the first
  // page again when tiles are missing.
  void Tick();

 private:
  void ShowCurrent();

  IVideoPagingSite* m_pSite;
  int m_nCurPage = 0;
  int m_nPageCount = 0;
};

}  // namespace kz::video
