// Report list that paints its cells itself (per-column alignment, a fixed
// "宋体" text font, a configurable row height) with a header painted on a
// vertical colour gradient.
#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "platform/core/WinTypes.h"

constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr DWORD LVS_EX_GRIDLINES = 0x1;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;

// Format character of a column ('0' left, '1' centre, '2' right) for a
// column format; anything but left or right is centred.
QChar ListFormatChar(int nFormat);
// Text alignment of column i by the header's format string; a column without
// a format character is centred.
Qt::Alignment ListColumnAlignment(const QString& format, int column);
// Gradient colour of pixel row `row` of a header cell: each channel lowered by
// the step per row, not below 0.
QColor HeaderGradientColor(int r, int g, int b, int step, int row);

class CHeaderCtrlCl : public QHeaderView {
 public:
  explicit CHeaderCtrlCl(QWidget* parent = nullptr);

  QStringList m_strHeadings;
  QString m_strFormat;
  int m_R = 171;
  int m_G = 199;
  int m_B = 235;
  int m_nGradient = 8;
  float m_fHeight = 1.0f;
  int m_nFontHeight = 15;
  int m_nFontWidth = 0;
  COLORREF m_clrText = RGB(0, 0, 0);

  QSize sizeHint() const override;
  QFont TitleFont() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  void PaintGradient(QPainter* p, const QRect& r) const;
};

class CListCtrlCl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CListCtrlCl(QWidget* parent = nullptr);
  ~CListCtrlCl() override;

  // Columns are appended left to right whatever nCol says.
  int InsertColumn(int nCol, const QString& heading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  CListCtrlCl* SetHeaderBKColor(int R, int G, int B, int nGradient);
  void SetHeaderFontSize(int nHeight, int nWidth);
  // 0 keeps the height the list computes itself.
  void SetRowHeight(int nHeight);
  int GetRowHeight() const { return m_nRowHeight; }
  void SetBkColor(COLORREF clr);
  COLORREF GetBkColor() const { return m_clrBk; }
  void SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const { return m_dwExStyle; }

  // Rows in the manner of a report list.
  int InsertItem(int nItem, const QString& text);
  bool SetItemText(int nItem, int nSubItem, const QString& text);
  QString GetItemText(int nItem, int nSubItem) const;
  bool DeleteItem(int nItem);
  void DeleteAllItems();
  int GetItemCount() const;
  void SetItemData(int nItem, quintptr data);
  quintptr GetItemData(int nItem) const;
  // First selected row, or -1.
  int GetFirstSelectedItem() const;
  void SetItemSelected(int nItem, bool selected);
  // Cell text font: "宋体" at 12 x scale.
  static QFont CellFont();

  CHeaderCtrlCl& GetHeader() { return *m_Header; }
  const CHeaderCtrlCl& GetHeader() const { return *m_Header; }

 signals:
  // Clicks on rows (row -1 below the last row), as the list's notifications.
  void ItemClicked(int row);
  void ItemRightClicked(int row, const QPoint& globalPos);
  void ItemDoubleClicked(int row);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  CHeaderCtrlCl* m_Header = nullptr;
  int m_nRowHeight = 0;
  COLORREF m_clrBk = RGB(255, 255, 255);
  DWORD m_dwExStyle = 0;
};
