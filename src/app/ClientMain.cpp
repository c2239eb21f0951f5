#include "app/ClientMain.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/CrashDump.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "app/CaretRest.h"
#include "app/CommandLine.h"
#include "app/DlgConfList.h"
#include "app/DlgLogin.h"
#include "app/EntryPrompts.h"
#include "app/JoinConfHander.h"
#include "app/MeetingMediaAdapter.h"
#include "app/MeetingWindowSeam.h"
#include "app/ProcessTrim.h"
#include "components/screenshare/ScreenShareObject.h"
#include "conference/MainFrame.h"
#include "media/MediaManager.h"
#include "media/MediaManagerBinding.h"
#include "platform/core/LazyModule.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/SessionBus.h"
#include "platform/core/SingleInstance.h"
#include "platform/widgets/IconicState.h"
#include "settings/QtTranslations.h"

namespace kz::app {

namespace {

// Titles of the running client's sharing and full-screen bars: while one of
// them is shown, nothing is brought forward.
bool SharingBarShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    const QString title = w->windowTitle();
    if (title == QStringLiteral("共享工具条") || title == QStringLiteral("全屏控制条")) return true;
  }
  return false;
}

// A later start asked us to come forward.
void ComeForward() {
  if (SharingBarShown()) return;
  QWidget* target = QApplication::activeModalWidget();
  if (target == nullptr) {
    // A minimised window is still visible; a hidden one keeps its minimised
    // state and must not come back (the room list ended by an entry).
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible()) {
        target = w;
        if (w->isWindow() && !w->windowTitle().isEmpty()) break;
      }
    }
  }
  if (target == nullptr) {
    LOG_INFO("a later start: no window to bring forward");
    return;
  }
  LOG_INFO("a later start: %s comes forward", target->metaObject()->className());
  if (target->isMinimized()) target->showNormal();
  target->raise();
  target->activateWindow();
}

// SIGTERM and SIGINT reach the GUI thread through a pipe; the event loop ends
// and the shut-down runs in order.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void WatchSignals(QObject* owner) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char c = 0;
    while (::read(g_signalPipe[0], &c, 1) > 0) {
    }
    LOG_INFO("stop requested");
    // exit, not quit: quit would first ask the windows to close, and the
    // meeting window asks the user; the shut-down closes it without asking.
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// When the X server goes away, Qt's platform plugin warns and calls exit():
// the static objects would then be destroyed while the media and sharing
// threads still use them (a crash at the end). Nothing can be shown or asked
// any more, so the process ends at once with Qt's own exit code instead.
QtMessageHandler g_qtMessages = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"))) {
    LOG_WARN("display connection lost; ending at once");
    std::_Exit(1);
  }
  if (g_qtMessages != nullptr) g_qtMessages(type, context, text);
}

void ConfigureLog(const QString& dataDir) {
  // The configuration manager makes the "loglog" folder; without it the log
  // goes to standard output.
  const bool hasLogFolder = QDir(dataDir + QStringLiteral("loglog")).exists();
  const QString file = hasLogFolder ? QStringLiteral("log4cpp.properties") : QStringLiteral("log4cpp2.properties");
  kz::log::Configure(dataDir + file);
  LOG_INFO("日志库初始化成功 file=./%s", file.toUtf8().constData());
  LOG_INFO("数据保存目录:%s", dataDir.toUtf8().constData());
  LOG_INFO("协议版本:%.*s ", static_cast<int>(sizeof(g_AppInfo.szProtocolVersion)), g_AppInfo.szProtocolVersion);
  LOG_INFO("客户端版本:%s", QString::fromUtf16(g_AppInfo.szClientVersion).toUtf8().constData());
}

// The first text a widget is given starts Qt's accessibility bridge, which
// waits on the GUI thread for the session bus (where none runs, for a failed
// attempt to launch one). The connection is asked for on a thread of its own
// as soon as this process knows it is the one to show a window, so that the
// wait overlaps the rest of the start-up; the bridge then finds it made.
class SessionBusWarmup {
 public:
  SessionBusWarmup() {
    // Only the X11 platform has the bridge; tests run offscreen without it.
    // Where no bus can be reached the bridge's own attempt fails at once.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && kz::sessionbus::MayBeReached())
      m_thread = std::thread([] { QDBusConnection::sessionBus(); });
  }
  ~SessionBusWarmup() {
    if (m_thread.joinable()) m_thread.join();
  }
  SessionBusWarmup(const SessionBusWarmup&) = delete;
  SessionBusWarmup& operator=(const SessionBusWarmup&) = delete;

 private:
  std::thread m_thread;
};

// Fontconfig's own start (6-10 ms of parsing its XML configuration) needs no
// Qt and runs on a thread of its own while the GUI thread makes the
// application object (the connection to the display, about 25 ms). Qt's font
// database, thread-safe, is filled on the same thread once the application
// exists, while the GUI thread reads the data folder, the text table, Qt's
// translations and the log; the first font asked for on the GUI thread waits
// for it. Before the application exists this thread makes no Qt call at all:
// the first thread that makes a QObject (a QFile is one) or asks Qt for its
// thread becomes Qt's main thread, and a GUI thread taken for a secondary one
// leaves the windows deaf to input.
class StartupWarmup {
 public:
  StartupWarmup() : m_ready(m_readyPromise.get_future()) {
    m_thread = std::thread([this] {
      using FcInitFn = int();
      if (auto* fcInit = kz::module::SystemFunction<FcInitFn>("libfontconfig.so.1", "FcInit")) fcInit();
      if (m_ready.get()) QFontDatabase::families();
    });
  }
  ~StartupWarmup() { Join(); }
  // The application object exists: the font database may be filled.
  void ApplicationReady() {
    m_told = true;
    m_readyPromise.set_value(true);
  }
  void Join() {
    if (!m_told) {
      m_told = true;
      m_readyPromise.set_value(false);
    }
    if (m_thread.joinable()) m_thread.join();
  }
  StartupWarmup(const StartupWarmup&) = delete;
  StartupWarmup& operator=(const StartupWarmup&) = delete;

 private:
  std::promise<bool> m_readyPromise;
  std::future<bool> m_ready;
  bool m_told = false;
  std::thread m_thread;
};

// Everything that lives from the entry to the end of the program.
struct Client {
  std::unique_ptr<XMainFrame> frame;
  // The one screen-share object of the client; the controller logs it in.
  std::unique_ptr<kz::screenshare::CScreenShareObject> screenShare;
  std::unique_ptr<CMediaManagerBinding> binding;
  std::unique_ptr<CEntryPrompts> prompts;
  std::unique_ptr<kz::app::XMeetingMediaAdapter> media;
  std::unique_ptr<kz::app::CMeetingWindowSeam> meeting;
  std::unique_ptr<CDlgLogin> login;
  std::unique_ptr<CDlgConfList> list;
  std::unique_ptr<CJoinConfHander> entry;
  std::thread resolver;

  ~Client() {
    if (resolver.joinable()) resolver.join();
    entry.reset();
    meeting.reset();
    media.reset();
    list.reset();
    login.reset();
    prompts.reset();
    if (frame) {
      frame->StopWork();
      frame->LogoutCS();
    }
    delete g_pMediaManager;
    g_pMediaManager = nullptr;
    binding.reset();
    // The component stops its threads before the controller it reports to goes.
    if (frame) frame->SetScreenShare(nullptr);
    screenShare.reset();
    frame.reset();
  }
};

// Start-up from the language on: the rest of the order, then the entry.
int Run(QApplication& app, kz::CSingleInstance& instance, int argc, char** argv) {
  SessionBusWarmup bus;
  const QString dataDir = g_ConfigManger.GetDataSaveDir();
  instance.SetActivateHandler(&ComeForward);
  ConfigureLog(dataDir);

  const double scale = InitScaleFactor();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize();
  LOG_INFO("分辨率:width=%d, height=%d 缩放比例:g_fExchangePW=%f", size.width(), size.height(), scale);
  g_ConfigManger.ReadOSVersion();
  CreateDefaultFonts(g_fExchangePW);
  g_ConfigManger.LoadSkin();
  // The codecs are part of the program's own libraries: nothing to register.
  LOG_INFO("media codecs built in; nothing registered");

  Client client;
  client.frame = std::make_unique<XMainFrame>();
  client.screenShare = std::make_unique<kz::screenshare::CScreenShareObject>();
  client.frame->SetScreenShare(client.screenShare.get());
  // The manager does not own its site: the binding outlives it.
  client.binding = std::make_unique<CMediaManagerBinding>(client.frame.get(), 0);
  g_pMediaManager = new XMediaManager(client.binding.get());
  client.frame->SetMediaManager(g_pMediaManager);

  // The command line: parsed, then wiped from the process's arguments.
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  ST_LOGIN_INFO record{};
  QString secret;
  int fromCommandLine = ParseCommandLine(args, &record, &secret);
  const bool numberIsDigits = MeetingNumberIsDigits(args);
  ClearArguments(argc, argv);
  args.clear();

  client.prompts = std::make_unique<CEntryPrompts>();
  client.login = std::make_unique<CDlgLogin>();
  client.list = std::make_unique<CDlgConfList>();
  CJoinConfHander::Windows windows;
  windows.prompts = client.prompts.get();
  client.media = std::make_unique<kz::app::XMeetingMediaAdapter>(g_pMediaManager);
  client.meeting = std::make_unique<kz::app::CMeetingWindowSeam>(client.frame.get(), client.media.get());
  windows.meeting = client.meeting.get();
  windows.login = client.login.get();
  windows.list = client.list.get();
  client.entry = std::make_unique<CJoinConfHander>(client.frame.get(), windows);
  const int port = qEnvironmentVariableIntValue("KZ_DS_PORT");
  if (port > 0 && port <= 0xFFFF) {
    client.entry->SetCommandLinePort(port);
    client.login->SetDataServerPort(port);
  }
  client.entry->SetQuitHandler(
      [] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); });
  WatchSignals(&app);
  CCaretRest caret;

  CJoinConfHander* entry = client.entry.get();
  if (fromCommandLine != 0 && !numberIsDigits) {
    // Said plainly, then the login window as after a normal start.
    LOG_WARN("command line: the meeting number is not a number");
    client.prompts->PopMsg(GetLangText(5612), 0, [entry](int) {
      entry->SetParam(0, ST_LOGIN_INFO{}, QString());
      entry->Start();
    });
  } else if (fromCommandLine != 0) {
    // The host name is resolved off the GUI thread; the entry starts once it
    // is known.
    QPointer<CJoinConfHander> target(entry);
    client.resolver = std::thread([target, record, secret]() mutable {
      ResolveServerAddress(&record);
      QMetaObject::invokeMethod(
          qApp,
          [target, record, secret] {
            if (!target) return;
            target->SetParam(1, record, secret);
            target->Start();
          },
          Qt::QueuedConnection);
    });
  } else {
    entry->SetParam(0, record, QString());
    entry->Start();
  }
  const int code = app.exec();
  LOG_INFO("client stopping");
  // Nothing is shown from here on: a start made while this one ends shows
  // its own window instead of asking this one to come forward.
  instance.Release();
  return code;
}

}  // namespace

int RunClient(int argc, char** argv) {
  KeepLargeBlocksMapped();
  // Before any thread reads the environment.
  kz::sessionbus::ForgoDoomedLaunch();
  // A crash reports to standard error until the data folder is known.
  InstallCrashHandler(QString());
  StartupWarmup warmup;
  QApplication app(argc, argv);
  warmup.ApplicationReady();
  // The warm-up thread ends before the application goes.
  struct JoinWarmup {
    StartupWarmup& warmup;
    ~JoinWarmup() { warmup.Join(); }
  } joinWarmup{warmup};
  // The data folder and the text table: Qt's file classes, so only now that
  // this thread is Qt's main thread.
  const bool configured = g_ConfigManger.Init(QString());
  if (configured) g_ConfigManger.LoadLanguage();
  if (!configured) {
    ReportNoDataFolder();
    std::fprintf(stderr, "kzclient: no usable data folder; stopping\n");
    return 1;
  }
  g_qtMessages = qInstallMessageHandler(&OnQtMessage);
  kz::wnd::InstallIconicStateRepair();
  const QString dataDir = g_ConfigManger.GetDataSaveDir();
  InstallCrashHandler(dataDir + QStringLiteral("Client.dmp"));
  kz::settings::ApplyQtTranslations(g_ConfigManger.GetLanguage());

  // The entry controller ends the program (CloseStartup, the quit handler,
  // signals). Qt's own end after the last window would also end it when a
  // parentless message box closed while the login window waits behind it.
  app.setQuitOnLastWindowClosed(false);
  // One client per data folder. A later start asks the running one to come
  // forward and ends, or, with [appinfo] clientexit=1, waits up to 30 s (on a
  // timer) for it to go.
  kz::CSingleInstance instance(dataDir, QStringLiteral("KZClient"));
  int code = 0;
  bool mine = instance.TryLock();
  // A running client that does not answer is ending (its lock is given up as
  // its loop ends): this start takes its place.
  if (!mine) mine = !instance.AskRunningToComeForward(1000) && instance.TryLock();
  if (mine) {
    code = Run(app, instance, argc, argv);
  } else {
    const int clientExit = kz::profile::ReadInt(g_ConfigManger.GetClientIniPath(), "appinfo", "clientexit", 0);
    if (clientExit != 1) return 0;
    int tries = 0;
    bool locked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
      ++tries;
      if (instance.TryLock()) {
        locked = true;
        poll.stop();
        app.quit();
      } else if (tries >= 15) {
        poll.stop();
        app.quit();
      }
    });
    poll.start(2000);
    app.exec();
    if (!locked) return 0;
    code = Run(app, instance, argc, argv);
  }
  g_ConfigManger.ClearImageCache();
  LOG_INFO("client stopped");
  // The log goes last, so that every line above reaches it.
  kz::log::Shutdown();
  return code;
}

}  // namespace kz::app
