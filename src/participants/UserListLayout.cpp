/*
 * Computes the panel's rectangles from its size, the scale factor s and three flags. Positions are
 * worked out as doubles and truncated to whole pixels only when a rectangle is built. Everything
 * from the search button down hangs on top, so expanding the presenter area shifts it as one
 * block.
 */
#include "participants/UserListLayout.h"

namespace kz::participants {

namespace {
int T(double v) {
  return static_cast<int>(v);
}
QRect R(double x, double y, double w, double h) {
  return QRect(T(x), T(y), T(w), T(h));
}
}  // namespace

UserListLayout ComputeUserListLayout(int w, int h, double s, bool expanded, bool searchRow, bool english) {
  UserListLayout l;
  const double W = w;
  const double H = h;
  const int half = T((W - 12 * s) / 2);
  // For w 300 and s 1, half is 144 and q is 41, so the tabs start at x 47 and 192.
  const int q = T((half - 61 * s) / 2);
  l.chatTab = R(6.4 * s + q, 0, 61 * s, 36 * s);
  l.membersTab = R(W - 5.6 * s - q - 61 * s, 0, 61 * s, 36 * s);
  l.chatPanel = R(1, 38.4 * s, W - 1, H - 38.4 * s);

  const double presenterTop = 41 * s + (35 - 4 * s) * s;
  const double top = expanded ? 226 * s - 4 * s : presenterTop;
  l.listTop = T(top);
  l.expandButton = R(2, 41 * s + 6 * s - 4 * s + 1, 22 * s, 22 * s);
  l.presenterLabel = R(12 * s, 46 * s, 100 * s, 20 * s);
  l.presenterTree = R(20 * s, presenterTop, W - 20 * s, 144 * s);
  l.searchButton = R(W - 18.4 * s - 16 * s - 10 * s, top + 10 * s, 16 * s, 17 * s);
  l.countCaption = R(12 * s, top, 150 * s, 35 * s);
  const double treeY = top + (searchRow ? 65 * s : 35 * s);
  // Subtracting the truncated y makes the trees end exactly at H.
  l.userTrees = R(20 * s, treeY, W - 20 * s, H - T(treeY));
  l.searchLabel = R(15.6 * s, top + 35 * s + 8 * s, 47 * s, 20 * s);
  const double editX = 60.6 * s + (english ? 10 * s : 0);
  l.searchEdit = R(editX, top + 35 * s + 10 * s, W - T(editX) - 21.6 * s - 23 * s, 18 * s);
  l.conditionButton = R(W - 21.6 * s - 23 * s, top + 35 * s + 6 * s, 23 * s, 23 * s);
  return l;
}

}  // namespace kz::participants
