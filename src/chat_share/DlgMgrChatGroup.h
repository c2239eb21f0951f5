// The voice-group window: create a group, put ticked participants into it,
// take ticked members out, dismiss it. It keeps no group state of its own:
// the groups are derived from the participants' group ids each time.
#pragma once

#include <QListWidget>

#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CComboBoxXP;
class CKzPngButton;
class CTransparentStatic;
class XMainFrame;

class CDlgMgrChatGroup : public CDlgCommon, public kz::views::IChatGroupWnd {
  Q_OBJECT
 public:
  explicit CDlgMgrChatGroup(QWidget* parent = nullptr);
  void SetMainFrame(XMainFrame* frame) { m_pMainFrame = frame; }

  // --- IChatGroupWnd ------------------------------------------------------------------
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  void Refresh() override;
  void ShowDlg() override;

  void OnBnClickedCreate();
  void OnBnClickedJoin();
  void OnBnClickedLeave();
  void OnBnClickedDismiss();
  void OnCbnSelendokGroup();

  // --- for the tests ---------------------------------------------------------------------
  CComboBoxXP* GroupBox() const { return m_pGroups; }
  QListWidget* MembersList() const { return m_pMembers; }
  QListWidget* FreeList() const { return m_pFree; }
  // Ticks the row of a user in a list.
  static void Tick(QListWidget* list, WORD userId, bool on = true);

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void RebuildLists();
  int EnumGroups();
  void FillGroupMembers(DWORD groupId);
  void FillFreeUsers();
  void LayoutControls();
  void Notice(int textId);
  void Ask(int textId, std::function<void()> onOk);
  DWORD SelectedGroup() const;

  XMainFrame* m_pMainFrame = nullptr;
  CTransparentStatic* m_pTitle = nullptr;
  CTransparentStatic* m_pGroupLabel = nullptr;
  CTransparentStatic* m_pUsersLabel = nullptr;
  CComboBoxXP* m_pGroups = nullptr;
  QListWidget* m_pMembers = nullptr;
  QListWidget* m_pFree = nullptr;
  CKzPngButton* m_pClose = nullptr;
  CKzPngButton* m_pLeave = nullptr;
  CKzPngButton* m_pJoin = nullptr;
  CKzPngButton* m_pCreate = nullptr;
  CKzPngButton* m_pDismiss = nullptr;
  int m_nCurIndex = 0;
  int m_nGroupCount = 0;
  DWORD m_dwNewGroup = 0;  // made here, no members yet
};
