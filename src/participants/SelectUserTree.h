// A flat check list of entries (an id and a caption) with a check box at the
// right end of each row; the video polling filter fills it with the
// participants' video channels. Only the visible rows are painted.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <map>
#include <vector>

#include "platform/core/WinTypes.h"
#include "views/ParticipantViews.h"

struct ST_SELECT_USER {
  WORD wID = 0;
  QString strName;
  int nChecked = 0;
};

class CSelectUserTree : public QAbstractScrollArea, public kz::views::ISelectUserList {
  Q_OBJECT
 public:
  explicit CSelectUserTree(QWidget* parent = nullptr);
  ~CSelectUserTree() override;

  static constexpr UINT IDB_ROW = 86;
  static constexpr UINT IDB_CHECKED = 88;
  static constexpr UINT IDB_UNCHECKED = 90;

  QWidget* Widget() override { return this; }
  void RemoveAll() override;
  // An id added again replaces its entry but gets a second row.
  void AddUser(WORD id, const QString& caption, int checked) override;
  void CheckAll(int checked) override;
  BOOL AreAllChecked() const override;
  // Copies of the entries in ascending id order.
  void SplitByCheck(std::vector<ST_SELECT_USER>* checked, std::vector<ST_SELECT_USER>* unchecked) const;
  void SplitIdsByCheck(std::vector<WORD>* checked, std::vector<WORD>* unchecked) const override;
  // The click action at a point of the viewport.
  void OnClick(QPoint pt);
  int GetItemHeight() const { return m_nItemHeight; }
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  const ST_SELECT_USER* Entry(WORD id) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void UpdateScroll();

  std::map<WORD, ST_SELECT_USER> m_entries;
  std::vector<WORD> m_rows;  // item data of each row
  int m_nItemHeight = 24;
};

namespace kz::participants {
// The user selection list the main window hands to the windows that need one.
kz::views::ISelectUserList* MakeSelectUserList(QWidget* parent);
}  // namespace kz::participants
