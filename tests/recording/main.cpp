/*
 * Runs the Google Test suite, or records until killed when started with --record-child, an MP4
 * path and a display.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

int RecordChildMain(const std::string& mp4, const std::string& display);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--record-child") == 0) return RecordChildMain(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
