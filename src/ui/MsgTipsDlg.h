// Slide-in tip at the bottom-left corner of the main window: shown at once,
// held two seconds, then slid shut towards the left; a new text while it is
// open closes it and slides it open again with that text.
#pragma once

#include <QImage>

#include "platform/widgets/DialogBase.h"
#include "ui/TipsSlideModel.h"

class CMsgTipsMgr;
class CTransparentStatic;

constexpr UINT TIMER_TIPS_OPEN = 100;
constexpr UINT TIMER_TIPS_CLOSE = 101;
constexpr UINT TIMER_TIPS_HOLD = 102;
// The slide steps every 15 ms: as often as the system's timers fired for the
// 1 ms timer the slide was written for, so the slide takes as long as it did.
constexpr UINT TIPS_SLIDE_PERIOD_MS = 15;
constexpr UINT TIPS_HOLD_MS = 2000;

class CMsgTipsDlg : public kz::CDialogBase {
  Q_OBJECT
 public:
  static constexpr int IDC_TIPS_TEXT = 1347;

  CMsgTipsDlg(const QString& text, CMsgTipsMgr* pMgr, QWidget* pParent);
  ~CMsgTipsDlg() override;

  void SetBkImage(const QImage* image) { m_pBkImage = image; }
  void SetText(const QString& text);
  QString GetText() const { return m_strText; }
  int GetState() const { return m_model.GetState(); }
  bool IsPending() const { return m_model.Pending(); }
  CTransparentStatic* Label() const { return m_lblText; }

  // Starts the first (opening) tick.
  void StartAnimation();
  void OnTimer(UINT id) override;

  // Tip size and slide step at a scale factor.
  static QSize TipSize(double scale);
  static int SlideStep(double scale);

 protected:
  BOOL OnInitDialog() override;
  void paintEvent(QPaintEvent*) override;

 private:
  void SyncTimers(kz::ui::CTipsSlideModel::Timer before);

  CTransparentStatic* m_lblText = nullptr;
  QString m_strText;
  kz::ui::CTipsSlideModel m_model;
  const QImage* m_pBkImage = nullptr;
  CMsgTipsMgr* m_pMgr;
};
