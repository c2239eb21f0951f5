// Owner-drawn push button of the media player window: draws its caption in a
// per-state colour, on a surface of its own.
#pragma once

#include <QAbstractButton>
#include <QFont>

#include "platform/core/WinTypes.h"

class CXEBmpButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CXEBmpButton(int flag = 0, QWidget* parent = nullptr);

  CXEBmpButton* SetDrawText(int bDrawText);
  CXEBmpButton* SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
  CXEBmpButton* SetAlign(BYTE nAlign);  // 0 left, 1 centre, 2 right
  int IsHover() const { return m_bHover; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int m_bDrawText = 0;
  COLORREF m_clrTextNormal = RGB(0, 0, 0);
  COLORREF m_clrTextHover = RGB(255, 255, 255);
  COLORREF m_clrTextPressed = RGB(255, 255, 255);
  COLORREF m_clrTextDisabled = RGB(109, 109, 109);
  int m_bHover = 0;
  QFont m_fontNormal, m_fontHover, m_fontPressed, m_fontDisabled;
  int m_bDefaultFont = 1;
  QRect m_rcText;
  int m_bAutoTextRect = 1;
  BYTE m_nAlign = 1;
};
