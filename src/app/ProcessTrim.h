// Returns the client's own unused heap pages to the system (the main window
// runs it hourly). Other processes are never touched.
#pragma once

namespace kz::app {

void TrimOwnWorkingSet();

}  // namespace kz::app
