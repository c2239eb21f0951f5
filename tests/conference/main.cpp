// Test main of the conference core: a QCoreApplication carries the posted
// messages and timers of the controller; the language table of the source tree
// is loaded so that notices carry their real texts.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Common/ConfigManger.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"));
  return RUN_ALL_TESTS();
}
