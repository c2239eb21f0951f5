// The canvas of the meeting-room list: paints the rows of the room model that
// are in view (name, eight-digit number, counts, enter button, separator) and
// scrolls them with the wheel and its own scroll bar. A click on a row's enter
// button asks the meeting-entry controller to enter that room.
#pragma once

#include <QWidget>
#include <functional>
#include <set>

#include "app/RoomListModel.h"

class QScrollBar;
class QImage;

namespace kz::views {
class IEntryController;
}

class CDlgConfListChild : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgConfListChild(QWidget* parent = nullptr);

  void SetHandler(kz::views::IEntryController* controller) { m_pHandler = controller; }
  // A box of the list (message text, answer): tests replace it.
  using BoxFn = std::function<void(int textId, std::function<void(int)> onClosed)>;
  void SetBoxHook(BoxFn box) { m_box = std::move(box); }

  void ClearRooms();
  void SetRooms(std::vector<kz::app::CRoomListModel::Room> rooms);
  void ShowAllRooms();
  void SearchRooms(const QString& text);

  // The enter action of a shown row (what a click on its button does).
  void OnEnterRoom(int shownRow);

  const kz::app::CRoomListModel& Model() const { return m_model; }
  QScrollBar* ScrollBar() const { return m_bar; }
  // The enter button of a shown row in canvas coordinates.
  QRect EnterButtonRect(int shownRow) const;
  bool IsEntering(int roomIndex) const { return m_entering.count(roomIndex) != 0; }
  int PaintedRows() const { return m_paintedRows; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void UpdateScrollBar();
  int ContentWidth() const;
  int ButtonAt(QPoint pt) const;
  void SetEntering(int roomIndex, bool entering);
  void ShowBox(int textId, std::function<void(int)> onClosed);

  kz::app::CRoomListModel m_model;
  kz::views::IEntryController* m_pHandler = nullptr;
  BoxFn m_box;
  QScrollBar* m_bar = nullptr;
  std::set<int> m_entering;
  int m_hoverRow = -1;
  int m_pressedRow = -1;
  int m_paintedRows = 0;
  bool m_syncing = false;
  const QImage* m_icon1 = nullptr;
  const QImage* m_icon2 = nullptr;
  const QImage* m_enterDown = nullptr;
  const QImage* m_enterNormal = nullptr;
  const QImage* m_separator = nullptr;
};
