// The chairman's functions' message boxes: shown without a nested event loop;
// the answer comes back through a callback (IDOK / IDCANCEL).
#pragma once

#include <QString>
#include <functional>

#include "platform/core/WinTypes.h"

class QWidget;
class CDlgPopMsg;

namespace kz::participants {

CDlgPopMsg* OpenChairBox(QWidget* parent, const QString& title, const QString& text, int type,
                         std::function<void(int)> done = {});

}  // namespace kz::participants
