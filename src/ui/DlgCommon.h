// Base of the program's ordinary dialogs: one look (title band, white body,
// thin blue frame), dragging by any point of the bare surface, and optionally
// swallowing Esc, Enter and Space so that they neither close the dialog nor
// press its default button.
#pragma once

#include "platform/widgets/DialogBase.h"

class QPainter;

class CDlgCommon : public kz::CDialogBase {
  Q_OBJECT
 public:
  explicit CDlgCommon(QWidget* parent = nullptr);

  CDlgCommon* SetMovable(bool bMovable);
  BYTE IsMovable() const { return m_bMovable; }
  // A dialog with a parent is the dialog of its parent's window (kept above
  // it, minimised with it, in no list of program windows), also after a later
  // Create or setParent; one without stands alone. SetOwned(false) keeps a
  // dialog that has a parent only for its lifetime and modality a window of
  // its own.
  CDlgCommon* SetOwned(bool bOwned);
  bool IsOwned() const { return m_bOwned; }

  bool PreTranslateKey(QKeyEvent* event) override;
  int OnNcHitTest(QPoint screenPt) override;

  // Control id of the minimise button that several dialogs share.
  static constexpr int IDC_BTN_MIN = 1039;

 protected:
  // Paints the background; dialogs that draw more call it first.
  virtual void OnEraseBkgnd(QPainter& p);
  void paintEvent(QPaintEvent*) override;
  // Enter that was not swallowed answers as in any dialog: the focused button,
  // else OK.
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;
  // Buttons with the minimise id are connected to OnBtnMinimize when shown.
  void showEvent(QShowEvent* e) override;
  // The shared handler of the minimise button.
  void OnBtnMinimize();

  BYTE m_bMovable = 1;
  // Derived dialogs set it to 1 in their constructors.
  BYTE m_bSwallowKeys = 0;

 private:
  bool m_bOwned = true;
};
