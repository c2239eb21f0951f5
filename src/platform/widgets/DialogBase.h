// Dialog base with the lifecycle the client's dialogs are written against:
// OnInitDialog once before the first showing, OnOK / OnCancel, DoModal
// returning the EndDialog code (IDOK, IDCANCEL...), or Create for a modeless
// dialog shown with ShowWindow. Esc and closing the window go to OnCancel.
// Layouts are made in code in OnInitDialog (there are no templates).
#pragma once

#include <QDialog>

#include "platform/widgets/WndBase.h"

namespace kz {

class CDialogBase : public QDialog, public CMessageTarget, public CWndHooks {
  Q_OBJECT
 public:
  explicit CDialogBase(QWidget* parent = nullptr);
  ~CDialogBase() override;

  // Runs the dialog modally; returns the code given to EndDialog.
  int DoModal();
  // Makes the dialog modeless and hidden (OnInitDialog runs now). parent, when
  // given, replaces the constructor's. Returns OnInitDialog's result.
  BOOL Create(QWidget* parent = nullptr);
  // Ends a modal dialog with result; hides a modeless one.
  void EndDialog(int result);
  bool IsCreated() const { return m_created; }

  BOOL ShowWindow(int nCmdShow);
  void MoveWindow(int x, int y, int width, int height) { wnd::MoveWindow(this, x, y, width, height); }
  void MoveWindow(const RECT& rc) { wnd::MoveWindow(this, rc); }
  void GetWindowRect(RECT* rc) const { *rc = wnd::GetWindowRect(this); }
  void GetClientRect(RECT* rc) const { *rc = wnd::GetClientRect(this); }
  BOOL IsWindowVisible() const { return isVisible(); }
  void SetTopMost(bool topMost) { wnd::SetTopMost(this, topMost); }
  void Invalidate() { update(); }
  // Centres the dialog on its owner's window; nothing without an owner.
  void CenterOnOwner();

  // QDialog's entry points, routed through OnOK / OnCancel.
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void done(int result) override;

 protected:
  // Builds the dialog's content. Called once, before the first showing.
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  void setVisible(bool visible) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  BOOL InitOnce();
  bool m_created = false;
  // EndDialog called from OnInitDialog: DoModal returns at once.
  bool m_endedEarly = false;
};

}  // namespace kz
