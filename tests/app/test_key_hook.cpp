// The key filter reports the program's keys to the meeting window, except an
// Esc that closes a pop-up menu: its release, arriving once the menu is gone,
// would otherwise leave full screen as well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <utility>
#include <vector>

#include "app/KZClientDlg.h"
#include "app/KeyHookFilter.h"
#include "app/MainWindowRules.h"
#include "platform/core/MessageTarget.h"

namespace {

class Target : public kz::CMessageTarget {
 public:
  Target() {
    OnMessage(WM_KEYHOOK_EVENT, [this](WPARAM w, LPARAM l) -> LRESULT {
      got.emplace_back(static_cast<int>(w), static_cast<int>(l));
      return 0;
    });
  }
  std::vector<std::pair<int, int>> got;
};

void Key(QWindow* window, QEvent::Type type, int key) {
  QKeyEvent e(type, key, Qt::NoModifier);
  QApplication::sendEvent(window, &e);
}

TEST(KeyHook, EscClosingAPopupStaysWithThePopup) {
  Target target;
  kz::app::KeyHookFilter filter(&target);
  QWidget main;
  main.resize(200, 100);
  main.show();
  QWidget menu(nullptr, Qt::Popup);
  menu.resize(50, 50);
  menu.show();
  ASSERT_NE(menu.windowHandle(), nullptr);
  Key(menu.windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
  menu.hide();
  Key(main.windowHandle(), QEvent::KeyRelease, Qt::Key_Escape);
  // The next Esc, with no menu open, is the window's.
  Key(main.windowHandle(), QEvent::KeyPress, Qt::Key_Escape);
  Key(main.windowHandle(), QEvent::KeyRelease, Qt::Key_Escape);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(target.got,
            (std::vector<std::pair<int, int>>{{1, kz::app::VK_ESCAPE_}, {2, kz::app::VK_ESCAPE_}}));
}

}  // namespace
