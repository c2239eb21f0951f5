// Entry button of the layered pop-ups: a push button that paints nothing
// itself. Its owner paints it into the layered surface from the state kept
// here and learns about hover, clicks and presses through messages.
#pragma once

#include <QAbstractButton>

#include "platform/core/WinTypes.h"

class CButtonCheck : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CButtonCheck(QWidget* parent = nullptr, int nID = 0);

  // Each marks the button changed, then does the window operation.
  void SetWindowText(const QString& text);
  // Returns whether the button was disabled before.
  BOOL EnableWindow(BOOL bEnable);
  // SW_HIDE (0) hides, anything else shows; returns whether it was visible.
  BOOL ShowWindow(int nCmdShow);

  CButtonCheck* SetCheck(BYTE bCheck);
  BYTE GetCheck() const { return m_bChecked; }
  BYTE IsHover() const { return m_bHover; }
  CButtonCheck* SetCheckMode();
  CButtonCheck* SetClickReport();
  CButtonCheck* SetHoverReport(BYTE bReport);
  CButtonCheck* SetPressReport(BYTE bReport);
  void SetItemValue(int nValue) { m_nItemValue = nValue; }
  int GetItemValue() const { return m_nItemValue; }

  // The owner clears it after painting the entry.
  BYTE m_bChanged = 0;

 protected:
  void paintEvent(QPaintEvent*) override {}
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void ReportHover();

  BYTE m_bCheckMode = 0;
  BYTE m_bChecked = 0;
  BYTE m_bHover = 0;
  BYTE m_bHoverReport = 0;
  BYTE m_bClickReport = 0;
  BYTE m_bPressReport = 0;
  int m_nItemValue = 0;
};

// Control id the status bar knows press reports by.
constexpr int BUTTONCHECK_STATUSBAR_ID = 1053;
