/*
 * Draws each row through a private delegate that asks the list for its icons, font and header
 * flag, and turns left presses and double clicks into messages to the parent. The state icon is
 * chosen while painting, by reading the owner's record through the pointer stored with the row.
 * Images and records are borrowed, so they must outlive their use by the list.
 */
#include "ui/IconListBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Common/Utility.h"
#include "ui/ParentNotify.h"

// With y = 50, height 24 and top row 3, the result is 3 + 2 = 5, or -1 if the list has only 5
// rows. Testing the height first avoids a division by zero.
int IconListRowAt(int y, int itemHeight, int topIndex, int count) {
  if (y < 0 || itemHeight <= 0) return -1;
  const int row = topIndex + y / itemHeight;
  return row < count ? row : -1;
}

namespace {

class IconRowDelegate : public QStyledItemDelegate {
 public:
  // The list is the delegate's Qt parent and deletes it, so m_list stays valid for the delegate's
  // life.
  explicit IconRowDelegate(CIconListBox* list) : QStyledItemDelegate(list), m_list(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(m_list->viewport()->width(), m_list->GetItemHeight());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const double s = g_fExchangePW;
    // Rows laid out before the scroll bar appeared are wider than the view.
    QRect row = option.rect;
    row.setWidth(std::max(1, std::min(row.width(), m_list->viewport()->width() - row.left())));
    QImage canvas(row.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setRenderHint(QPainter::Antialiasing);
      if (option.state & QStyle::State_Selected) p.fillRect(canvas.rect(), QColor(240, 240, 240));
      double left = 0;
      double right = row.width();
      const bool header = m_list->HasHeaderRow() && index.row() == 0;
      // The header keeps left at 0 and right at the full width, so its text may use the whole row.
      if (!header) {
        if (const QImage* icon = m_list->RowIcon()) {
          // Icons are drawn at half their pixel size times the scale: 32 pixels become 16 at scale
          // 1 and 24 at 1.5.
          const double w = icon->width() * 0.5 * s, h = icon->height() * 0.5 * s;
          p.drawImage(QRectF(2 * s, (row.height() - h) / 2, w, h), *icon);
          left = 2 * s + w;
        }
        if (const QImage* state = m_list->StateIconFor(index.row())) {
          const double w = state->width() * 0.5 * s, h = state->height() * 0.5 * s;
          // At scale 1, a row 200 wide with a 20-pixel state icon puts it at x = 185, 10 wide, and
          // ends the text at 180. A 32-pixel row icon starts the text at 20, leaving 160.
          const double x = row.width() - w - 5 * s;
          p.drawImage(QRectF(x, (row.height() - h) / 2, w, h), *state);
          right = x - 5 * s;
        }
      }
      p.setFont(m_list->RowFont());
      p.setPen(QColor(71, 86, 105));
      const QString text = TruncateString(index.data(Qt::DisplayRole).toString(), 12);
      const QRectF area(left + 2 * s, 0, std::max(0.0, right - left - 2 * s), row.height());
      p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->drawImage(row.topLeft(), canvas);
  }

 private:
  CIconListBox* m_list;
};

}  // namespace

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
  m_font = QFont(QString::fromUtf8(DEFAULT_FONT_FACE));
  m_font.setPixelSize(std::max(1, static_cast<int>(12 * g_fExchangePW)));
  m_nItemHeight = static_cast<int>(24 * g_fExchangePW);
  setItemDelegate(new IconRowDelegate(this));
  setUniformItemSizes(true);
  // Scrolling by whole rows keeps a row edge at the top of the view, which IconListRowAt relies
  // on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // A list box has no horizontal bar: rows are as wide as the view.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFrameShape(QFrame::NoFrame);
}

CIconListBox::~CIconListBox() = default;

void CIconListBox::SetIcons(const QImage* rowIcon, const QImage* firstState, const QImage* secondState) {
  m_pRowIcon = rowIcon;
  m_pFirstState = firstState;
  m_pSecondState = secondState;
  viewport()->update();
}

int CIconListBox::AddString(const QString& text) {
  addItem(text);
  return count() - 1;
}

// Only the address is stored, so the record must stay alive while the row can be painted. An index
// without a row is ignored.
void CIconListBox::SetItemDataPtr(int index, const void* data) {
  if (QListWidgetItem* it = item(index))
    it->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
}

const void* CIconListBox::GetItemDataPtr(int index) const {
  QListWidgetItem* it = item(index);
  return it ? reinterpret_cast<const void*>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// The delegate's size hint reads this height, so the rows have to be laid out again after a
// change.
void CIconListBox::SetItemHeight(int height) {
  m_nItemHeight = std::max(1, height);
  doItemsLayout();
  viewport()->update();
}

int CIconListBox::GetCurSel() const {
  // In Qt a row can be current without being selected; that counts as no selection here.
  return currentRow() >= 0 && item(currentRow())->isSelected() ? currentRow() : -1;
}

void CIconListBox::SetCurSel(int index) {
  if (index < 0 || index >= count()) {
    clearSelection();
    setCurrentRow(-1);
    return;
  }
  setCurrentRow(index);
}

int CIconListBox::GetTopIndex() const {
  const QModelIndex top = indexAt(QPoint(1, 1));
  // An empty list has no row at that point and reports 0.
  return top.isValid() ? top.row() : 0;
}

const QImage* CIconListBox::StateIconFor(int index) const {
  if (!m_bShowState) return nullptr;
  const auto* record = static_cast<const BYTE*>(GetItemDataPtr(index));
  // A record needs at least 134 bytes for this read. A row without a record gets the second icon.
  const bool first = record && record[ICONLIST_STATE_OFFSET] != 0;
  return first ? m_pFirstState : m_pSecondState;
}

LRESULT CIconListBox::Notify(int code, int index) {
  IconListClick click{code, index};
  return SendToParent(this, WM_ICONLIST_CLICK, static_cast<WPARAM>(GetSafeHwnd()),
                      reinterpret_cast<LPARAM>(&click));
}

void CIconListBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QListWidget::mousePressEvent(e);
    return;
  }
  // The row counts from the first visible row: a scrolled list must not
  // report the row that would be there unscrolled.
  const int row = IconListRowAt(static_cast<int>(e->position().y()), m_nItemHeight, GetTopIndex(), count());
  // Sent for every left press, even on the header or below the last row, always with index 0. The
  // row was worked out before this call, so the parent must not remove rows while handling it.
  Notify(-2, 0);
  if (row == 0 && m_bHeaderRow) return;  // the header cannot be selected
  if (row < 0) {
    QListWidget::mousePressEvent(e);
    return;
  }
  viewport()->update(visualItemRect(item(row)));
  QListWidget::mousePressEvent(e);
  // Sent after the base class has updated the selection, so the parent can already read the new
  // one. Row 0 gets no such message, header or not.
  if (row != 0) Notify(-3, row);
}

void CIconListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  const int sel = GetCurSel();
  // With nothing selected the parent receives index -1 and has to allow for it. Only a selected
  // row 0 goes to the base class.
  if (sel != 0) {
    Notify(0, sel);
    return;
  }
  QListWidget::mouseDoubleClickEvent(e);
}
