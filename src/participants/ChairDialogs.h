// The chairman's dialogs that the main window's commands open: meeting
// settings (32780), roll call (32781) and H.323 call (32789).
#pragma once

#include "platform/core/WinTypes.h"
#include "views/MainWindowChildViews.h"

class QWidget;
class XMainFrame;

namespace kz::participants {

// Null for another command.
kz::views::ICommandDialog* CreateChairCommandDialog(UINT command, XMainFrame* frame, QWidget* parent);

}  // namespace kz::participants
