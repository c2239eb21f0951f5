// The bulletin strip: the running notice as one line of white text moving
// from right to left over the middle third of the meeting window's top edge.
#pragma once

#include "ui/KZDialogStand.h"

class QLabel;

constexpr UINT TIMER_BULLBOARD_SCROLL = 101;

class CDlgBullBoardStand : public CKZDialogStand {
  Q_OBJECT
 public:
  explicit CDlgBullBoardStand(QWidget* parent = nullptr);
  // Applies a new text; the run restarts at the left edge.
  void SetScrollText(const QString& text);
  QString GetText() const { return m_strText; }
  int TextWidth() const { return m_nTextWidth; }
  // The moving carrier (its x is the run's position).
  QLabel* Carrier() const { return m_edit; }

 protected:
  BOOL OnInitDialog() override;
  void LayoutChildren() override;
  void OnTimer(UINT id) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* m_edit = nullptr;
  QString m_strText;
  int m_nTextWidth = 0;
  BYTE m_bTextSet = 0;
  int m_nStep = 0;
};
