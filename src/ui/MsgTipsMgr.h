// Holder of the one slide-in tip of the main window.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class CMsgTipsDlg;
class QImage;
class QWidget;

class CMsgTipsMgr {
 public:
  CMsgTipsMgr() = default;
  ~CMsgTipsMgr();
  CMsgTipsMgr(const CMsgTipsMgr&) = delete;
  CMsgTipsMgr& operator=(const CMsgTipsMgr&) = delete;

  // The window the tips stand on (the main meeting window).
  void SetMainWnd(QWidget* wnd) { m_pMainWnd = wnd; }
  // A screen rectangle a tip keeps clear of (a tool column over the window's
  // lower left, where the tips stand): a tip that would overlap it stands to
  // its right. Empty: nothing to keep clear of.
  void SetKeepClear(std::function<QRect()> keepClear) { m_keepClear = std::move(keepClear); }
  // Where a tip of the given size stands now (screen coordinates).
  QRect TipRect(const QSize& size) const;
  // Shows a notice; nothing for an empty text or while reconnecting. The tip
  // also keeps clear of alsoClear (relative to the main window's frame) for
  // as long as it stands: a place something is coming back to.
  void ShowTips(const QString& text, const QRect& alsoClear = QRect());
  // Destroys the given tip, or the current one for null.
  void DestroyTips(CMsgTipsDlg* pDlg);
  CMsgTipsDlg* CurrentTip() const { return m_pTipsDlg; }

 private:
  QPointer<CMsgTipsDlg> m_pTipsDlg;
  const QImage* m_pBkImage = nullptr;
  QPointer<QWidget> m_pMainWnd;
  std::function<QRect()> m_keepClear;
  QRect m_tipClear;
};
