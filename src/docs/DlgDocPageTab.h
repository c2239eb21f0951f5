// The strip of document tabs (CDlgDocPageTab), one per open document or
// whiteboard view, with the overflow list for views that do not fit.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <mutex>

#include "docs/DocRules.h"
#include "platform/core/MessageTarget.h"
#include "ui/KzPngButton.h"
#include "views/DocumentViews.h"

class CDlgPopSwitch;
class CTransparentStatic;

// Carries the same parameters as WM_DOCPAGE_BTN: the action in w and the view id in l.
constexpr UINT WM_DOCPAGE_VIEW = WM_USER + 4354;  // 0x1502

// One tab of the strip. Buttons are pooled and reused: SetViewId gives one a view or frees it, and
// presses are reported to the parent strip.
class CDocPageBtn : public CKzPngButton {
 public:
  explicit CDocPageBtn(QWidget* parent);
  void SetViewId(int id, const QString& caption);
  int ViewId() const { return m_nViewId; }
  QString Caption() const { return m_strCaption; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  // The press has already sent the action, so the release is kept from the base class and its
  // click handling.
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Send(WPARAM what);
  int m_nViewId = -1;
  // Width of the whole caption in pixels in the default font, 0 without one; enterEvent compares
  // it with the room on the tab.
  int m_nCaptionWidth = 0;
  QString m_strCaption;
  bool m_bTipShown = false;
  bool m_bHover = false;
};

// Model, buttons and popup must agree; after a change to the model, Relayout brings the other two
// in line.
class CDlgDocPageTab : public QWidget, public kz::CMessageTarget, public kz::views::IDocPageTabView {
 public:
  explicit CDlgDocPageTab(int poolSize, QWidget* parent = nullptr);
  ~CDlgDocPageTab() override;

  BOOL AddItem(const QString& caption, DWORD viewId);
  bool RemoveItem(DWORD viewId, bool keepActive);
  void ResetItems() override;
  void SetActive(DWORD viewId);
  void EnableTabs(bool enable);
  void UpdateLeaderState();
  bool IsMediaViewActive() const { return GetActiveID() == 1; }
  DWORD GetActiveID() const override;
  void ActivateMediaView() override;
  void ActivateView(int viewId) override;
  void SetLeadMode(bool presenter) override { EnableTabs(presenter); }
  void ReloadTexts();
  // Label 1363, shown while no tab exists.
  QString LabelText() const;

  // WM_DOCPAGE_BTN (fromTab) and WM_DOCPAGE_VIEW.
  void OnPageBtn(WPARAM what, DWORD viewId, bool fromTab);
  const kzdocs::TabModel& Model() const { return m_model; }
  CDocPageBtn* Button(DWORD viewId) const;
  CDlgPopSwitch* Overflow() const { return m_pList; }
  QWidget* MoreButton() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void Relayout();
  void Select(DWORD viewId);
  void UncheckAll();
  // Recursive because AddItem and RemoveItem hold it while calling SetActive and Relayout, which
  // lock again; mutable so that the const GetActiveID can lock.
  mutable std::recursive_mutex m_lock;
  kzdocs::TabModel m_model;
  // Same order as the model's slots, fixed after construction; the buttons are children of the
  // strip, which deletes them.
  std::vector<CDocPageBtn*> m_pool;
  CDlgPopSwitch* m_pList = nullptr;
  CKzPngButton* m_more = nullptr;          // 1253
  CTransparentStatic* m_label = nullptr;   // 1363
  // Invalid until the first tab is added, which OnPageBtn reads as no waiting time.
  QElapsedTimer m_lastAdd;
  bool m_enabled = true;
};
