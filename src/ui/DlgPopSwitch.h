// The program's reusable drop-down list: a layered pop-up whose entries are
// check buttons stacked 38 x scale apart. The list paints every entry itself;
// a chosen entry becomes a message to the notify window (a command or
// WM_POPSWITCH_SELECT) or, for page entries, to the document tab strip.
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "ui/KZDialogEx.h"
#include "ui/PopSwitchLayout.h"

class CButtonCheck;

constexpr UINT TIMER_POPSWITCH_AUTOHIDE = 201;
constexpr UINT TIMER_POPSWITCH_MEASURE = 202;
constexpr UINT TIMER_POPSWITCH_FREE = 203;

class CDlgPopSwitch : public CKZDialogEx {
  Q_OBJECT
 public:
  explicit CDlgPopSwitch(QWidget* pParent = nullptr);
  ~CDlgPopSwitch() override;

  static constexpr UINT IDP_CHECK_MARK = 444;

  CDlgPopSwitch* SetNotifyWnd(QWidget* pOwner);
  CDlgPopSwitch* SetListMode(int nMode);
  // The list's own timed hide: 1900 ms after each showing.
  CDlgPopSwitch* SetAutoHide();
  using CKZDialogEx::SetAutoHide;

  void AddItem(int nID, const QString& strText);
  void AddPageItem(int nID, const QString& strText, bool bCheck, bool bCheckMode);
  void RemoveItem(int nID);
  void RemoveAllItems();
  void FreeDeletedItems();
  void EnableAllItems(bool bEnable);
  void EnableItem(int nID, bool bEnable);
  void CheckItem(int nID, BYTE bCheck);
  void SetItemText(int nID, const QString& strText);
  bool HasItem(int nID);
  void UpdateItems();
  void SetRowCount(int n);
  int GetRowCount() const { return m_nRowCount; }
  float GetListWidth() const { return m_fWidth; }
  BOOL ShowPop(int nCmdShow);
  void MeasureWidth();

  // Entries in display order (tests and owners that place them).
  std::vector<CButtonCheck*> Items();
  CButtonCheck* Item(int nID);
  int PendingDeleteCount();
  int Mode() const { return m_nMode; }

  LRESULT OnItemHover(WPARAM wParam, LPARAM lParam);
  LRESULT OnItemClick(WPARAM wParam, LPARAM lParam);
  void OnTimer(UINT id) override;

 protected:
  BOOL OnInitDialog() override;
  BOOL DrawLayered(bool bDrawBk, int nAlpha) override;
  void DrawBackground(QPainter& p) override;
  void DrawChildren(bool bBkDrawn) override;
  void LayoutChildren() override;

 private:
  CButtonCheck* NewItem(int nID, const QString& strText, int ctrlId);
  void DrawItem(CButtonCheck* btn, BYTE* pChanged, bool bBkDrawn);
  QColor BrushColor(kz::ui::PopSwitchBrush b) const;

  int m_nRowCount = 0;
  CRITICAL_SECTION m_csList;
  std::vector<CButtonCheck*> m_vecItems;
  std::vector<CButtonCheck*> m_vecDeleted;
  std::map<int, CButtonCheck*> m_mapItems;
  QColor m_clrText{0, 0, 0};
  QColor m_clrAccent{51, 133, 237};
  QColor m_clrDisabled{140, 140, 140};
  const QImage* m_pCheckImage = nullptr;  // belongs to the image cache
  QPointer<QWidget> m_pOwner;
  int m_nMode = -1;
  BYTE m_bTimedHide = 0;
  float m_fWidth;
};
