/*
 * Keeps a check list in two containers: a map from id to entry, and a vector holding the id shown
 * on each row. Painting and clicks both turn a position into a row index, the index into an id and
 * the id into its entry. The scroll bar counts rows rather than pixels, so its value is the index
 * of the top visible row. Changes to the rows or the height go through UpdateScroll, while check
 * changes just repaint.
 */
#include "participants/SelectUserTree.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "participants/ParticipantDefs.h"
#include "ui/ParentNotify.h"

CSelectUserTree::CSelectUserTree(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // At least 1, because UpdateScroll and OnClick divide by this height.
  m_nItemHeight = std::max(1, ScalePx(24));
  verticalScrollBar()->setSingleStep(1);
}

CSelectUserTree::~CSelectUserTree() {
  m_entries.clear();
}

void CSelectUserTree::RemoveAll() {
  m_entries.clear();
  m_rows.clear();
  verticalScrollBar()->setValue(0);
  UpdateScroll();
}

void CSelectUserTree::AddUser(WORD id, const QString& caption, int checked) {
  m_entries[id] = ST_SELECT_USER{id, caption, checked};
  m_rows.push_back(id);
  UpdateScroll();
}

// Posts nothing to the parent, unlike a click on a check box.
void CSelectUserTree::CheckAll(int checked) {
  for (auto& [id, e] : m_entries) e.nChecked = checked;
  viewport()->update();
}

// An empty list counts as all checked.
BOOL CSelectUserTree::AreAllChecked() const {
  for (const auto& [id, e] : m_entries) {
    if (e.nChecked == 0) return FALSE;
  }
  return TRUE;
}

// Appends without clearing the vectors; a null pointer skips that half.
void CSelectUserTree::SplitByCheck(std::vector<ST_SELECT_USER>* checked,
                                   std::vector<ST_SELECT_USER>* unchecked) const {
  for (const auto& [id, e] : m_entries) {
    std::vector<ST_SELECT_USER>* to = e.nChecked ? checked : unchecked;
    if (to != nullptr) to->push_back(e);
  }
}

void CSelectUserTree::SplitIdsByCheck(std::vector<WORD>* checked, std::vector<WORD>* unchecked) const {
  for (const auto& [id, e] : m_entries) {
    std::vector<WORD>* to = e.nChecked ? checked : unchecked;
    if (to != nullptr) to->push_back(id);
  }
}

// The pointer goes into the map, so it stays usable while other ids are added but not after
// RemoveAll.
const ST_SELECT_USER* CSelectUserTree::Entry(WORD id) const {
  auto it = m_entries.find(id);
  return it != m_entries.end() ? &it->second : nullptr;
}

// Whole rows make a page: 25 rows in a viewport 250 high with 24 per row give a page of 10 and a
// range of 0 to 15.
void CSelectUserTree::UpdateScroll() {
  const int page = std::max(1, viewport()->height() / m_nItemHeight);
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(m_rows.size()) - page));
  viewport()->update();
}

void CSelectUserTree::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScroll();
}

void CSelectUserTree::paintEvent(QPaintEvent*) {
  const double s = g_fExchangePW;
  QPainter p(viewport());
  const QRect client = viewport()->rect();
  // The skin names the list text colour and the list background apart; the
  // empty part of the list takes the background.
  p.fillRect(client, ColorFromRef(g_clrListBk));
  // Loaded at the first paint and then shared by every list for the rest of the run.
  static const QImage row = g_ConfigManger.LoadBitmap(IDB_ROW);
  static const QImage on = g_ConfigManger.LoadBitmap(IDB_CHECKED);
  static const QImage off = g_ConfigManger.LoadBitmap(IDB_UNCHECKED);
  p.setFont(g_fontDefault);
  p.setPen(Qt::black);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int first = verticalScrollBar()->value();
  const int textLeft = static_cast<int>(8 * s);
  for (int i = 0; first + i < static_cast<int>(m_rows.size()); ++i) {
    const int top = i * m_nItemHeight;
    if (top >= client.height()) break;
    const ST_SELECT_USER* e = Entry(m_rows[static_cast<size_t>(first + i)]);
    if (e == nullptr) break;
    if (!row.isNull()) p.drawImage(QPoint(0, top), row);
    p.drawText(QRect(textLeft, top, client.width() - textLeft, m_nItemHeight), Qt::AlignVCenter | Qt::TextSingleLine,
               e->strName);
    const QImage& check = e->nChecked ? on : off;
    if (!check.isNull()) {
      // right() is one less than the width, hence the + 1. At scale 1 and width 200 the box spans
      // 185 to 197.
      p.drawImage(QRectF(client.right() + 1 - 15 * s, top + 6 * s, 12 * s, 12 * s), check);
    }
  }
}

void CSelectUserTree::OnClick(QPoint pt) {
  // Division truncates toward zero, so a small negative y would otherwise hit the top row.
  if (pt.y() < 0) return;
  const int index = verticalScrollBar()->value() + pt.y() / m_nItemHeight;
  if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
  auto it = m_entries.find(m_rows[static_cast<size_t>(index)]);
  if (it == m_entries.end()) return;
  // The active zone starts 4 units left of the painted box and runs to the row's right end.
  if (pt.x() <= viewport()->width() - 19 * g_fExchangePW) return;
  it->second.nChecked = it->second.nChecked ? 0 : 1;
  viewport()->update(QRect(0, (index - verticalScrollBar()->value()) * m_nItemHeight, viewport()->width(),
                           m_nItemHeight));
  if (kz::CMessageTarget* parent = FindParentTarget(this)) {
    parent->PostMessage(WM_SELECTUSER_CHANGED, AreAllChecked() ? 1 : 0, 0);
  }
}

void CSelectUserTree::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnClick(e->position().toPoint());
}

namespace kz::participants {
kz::views::ISelectUserList* MakeSelectUserList(QWidget* parent) {
  // A non-null parent deletes the list; without one the caller must.
  return new CSelectUserTree(parent);
}
}  // namespace kz::participants
