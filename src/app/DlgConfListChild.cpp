/*
 * Paints the rooms as a scrolling list and starts entering one when its button is clicked. The
 * room model holds the rows, the filter and the scroll position; this widget gives it the view
 * height and scale and paints the range it reports. Wheel and scroll bar both move the model's
 * position, and m_syncing keeps the bar's own signals from feeding back. SetRooms refreshes
 * neither bar nor picture, so ShowAllRooms or SearchRooms has to follow it.
 */
#include "app/DlgConfListChild.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "ui/DlgPopMsg.h"
#include "views/EntryViews.h"

using kz::app::CRoomListModel;

namespace {

QRect Sc(int x, int y, int w, int h) {
  return QRect(ScalePx(x), ScalePx(y), ScalePx(w), ScalePx(h));
}

}  // namespace

CDlgConfListChild::CDlgConfListChild(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("会议室子窗口"));
  // Without tracking, move events come only while a mouse button is held, and the hover effect
  // wouldn't work.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  m_bar = new QScrollBar(Qt::Vertical, this);
  m_bar->hide();
  connect(m_bar, &QScrollBar::valueChanged, this, [this](int v) {
    // Changes made by this class itself are skipped; only the user's moves of the bar scroll the
    // model.
    if (m_syncing) return;
    if (m_model.ScrollTo(v)) update();
  });
  m_icon1 = g_ConfigManger.LoadScaledPNG(208);
  m_icon2 = g_ConfigManger.LoadScaledPNG(228);
  m_enterDown = g_ConfigManger.LoadPNG(646);
  m_enterNormal = g_ConfigManger.LoadPNG(648);
  m_separator = g_ConfigManger.LoadPNG(220);
}

void CDlgConfListChild::ClearRooms() {
  m_model.SetRooms({});
  m_entering.clear();
  UpdateScrollBar();
  update();
}

void CDlgConfListChild::SetRooms(std::vector<CRoomListModel::Room> rooms) {
  m_model.SetRooms(std::move(rooms));
  // The marks are indexes into the old rooms and would otherwise land on whichever new rooms take
  // those places.
  m_entering.clear();
}

void CDlgConfListChild::ShowAllRooms() {
  m_model.ShowAll();
  UpdateScrollBar();
  update();
}

void CDlgConfListChild::SearchRooms(const QString& text) {
  m_model.Search(text);
  UpdateScrollBar();
  update();
}

void CDlgConfListChild::UpdateScrollBar() {
  // The model needs the current height before it can tell whether a bar is needed and how far it
  // reaches.
  m_model.SetViewHeight(height(), g_fExchangePW);
  // setRange may clamp the old value and emit valueChanged; without the flag that would scroll the
  // model before its position is read below.
  m_syncing = true;
  if (m_model.NeedsScrollBar()) {
    m_bar->setRange(0, m_model.Maximum());
    m_bar->setPageStep(CRoomListModel::kRowHeight);
    m_bar->setSingleStep(static_cast<int>(5 * g_fExchangePW));
    m_bar->setValue(m_model.Position());
    const int w = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - w, 0, w, height());
    m_bar->show();
  } else {
    m_bar->hide();
  }
  m_syncing = false;
}

int CDlgConfListChild::ContentWidth() const {
  return m_bar->isVisible() ? width() - m_bar->width() : width();
}

// Shared by painting and hit testing, so both agree. At factor 1, a row with its top left at (0,
// 100) has a button 58 wide and 26 high at (676, 128).
QRect CDlgConfListChild::EnterButtonRect(int shownRow) const {
  const QRect row = m_model.RowRect(shownRow, ContentWidth(), g_fExchangePW);
  return Sc(676, 28, 58, 26).translated(row.topLeft());
}

// Gives the shown row whose button lies under the point, or -1 between buttons and below the last
// row.
int CDlgConfListChild::ButtonAt(QPoint pt) const {
  const int row = m_model.RowAt(pt.y(), g_fExchangePW);
  if (row < 0) return -1;
  return EnterButtonRect(row).contains(pt) ? row : -1;
}

void CDlgConfListChild::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), g_clrDlgBody);
  const auto [first, last] = m_model.VisibleRange(height(), g_fExchangePW);
  const int width = ContentWidth();
  QFont nameFont = g_fontDefault;
  QFont smallFont = g_fontDefault;
  m_paintedRows = 0;
  for (int i = first; i < last; ++i) {
    // Two numberings meet here: i counts the rows left by the search, index points into all rooms.
    // If a search leaves rooms 2 and 5, shown row 1 is room 5. Hover and press use shown rows; the
    // entering marks use room indexes, so they survive a new search.
    const int index = m_model.Shown()[i];
    const CRoomListModel::Room& room = m_model.Rooms()[index];
    const QRect row = m_model.RowRect(i, width, g_fExchangePW);
    const QPoint o = row.topLeft();
    ++m_paintedRows;
    p.setFont(nameFont);
    p.setPen(QColor(51, 51, 51));
    p.drawText(Sc(38, 14, 237, 22).translated(o), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(room.name, Qt::ElideRight, ScalePx(237)));
    if (m_icon1) p.drawImage(Sc(38, 45, 16, 16).translated(o), *m_icon1);
    if (m_icon2) p.drawImage(Sc(183, 45, 16, 16).translated(o), *m_icon2);
    p.setFont(smallFont);
    p.setPen(QColor(155, 155, 155));
    p.drawText(Sc(60, 44, 78, 16).translated(o), Qt::AlignLeft | Qt::AlignVCenter,
               CRoomListModel::NumberText(room.number));
    p.drawText(Sc(205, 44, 78, 16).translated(o), Qt::AlignLeft | Qt::AlignVCenter,
               CRoomListModel::CountText(room.first, room.second));
    const QRect button = EnterButtonRect(i);
    // A pressed button stays lit when the pointer moves off it, until the mouse button is
    // released.
    const bool lit = m_hoverRow == i || m_pressedRow == i;
    const QImage* face = lit ? m_enterDown : m_enterNormal;
    if (face) p.drawImage(button, *face);
    p.setPen(lit ? QColor(255, 255, 255) : QColor(51, 133, 237));
    p.drawText(button, Qt::AlignCenter, GetLangText(IsEntering(index) ? 3208 : 3091));
    const QRect sep(row.left(), row.bottom(), row.width(), 1);
    if (m_separator) {
      p.drawImage(sep, *m_separator);
    } else {
      p.fillRect(sep, QColor(221, 221, 221));
    }
  }
}

void CDlgConfListChild::resizeEvent(QResizeEvent*) {
  UpdateScrollBar();
}

void CDlgConfListChild::wheelEvent(QWheelEvent* e) {
  if (m_model.Wheel(e->angleDelta().y(), g_fExchangePW)) {
    m_syncing = true;
    m_bar->setValue(m_model.Position());
    m_syncing = false;
    update();
  }
  // Accepted even when nothing scrolled, so the wheel event doesn't go on to the parent window.
  e->accept();
}

void CDlgConfListChild::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (e->button() == Qt::LeftButton) {
    m_pressedRow = ButtonAt(e->position().toPoint());
    update();
  }
}

void CDlgConfListChild::mouseReleaseEvent(QMouseEvent* e) {
  const int pressed = m_pressedRow;
  m_pressedRow = -1;
  update();
  // Counts as a click only if press and release hit the same button: pressing on row 3 and
  // releasing on row 4 does nothing.
  if (e->button() == Qt::LeftButton && pressed >= 0 && ButtonAt(e->position().toPoint()) == pressed) {
    OnEnterRoom(pressed);
  }
}

void CDlgConfListChild::mouseMoveEvent(QMouseEvent* e) {
  const int row = ButtonAt(e->position().toPoint());
  if (row != m_hoverRow) {
    m_hoverRow = row;
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void CDlgConfListChild::leaveEvent(QEvent*) {
  if (m_hoverRow >= 0) {
    m_hoverRow = -1;
    update();
  }
}

void CDlgConfListChild::keyPressEvent(QKeyEvent* e) {
  // Esc, Space and Enter do nothing here.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Space || e->key() == Qt::Key_Return ||
      e->key() == Qt::Key_Enter) {
    // Returning leaves the event accepted, so these keys don't reach the parent dialog.
    return;
  }
  QWidget::keyPressEvent(e);
}

void CDlgConfListChild::SetEntering(int roomIndex, bool entering) {
  if (entering) {
    m_entering.insert(roomIndex);
  } else {
    m_entering.erase(roomIndex);
  }
  update();
}

// Returns without waiting for the answer, which comes later through onClosed; a hook, if set,
// takes the place of the box.
void CDlgConfListChild::ShowBox(int textId, std::function<void(int)> onClosed) {
  if (m_box) {
    m_box(textId, std::move(onClosed));
    return;
  }
  auto* box = new CDlgPopMsg(GetLangText(1), GetLangText(textId), 0, 0, nullptr, true);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  connect(box, &QDialog::finished, box, [onClosed = std::move(onClosed)](int result) {
    if (onClosed) onClosed(result);
  });
  box->open();
}

void CDlgConfListChild::OnEnterRoom(int shownRow) {
  if (shownRow < 0 || shownRow >= static_cast<int>(m_model.Shown().size())) return;
  const int index = m_model.Shown()[shownRow];
  // Further clicks on a room already being entered are dropped here.
  if (IsEntering(index)) return;
  // Marked before the controller is asked, so that an answer coming at once clears the mark
  // instead of being overwritten by it.
  SetEntering(index, true);
  const int number = m_model.Rooms()[index].number;
  const ST_CONF_ROOM* room = (number != -1 && m_pHandler) ? m_pHandler->FindRoom(number) : nullptr;
  if (room == nullptr) {
    SetEntering(index, false);
    return;
  }
  // A room with no capacity is refused with a message; its mark stays until the box is closed.
  if (room->wCapacity == 0) {
    ShowBox(1696, [this, index](int) { SetEntering(index, false); });
    return;
  }
  // The answer may come after the canvas is gone, and the guarded pointer is null then. Only -1
  // takes the mark away; after another result it stays until the rooms are replaced or cleared.
  QPointer<CDlgConfListChild> self(this);
  m_pHandler->EnterRoom([self, index](int result) {
    if (self && result == -1) self->SetEntering(index, false);
  });
}
