/*
 * Paints the department and participant rows of a tree on a scroll area and turns mouse and touch
 * input into hover, clicks and right clicks. The rows come from m_model: a changed item repaints
 * one row, while a changed set of rows queues a single relayout that resets the scroll range. The
 * scroll bar counts rows, not pixels, so its value is the index of the first painted row, and
 * painting, hit testing and repainting all start from it. Init loads the pictures and keeps the
 * tree disabled until a timer has created the popups. A tree can also be linked to a result tree
 * or to a source tree, at both widget and model level.
 */
#include "participants/MyTreeCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTouchEvent>
#include <cmath>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "participants/TreePaintRules.h"
#include "platform/core/Log.h"
#include "platform/core/Tick.h"
#include "ui/UiHost.h"

using namespace kz::participants;

namespace {

// Pictures loaded at the large size above scale 1.1.
bool IsScaledImage(UINT id) {
  // The pictures listed here come from LoadPNG, all others from LoadScaledPNG; a new picture falls
  // into the scaled group unless it is added to the list.
  switch (id) {
    case IDP_TREE_COLLAPSED:
    case IDP_TREE_EXPANDED:
    case IDP_TREE_CAMERAS:
    case IDP_TREE_CAMERAS_BROADCAST:
    case IDP_TREE_APPLYING:
    case IDP_TREE_APPLYING_HOVER:
    case IDP_TREE_MAY_SPEAK:
    case IDP_TREE_MAY_SPEAK_HOVER:
      return false;
    default:
      return true;
  }
}

QColor Rgb(COLORREF c) {
  return ColorFromRef(c);
}

const QColor kNameColor(71, 86, 105);
const QColor kCaptionColor(74, 74, 74);
constexpr COLORREF kRowColor = RGB(0xF3, 0xF3, 0xF3);
constexpr COLORREF kRowHoverColor = RGB(0xEE, 0xEE, 0xEE);

}  // namespace

CMyTreeCtrl::CMyTreeCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Hover needs move events while no button is held, which Qt sends only with mouse tracking on.
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // Qt no longer clears the background before painting, so DrawItems has to fill the whole
  // viewport itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // One step is one row, because the range is set in rows by Relayout.
  verticalScrollBar()->setSingleStep(1);
  m_model.onItemChanged = [this](HTREEITEM item) { OnItemChanged(item); };
  m_model.onRowsChanged = [this] { ScheduleRelayout(); };
  OnMessage(WM_TREE_TAP, [this](WPARAM, LPARAM lParam) -> LRESULT {
    // The casts through short restore the sign of the packed coordinates: -5 travels as 65531 and
    // comes back as -5, which RowAt then rejects.
    OnClick(QPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
    return 1;
  });
}

CMyTreeCtrl::~CMyTreeCtrl() {
  // Both callbacks capture this, so they are cleared before the members are destroyed; a late
  // report from the model would otherwise reach a half-destroyed tree.
  m_model.onItemChanged = nullptr;
  m_model.onRowsChanged = nullptr;
}

void CMyTreeCtrl::SetMyUserID(WORD userId, XConfManager* confManager) {
  m_model.SetMyUserID(userId);
  // The pointer is kept, not owned. While it is null, rows are painted without their presenter and
  // speak icons.
  m_pConfManager = confManager;
}

void CMyTreeCtrl::SetTreeKind(int kind) {
  m_model.SetTreeKind(kind);
}

void CMyTreeCtrl::SetSearchResultTree(CMyTreeCtrl* results) {
  m_pSearchResult = results;
  // The widget link serves repainting in RedrawItem and the model link serves the model, so both
  // are set or cleared together.
  m_model.SetSearchResultTree(results != nullptr ? &results->m_model : nullptr);
}

void CMyTreeCtrl::SetSourceTree(CMyTreeCtrl* departmentTree) {
  m_pSource = departmentTree;
  m_model.SetSource(departmentTree != nullptr ? &departmentTree->m_model : nullptr);
}

void CMyTreeCtrl::SetPanelWidth(int width) {
  if (m_nPanelWidth == width) return;
  m_nPanelWidth = width;
  viewport()->update();
}

void CMyTreeCtrl::SetItemHeight(int height) {
  // RowAt, Relayout and DrawItems divide by the row height, so it must never reach zero.
  m_nItemHeight = std::max(1, height);
  ScheduleRelayout();
}

void CMyTreeCtrl::Init() {
  static const UINT kImages[] = {
      IDP_TREE_ADMIN, IDP_TREE_MEMBER, IDP_TREE_VIDEO_BROADCAST, IDP_TREE_VIDEO_BROADCAST_HOVER,
      IDP_TREE_VIDEO, IDP_TREE_VIDEO_HOVER, IDP_TREE_CAMERAS, IDP_TREE_CAMERAS_BROADCAST, IDP_TREE_COLLAPSED,
      IDP_TREE_EXPANDED, IDP_TREE_SPEAKING, IDP_TREE_SPEAKING_HOVER, IDP_TREE_TALK, IDP_TREE_TALK_HOVER,
      IDP_TREE_GROUP, IDP_TREE_GROUP_HOVER, IDP_TREE_MAY_SPEAK, IDP_TREE_MAY_SPEAK_HOVER, IDP_TREE_APPLYING,
      IDP_TREE_APPLYING_HOVER, IDP_TREE_PRESENTER, IDP_TREE_PRESENTER_HOVER, IDP_TREE_QUEUE,
      IDP_TREE_QUEUE_HOVER, IDP_TREE_MAY_PRESENT, IDP_TREE_MAY_PRESENT_HOVER};
  // The cache keeps the pictures for the life of the process; loading them
  // here once means painting never touches the disk.
  for (UINT id : kImages) Image(id);
  SetTimer(TIMER_TREE_POPUPS, TREE_POPUPS_DELAY_MS);
  // A disabled widget gets no mouse input, so nothing can be clicked before OnTimer has created
  // the popups and enabled the tree again.
  setEnabled(false);
}

void CMyTreeCtrl::OnTimer(UINT id) {
  if (id == TIMER_TREE_POPUPS) {
    // The timer repeats until killed, and the popups are to be created only once.
    KillTimer(TIMER_TREE_POPUPS);
    CreatePopups();
    setEnabled(true);
    return;
  }
  OnChairTimer(id);
}

const QImage* CMyTreeCtrl::Image(UINT id) const {
  // Id 0 stands for no picture; callers skip drawing when they get null.
  if (id == 0) return nullptr;
  return IsScaledImage(id) ? g_ConfigManger.LoadScaledPNG(id) : g_ConfigManger.LoadPNG(id);
}

bool CMyTreeCtrl::LocalLeaderOrAdmin() const {
  return m_pMainFrame != nullptr && m_pMainFrame->IsLeaderOrAdmin();
}

bool CMyTreeCtrl::LocalAdmin() const {
  return m_pMainFrame != nullptr && m_pMainFrame->IsAdmin();
}

int CMyTreeCtrl::GetRowWidth() const {
  return TreeRowWidth(m_nPanelWidth, g_fExchangePW);
}

// --- rows and scrolling -------------------------------------------------------------

void CMyTreeCtrl::ScheduleRelayout() {
  // Row numbers may now point at other items, so the hover is dropped on each call, even when a
  // relayout is already queued.
  m_nHoverRow = -1;
  m_nHoverPart = 0;
  if (m_bRelayoutPending) return;
  m_bRelayoutPending = true;
  // Many changes in one turn of the event loop (a whole room joining) cost
  // one rebuild of the rows.
  QTimer::singleShot(0, this, [this] { Relayout(); });
}

void CMyTreeCtrl::Relayout() {
  m_bRelayoutPending = false;
  const int rows = static_cast<int>(m_model.VisibleRows().size());
  // Only whole rows count towards a page. With a height of 300 and rows of 24 a page is 12 rows,
  // so 50 rows give a range of 0 to 38, and the last position shows rows 38 to 49.
  const int page = std::max(1, viewport()->height() / m_nItemHeight);
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, rows - page));
  viewport()->update();
}

int CMyTreeCtrl::GetFirstVisibleRow() const {
  return verticalScrollBar()->value();
}

void CMyTreeCtrl::scrollContentsBy(int, int) {
  viewport()->update();
}

void CMyTreeCtrl::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The page size depends on the height, so the range is recomputed at once rather than queued.
  Relayout();
}

QRect CMyTreeCtrl::RowRect(int row) const {
  const int top = (row - GetFirstVisibleRow()) * m_nItemHeight;
  return QRect(0, top, viewport()->width(), m_nItemHeight);
}

int CMyTreeCtrl::RowAt(QPoint pt) const {
  if (pt.y() < 0 || pt.x() < 0 || pt.x() >= viewport()->width()) return -1;
  const int row = GetFirstVisibleRow() + pt.y() / m_nItemHeight;
  // VisibleRows cannot be called on a const model, hence the cast in this const hit test.
  auto& model = const_cast<CUserTreeModel&>(m_model);
  return row < static_cast<int>(model.VisibleRows().size()) ? row : -1;
}

HTREEITEM CMyTreeCtrl::ItemAtRow(int row) {
  const auto& rows = m_model.VisibleRows();
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].item : nullptr;
}

void CMyTreeCtrl::EnsureVisible(int row) {
  QScrollBar* bar = verticalScrollBar();
  // Scrolls by the least amount that shows the row. With a page of 10 and first row 5, row 3 moves
  // the first row to 3, and row 20 moves it to 11, so that 20 is the last full row.
  if (row < bar->value()) bar->setValue(row);
  if (row >= bar->value() + bar->pageStep()) bar->setValue(row - bar->pageStep() + 1);
}

void CMyTreeCtrl::OnItemChanged(HTREEITEM item) {
  RedrawItem(item);
}

void CMyTreeCtrl::RedrawItem(HTREEITEM item) {
  // The result tree shows our records while it stands in for us.
  if (m_pSearchResult != nullptr && m_pSearchResult->isVisible() && !isVisible()) {
    m_pSearchResult->viewport()->update();
  }
  if (item == nullptr || !isVisible()) return;
  if (m_bRelayoutPending) return;  // the whole tree repaints anyway
  const int row = m_model.RowOf(item);
  // An item without a visible row has nothing to repaint.
  if (row < 0) return;
  const int first = GetFirstVisibleRow();
  // The extra row in the upper bound covers one that is cut off at the bottom edge.
  if (row < first || row > first + viewport()->height() / m_nItemHeight + 1) return;
  viewport()->update(RowRect(row));
}

void CMyTreeCtrl::RedrawUser(WORD userId) {
  m_model.RedrawUser(userId);
}

// --- painting --------------------------------------------------------------------------

void CMyTreeCtrl::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const int shown = DrawItems(p, viewport()->rect());
  // What the user really sees (a hidden or zero-sized tree paints nothing):
  // written when it changes, so that a blank panel shows in the log.
  if (shown != m_nPaintedUsers) {
    m_nPaintedUsers = shown;
    LOG_DEBUG("participant tree %d shows %d participants", kz::ui::GetControlId(this), shown);
  }
}

QImage CMyTreeCtrl::Render() {
  // Brings the scroll range up to date now, since a queued relayout would run only after the
  // picture has been taken.
  Relayout();
  QImage image(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  DrawItems(p, QRect(QPoint(0, 0), viewport()->size()));
  return image;
}

int CMyTreeCtrl::DrawItems(QPainter& p, const QRect& client) {
  const double s = g_fExchangePW;
  p.fillRect(client, Rgb(g_clrListText));
  p.fillRect(client, Rgb(kRowColor));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(g_pGdiFontDefault != nullptr ? *g_pGdiFontDefault : g_fontDefault);

  const int W = GetRowWidth();
  const auto& rows = m_model.VisibleRows();
  const int first = GetFirstVisibleRow();
  // One extra row covers the part left over by the division, the other is spare. A height of 250
  // with rows of 24 gives 12 rows, the last starting at 264, below the edge.
  const int count = client.height() / m_nItemHeight + 2;
  const int indent = static_cast<int>(10 * s);
  int users = 0;
  for (int i = 0; i < count; ++i) {
    const int row = first + i;
    if (row < 0 || row >= static_cast<int>(rows.size())) break;
    const CUserTreeModel::Row& r = rows[static_cast<size_t>(row)];
    if (r.item == nullptr) break;
    const int top = i * m_nItemHeight;
    const int h = m_nItemHeight;
    // Level 1 is not indented; at scale 1 level 3 starts 20 pixels further right.
    const int e = (r.level - 1) * indent;
    const int hover = row == m_nHoverRow ? m_nHoverPart : HOVER_NONE;
    p.fillRect(QRect(0, top, W, h), Rgb(hover != HOVER_NONE ? kRowHoverColor : kRowColor));
    if (const ST_TREE_DEPT_ITEM* d = r.item->Dept()) {
      // A department without children shows the collapsed arrow even when its expanded flag is
      // set.
      const QImage* arrow = Image(r.item->expanded && r.item->HasChildren() ? IDP_TREE_EXPANDED : IDP_TREE_COLLAPSED);
      if (arrow != nullptr) {
        p.drawImage(QRectF(6.4 * s + e, top + (h - 16 * s) / 2, 14 * s, 16 * s), *arrow);
      }
      p.setPen(kCaptionColor);
      const QRectF rc(21 * s + e, top, W - (21 * s + e), h);
      p.drawText(rc, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(d->Caption(), Qt::ElideRight, static_cast<int>(rc.width())));
      continue;
    }
    if (const ST_TREE_USER_ITEM* u = r.item->User()) {
      DrawUserRow(p, *u, top, h, e, hover, W);
      // The loop may run past the bottom edge, so only participants whose row starts inside the
      // area are counted for the log.
      if (top < client.height()) ++users;
    }
  }
  return users;
}

void CMyTreeCtrl::DrawUserRow(QPainter& p, const ST_TREE_USER_ITEM& u, int top, int h, int e, int hoverPart,
                              int W) {
  const double s = g_fExchangePW;
  if (const QImage* role = Image(RoleIcon(u.byRole))) {
    p.drawImage(QRectF(6.4 * s + e, top + (h - 18 * s) / 2, 17 * s, 18 * s), *role);
  }
  QString name = u.Name();
  // The check against 0 keeps the suffix off every row until the local user has an id.
  if (m_pMainFrame != nullptr && m_pMainFrame->IsMyMediaID(u.wUserID) && m_pMainFrame->GetMyUserID() != 0) {
    name = name + " (" + GetLangText(2842) + ")";
  }
  const int x = static_cast<int>(28.4 * s + e);
  // Reserves 83 scaled pixels on the right for the icon columns. At scale 1, a width of 300 and
  // level 1, the name starts at 28 and gets 189 pixels; longer names are cut with an ellipsis.
  const QRectF nameRc(x, top + 5 * s, W - x - 83 * s, h - 10 * s);
  p.setPen(kNameColor);
  p.drawText(nameRc, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, static_cast<int>(nameRc.width()))));

  const double iconW = 22 * s;
  const double iconH = 24 * s;
  const double iconY = top + (h - iconH) / 2;
  auto draw = [&](UINT id, double colX) {
    if (const QImage* img = Image(id)) p.drawImage(QRectF(colX, iconY, iconW, iconH), *img);
  };
  const bool leaderOrAdmin = LocalLeaderOrAdmin();
  std::shared_ptr<ST_USER_PRIVATEDATA> his;
  std::shared_ptr<ST_USER_PRIVATEDATA> mine;
  if (m_pConfManager != nullptr) {
    his = m_pConfManager->GetUserPrivateData(u.wUserID);
    mine = m_pConfManager->GetMyPrivateData();
  }
  // The speak icon depends on the local user's group, so both records must exist; the video icon
  // below needs neither and is drawn regardless.
  if (his && mine) {
    draw(PresenterIcon(u.byLeadState, hoverPart, leaderOrAdmin), PresenterColumnX(W, s));
    const ImageLoaded loaded = [this](UINT id) { return Image(id) != nullptr; };
    draw(SpeakIcon(u, mine->dwGroupID, LocalAdmin(), leaderOrAdmin, hoverPart, loaded), SpeakColumnX(W, s));
  }
  draw(VideoIcon(u, hoverPart, [this](UINT id) { return Image(id) != nullptr; }), VideoColumnX(W, s));
}

// --- pointer -----------------------------------------------------------------------------

void CMyTreeCtrl::SetHover(int row, int part) {
  if (row == m_nHoverRow && part == m_nHoverPart) return;
  // The old row is repainted as well as the new one, otherwise its highlight would stay on screen.
  if (m_nHoverRow >= 0) viewport()->update(RowRect(m_nHoverRow));
  m_nHoverRow = row;
  m_nHoverPart = row >= 0 ? part : HOVER_NONE;
  if (row >= 0) viewport()->update(RowRect(row));
}

void CMyTreeCtrl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int row = RowAt(pt);
  if (row < 0) {
    SetHover(-1, HOVER_NONE);
    return;
  }
  const int part = HoverPartAt(pt.x(), GetRowWidth(), g_fExchangePW, LocalLeaderOrAdmin());
  // Leaves the previous hover as it is, instead of clearing it.
  if (part == HOVER_IGNORED) return;
  SetHover(row, part);
  QAbstractScrollArea::mouseMoveEvent(e);
}

void CMyTreeCtrl::leaveEvent(QEvent* e) {
  SetHover(-1, HOVER_NONE);
  QAbstractScrollArea::leaveEvent(e);
}

void CMyTreeCtrl::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (!m_bNoTouch) return;  // a touch in progress acts on its own
  if (e->button() == Qt::LeftButton) OnClick(e->position().toPoint());
  if (e->button() == Qt::RightButton) OnRClick(e->position().toPoint());
}

void CMyTreeCtrl::wheelEvent(QWheelEvent* e) {
  // A usual wheel notch of 120 moves three rows. Smaller deltas from fine wheels, such as 15,
  // divide to 0 and move one row in their direction. A positive delta scrolls towards the first
  // row.
  const int steps = e->angleDelta().y() / 40;
  verticalScrollBar()->setValue(verticalScrollBar()->value() - (steps != 0 ? steps : (e->angleDelta().y() > 0 ? 1 : -1)));
  e->accept();
}

bool CMyTreeCtrl::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
      OnTouchDown();
      // Qt delivers the rest of a touch sequence only if its begin event was accepted.
      e->accept();
      return true;
    case QEvent::TouchEnd: {
      auto* te = static_cast<QTouchEvent*>(e);
      const QPoint pt = te->points().isEmpty() ? QPoint() : te->points().first().position().toPoint();
      OnTouchUp(pt);
      e->accept();
      return true;
    }
    case QEvent::TouchCancel:
      // A cancelled touch gets no end event, so mouse presses are allowed again here, without a
      // click.
      m_bNoTouch = 1;
      return true;
    default:
      return QAbstractScrollArea::viewportEvent(e);
  }
}

void CMyTreeCtrl::OnTouchDown() {
  // From here until the touch ends or is cancelled, mousePressEvent ignores presses, so one tap
  // does not act twice.
  m_bNoTouch = 0;
  m_dwTouchDown = GetTickCount();
}

void CMyTreeCtrl::OnTouchUp(QPoint pt) {
  m_bNoTouch = 1;
  if (GetTickCount() - m_dwTouchDown < TREE_LONG_TOUCH_MS) {
    // The tap is posted, so OnClick runs from the message handler set in the constructor, after
    // the touch event has been finished. A longer touch acts as a right click.
    PostMessage(WM_TREE_TAP, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(pt.x()), static_cast<WORD>(pt.y()))));
  } else {
    OnRClick(pt);
  }
}

// Clicks, right clicks and the floating video: ChairMenu.cpp.

// --- IUserTreeView --------------------------------------------------------------------

bool CMyTreeCtrl::FindUserByName(const QString& name) {
  return !name.isEmpty() && m_model.FindUserByName(name) != nullptr;
}


void CMyTreeCtrl::RefreshMediaItem(WORD mediaId) {
  // The media id is mapped to its user first, because rows belong to users.
  RedrawUser(UserOfMedia(mediaId));
}
