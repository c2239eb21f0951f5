#include "components/docshare/DocConvert.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Files.h"
#include "platform/core/LazyModule.h"
#include "platform/core/Log.h"

namespace kzdoc {

namespace {

struct ExtKind {
  const char* ext;
  SourceKind kind;
};
constexpr ExtKind kExtensions[] = {
    {"pdf", SourceKind::Pdf},           {"png", SourceKind::Image},        {"jpg", SourceKind::Image},
    {"jpeg", SourceKind::Image},        {"bmp", SourceKind::Image},        {"gif", SourceKind::Image},
    {"doc", SourceKind::Word},          {"docx", SourceKind::Word},        {"rtf", SourceKind::Word},
    {"txt", SourceKind::Word},          {"odt", SourceKind::Word},         {"xls", SourceKind::Excel},
    {"xlsx", SourceKind::Excel},        {"ods", SourceKind::Excel},        {"ppt", SourceKind::Presentation},
    {"pptx", SourceKind::Presentation}, {"odp", SourceKind::Presentation}, {"dps", SourceKind::Presentation},
    {"cur", SourceKind::Image},         {"emf", SourceKind::Drawing},      {"wmf", SourceKind::Drawing},
};

// The office's user installation as it takes it on its command line; the
// server and the conversions handed to it must name it alike.
QString ProfileUrl(const QString& dir) {
  return QUrl::fromLocalFile(dir).toString();
}

// The document the server holds open, and the lock file the office writes
// beside it once the document is loaded (its start-up is over by then).
QString HeldDocument(const QString& profileDir) {
  return QDir(profileDir).filePath(QStringLiteral("ready.txt"));
}
QString HeldLock(const QString& profileDir) {
  return QDir(profileDir).filePath(QStringLiteral(".~lock.ready.txt#"));
}

constexpr auto kReadyPoll = std::chrono::milliseconds(50);
constexpr int kStopWaitMs = 3000;

// Whether the child has ended, leaving it unreaped: its process id (and so
// its process group's) stays taken until it is reaped.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == pid;
}

// The guard program (tools/office-guard): beside the running program, or
// where an installation keeps its helpers.
QByteArray GuardProgram() {
  const QString folder = kz::file::ExecutableDir();
  if (folder.isEmpty()) return {};
  for (const QString& dir : {folder, folder + QStringLiteral("/../lib/kzclient")}) {
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("kz-office-guard")));
    if (::access(path.constData(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

COfficeServer::~COfficeServer() {
  Stop();
}

qint64 COfficeServer::ProcessId() const {
  std::lock_guard lock(m_lock);
  return m_pid;
}

bool COfficeServer::Alive() {
  if (m_pid <= 0) return false;
  if (!Ended(static_cast<pid_t>(m_pid))) return true;
  LOG_WARN("the office process %lld has ended", static_cast<long long>(m_pid));
  return false;
}

void COfficeServer::Stop() {
  std::lock_guard lock(m_lock);
  StopLocked();
}

void COfficeServer::StopLocked() {
  if (m_pid > 0) {
    const pid_t pid = static_cast<pid_t>(m_pid);
    // Its own process group: the office's helpers go with it. It is reaped
    // last, so that its group's number stays its own meanwhile.
    ::kill(-pid, SIGTERM);
    for (int waited = 0; waited < kStopWaitMs && !Ended(pid); waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(-pid, SIGKILL);
    EndGuard();
    ::waitpid(pid, nullptr, 0);
    m_pid = 0;
  }
  EndGuard();
  if (!m_profile.isEmpty()) QFile::remove(HeldLock(m_profile));
}

bool COfficeServer::StartGuard() {
  const QByteArray program = GuardProgram();
  if (program.isEmpty()) {
    LOG_WARN("the office guard program is not installed beside the program");
    errno = ENOENT;
    return false;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t office = static_cast<pid_t>(m_pid);
  // Readable once the office's first process has ended (-1: the guard
  // looks for it from time to time instead).
  const int officeFd = static_cast<int>(::syscall(SYS_pidfd_open, office, 0));
  // Above the guard's numbers, so that placing one cannot close the other.
  const int watched = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
  const int officeCopy = officeFd >= 0 ? ::fcntl(officeFd, F_DUPFD_CLOEXEC, 10) : -1;
  ::close(ends[0]);
  if (officeFd >= 0) ::close(officeFd);
  const QByteArray officeArg = QByteArray::number(static_cast<int>(office));
  char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(officeArg.constData()), nullptr};
  char* noEnvironment[] = {nullptr};
  int rc = watched < 0 ? errno : 0;
  pid_t guard = -1;
  if (rc == 0) {
    // Its descriptors: the pipe's reading end as 3, the office's pidfd as
    // 4, nothing else of the program's.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, watched, 3);
    if (officeCopy >= 0) posix_spawn_file_actions_adddup2(&files, officeCopy, 4);
    posix_spawn_file_actions_addclosefrom_np(&files, officeCopy >= 0 ? 5 : 4);
    // A group of its own (a terminal's Ctrl+C to the program must leave it
    // to end the office), default signal actions, nothing blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    rc = ::posix_spawn(&guard, program.constData(), &files, &attr, argv, noEnvironment);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
  }
  if (watched >= 0) ::close(watched);
  if (officeCopy >= 0) ::close(officeCopy);
  if (rc != 0) {
    ::close(ends[1]);
    errno = rc;
    return false;
  }
  m_guardPipe = ends[1];
  m_guardPid = guard;
  return true;
}

void COfficeServer::EndGuard() {
  if (m_guardPipe >= 0) ::close(m_guardPipe);
  m_guardPipe = -1;
  if (m_guardPid > 0) ::waitpid(static_cast<pid_t>(m_guardPid), nullptr, 0);
  m_guardPid = 0;
}

bool COfficeServer::Ready(const QString& office, const QString& profileDir, int timeoutMs,
                          const std::atomic<bool>* cancel) {
  std::lock_guard lock(m_lock);
  if (Alive() && office == m_office && profileDir == m_profile) return true;
  StopLocked();
  m_office = office;
  m_profile = profileDir;
  if (!QDir().mkpath(profileDir)) return false;
  QFile held(HeldDocument(profileDir));
  if (!held.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  held.write("\n");
  held.close();
  // A lock left by an office that was killed would read as ready at once.
  QFile::remove(HeldLock(profileDir));

  const QByteArray program = QFile::encodeName(office);
  const QByteArray profileArg = (QStringLiteral("-env:UserInstallation=") + ProfileUrl(profileDir)).toUtf8();
  const QByteArray document = QFile::encodeName(HeldDocument(profileDir));
  std::vector<char*> argv = {
      const_cast<char*>(program.constData()),  const_cast<char*>(profileArg.constData()),
      const_cast<char*>("--headless"),         const_cast<char*>("--norestore"),
      const_cast<char*>("--nologo"),           const_cast<char*>("--nolockcheck"),
      const_cast<char*>(document.constData()), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // It outlives conversions: none of our descriptors (connections to the
  // service, a guard's pipe among them) may stay open in it.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.constData(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    LOG_WARN("the office process did not start: %s", std::strerror(rc));
    return false;
  }
  m_pid = pid;
  if (!StartGuard()) {
    // Unguarded it could outlive the program: no kept office then.
    LOG_WARN("no guard for the office process: %s", std::strerror(errno));
    StopLocked();
    return false;
  }
  LOG_INFO("office process %d started for conversions", static_cast<int>(pid));

  // Ready once the held document is loaded; the first start also makes the profile.
  QElapsedTimer clock;
  clock.start();
  while (!QFileInfo::exists(HeldLock(profileDir))) {
    if (!Alive()) {
      StopLocked();
      return false;
    }
    if ((cancel && cancel->load()) || clock.elapsed() > timeoutMs) {
      LOG_WARN("the office process was not ready after %lld ms", static_cast<long long>(clock.elapsed()));
      StopLocked();
      return false;
    }
    std::this_thread::sleep_for(kReadyPoll);
  }
  LOG_INFO("office process ready after %lld ms", static_cast<long long>(clock.elapsed()));
  return true;
}

// --- COfficeProfileFolder ------------------------------------------------------------

namespace {

constexpr char kFolderPrefix[] = "kz-office-";
constexpr char kOwnerLock[] = "owner.lock";

// Ends every process started with a profile inside `folder` (an office of
// an owner that is gone), with its process group when it leads one.
void EndOfficesIn(const QString& folder) {
  const QByteArray mark =
      (QStringLiteral("-env:UserInstallation=") + ProfileUrl(folder) + QLatin1Char('/')).toUtf8();
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  while (const dirent* e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0 || pid == ::getpid()) continue;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    const bool office =
        std::any_of(args.begin(), args.end(), [&](const QByteArray& a) { return a.startsWith(mark); });
    if (!office) continue;
    LOG_WARN("ending office process %d left by a program that is gone", static_cast<int>(pid));
    if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  ::closedir(proc);
}

}  // namespace

COfficeProfileFolder::COfficeProfileFolder(QString root) : m_root(std::move(root)) {}

COfficeProfileFolder::~COfficeProfileFolder() {
  if (m_path.isEmpty()) return;
  QDir(m_path).removeRecursively();
  ::close(m_lockFd);
}

void COfficeProfileFolder::CleanLeftovers(const QString& root) {
  const QStringList folders = QDir(root).entryList({QString::fromLatin1(kFolderPrefix) + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : folders) {
    const QString folder = QDir(root).filePath(name);
    // No lock file: being made by its owner just now (or left before one
    // was made: an empty folder).
    const int fd = ::open(QFile::encodeName(QDir(folder).filePath(QLatin1String(kOwnerLock))).constData(),
                          O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      EndOfficesIn(folder);
      LOG_INFO("removing the office profile %s of a program that is gone", qPrintable(folder));
      QDir(folder).removeRecursively();
    }
    ::close(fd);
  }
}

QString COfficeProfileFolder::Path() {
  if (!m_path.isEmpty()) return m_path;
  CleanLeftovers(m_root);
  for (int attempt = 0; attempt < 3; ++attempt) {
    QByteArray name = QFile::encodeName(QDir(m_root).filePath(QString::fromLatin1(kFolderPrefix) + "XXXXXX"));
    if (::mkdtemp(name.data()) == nullptr) return {};
    const QByteArray lockPath = name + '/' + kOwnerLock;
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat held {
    }, named{};
    // A cleaner may have taken the folder for a dead one between its making
    // and the lock: then the lock is on a removed file and another is made.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::stat(lockPath.constData(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      m_lockFd = fd;
      m_path = QFile::decodeName(name);
      return m_path;
    }
    if (fd >= 0) ::close(fd);
  }
  return {};
}

QString SafeExtension(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  for (const auto& e : kExtensions)
    if (ext == QLatin1String(e.ext)) return ext;
  return {};
}

SourceKind KindOf(const QString& fileName) {
  const QString ext = SafeExtension(fileName);
  for (const auto& e : kExtensions)
    if (ext == QLatin1String(e.ext)) return e.kind;
  return SourceKind::Unknown;
}

QString FindOffice(const ConvertOptions& options) {
  if (!options.office.isEmpty()) return QFileInfo(options.office).isExecutable() ? options.office : QString();
  for (const char* name : {"soffice", "libreoffice"}) {
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

void ConvertCaps(const ConvertOptions& options, BYTE& word, BYTE& excel, BYTE& presentation) {
  const BYTE present = FindOffice(options).isEmpty() ? 0 : 1;
  word = excel = presentation = present;
}

ConvertResult OfficeToPdf(const QString& source, const QString& outDir, const ConvertOptions& options,
                          const std::atomic<bool>* cancel, QString& pdfOut, COfficeServer* server) {
  const QString office = FindOffice(options);
  if (office.isEmpty()) return CONVERT_NO_OFFICE;
  const QString ext = SafeExtension(source);
  if (ext.isEmpty()) return CONVERT_UNSUPPORTED;
  // Handed to the running office when there is one for this profile.
  const bool served = server != nullptr && !options.profileDir.isEmpty() &&
                      server->Ready(office, options.profileDir, options.timeoutMs, cancel);
  if (cancel && cancel->load()) return CONVERT_CANCELLED;
  // The office program sees only names we made: a copy under a fixed name in a
  // private folder, and its own profile so that parallel runs never share one.
  QTemporaryDir work(QDir(outDir).filePath(QStringLiteral("office-XXXXXX")));
  if (!work.isValid()) return CONVERT_FAILED;
  // A WPS presentation is the PowerPoint binary format under another name.
  const QString input =
      work.filePath(QStringLiteral("converted.") + (ext == u"dps" ? QStringLiteral("ppt") : ext));
  if (!QFile::copy(source, input)) return CONVERT_FAILED;
  const QString profile = ProfileUrl(options.profileDir.isEmpty() ? work.filePath(QStringLiteral("profile"))
                                                                  : options.profileDir);

  QProcess proc;
  proc.setProgram(office);
  proc.setArguments({QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                     QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                     work.path(), input});
  proc.setProcessChannelMode(QProcess::MergedChannels);
  proc.setStandardInputFile(QProcess::nullDevice());
  // Its own process group, so that the time limit ends the office's helpers too.
  proc.setChildProcessModifier([] { setpgid(0, 0); });
  proc.start();
  if (!proc.waitForStarted(10000)) {
    LOG_WARN("office program did not start: %s", proc.errorString().toUtf8().constData());
    return CONVERT_FAILED;
  }
  const qint64 pid = proc.processId();
  QElapsedTimer clock;
  clock.start();
  ConvertResult ended = CONVERT_OK;
  while (!proc.waitForFinished(100)) {
    if (proc.state() == QProcess::NotRunning) break;
    if (cancel && cancel->load()) ended = CONVERT_CANCELLED;
    else if (clock.elapsed() > options.timeoutMs) ended = CONVERT_TIMEOUT;
    if (ended != CONVERT_OK) {
      if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
      proc.kill();
      proc.waitForFinished(5000);
      // The server may still be busy with the document: a fresh one for the next.
      if (served && ended == CONVERT_TIMEOUT) server->Stop();
      LOG_WARN("office conversion ended after %lld ms (%s)", static_cast<long long>(clock.elapsed()),
               ended == CONVERT_TIMEOUT ? "time limit" : "cancelled");
      return ended;
    }
  }
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);  // helpers left behind
  const QString produced = work.filePath(QStringLiteral("converted.pdf"));
  if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0 || !QFileInfo::exists(produced)) {
    LOG_WARN("office conversion failed (exit %d): %s", proc.exitCode(),
             proc.readAll().left(400).constData());
    return CONVERT_FAILED;
  }
  pdfOut = QDir(outDir).filePath(QStringLiteral("converted.pdf"));
  QFile::remove(pdfOut);
  if (!QFile::rename(produced, pdfOut)) return CONVERT_FAILED;
  return CONVERT_OK;
}

ConvertResult RenderPages(const QString& source, SourceKind kind, const QString& outDir, int pageWidth,
                          int maxPages, const PageProgress& progress, const std::atomic<bool>* cancel,
                          int& pages) {
  pages = 0;
  if (kind == SourceKind::Image) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    // An image within the page box stays as it is; a larger one is made
    // smaller, decoded at that size where the format can (JPEG), and none is
    // decoded into more than a large photograph takes.
    auto fit = [pageWidth](const QSize& size) {
      return size.width() <= pageWidth && size.height() <= pageWidth * kPageHeightInWidths
                 ? size
                 : PageImageSize(QSizeF(size), pageWidth);
    };
    reader.setAllocationLimit(128);
    const QSize size = reader.size();
    if (size.isValid()) {
      const QSize box = fit(size);
      if (box.isEmpty()) return CONVERT_FAILED;
      if (box != size) reader.setScaledSize(box);
    }
    QImage img = reader.read();
    if (img.isNull()) return CONVERT_FAILED;
    const QSize box = fit(img.size());
    if (box.isEmpty()) return CONVERT_FAILED;
    if (box != img.size()) img = img.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!img.save(PagePath(outDir, 1), "PNG")) return CONVERT_FAILED;
    pages = 1;
    if (progress) progress(1, 1);
    return CONVERT_OK;
  }
  if (kind != SourceKind::Pdf) return CONVERT_UNSUPPORTED;
  // Poppler's chain is loaded with the first PDF, not with the program.
  using Render =
      int(const QString&, const QString&, int, int, const PageProgress&, const std::atomic<bool>*, int*);
  Render* render = kz::module::Function<Render>("kzpdf", "kzpdf_render_pages");
  if (render == nullptr) return CONVERT_FAILED;
  return static_cast<ConvertResult>(render(source, outDir, pageWidth, maxPages, progress, cancel, &pages));
}

ConvertResult ConvertToPages(const QString& source, SourceKind kind, const QString& workDir,
                             const ConvertOptions& options, int maxPages, const PageProgress& progress,
                             const std::atomic<bool>* cancel, int& pages) {
  pages = 0;
  switch (kind) {
    case SourceKind::Pdf:
    case SourceKind::Image:
      return RenderPages(source, kind, workDir, options.pageWidth, maxPages, progress, cancel, pages);
    case SourceKind::Word:
    case SourceKind::Excel:
    case SourceKind::Presentation:
    case SourceKind::Drawing: {
      QString pdf;
      ConvertResult r = OfficeToPdf(source, workDir, options, cancel, pdf);
      if (r != CONVERT_OK) return r;
      r = RenderPages(pdf, SourceKind::Pdf, workDir, options.pageWidth, maxPages, progress, cancel, pages);
      QFile::remove(pdf);
      return r;
    }
    default:
      return CONVERT_UNSUPPORTED;
  }
}

}  // namespace kzdoc
