// Tab header button: selected tabs show an accent bar under the caption and
// the selected caption colour; unselected tabs can show a new-content dot.
#pragma once

#include "ui/JVGdiBtn.h"

class CKZTabButtonGDI : public CJVGdiBtn {
  Q_OBJECT
 public:
  explicit CKZTabButtonGDI(QWidget* parent = nullptr, int nID = 0);

  static constexpr int IDP_NEW_MARK = 860;

  void Select();
  void Unselect();
  void SetNewMark();
  void MarkNew() { SetNewMark(); }
  bool IsSelected() const { return m_bSelected != 0; }
  bool HasNewMark() const { return m_bNewMark != 0; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  BYTE m_bNewMark = 0;
  const QImage* m_pMarkImage = nullptr;  // from the shared cache, not owned
  int m_bSelected = 0;
};
