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

// The first meeting window of a process grows the GUI thread's heap by about
// 5 MB, and each of those pages was faulted in on the GUI thread while the
// window was made; a later room finds them in. Called on the GUI thread when
// a login is submitted (the heap grown is that thread's), once per process:
// the heap is grown by 6 MB held in blocks, whose pages a thread of its own
// then faults in without writing to them. Without the kernel's help for that
// (before Linux 5.14) the blocks are only held.
void ReserveHeapForMeeting();

// Made on the GUI thread as the meeting window is made: frees the reserve's
// blocks, so that the window's allocations are served from pages already in,
// all but the highest, which keeps the freed ones from joining the heap's top
// (given back to the system beyond 2 MB) until the window is made.
class HeapReserveSpent {
 public:
  HeapReserveSpent();
  ~HeapReserveSpent();
  HeapReserveSpent(const HeapReserveSpent&) = delete;
  HeapReserveSpent& operator=(const HeapReserveSpent&) = delete;
};

}  // namespace kz::app
