// The document window (CDlgDoc), in which the document-share component draws
// the shown document or whiteboard, and its page bar (CDlgDocControl) along
// the top. It places the annotation tool column and the page-turn frame.
#pragma once

#include <QWidget>

#include "components/docshare/DocShareApi.h"
#include "docs/DocRules.h"
#include "platform/widgets/WndBase.h"
#include "ui/KZEditEx.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

class CDlgDocControl : public QWidget {
 public:
  explicit CDlgDocControl(QWidget* parent = nullptr);
  void SetOperable(bool operable);
  void SetPage(int n);
  void SetPageCount(int n);
  int Page() const { return m_nPage; }
  int PageCount() const { return m_nPageCount; }
  // Edit 1312 losing the focus.
  void OnEditCommit();

  CKzPngButton* Prev() const { return m_prev; }
  CKzPngButton* Next() const { return m_next; }
  CKZEditEx* Edit() const { return m_edit; }
  CTransparentStatic* PageLabel() const { return m_pageLabel; }
  CTransparentStatic* CountLabel() const { return m_countLabel; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  int m_nPage = 1;
  int m_nPageCount = 1;
  CKzPngButton* m_prev;               // 1259
  CKzPngButton* m_next;               // 1260
  CKZEditEx* m_edit;                  // 1312
  CTransparentStatic* m_pageLabel;    // 1346
  CTransparentStatic* m_countLabel;   // 1345
};

// Keys for the text fields inside the window (the component's text note,
// the page number) go to them before the meeting window's key rules, which
// take Space and Enter from every other child.
class CDlgDoc : public QWidget, public kz::CWndHooks {
 public:
  explicit CDlgDoc(QWidget* parent = nullptr);
  ~CDlgDoc() override;

  void SetDocView(IJVDocView* view) { m_pDocView = view; LayoutViews(); }
  void SetOperable(int operable) { m_pControl->SetOperable(operable != 0); }
  void SetPage(int n) { m_pControl->SetPage(n); }
  void SetPageCount(int n) { m_pControl->SetPageCount(n); }
  void LayoutViews();
  void OnPageKey(int key);
  void ReloadTexts() {}
  CDlgDocControl* Control() const { return m_pControl; }
  // The focus is in one of the window's text fields: keys are typed text.
  bool IsTyping() const;
  bool PreTranslateKey(QKeyEvent* event) override;
  // An Escape gave up a text note since the last call (its release is not
  // the meeting window's Escape).
  bool TakeNoteEscape() {
    const bool taken = m_bNoteEscape;
    m_bNoteEscape = false;
    return taken;
  }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void PlaceTools();
  IJVDocView* m_pDocView = nullptr;
  CDlgDocControl* m_pControl;
  bool m_bNoteEscape = false;
};
