// The document tests paint views and windows, so they need an application
// object; the offscreen platform lets them run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "components/docshare/DocConvert.h"

namespace {

// The program as a holder of a kept office (OfficeServerTest): starts it
// with the profile `office` below <folder> (a folder of its own under
// <root> with "--folder"), prints its process id and holds it until its
// input ends. Its heap is written before the office starts and again after,
// as a client's is while it runs.
int HoldOffice(const char* where, bool ownFolder) {
  std::vector<char> heap(32 << 20, 1);
  kzdoc::COfficeProfileFolder folder{QString::fromLocal8Bit(where)};
  const QString base = ownFolder ? folder.Path() : QString::fromLocal8Bit(where);
  kzdoc::COfficeServer server;
  const QString office = kzdoc::FindOffice(kzdoc::ConvertOptions());
  const bool ready = !base.isEmpty() && server.Ready(office, QDir(base).filePath("office"), 240000, nullptr);
  std::fill(heap.begin(), heap.end(), 2);
  std::printf("%lld\n", ready ? server.ProcessId() : 0LL);
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return ready ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--hold-office")) return HoldOffice(argv[2], false);
  if (argc == 3 && !std::strcmp(argv[1], "--hold-office-folder")) return HoldOffice(argv[2], true);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
