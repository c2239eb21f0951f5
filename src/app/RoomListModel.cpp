/*
 * Keeps the room list's filter and scroll arithmetic apart from its painting. Filtering fills
 * m_shown with indexes into m_rooms, and the scroll and row functions work on those shown rows
 * alone. Positions are held unscaled; the scale is applied on the way to view coordinates and
 * divided out on the way back. Replacing the rooms or filtering them returns the position to the
 * top.
 */
#include "app/RoomListModel.h"

#include <algorithm>
#include <cmath>

namespace kz::app {

namespace {

bool AllDigits(const QString& s) {
  if (s.isEmpty()) return false;
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Upper case for ASCII letters only, as the list has always matched.
QString AsciiUpper(const QString& s) {
  QString out = s;
  for (QChar& c : out) {
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  }
  return out;
}

}  // namespace

void CRoomListModel::SetRooms(std::vector<Room> rooms) {
  m_rooms = std::move(rooms);
  ShowAll();
}

void CRoomListModel::ShowAll() {
  m_shown.resize(m_rooms.size());
  for (size_t i = 0; i < m_rooms.size(); ++i) m_shown[i] = static_cast<int>(i);
  m_pos = 0;
}

void CRoomListModel::Search(const QString& text) {
  const QString upper = AsciiUpper(text);
  const QString trimmed = text.trimmed();
  long long number = -1;
  // Ten digits fit a long long with ease; longer input is matched by name alone. An empty text is
  // no number, but each name contains it, so all rooms are shown.
  if (AllDigits(trimmed) && trimmed.size() <= 10) number = trimmed.toLongLong();
  m_shown.clear();
  for (size_t i = 0; i < m_rooms.size(); ++i) {
    const Room& r = m_rooms[i];
    if (r.number == number || AsciiUpper(r.name).contains(upper)) m_shown.push_back(static_cast<int>(i));
  }
  m_pos = 0;
}

void CRoomListModel::SetViewHeight(int heightPx, double scale) {
  m_viewHeight = heightPx;
  (void)scale;
  // A new height can make the old position invalid, so it is clamped again.
  ScrollTo(m_pos);
}

bool CRoomListModel::NeedsScrollBar() const {
  return m_viewHeight < static_cast<int>(m_shown.size()) * kRowHeight;
}

int CRoomListModel::Maximum() const {
  // The last row can be scrolled up to the top edge: 10 rows give 790 - 79 = 711.
  return std::max(0, static_cast<int>(m_shown.size()) * kRowHeight - kRowHeight);
}

bool CRoomListModel::ScrollTo(int pos) {
  const int clamped = NeedsScrollBar() ? std::clamp(pos, 0, Maximum()) : 0;
  if (clamped == m_pos) return false;
  m_pos = clamped;
  return true;
}

bool CRoomListModel::Wheel(int delta, double scale) {
  if (delta == 0) return false;
  const int step = static_cast<int>(std::lround(10 * scale));
  return ScrollTo(m_pos + (delta > 0 ? -step : step));
}

QRect CRoomListModel::RowRect(int shownRow, int width, double scale) const {
  // Row 3 at position 100 and scale 1.5 starts at (237 - 100) * 1.5 = 205.5, rounded to 206.
  const int top = static_cast<int>(std::lround((shownRow * kRowHeight - m_pos) * scale));
  const int h = static_cast<int>(std::lround(kRowHeight * scale));
  return QRect(0, top, width, h);
}

int CRoomListModel::RowAt(int y, double scale) const {
  const double unscaled = y / scale + m_pos;
  // Tested before the cast, which would turn -0.5 into row 0.
  if (unscaled < 0) return -1;
  const int row = static_cast<int>(unscaled / kRowHeight);
  return row < static_cast<int>(m_shown.size()) ? row : -1;
}

std::pair<int, int> CRoomListModel::VisibleRange(int heightPx, double scale) const {
  if (m_shown.empty()) return {0, 0};
  const int first = std::max(0, m_pos / kRowHeight);
  // The end is exclusive: position 100 and height 300 at scale 1 give 400 / 79 = 5, plus 1, so
  // rows 1 to 5 are drawn.
  const int last = static_cast<int>((m_pos + heightPx / scale) / kRowHeight) + 1;
  return {first, std::min<int>(last, static_cast<int>(m_shown.size()))};
}

QString CRoomListModel::NumberText(int number) {
  return QStringLiteral("%1").arg(number, 8, 10, QChar(u'0'));
}

QString CRoomListModel::CountText(int first, int second) {
  return QStringLiteral("%1/%2").arg(first).arg(second);
}

}  // namespace kz::app
