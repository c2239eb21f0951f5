// The rows of the meeting-room list without painting: the rooms in list
// order, the search filter and the scroll position. Rows are addressed by
// their place in the list, however long it is.
#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace kz::app {

class CRoomListModel {
 public:
  // Height of one row in unscaled pixels; scroll positions are in the same unit.
  static constexpr int kRowHeight = 79;

  struct Room {
    int number = 0;
    QString name;
    int first = 0;   // the count that follows the name (0: the room is closed)
    int second = 0;
  };

  void SetRooms(std::vector<Room> rooms);
  const std::vector<Room>& Rooms() const { return m_rooms; }

  // Every room in list order, or only those matching the text: the room of
  // that number when the trimmed text is all digits, and every room whose name
  // contains the text (untrimmed, ASCII letters in any case). The position
  // goes back to the top.
  void ShowAll();
  void Search(const QString& text);
  // Indexes into Rooms() of the rows shown, in display order.
  const std::vector<int>& Shown() const { return m_shown; }

  // Scrolling. The range covers every shown row, the page is one row.
  void SetViewHeight(int heightPx, double scale);
  bool NeedsScrollBar() const;
  int Position() const { return m_pos; }
  int Maximum() const;  // the largest position
  // Moves by a wheel delta: a positive delta goes up by 10 x scale.
  bool Wheel(int delta, double scale);
  // Moves to a position, clamped; true when it changed.
  bool ScrollTo(int pos);

  // Row i of the shown rows in view coordinates (width wide).
  QRect RowRect(int shownRow, int width, double scale) const;
  // The shown row under a view y, -1 when none.
  int RowAt(int y, double scale) const;
  // The shown rows that intersect a view of that height.
  std::pair<int, int> VisibleRange(int heightPx, double scale) const;

  // Texts of a row.
  static QString NumberText(int number);
  static QString CountText(int first, int second);

 private:
  std::vector<Room> m_rooms;
  std::vector<int> m_shown;
  int m_pos = 0;
  int m_viewHeight = 0;
};

}  // namespace kz::app
