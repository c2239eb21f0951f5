// Text button with an optional rounded coloured body that follows focus and
// hover, per-state caption colours and a link look; it sits transparently on
// whatever its parent paints.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <optional>

#include "platform/core/WinTypes.h"

class QPainter;

class CJVGdiBtn : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CJVGdiBtn(QWidget* parent = nullptr, int nID = 0);

  CJVGdiBtn* SetBkColor(bool bUse, COLORREF clr);
  CJVGdiBtn* SetBkColorRGB(bool bUse, BYTE r, BYTE g, BYTE b);
  CJVGdiBtn* SetFocusBkColor(bool bUse, COLORREF clr);
  CJVGdiBtn* SetFocusBkColorRGB(bool bUse, BYTE r, BYTE g, BYTE b);
  CJVGdiBtn* SetHoverBkColor(bool bUse, COLORREF clr);
  CJVGdiBtn* SetTextColor(COLORREF clrNormal, COLORREF clrFocus);
  CJVGdiBtn* SetNormalTextColor(COLORREF clr);
  CJVGdiBtn* SetDisableTextColor(BYTE r, BYTE g, BYTE b);
  CJVGdiBtn* SetFontSize(int nHeight, int nFocusHeight);
  CJVGdiBtn* SetTextFontSize(int nHeight);
  CJVGdiBtn* SetLinkStyle(int bLink);
  void SetWindowText(const QString& text);
  CJVGdiBtn* SetTextAlign(int nAlign, int nLineAlign);
  CJVGdiBtn* SetTextOffsetX(int x);
  CJVGdiBtn* SetTextOffsetY(int y);
  CJVGdiBtn* SetHoverTrack(bool bTrack);
  CJVGdiBtn* SetTransparent(bool bTransparent);
  void Redraw();

  bool IsHover() const { return m_bHover != 0; }
  bool HasFocus() const { return m_bFocus != 0; }

  // The rounded body every caller draws: a path of four d-by-d arcs, outlined
  // and filled in one colour. It stops d pixels short of the right and bottom.
  static void DrawRoundRect(QPainter& p, float x, float y, float w, float h, float d, const QColor& pen,
                            float penWidth, bool fill, QColor fillColor);

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

  // Body colour for the present state, if any.
  std::optional<QColor> BodyColor() const;
  QFont MakeFont(int nHeight, bool underline) const;
  // Turns one optional colour on (taking clr) or off, and redraws.
  CJVGdiBtn* SetOptionalColor(BYTE& use, COLORREF& colour, bool bUse, COLORREF clr);

  BYTE m_bHoverTrack = 0;
  QFont m_pTextFont;
  QColor m_pTextBrush{0, 0, 253};
  std::optional<QColor> m_pFocusTextBrush;
  std::optional<QFont> m_pFocusFont;
  std::optional<QColor> m_pDisableTextBrush;
  BYTE m_bTransparent = 1;
  int m_nTextAlign = 1;
  int m_nLineAlign = 1;
  int m_bFocus = 0;
  int m_bEnable = 1;
  BYTE m_bUseBkColor = 0;
  COLORREF m_clrBk = RGB(124, 150, 188);
  BYTE m_bUseFocusBkColor = 1;
  COLORREF m_clrFocusBk = RGB(191, 217, 255);
  int m_bLinkStyle = 0;
  BYTE m_bUseHoverBkColor = 0;
  COLORREF m_clrHoverBk = 0;
  int m_nTextOffsetX = 2;
  int m_nTextOffsetY = 0;
  BYTE m_bHover = 0;
};

// Horizontal or vertical Qt alignment for a string alignment 0 near, 1 centre, 2 far.
Qt::Alignment GdiAlignH(int a);
Qt::Alignment GdiAlignV(int a);
