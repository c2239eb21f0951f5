#include <xcb/xcb.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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

// Ties each given shown window that names the owner to it anew and raises
// them in the order they stood; the number of windows.
size_t TieAndRaise(xcb_connection_t* c, QWidget* owner, const std::vector<QWidget*>& candidates) {
  const auto ownerId = static_cast<xcb_window_t>(owner->winId());
  // (place in the stacking order, dialog)
  std::vector<std::pair<std::ptrdiff_t, QWidget*>> owned;
  std::vector<xcb_window_t> order;
  for (QWidget* w : candidates) {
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
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
  }
  std::stable_sort(owned.begin(), owned.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [place, w] : owned) w->raise();
  xcb_flush(c);
  return owned.size();
}

xcb_connection_t* Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Keeps an owner's windows above it from its first return on. A window shown
// before the window manager had taken the owner back (the status bar's strip
// is shown with the meeting window's children, before the window itself) is
// tied to nothing, and the owner's next raise covers it: once the owner is
// on the screen again (its first exposure after the return) every shown
// window of it is tied and raised anew. A window shown later, whatever the
// order, is tied and raised once it is on the screen.
class OwnedWindowsKeeper : public QObject {
 public:
  explicit OwnedWindowsKeeper(QWidget* owner) : QObject(owner), m_owner(owner) {
    setObjectName(QStringLiteral("kz-owned-windows-keeper"));
    qApp->installEventFilter(this);
  }

  static OwnedWindowsKeeper* Of(QWidget* owner) {
    auto* keeper = owner->findChild<OwnedWindowsKeeper*>(QStringLiteral("kz-owned-windows-keeper"),
                                                         Qt::FindDirectChildrenOnly);
    return keeper != nullptr ? keeper : new OwnedWindowsKeeper(owner);
  }

  // The owner was shown again: the next exposure of it reclaims once more.
  void Returned() { m_returnPending = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose && m_returnPending && watched == m_owner->windowHandle() &&
        m_owner->windowHandle()->isExposed()) {
      m_returnPending = false;
      Reclaim("exposed again");
    } else if (e->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w != m_owner && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
          w->parentWidget() != nullptr && w->parentWidget()->window() == m_owner) {
        // Raised once its map has gone out, after the owner's.
        QPointer<QWidget> shown(w);
        QTimer::singleShot(0, this, [this, shown] {
          if (shown && m_owner->isVisible() && !m_owner->isMinimized()) TieShown(shown);
        });
      }
    }
    return false;
  }

 private:
  void Reclaim(const char* why) {
    xcb_connection_t* c = Connection();
    if (c == nullptr) return;
    const QWidgetList all = QApplication::topLevelWidgets();
    const size_t n = TieAndRaise(c, m_owner, std::vector<QWidget*>(all.begin(), all.end()));
    if (n != 0)
      LOG_DEBUG("window 0x%x %s: %zu dialogs of it tied and raised", static_cast<unsigned>(m_owner->winId()),
                why, n);
  }
  // Tied anew, and raised only when it stands below the owner: a window shown
  // on purpose below a sibling of it (a tile's overlay under a dialog) stays
  // there.
  void TieShown(QWidget* w) {
    xcb_connection_t* c = Connection();
    if (c == nullptr || !w->isVisible()) return;
    const auto ownerId = static_cast<xcb_window_t>(m_owner->winId());
    const auto id = static_cast<xcb_window_t>(w->winId());
    if (TransientFor(c, id) != ownerId) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
    std::vector<xcb_window_t> order;
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
      const std::vector<xcb_window_t> more = StackingOrder(c, it.data->root);
      order.insert(order.end(), more.begin(), more.end());
    }
    const auto at = std::find(order.begin(), order.end(), RootChildOf(c, id));
    const auto ownerAt = std::find(order.begin(), order.end(), RootChildOf(c, ownerId));
    if (at < ownerAt) {
      w->raise();
      LOG_DEBUG("window 0x%x shown below its owner 0x%x: raised", id, ownerId);
    }
    xcb_flush(c);
  }

  QWidget* m_owner;
  bool m_returnPending = false;
};

}  // namespace

void ReclaimOwnedWindows(QWidget* owner) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || owner == nullptr || !owner->isWindow() || !owner->testAttribute(Qt::WA_WState_Created))
    return;
  const QWidgetList all = QApplication::topLevelWidgets();
  const size_t n = TieAndRaise(c, owner, std::vector<QWidget*>(all.begin(), all.end()));
  if (n != 0)
    LOG_DEBUG("window 0x%x shown again: %zu dialogs of it tied and raised",
              static_cast<unsigned>(owner->winId()), n);
  OwnedWindowsKeeper::Of(owner)->Returned();
}

}  // namespace kz::wnd
