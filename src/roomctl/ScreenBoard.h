// Stand-in of the screen board component (an annotation board over my shared
// screen). It keeps what it was asked to do, and its commands reach the
// full-screen bar through the callback, always on the GUI thread.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>
#include <mutex>

#include "views/RoomControlViews.h"

using ScreenBoardCallback = void (*)(signed char command);

// Entry points of the component: create (null when it cannot) and destroy
// (null is ignored).
kz::views::IJVScreenBoard* JVScreenBoardCreate(ScreenBoardCallback callback, float scale, int language,
                                              const QFont* font);
void JVScreenBoardDestroy(kz::views::IJVScreenBoard* board);

class CScreenBoardStandIn : public kz::views::IJVScreenBoard {
 public:
  CScreenBoardStandIn(ScreenBoardCallback callback, float scale, int language);
  void Show(bool show) override;
  bool IsShown() const override { return m_bShown; }
  void SetTarget(HWND32 window, int monitor) override;
  void SetButtonRect(const RECT* rc, int index) override;

  // A command of the board (a click on one of its controls): the callback
  // runs later on the GUI thread, whichever thread this is called on.
  void Command(signed char command);
  QStringList Calls() const;
  QRect ButtonRect(int index) const;

 private:
  void Record(const QString& call);
  ScreenBoardCallback m_callback;
  bool m_bShown = false;
  mutable std::mutex m_lock;
  QStringList m_calls;
  RECT m_rects[5] = {};
};
