// Where the participant panel places its children, as a pure function of the
// inner size, the scale factor and the panel's state.
#pragma once

#include <QRect>

namespace kz::participants {

struct UserListLayout {
  QRect chatTab, membersTab, chatPanel;
  int listTop = 0;  // T
  QRect expandButton, presenterLabel, presenterTree;
  QRect searchButton, countCaption, userTrees;
  QRect searchLabel, searchEdit, conditionButton;
};

// w, h: the inner area's width and height minus 1.
UserListLayout ComputeUserListLayout(int w, int h, double s, bool expanded, bool searchRow, bool english);

}  // namespace kz::participants
