// The meeting window's local recording: start (with its two timers), stop
// and the hand-off to the muxer, the disk check, and what happens when a
// recording fails on its own. Stopping, joining the recorder's threads and
// muxing all run on the recording finisher's thread, never on this one.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <ctime>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "app/KZClientDlg.h"
#include "app/MeetingMedia.h"
#include "components/media/MeetingLibraries.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Tick.h"
#include "recording/RecordRules.h"

using namespace kz::recording;

namespace {

kz::recording::ScreenRect DeviceRect(const QScreen* screen) {
  if (screen == nullptr) return {};
  const QRect g = screen->geometry();
  const qreal r = screen->devicePixelRatio();
  return {static_cast<int>(g.x() * r), static_cast<int>(g.y() * r), static_cast<int>(g.width() * r),
          static_cast<int>(g.height() * r)};
}

// The processor figures of the quality rule, read once.
void CpuFigures(std::uint32_t* mhz, unsigned* count) {
  static std::uint32_t s_mhz = 0;
  static unsigned s_count = 0;
  static bool s_read = false;
  if (!s_read) {
    ReadCpuInfo(&s_mhz, &s_count);
    s_read = true;
  }
  *mhz = s_mhz;
  *count = s_count;
}

}  // namespace

void CKZClientDlg::KillRecordTimer(UINT id) {
  if (m_pTimerHost != nullptr)
    m_pTimerHost->KillTimer(id);
  else
    kz::CMessageTarget::KillTimer(id);
}

CRecordFinisher* CKZClientDlg::RecordFinisher() {
  if (!m_pRecordFinisher)
    m_pRecordFinisher = std::make_unique<CRecordFinisher>(
        (QCoreApplication::applicationDirPath() + QStringLiteral("/RORO4Dizaz")).toStdString());
  return m_pRecordFinisher.get();
}

CRecordStarter* CKZClientDlg::RecordStarter() {
  if (!m_pRecordStarter) m_pRecordStarter = std::make_unique<CRecordStarter>();
  return m_pRecordStarter.get();
}

int CKZClientDlg::StartLocalRecord(int) {
  const QString clientIni = g_ConfigManger.GetClientIniPath();
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (kz::profile::ReadInt(clientIni, "VideoRecord", "new4kRecord", 0) == 0 && DeviceRect(screen).height > 1080) {
    PopMsg(GetLangText(1), GetLangText(3280), 0, 0, {});
    return 0;
  }
  if (m_pFrame == nullptr || m_pMedia == nullptr) return 0;
  if (!kz::media::RecordingLibrariesSettled()) {
    // Their load is under way (from the login on): the GUI thread does not
    // wait for it; the recording starts, as from its button, once it is over.
    if (!m_bRecordWaiting) {
      m_bRecordWaiting = true;
      LOG_INFO("local recording waits for the codec libraries");
      QPointer<CKZClientDlg> self(this);
      kz::media::WhenRecordingLibrariesSettled([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
              if (!self || !self->m_bRecordWaiting) return;
              self->m_bRecordWaiting = false;
              if (self->m_pDlgStatusBar != nullptr) self->m_pDlgStatusBar->StartLocalRecord();
            },
            Qt::QueuedConnection);
      });
    }
    return 0;
  }
  // Being set up: a second start is the same one.
  if (m_pRecordStarting != nullptr) return 1;
  if (m_pRecordManager) StartMP4Muxer(std::move(m_pRecordManager));

  // Rec_<local time>.mp4; a second recording within the same second gets a suffix.
  const QString folder = g_AppInfo.strRecordPath;
  const QString stem = QString::fromStdString(RecordStem(std::time(nullptr)));
  QString mp4 = folder + "/" + stem + ".mp4";
  for (int n = 2; QFileInfo::exists(mp4) || QFileInfo::exists(QString::fromStdString(PathsForMp4(mp4.toStdString()).h264));
       ++n)
    mp4 = folder + "/" + stem + "_" + QString::number(n) + ".mp4";

  RecordSettings settings;
  const bool x11 = QGuiApplication::platformName() == QStringLiteral("xcb");
  settings.target.display = qEnvironmentVariable("DISPLAY").toStdString();
  settings.target.monitor = DeviceRect(screen);
  settings.target.window = x11 ? static_cast<unsigned long>(winId()) : 0;
  settings.primaryScreen = DeviceRect(QGuiApplication::primaryScreen());
  settings.component.onlySelf = kz::profile::ReadInt(clientIni, "VideoRecord", "newRecordOnlySelf", 0) != 0;
  settings.component.tryHD = kz::profile::ReadInt(clientIni, "VideoRecord", "newRecordHD", 1) != 0;
  settings.ownRateForComponent = kz::profile::ReadInt(clientIni, "VideoRecord", "newRecordParam", 0) != 0;
  settings.componentFrameRate = kz::profile::ReadInt(clientIni, "VideoRecord", "newRecordFrameRate", 10);
  settings.componentBitRate = kz::profile::ReadInt(clientIni, "VideoRecord", "newRecordBitRate", 512000);
  CpuFigures(&settings.cpuMHz, &settings.cpuCount);

  auto manager = std::make_unique<CRecordManager>();
  const void* key = manager.get();
  QPointer<CKZClientDlg> self(this);
  FaultHook fault = [self, key](RecordFault f) {
    // From a recorder thread: the window handles it on its own thread.
    QMetaObject::invokeMethod(
        qApp,
        [self, key, f] {
          if (self) self->OnRecordFault(f, key);
        },
        Qt::QueuedConnection);
  };
  // The set-up runs on the starter's thread. The recording counts as started
  // from now on (the status bar shows it, a stop or the meeting's end stops
  // it); it is taken on, or its failure shown, when the set-up is over.
  m_pRecordStarting = key;
  m_nRecordStartFault = -1;
  auto box = std::make_shared<std::unique_ptr<CRecordManager>>(std::move(manager));
  RecordStarter()->Start(box, mp4.toStdString(), settings, std::move(fault),
                         [self, key](CRecordStarter::ManagerBox started, bool ok) {
                           QMetaObject::invokeMethod(
                               qApp,
                               [self, key, started, ok] {
                                 if (self) self->OnRecordSetUp(key, started, ok);
                               },
                               Qt::QueuedConnection);
                         });
  return 1;
}

void CKZClientDlg::OnRecordSetUp(const void* key, CRecordStarter::ManagerBox started, bool ok) {
  if (m_pRecordStarting != key) {
    // Stopped (or the meeting left) while it was being set up.
    if (ok) RecordStarter()->Discard(std::move(started));
    return;
  }
  m_pRecordStarting = nullptr;
  if (!ok) {
    if (m_pDlgStatusBar != nullptr && m_pDlgStatusBar->IsLocalRecording()) m_pDlgStatusBar->StopLocalRecord();
    PopMsg(GetLangText(1), GetLangText(5606), 0, 0, {});
    return;
  }
  m_pRecordManager = std::move(*started);
  m_strRecordFile = QString::fromStdString(m_pRecordManager->FileName());
  m_dwSliceStart = ::GetTickCount();
  SetTimer(kz::app::TIMER_RECORD_SLICE, 1000);
  if (m_pMedia != nullptr) m_pMedia->SetRecordHandler(true, m_pRecordManager.get());
  SetTimer(kz::app::TIMER_RECORD_DISK_CHECK, 10000);
  LOG_INFO("local recording started: %s", m_strRecordFile.toUtf8().constData());
  if (m_nRecordStartFault >= 0) {
    // A fault reported while it was being set up is handled now.
    const auto fault = static_cast<RecordFault>(m_nRecordStartFault);
    m_nRecordStartFault = -1;
    OnRecordFault(fault, key);
  }
}

int CKZClientDlg::StopRecodrd(int) {
  m_bRecordWaiting = false;
  // One being set up is discarded when its set-up ends (OnRecordSetUp).
  m_pRecordStarting = nullptr;
  KillRecordTimer(kz::app::TIMER_RECORD_SLICE);
  if (m_pRecordManager) {
    KillRecordTimer(kz::app::TIMER_RECORD_DISK_CHECK);
    LOG_INFO("StopRecodrd 停止录制");
    // The engine's sink goes first; the recorder then ends on the finisher.
    m_pRecordManager->Halt();
    if (m_pMedia != nullptr) m_pMedia->SetRecordHandler(false, nullptr);
    StartMP4Muxer(std::move(m_pRecordManager));
  }
  LOG_DEBUG("StopLocalRecordConf over");
  return 1;
}

void CKZClientDlg::StartMP4Muxer(std::unique_ptr<CRecordManager> manager) {
  const std::string mp4 = manager ? manager->FileName() : m_strRecordFile.toStdString();
  const RecordPaths p = PathsForMp4(mp4);
  const QString clientIni = g_ConfigManger.GetClientIniPath();
  // The four keys in their order; written on the finisher's thread (each
  // write is a synced file replacement, the profile serialises them).
  auto writeKeys = [clientIni, p] {
    kz::profile::WriteString(clientIni, "MP4Record", "H264Name", QString::fromStdString(p.h264));
    kz::profile::WriteString(clientIni, "MP4Record", "AACName", QString::fromStdString(p.aac));
    kz::profile::WriteString(clientIni, "MP4Record", "MP4Name", QString::fromStdString(p.mp4));
    kz::profile::WriteString(clientIni, "MP4Record", "VTimeStamp", QString::fromStdString(p.vtimestamp));
  };
  QPointer<CKZClientDlg> self(this);
  const QString folder = QFileInfo(QString::fromStdString(p.mp4)).absolutePath();
  RecordFinisher()->Finish(std::move(manager), {p.h264, p.aac, p.mp4, p.vtimestamp}, writeKeys, [self, folder](int code) {
    if (code == 0) return;
    QMetaObject::invokeMethod(
        qApp,
        [self, folder] {
          if (self) self->PopMsg(GetLangText(1), FormatLangText(5609, {QDir::toNativeSeparators(folder)}), 0, 0, {});
        },
        Qt::QueuedConnection);
  });
}

int CKZClientDlg::CheckRecordDiskSpace() {
  const double mb = FreeMegabytes(g_AppInfo.strRecordPath.toStdString());
  if (mb < 0) return 1;  // not readable now; the writes themselves report a full disk
  switch (JudgeFreeSpace(mb)) {
    case DiskVerdict::Stop:
      // Through the status bar, so that its state follows.
      if (m_pDlgStatusBar != nullptr && m_pDlgStatusBar->IsLocalRecording())
        m_pDlgStatusBar->StopLocalRecord();
      else
        StopRecodrd(1);
      MessageBoxNoOwner(GetLangText(1), GetLangText(3376), 0, {});
      return 0;
    case DiskVerdict::Low:
      ShowTips(GetLangText(3379));
      return 1;
    case DiskVerdict::Fine:
      break;
  }
  return 1;
}

void CKZClientDlg::OnRecordFault(RecordFault fault, const void* manager) {
  if (manager != nullptr && manager == m_pRecordStarting) {
    m_nRecordStartFault = static_cast<int>(fault);
    return;
  }
  if (!m_pRecordManager || m_pRecordManager.get() != manager) return;  // that recording has ended already
  LOG_WARN("local recording stops: %s", fault == RecordFault::WriteFailed ? "a write failed" : "capture or encoder failed");
  if (m_pDlgStatusBar != nullptr && m_pDlgStatusBar->IsLocalRecording())
    m_pDlgStatusBar->StopLocalRecord();
  else
    StopRecodrd(1);
  PopMsg(GetLangText(1), GetLangText(fault == RecordFault::WriteFailed ? 5600 : 5603), 0, 0, {});
}
