// Counts of the remote pictures a receiver is offered and shows, and of the
// pictures its own cameras deliver, for benchmarks that read them from
// outside while the program runs: with KZ_PICTURE_COUNTS naming a file, the
// counts live in that file's first 24 bytes (three 64-bit numbers in the
// machine's order: offered, shown, camera), mapped shared, so a reader sees
// them without asking the program anything. Without it, counting costs one
// test of a pointer.
#pragma once

namespace kz::media {

// A decoded remote picture reached its renderer (any thread).
void CountPictureOffered();
// A remote picture reached the screen: painted by its tile or put by its
// pane (any thread). Each picture counts once, however often it is painted.
void CountPictureShown();
// One of the own cameras delivered a picture to be encoded and shown (its
// capture thread).
void CountCameraPicture();

}  // namespace kz::media
