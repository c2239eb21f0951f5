// Dialog base whose background is painted in a key colour that is cut out of
// the window, so that only its controls show.
#pragma once

#include "platform/widgets/DialogBase.h"

class CKZDialogStand : public kz::CDialogBase {
  Q_OBJECT
 public:
  explicit CKZDialogStand(QWidget* parent = nullptr);

  static constexpr COLORREF KEY_COLOR = RGB(247, 247, 247);

  // Recomputes the window's shape from what it shows now.
  void UpdateKeyMask();

 protected:
  BOOL OnInitDialog() override;
  virtual void LayoutChildren() = 0;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

  DWORD m_dwLayeredFlags = 3;  // colour key and constant alpha
  int m_nLayeredAlpha = 255;
  COLORREF m_clrKey = KEY_COLOR;

 private:
  void ScheduleKeyMask();

  bool m_maskPending = false;
  bool m_maskDirty = false;  // the shape is to be made again (when shown)
  bool m_grabbing = false;   // taking the window's picture for its shape
  QSize m_layoutSize;        // size the children were last laid out for
};
