// The video page tab of the control bar, shown exactly while meeting
// monitoring is on: four layout buttons, the automatic page-turn button, the
// previous and next page buttons, the page number and the page count.
#pragma once

#include <array>

#include "platform/widgets/DialogBase.h"
#include "video/VideoPaging.h"

class CKzPngButton;
class CTransparentStatic;
class QLineEdit;

namespace kz::video {
constexpr UINT TIMER_VIDEOPAGE_AUTO = 2;
}

class CDlgVideoPageTab : public kz::CDialogBase {
  Q_OBJECT
 public:
  CDlgVideoPageTab(QWidget* parent, kz::video::IVideoPagingSite* site);
  ~CDlgVideoPageTab() override;

  void UpdatePageCount();
  void SetCurPage(int page);
  int GetCurPage() const { return m_paging.GetCurPage(); }
  int GetPageCount() const { return m_paging.GetPageCount(); }
  void SetAutoPage(int on);
  int IsAutoPage() const { return m_bAutoPage; }
  void ReloadTexts();
  // Marks the layout button of a layout mode (1, 3, 4, 5); other modes mark none.
  void SelectLayoutButton(int mode);

  // Button commands: 1318..1321 layouts, 1253 automatic turn, 1251 previous, 1322 next.
  void OnCommand(int ctrlId);
  CKzPngButton* Button(int ctrlId) const;
  QString PageText() const;
  QString CountText() const;
  // Period the automatic turn runs at (ms), 0 when off.
  int AutoPeriodMs() const;

  void OnTimer(UINT id) override;

 protected:
  BOOL OnInitDialog() override;
  bool PreTranslateKey(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void ShowPage();
  void Layout();

  kz::video::IVideoPagingSite* m_pSite;
  kz::video::CVideoPaging m_paging;
  std::array<CKzPngButton*, 4> m_layoutButtons{};
  CKzPngButton* m_pAuto = nullptr;
  CKzPngButton* m_pPrev = nullptr;
  CKzPngButton* m_pNext = nullptr;
  QLineEdit* m_pPage = nullptr;
  CTransparentStatic* m_pCount = nullptr;
  int m_bAutoPage = 0;
};
