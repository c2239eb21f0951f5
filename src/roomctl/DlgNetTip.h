// The network tip over the status bar's signal icon: the level in words, the
// smart-adjustment and automatic-prompt switches and the way to the call
// statistics window.
#pragma once

#include <functional>

#include "ui/DlgCommon.h"

class CKzPngButton;
class CTransparentStatic;
class CDlgCallStatistics;

class CDlgNetTip : public CDlgCommon {
  Q_OBJECT
 public:
  explicit CDlgNetTip(QWidget* parent = nullptr);

  void SetLevel(short level);
  void ReloadTexts();
  // Not owned; the details button opens it.
  void SetStatisticsDlg(CDlgCallStatistics* dlg) { m_pStatisticsDlg = dlg; }
  // Pauses (true) or resumes the video receiving of every video window.
  void SetSuspendVideo(std::function<void(bool)> f) { m_suspendVideo = std::move(f); }

  void OnSmartAdjust();
  void OnAutoPrompt();
  void OnDetails();
  short Level() const { return m_nQualityLevel; }
  QString LevelLine() const;
  CKzPngButton* Button(int id) const;
  // Its height for the current texts (the English prompt takes two lines).
  int NeededHeight() const;

 protected:
  BOOL OnInitDialog() override;
  void FitToPrompt();
  void OnEraseBkgnd(QPainter& p) override;
  bool PreTranslateKey(QKeyEvent* event) override;

 private:
  CTransparentStatic* m_stcQuality = nullptr;
  CKzPngButton* m_btnSmartAdjust = nullptr;
  CTransparentStatic* m_stcSmartAdjust = nullptr;
  CTransparentStatic* m_stcDesc = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_btnDetails = nullptr;
  CKzPngButton* m_btnAutoPrompt = nullptr;
  CTransparentStatic* m_stcAutoPrompt = nullptr;
  CDlgCallStatistics* m_pStatisticsDlg = nullptr;
  std::function<void(bool)> m_suspendVideo;
  short m_nQualityLevel = 2;
};
