// kzclient: start-up and shut-down of the client process.
//
// The order is explicit rather than left to static initialisation: the
// configuration manager first (data folder, INI paths), then the application
// object, the crash report, the single-instance lock, logging, texts, the scale
// factor, fonts and skin, and finally the two process-wide controllers.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <memory>

#include "Common/ConfigManger.h"
#include "Common/CrashDump.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "conference/MainFrame.h"
#include "media/MediaManager.h"
#include "media/MediaManagerBinding.h"
#include "platform/core/Log.h"
#include "platform/core/SingleInstance.h"

int main(int argc, char** argv) {
  // A peer or a log pipe that went away is an error code, never the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (!InitConfig()) {
    std::fprintf(stderr, "kzclient: no usable data folder; stopping\n");
    return 1;
  }
  QApplication app(argc, argv);
  const QString dataDir = g_ConfigManger.GetDataSaveDir();
  InstallCrashHandler(dataDir + QStringLiteral("Client.dmp"));

  kz::CSingleInstance instance(dataDir, QStringLiteral("KZClient"));
  if (!instance.TryLock()) {
    instance.AskRunningToComeForward();
    return 0;
  }
  kz::log::Configure(dataDir + QStringLiteral("log4cpp.properties"));
  LOG_INFO("client starting, data folder %s", dataDir.toUtf8().constData());

  g_ConfigManger.LoadLanguage();
  g_ConfigManger.ReadOSVersion();
  InitScaleFactor();
  CreateDefaultFonts(g_fExchangePW);
  g_ConfigManger.LoadSkin();

  auto frame = std::make_unique<XMainFrame>();
  // The manager does not own its site: the binding outlives it.
  auto binding = std::make_unique<CMediaManagerBinding>(frame.get(), 0);
  g_pMediaManager = new XMediaManager(binding.get());
  frame->SetMediaManager(g_pMediaManager);

  // The meeting-entry windows (login, room list) are not part of this build
  // yet; the client stops after a complete start-up.
  LOG_INFO("start-up complete; no meeting-entry window to show");
  std::fprintf(stderr, "kzclient: start-up complete; the meeting-entry windows are not built yet\n");

  delete g_pMediaManager;
  g_pMediaManager = nullptr;
  binding.reset();
  frame.reset();
  g_ConfigManger.ClearImageCache();
  kz::log::Shutdown();
  return 0;
}
