// The page tool (CDlgDocTool: page number and count, sends page changes) and
// the page-turn frame (CDlgFrame: "<<" and ">>" at the bottom of the document
// in full screen, carrying the page tool over itself).
#pragma once

#include "docs/DocRules.h"
#include "ui/ButtonCheck.h"
#include "ui/KZDialogEx.h"
#include "ui/KZDialogStand.h"
#include "ui/KZEditEx.h"
#include "ui/TransparentStatic.h"
#include "views/DocumentViews.h"
#include "views/MainWindowChildViews.h"

class CDlgDocTool : public CKZDialogStand {
 public:
  explicit CDlgDocTool(QWidget* owner = nullptr);

  void SetPageInfo(int count, int page);
  // No document is open: page 1 of 1 again, here and on the page bar.
  void ResetPages();
  void SetPage(int n);
  void Turn(int dir);
  void GoToPage(int n);
  void SetEditable(bool editable);

  int Page() const { return m_state.page; }
  int PageCount() const { return m_state.count; }
  QString CountText() const { return m_state.countText; }
  CKZEditEx* Edit() const { return m_edit; }
  // Edit 1271 losing the focus.
  void OnEditCommit();

 protected:
  BOOL OnInitDialog() override;
  void LayoutChildren() override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Refresh();
  kzdocs::PageState m_state;
  CKZEditEx* m_edit = nullptr;             // 1271
  CTransparentStatic* m_pageLabel = nullptr;  // 1353
  CTransparentStatic* m_countLabel = nullptr; // 1352
};

class CDlgFrame : public CKZDialogEx, public kz::views::IDocFrameWnd {
 public:
  QWidget* Widget() override { return this; }
  // Arrows and page numbers; nothing to translate.
  void ReloadTexts() override {}
  explicit CDlgFrame(QWidget* parent = nullptr);
  ~CDlgFrame() override;

  void TurnPage(int which);  // 1 previous, 2 next
  void OnPageKey(int key);
  void GoToPage(int n);
  void SetPageInfo(int count, int page) override;
  void ResetPages();
  void SetLeadMode(bool presenter) override { EnablePaging(presenter); }
  void EnablePaging(bool enable);
  CDlgDocTool* Tool() const { return m_tool; }
  CButtonCheck* Button(int id) const { return id == 1251 ? m_prev : m_next; }

 protected:
  BOOL OnInitDialog() override;
  void LayoutChildren() override;
  void DrawChildren(bool bAll) override;
  void moveEvent(QMoveEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void OnCommand(int id);
  CDlgDocTool* m_tool = nullptr;
  CButtonCheck* m_prev = nullptr;  // 1251
  CButtonCheck* m_next = nullptr;  // 1252
  const QImage* m_img[4] = {};     // 340, 342, 346, 348
};
