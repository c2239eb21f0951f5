// Test main for the media library: a QGuiApplication (offscreen when no
// platform is chosen) exists for the tests that need one. The media manager's
// INI files go to a private data folder, and the engine lists only synthetic
// devices so that the tests do not depend on the machine.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "Common/ConfigManger.h"
#include "components/media/SyntheticDevices.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dataHome;
  qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  InitConfig(QStringLiteral(KZ_SOURCE_DIR "/resources"));
  kz::media::SetDeviceSource(kz::media::DeviceSource::Synthetic);
  return RUN_ALL_TESTS();
}
