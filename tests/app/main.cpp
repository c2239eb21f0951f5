// Test main of the application shell: the entry windows are widgets (run
// offscreen); a data folder of the run's own, the real texts, skin and fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "app/ProcessTrim.h"

int main(int argc, char** argv) {
  // As the client does before anything is allocated.
  kz::app::KeepLargeBlocksMapped();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
  if (!InitConfig(qEnvironmentVariable("KZ_BIN_DIR", KZ_BINARY_DIR "/bin"))) return 1;
  QApplication app(argc, argv);
  g_fExchangePW = 1.0;
  InstallFontFallbacks();
  CreateDefaultFonts(1.0);
  g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"));
  g_ConfigManger.LoadSkin();
  return RUN_ALL_TESTS();
}
