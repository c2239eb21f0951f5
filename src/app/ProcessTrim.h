// Returns the client's own unused heap pages to the system (the main window
// runs it hourly). Other processes are never touched.
#pragma once

namespace kz::app {

void TrimOwnWorkingSet();

// Blocks of a megabyte and more (pictures of screens, encoder buffers) get
// pages of their own that go back to the system when freed. Left to itself
// the C library raises that limit to the largest block freed so far, after
// which such blocks come from the heap and stay with the process: every
// local recording kept about 6 MB. Smaller blocks freed at the top of a heap
// stay with it up to 2 MB, to be used again. Called at the start, before any
// thread.
void KeepLargeBlocksMapped();

}  // namespace kz::app
