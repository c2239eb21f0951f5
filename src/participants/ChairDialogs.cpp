/*
 * Turns a command id into a newly built dialog. Each call constructs another one, so a caller
 * wanting a single instance must keep the pointer it gets.
 */
#include "participants/ChairDialogs.h"

#include "participants/DlgCallH323.h"
#include "participants/DlgConfRollcall.h"
#include "participants/DlgConfSet.h"

namespace kz::participants {

kz::views::ICommandDialog* CreateChairCommandDialog(UINT command, XMainFrame* frame, QWidget* parent) {
  switch (command) {
    case 32780:
      return new CDlgConfSet(frame, parent);
    case 32781:
      return new CDlgConfRollcall(frame, parent);
    case 32789:
      return new CDlgCallH323(frame, parent);
    default:
      return nullptr;
  }
}

}  // namespace kz::participants
