// How a control reaches its parent window: the nearest ancestor widget that is
// a message target hears the control's notifications (SendMessage on the GUI
// thread), as a parent dialog does.
#pragma once

#include "platform/core/MessageTarget.h"

class QWidget;

kz::CMessageTarget* FindParentTarget(const QWidget* control);
// 0 when no ancestor is a message target.
LRESULT SendToParent(const QWidget* control, UINT msg, WPARAM wParam, LPARAM lParam);
