/*
 * A report list built on a tree widget, with rows as top-level items. InsertColumn grows the
 * heading list, the format string and the column count together, so one index serves all three. At
 * paint time the delegate reads the background, grid style and row height from the list and the
 * alignment from the header, while the header draws its own gradient and titles. Setters therefore
 * store a value and ask for a repaint or a new layout. The mouse handlers let the base class act
 * and then emit the row.
 */
#include "ui/ListCtrlCl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/SysColors.h"

using namespace kz::ui;

// The characters do not match the constants' values: LVCFMT_RIGHT is 1 but gives '2', and
// LVCFMT_CENTER is 2 but gives '1'.
QChar ListFormatChar(int nFormat) {
  if (nFormat == LVCFMT_LEFT) return QLatin1Char('0');
  if (nFormat == LVCFMT_RIGHT) return QLatin1Char('2');
  return QLatin1Char('1');
}

Qt::Alignment ListColumnAlignment(const QString& format, int column) {
  // An index outside the string yields a null character, which falls through to centred: with
  // "02", column 1 is right-aligned and column 2 centred.
  const QChar c = column >= 0 && column < format.size() ? format.at(column) : QChar();
  if (c == QLatin1Char('0')) return Qt::AlignLeft;
  if (c == QLatin1Char('2')) return Qt::AlignRight;
  return Qt::AlignHCenter;
}

// From (171, 199, 235) with step 8, row 10 is (91, 119, 155); by row 22 red would be -5 and is
// held at 0.
QColor HeaderGradientColor(int r, int g, int b, int step, int row) {
  const auto lower = [&](int c) { return std::clamp(c - step * row, 0, 255); };
  return QColor(lower(r), lower(g), lower(b));
}

namespace {

QFont SongFont(int pixelHeight) {
  QFont f(QString::fromUtf8(SONG_FONT_FACE));
  // Qt accepts only pixel sizes above zero, so a tiny scale still gives a usable font.
  f.setPixelSize(std::max(1, pixelHeight));
  f.setWeight(QFont::Normal);
  return f;
}

// Paints each cell: the label rectangle (column 0 two pixels further left)
// filled with the selection or the list's background, the text aligned as the
// header's format says.
class ListCellDelegate : public QStyledItemDelegate {
 public:
  explicit ListCellDelegate(CListCtrlCl* list) : QStyledItemDelegate(list), m_list(list) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QRect back = option.rect;
    if (index.column() == 0) back.setLeft(back.left() - 2);
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(back, selected ? SysQColor(COLOR_HIGHLIGHT) : ColorFromRef(m_list->GetBkColor()));
    // Drawn after the fill, which would otherwise cover the lines.
    if (m_list->GetExtendedStyle() & LVS_EX_GRIDLINES) {
      p->setPen(QColor(0xE3, 0xE6, 0xEB));
      p->drawLine(option.rect.topRight(), option.rect.bottomRight());
      p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    p->setFont(CListCtrlCl::CellFont());
    p->setPen(selected ? SysQColor(COLOR_HIGHLIGHTTEXT) : QColor(0, 0, 0));
    const Qt::Alignment align = ListColumnAlignment(m_list->GetHeader().m_strFormat, index.column());
    // Only the first 512 characters are drawn; the item keeps its full text.
    const QString text = index.data(Qt::DisplayRole).toString().left(512);
    p->drawText(option.rect.adjusted(2, 0, -2, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p->restore();
  }

  // A set row height wins outright; otherwise a row is at least the cell font's height plus 4, so
  // a 16 pixel font gives 20 or more.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (m_list->GetRowHeight() > 0)
      s.setHeight(m_list->GetRowHeight());
    else
      s.setHeight(std::max(s.height(), QFontMetrics(CListCtrlCl::CellFont()).height() + 4));
    return s;
  }

 private:
  CListCtrlCl* m_list;
};

}  // namespace

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(false);
  setStretchLastSection(false);
  setHighlightSections(false);
  setFont(TitleFont());
}

QFont CHeaderCtrlCl::TitleFont() const {
  QFont f = SongFont(m_nFontHeight);
  // Half the height counts as normal width, 100 percent: a width of 8 at height 15 gives 1600 / 15
  // = 106. A width of 0 leaves the font unstretched.
  if (m_nFontWidth > 0) f.setStretch(std::clamp(m_nFontWidth * 200 / std::max(1, m_nFontHeight), 1, 4000));
  return f;
}

QSize CHeaderCtrlCl::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(static_cast<int>(s.height() * m_fHeight));
  return s;
}

// Leaves the first pixel column free, where paintSection draws the divider. Rows count from the
// top of the rectangle, so each piece starts at the full header colour.
void CHeaderCtrlCl::PaintGradient(QPainter* p, const QRect& r) const {
  for (int y = r.top(), row = 0; y <= r.bottom(); ++y, ++row)
    p->fillRect(QRect(r.left() + 1, y, r.width() - 1, 1),
                HeaderGradientColor(m_R, m_G, m_B, m_nGradient, row));
}

void CHeaderCtrlCl::paintSection(QPainter* p, const QRect& r, int logicalIndex) const {
  p->save();
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), SysQColor(COLOR_BTNFACE));
  PaintGradient(p, r);
  // A section without a heading gets the gradient alone.
  if (logicalIndex < m_strHeadings.size()) {
    p->setFont(TitleFont());
    p->setPen(ColorFromRef(m_clrText));
    const Qt::Alignment align = ListColumnAlignment(m_strFormat, logicalIndex);
    QRect text = r;
    if (align == Qt::AlignLeft) text.setLeft(r.left() + 3);
    if (align == Qt::AlignRight) text.setRight(r.right() - 3);
    p->drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine, m_strHeadings.at(logicalIndex));
  }
  p->restore();
}

void CHeaderCtrlCl::paintEvent(QPaintEvent* e) {
  QHeaderView::paintEvent(e);
  // Right of the last column: the same gradient without a title.
  int last = 0;
  // Viewport positions take scrolling into account. Unscrolled columns of 100 and 60 in a viewport
  // of 300 leave 140 pixels to fill from 160; with no columns the whole header is filled.
  for (int i = 0; i < count(); ++i) last = std::max(last, sectionViewportPosition(i) + sectionSize(i));
  if (last < viewport()->width()) {
    QPainter p(viewport());
    PaintGradient(&p, QRect(last, 0, viewport()->width() - last, viewport()->height()));
  }
}

CListCtrlCl::CListCtrlCl(QWidget* parent) : QTreeWidget(parent) {
  m_Header = new CHeaderCtrlCl(this);
  setHeader(m_Header);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(0);
  // The view then takes one row's height for all rows, so the delegate's sizeHint should not
  // differ between them.
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setItemDelegate(new ListCellDelegate(this));
  // A tree widget starts with one column; without this the first InsertColumn would return 1 while
  // its heading sits at 0.
  setColumnCount(0);
  setFrameShape(QFrame::NoFrame);
}

CListCtrlCl::~CListCtrlCl() = default;

QFont CListCtrlCl::CellFont() {
  return SongFont(static_cast<int>(12 * g_fExchangePW));
}

int CListCtrlCl::InsertColumn(int /*nCol*/, const QString& heading, int nFormat, int nWidth,
                              int /*nSubItem*/) {
  m_Header->m_strHeadings.append(heading);
  m_Header->m_strFormat.append(ListFormatChar(nFormat));
  const int index = columnCount();
  setColumnCount(index + 1);
  if (nWidth >= 0) setColumnWidth(index, nWidth);
  return index;
}

CListCtrlCl* CListCtrlCl::SetHeaderBKColor(int R, int G, int B, int nGradient) {
  m_Header->m_R = R;
  m_Header->m_G = G;
  m_Header->m_B = B;
  m_Header->m_nGradient = nGradient;
  m_Header->viewport()->update();
  return this;
}

void CListCtrlCl::SetHeaderFontSize(int nHeight, int nWidth) {
  m_Header->m_nFontHeight = nHeight;
  m_Header->m_nFontWidth = nWidth;
  // paintSection asks TitleFont itself; the widget font is set so that the base size hint follows
  // the new height.
  m_Header->setFont(m_Header->TitleFont());
  m_Header->viewport()->update();
}

void CListCtrlCl::SetRowHeight(int nHeight) {
  m_nRowHeight = nHeight;
  // The rows ask for their height again.
  scheduleDelayedItemsLayout();
  doItemsLayout();
  viewport()->update();
}

void CListCtrlCl::SetBkColor(COLORREF clr) {
  m_clrBk = clr;
  QPalette pal = palette();
  // The delegate fills the cells itself; the palette colours the area that no cell covers.
  pal.setColor(QPalette::Base, ColorFromRef(clr));
  setPalette(pal);
  viewport()->update();
}

void CListCtrlCl::SetExtendedStyle(DWORD style) {
  m_dwExStyle = style;
  viewport()->update();
}

int CListCtrlCl::InsertItem(int nItem, const QString& text) {
  // With three rows, -1 inserts at 0 and 99 at 3, so callers should go on with the returned row
  // rather than the one they asked for.
  const int row = std::clamp(nItem, 0, topLevelItemCount());
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  insertTopLevelItem(row, item);
  return row;
}

bool CListCtrlCl::SetItemText(int nItem, int nSubItem, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(nItem);
  // Column 0 is accepted even before any column has been inserted.
  if (!item || nSubItem < 0 || nSubItem >= std::max(1, columnCount())) return false;
  item->setText(nSubItem, text);
  return true;
}

QString CListCtrlCl::GetItemText(int nItem, int nSubItem) const {
  QTreeWidgetItem* item = topLevelItem(nItem);
  return item ? item->text(nSubItem) : QString();
}

bool CListCtrlCl::DeleteItem(int nItem) {
  QTreeWidgetItem* item = topLevelItem(nItem);
  if (!item) return false;
  // Deleting the item also takes it out of the tree, and the rows below move up by one.
  delete item;
  return true;
}

void CListCtrlCl::DeleteAllItems() {
  clear();
}

int CListCtrlCl::GetItemCount() const {
  return topLevelItemCount();
}

void CListCtrlCl::SetItemData(int nItem, quintptr data) {
  // The value sits on the item itself, so it moves with the row when others are inserted or
  // deleted.
  if (QTreeWidgetItem* item = topLevelItem(nItem)) item->setData(0, Qt::UserRole, QVariant::fromValue(data));
}

quintptr CListCtrlCl::GetItemData(int nItem) const {
  QTreeWidgetItem* item = topLevelItem(nItem);
  // A missing row also gives 0, which cannot be told from a stored 0.
  return item ? item->data(0, Qt::UserRole).value<quintptr>() : 0;
}

int CListCtrlCl::GetFirstSelectedItem() const {
  int first = -1;
  for (QTreeWidgetItem* item : selectedItems()) {
    const int row = indexOfTopLevelItem(item);
    // Takes the smallest row, since the selected items need not come in row order.
    if (row >= 0 && (first < 0 || row < first)) first = row;
  }
  return first;
}

void CListCtrlCl::SetItemSelected(int nItem, bool selected) {
  if (QTreeWidgetItem* item = topLevelItem(nItem)) item->setSelected(selected);
}

void CListCtrlCl::mousePressEvent(QMouseEvent* e) {
  // Runs first so that receivers of the signals find the selection already updated.
  QTreeWidget::mousePressEvent(e);
  const QModelIndex index = indexAt(e->position().toPoint());
  const int row = index.isValid() ? index.row() : -1;
  if (e->button() == Qt::LeftButton) emit ItemClicked(row);
  if (e->button() == Qt::RightButton) emit ItemRightClicked(row, e->globalPosition().toPoint());
}

void CListCtrlCl::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidget::mouseDoubleClickEvent(e);
  const QModelIndex index = indexAt(e->position().toPoint());
  // The first press of a double click has already emitted ItemClicked, so receivers get both
  // signals.
  if (e->button() == Qt::LeftButton) emit ItemDoubleClicked(index.isValid() ? index.row() : -1);
}
