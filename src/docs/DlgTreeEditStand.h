// The floating rename editor of the network-disk tree: one flat edit over
// the row being renamed. Enter ends the edit with 1, losing the focus with 0
// (unless the focus went to the window named for that).
#pragma once

#include <QPointer>
#include <functional>

#include "ui/EditXP.h"
#include "ui/KZDialogStand.h"

class CDlgTreeEditStand : public CKZDialogStand {
 public:
  explicit CDlgTreeEditStand(QWidget* parent = nullptr);

  void SetFocusWnd(QWidget* w) { m_focusWnd = w; }
  // WM_TREEEDIT_END: how 1 Enter, 0 the focus left.
  void SetEndHandler(std::function<void(int how)> onEnd) { m_onEnd = std::move(onEnd); }
  void SetText(const QString& text);
  QString GetText() const;
  void SetEditFont(const QFont& font);
  void FocusEdit();
  CEditXP* Edit() const { return m_edit; }

 protected:
  void LayoutChildren() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QPointer<QWidget> m_focusWnd;
  CEditXP* m_edit;  // 1298
  std::function<void(int)> m_onEnd;
};
