#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/widgets/WindowOwner.h"

namespace kz::wnd {
namespace {

// The window WM_TRANSIENT_FOR of a window names, or none.
xcb_window_t TransientFor(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (reply == nullptr) return XCB_WINDOW_NONE;
  xcb_window_t owner = XCB_WINDOW_NONE;
  if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return owner;
}

// The root's child that holds the window (a window manager's frame, or the
// window itself), for its place in the stacking order.
xcb_window_t RootChildOf(xcb_connection_t* c, xcb_window_t w) {
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree == nullptr) return XCB_WINDOW_NONE;
    const xcb_window_t root = tree->root, parent = tree->parent;
    std::free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) return w;
    w = parent;
  }
  return XCB_WINDOW_NONE;
}

// The root's children, bottom to top.
std::vector<xcb_window_t> StackingOrder(xcb_connection_t* c, xcb_window_t root) {
  std::vector<xcb_window_t> order;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return order;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  order.assign(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  return order;
}

}  // namespace

void ReclaimOwnedWindows(QWidget* owner) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr || owner == nullptr || !owner->isWindow() || !owner->testAttribute(Qt::WA_WState_Created))
    return;
  const auto ownerId = static_cast<xcb_window_t>(owner->winId());
  // (place in the stacking order, dialog)
  std::vector<std::pair<std::ptrdiff_t, QWidget*>> owned;
  std::vector<xcb_window_t> order;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == owner || !w->isVisible() || !w->testAttribute(Qt::WA_WState_Created)) continue;
    const auto id = static_cast<xcb_window_t>(w->winId());
    if (TransientFor(c, id) != ownerId) continue;
    if (order.empty()) {
      const xcb_setup_t* setup = xcb_get_setup(c);
      for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
        const std::vector<xcb_window_t> more = StackingOrder(c, it.data->root);
        order.insert(order.end(), more.begin(), more.end());
      }
    }
    const auto at = std::find(order.begin(), order.end(), RootChildOf(c, id));
    owned.emplace_back(at - order.begin(), w);
    // The same value anew: the window manager reads the tie again.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
  }
  std::stable_sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [place, w] : owned) w->raise();
  xcb_flush(c);
  if (!owned.empty()) LOG_DEBUG("window 0x%x shown again: %zu dialogs of it tied and raised", ownerId, owned.size());
}

}  // namespace kz::wnd
