/*
 * Finds or creates the per-user data folder, fills it with defaults from the program folder, and
 * serves settings, language texts and decoded skin pictures. Init comes first, because it sets the
 * folder and INI paths that LoadLanguage, LoadSkin and ReadAppInfo read through. LoadLanguage and
 * LoadSkin then fix the language and skin indexes, which shift the numbers callers pass to
 * LoadString and to the picture loaders. Pictures are cached under m_cacheLock, which the loaders
 * share with a warm-up thread that decodes small ones ahead of use. That thread has to be stopped
 * before the caches are cleared or destroyed.
 */
#include "Common/ConfigManger.h"

#include <errno.h>
#include <pthread.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "Common/AppInfo.h"
#include "Common/CrashDump.h"
#include "Common/PremultipliedImage.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "Common/Utility.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

CConfigManger g_ConfigManger;

namespace {

// Serves both as the visible fallback text and as the failure mark: the BOOL form of LoadString
// detects a miss by comparing with it.
const QString kNotFound = QStringLiteral("Not found");

// The set-up runs before logging is configured, so its reports go to standard
// error.
void DebugOutput(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// An empty folder stays empty. Adding the slash would turn "not set" into the root directory.
QString WithSlash(const QString& dir) {
  if (dir.isEmpty() || dir.endsWith(u'/')) return dir;
  return dir + u'/';
}

// Strips repeated slashes but keeps the root: "/a//" becomes "/a", while "/" stays "/".
QString WithoutSlash(const QString& dir) {
  QString d = dir;
  while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
  return d;
}

// Creates one level, so the parent must exist. Trying mkdir first and looking at EEXIST afterwards
// leaves no gap between a check and the creation. A folder that is already there counts as success
// and keeps its own mode; a plain file of that name is a failure.
bool MakeDir(const QString& path, mode_t mode) {
  if (::mkdir(QFile::encodeName(path).constData(), mode) == 0) return true;
  return errno == EEXIST && QFileInfo(path).isDir();
}

// Copies a default file into the data folder unless the target is already
// there (user settings survive program updates). A missing source is skipped.
void CopyIfMissing(const QString& from, const QString& to) {
  if (!QFileInfo::exists(from) || QFileInfo::exists(to)) return;
  if (QFile::copy(from, to)) {
    // QFile::copy carries the source's permissions over, so a read-only default in the program
    // folder would otherwise become a settings file the user cannot write.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  } else {
    DebugOutput(QStringLiteral("seeding %1 failed").arg(to));
  }
}

// Indexed by the LANGUAGE_ constants, so the order must match them. The names are also what
// Client.ini stores: after a rename, a saved setting would no longer be recognised and
// LoadLanguage would fall back to Simplified Chinese.
const char* const kLanguageNames[] = {"Simplified Chinese", "English", "Traditional Chinese"};

// The largest decoded picture the warm-up takes: the meeting window's largest
// is 208 KB; the few large backgrounds (36 MB of the skin's 44) stay decoded
// on first use.
constexpr qint64 kWarmBytes = 256 * 1024;

// A reader of one skin file of the named format, made before anything is
// asked of it. With detection on, Qt would load every image-format plug-in
// (and their libraries) to ask each whether it reads the file.
struct SkinReader : QImageReader {
  SkinReader(const QString& path, const char* format) : QImageReader(path, format) {
    setAutoDetectImageFormat(false);
  }
};

bool ReadSkinFile(SkinReader* reader, QImage* out) {
  return reader->read(out) && !out->isNull();
}

}  // namespace

CConfigManger::CConfigManger() = default;
CConfigManger::~CConfigManger() {
  // The thread works on this object's lock and caches, so it must have ended before the members
  // go. Destroying a std::thread that is still joinable would also terminate the program.
  StopSkinWarmUp();
}

// The order of steps matters. The program folder is needed to read the data folder's name and to
// seed it, the data folder is needed for the INI paths, and ReadAppInfo reads through those paths.
bool CConfigManger::Init(const QString& exeDir) {
  // Cleared first, so that a repeated call that fails does not leave the object marked as
  // initialised by the earlier one.
  m_bInitialised = false;
  // cleanPath resolves ".." and drops a trailing slash before WithSlash adds one:
  // "/opt/kz/../app/" becomes "/opt/app/".
  m_strExeDirOverride = exeDir.isEmpty() ? QString() : WithSlash(QDir::cleanPath(exeDir));
  GetExeDir();
  m_strLanguagePath = m_strExeDir + QStringLiteral("lang/");
  m_strSkinPath = m_strExeDir + QStringLiteral("skin/");

  m_strDataSaveDir = InitDataSaveDir();
  if (m_strDataSaveDir.isEmpty()) {
    // Without a writable data folder every INI path would point at the current
    // or root directory; the caller stops the program instead.
    m_strClientIniPath.clear();
    m_strConfigVideoIniPath.clear();
    m_strSkinIniPath.clear();
    return false;
  }
  ResolveClientIniPath();
  m_strConfigVideoIniPath = m_strDataSaveDir + QStringLiteral("ConfigVideo.ini");
  m_strSkinIniPath = m_strDataSaveDir + QStringLiteral("Skin.ini");
  ReadAppInfo();
  m_nOSVersion = 0;
  m_bInitialised = true;
  return true;
}

// Chooses which Client.ini is used. The one in the data folder is set before the tests, so every
// early return leaves a usable path. With Type=1 and IniPath=/srv/kz/../Client.ini the result is
// /srv/Client.ini. Only this file can be redirected; ConfigVideo.ini and Skin.ini stay in the data
// folder.
void CConfigManger::ResolveClientIniPath() {
  const QString configIni = m_strDataSaveDir + QStringLiteral("Config.ini");
  m_nInstallType = kz::profile::ReadInt(configIni, QStringLiteral("Client"), QStringLiteral("Type"), 0);
  m_strClientIniPath = m_strDataSaveDir + QStringLiteral("Client.ini");
  if (m_nInstallType != 1) return;
  const QString iniPath = kz::profile::ReadString(configIni, QStringLiteral("Client"),
                                                  QStringLiteral("IniPath"), QString(), MAX_PATH);
  if (iniPath.isEmpty() || !QDir::isAbsolutePath(iniPath)) {
    // An empty or relative redirection would lose every setting; keep ours.
    LOG_WARN("Config.ini Type=1 without an absolute IniPath ('%s'); using %s", iniPath.toUtf8().constData(),
             m_strClientIniPath.toUtf8().constData());
    return;
  }
  m_strClientIniPath = QDir::cleanPath(iniPath);
}

QString CConfigManger::GetExeDir() {
  QString file;
  if (!m_strExeDirOverride.isEmpty()) {
    m_strExeDir = m_strExeDirOverride;
    file = QStringLiteral("kzclient");
  } else {
    char buf[4096];
    // readlink does not end its result with a NUL, hence the one byte held back and the terminator
    // written below. For /opt/kz/kzclient the folder becomes "/opt/kz/" and the file name
    // "kzclient". If the call fails, the folder keeps its earlier value and the file name becomes
    // empty.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) {
      buf[n] = '\0';
      const QFileInfo info(QFile::decodeName(buf));
      m_strExeDir = WithSlash(info.absolutePath());
      file = info.fileName();
    }
  }
  m_strExeFileName = file;
  return m_strExeDir;
}

// Reads the Client.ini beside the program, not the user's own, because the user's copy lies inside
// the very folder this word names. It needs m_strExeDir, so GetExeDir must have run.
QString CConfigManger::ReadAppDataFolderWord() const {
  QString word =
      kz::profile::ReadString(m_strExeDir + QStringLiteral("Client.ini"), QStringLiteral("appinfo"),
                              QStringLiteral("APPDataPath"), QString(), 60);
  // The word is one step below the user's data home, never a path of its own.
  if (word == QStringLiteral(".") || word == QStringLiteral("..") || word.contains(u'/') ||
      word.contains(u'\\') || word.contains(QChar(0))) {
    DebugOutput(
        QStringLiteral("APPDataPath '%1' is not a folder name; using %2").arg(word, DEFAULT_DATA_FOLDER));
    word.clear();
  }
  return word.isEmpty() ? QString::fromLatin1(DEFAULT_DATA_FOLDER) : word;
}

QString CConfigManger::InitDataSaveDir() {
  DebugOutput(QStringLiteral("CConfigManger::InitDataSaveDir"));
  const QString word = ReadAppDataFolderWord();
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  bool ok = false;
  QString dataDir;
  // A relative XDG_DATA_HOME is treated like an unset one, since its meaning would change with the
  // current directory. The fallback is $HOME/.local/share, and HOME must be absolute too;
  // otherwise ok stays false and the set-up fails.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home)) {
      base = WithoutSlash(home) + QStringLiteral("/.local/share");
      dataDir = base + u'/' + word;
      // mkpath makes the shared parents with default permissions; only the program's own folder is
      // made with 0700, closed to other users.
      ok = QDir().mkpath(base) && MakeDir(dataDir, 0700);
      // Publishes the fallback, so that later readers of XDG_DATA_HOME in this process and its
      // children arrive at the same base.
      if (ok) qputenv("XDG_DATA_HOME", QFile::encodeName(base));
    }
  } else {
    base = WithoutSlash(base);
    dataDir = base + u'/' + word;
    if (PathExists(dataDir)) {
      // The name may already be taken by a plain file, which cannot serve as the data folder.
      ok = QFileInfo(dataDir).isDir();
    } else {
      ok = QDir().mkpath(base) && MakeDir(dataDir, 0700);
      if (!ok) DebugOutput(QStringLiteral("创建OrlentaData目录失败 error=%1").arg(errno));
    }
  }
  if (!ok) {
    DebugOutput(QStringLiteral("创建APPDATA下的数据目录失败。"));
    return QString();
  }
  // Passes false because logging is not configured yet, so messages go to standard error. The test
  // comes before seeding, which needs a writable folder.
  if (!CheckDirAuthorityWrite(dataDir, false)) {
    DebugOutput(QStringLiteral("APPDATA下的数据目录没有访问权限"));
    return QString();
  }
  SeedDataFolder(dataDir);
  return WithSlash(dataDir);
}

void CConfigManger::SeedDataFolder(const QString& dataDir) {
  const QString to = WithSlash(dataDir);
  static const char* const kSeeded[] = {"Client.ini", "ConfigVideo.ini",     "H323Record.ini",
                                        "Skin.ini",   "log4cpp2.properties", "log4cppDocCvt2.properties"};
  for (const char* name : kSeeded) CopyIfMissing(m_strExeDir + QLatin1String(name), to + QLatin1String(name));
  // SetupLogProperties deletes its template once log4cpp.properties has been derived. Without this
  // test the template would be copied back at every start and then stay there unused.
  if (!QFileInfo::exists(to + QStringLiteral("log4cpp.properties"))) {
    CopyIfMissing(m_strExeDir + QStringLiteral("log4cpp.properties"),
                  to + QStringLiteral("log4cpp3.properties"));
    CopyIfMissing(m_strExeDir + QStringLiteral("log4cppDocCvt.properties"),
                  to + QStringLiteral("log4cppDocCvt3.properties"));
  }
  // Must follow the copies above, which put the template in place.
  SetupLogProperties(dataDir);
  // ReadAppInfo falls back to "PhotoFile" and "RecrodFile", so the spelling here must match it and
  // the folders users already have.
  for (const char* sub : {"DocTemp", "PhotoFile", "RecrodFile", "Update"})
    MakeDir(to + QLatin1String(sub), 0700);
  // QFile::copy does not create folders, so this has to come after the loop that makes "Update".
  CopyIfMissing(m_strExeDir + QStringLiteral("Update/upgrade.ini"),
                to + QStringLiteral("Update/upgrade.ini"));
}

void CConfigManger::SetupLogProperties(const QString& dataDir) {
  const QString folder = WithoutSlash(dataDir);
  const QString logDir = folder + QStringLiteral("/loglog");
  if (!MakeDir(logDir, 0700)) DebugOutput(QStringLiteral("创建日志目录失败！！"));
  const QString derived = folder + QStringLiteral("/log4cpp.properties");
  if (QFileInfo::exists(derived)) return;  // made once, never rewritten
  const QString templ = folder + QStringLiteral("/log4cpp3.properties");
  QFile in(templ);
  if (!in.open(QIODevice::ReadOnly)) return;  // no template: try again at the next start
  const QByteArray content = in.readAll();
  if (in.error() != QFileDevice::NoError) return;
  in.close();

  // File names are bytes in the local (UTF-8) encoding here, which is what
  // log4cpp passes to open().
  const QByteArray logPath = QFile::encodeName(logDir + u'/');
  const QByteArray marker("./loglog/");
  QByteArray out;
  out.reserve(content.size() + 64);
  QList<QByteArray> lines = content.split('\n');
  // split leaves an empty last element when the text ends with a line feed. Keeping it would add a
  // blank line, because the loop ends every line itself. A template without a final line feed
  // gains one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QByteArray line : lines) {
    const qsizetype at = line.indexOf(marker);
    // Makes the log path independent of the current directory. With the data folder
    // /home/u/.local/share/OrlentaData, "./loglog/a.log" becomes
    // "/home/u/.local/share/OrlentaData/loglog/a.log". Only the first match in a line is replaced.
    if (at >= 0) line.replace(at, marker.size(), logPath);
    out += line;
    out += '\n';
  }
  // QSaveFile writes to a temporary file and renames it on commit. A crash therefore cannot leave
  // a half-written log4cpp.properties, which would be kept for good because an existing one is not
  // rewritten.
  QSaveFile save(derived);
  if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size()) {
    DebugOutput(QStringLiteral("writing %1 failed").arg(derived));
    save.cancelWriting();
    return;
  }
  save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!save.commit()) {
    DebugOutput(QStringLiteral("writing %1 failed").arg(derived));
    return;
  }
  // Removed only after the commit succeeded, so that a failed attempt still has its template at
  // the next start.
  QFile::remove(templ);
}

// Tries the operations themselves rather than reading permission bits. Every test item is removed
// again, and a failed removal also counts as a failure, because the program must be able to delete
// its own files there.
bool CConfigManger::CheckDirAuthorityWrite(const QString& folder, bool bLog) {
  auto report = [bLog](const QString& text) {
    if (bLog) {
      LOG_WARN("%s", text.toUtf8().constData());
    } else {
      DebugOutput(text);
    }
  };
  const QString dir = WithSlash(folder);
  // These errors are the plain "no permission" answers. They return false without a message here
  // and leave the report to the caller; other causes are reported with their own text.
  const auto denied = [](int err) { return err == EACCES || err == EPERM || err == EROFS; };

  // Unique names: a test folder or file left behind by an earlier crash must
  // not make the test fail.
  QByteArray subTemplate = QFile::encodeName(dir + QStringLiteral("testWriteDirAccess.XXXXXX"));
  // mkdtemp, like mkstemp below, replaces the X characters in the buffer itself, so the array must
  // be writable and holds the real name afterwards.
  if (::mkdtemp(subTemplate.data()) == nullptr) {
    if (!denied(errno))
      report(QStringLiteral("CConfigManger::CheckDirAuthorityWrite 其它错误导致创建目录失败"));
    return false;
  }
  if (::rmdir(subTemplate.constData()) != 0) {
    report(QStringLiteral("CConfigManger::CheckDirAuthorityWrite 创建的测试目录无法删除=%1").arg(errno));
    return false;
  }
  QByteArray fileTemplate = QFile::encodeName(dir + QStringLiteral("testfilrwrite.XXXXXX"));
  const int fd = ::mkstemp(fileTemplate.data());
  if (fd < 0) {
    if (!denied(errno))
      report(QStringLiteral("CConfigManger::CheckDirAuthorityWrite 其它错误导致创建文件失败"));
    return false;
  }
  // Writing a few bytes also catches a full disk, which creating an empty file may not reveal.
  if (::write(fd, "abc", 3) != 3) {
    report(QStringLiteral("写文件抛出异常:%1").arg(QString::fromLocal8Bit(std::strerror(errno)).left(512)));
    ::close(fd);
    ::unlink(fileTemplate.constData());
    return false;
  }
  ::close(fd);
  if (::unlink(fileTemplate.constData()) != 0) {
    report(QStringLiteral("CConfigManger::CheckDirAuthorityWrite 创建的测试文件无法删除=%1").arg(errno));
    return false;
  }
  return true;
}

BOOL CConfigManger::PathExists(const QString& path) {
  static const QStringList kAlwaysThere = {
      QStringLiteral("/"),   QStringLiteral("\\"),  QStringLiteral("."),
      QStringLiteral(".."),  QStringLiteral("./"),  QStringLiteral("../"),
      QStringLiteral("/./"), QStringLiteral(".\\"), QStringLiteral("..\\")};
  if (path.isEmpty()) return FALSE;
  // The length test spares ordinary paths the list search. It relies on no entry being longer than
  // three characters, so a longer entry would need a higher limit.
  if (path.size() <= 3 && kAlwaysThere.contains(path)) return TRUE;
  QString p = path;
  // Without this, stat would reject a plain file given with a trailing slash. The root keeps its
  // slash. stat follows links, so a link to a missing target counts as missing.
  if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  struct stat st;
  return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? TRUE : FALSE;
}

BOOL CConfigManger::CreateDirectoryTree(const QString& path) {
  if (path.isEmpty()) return FALSE;
  bool failed = false;
  // Starts at 1 to skip the root slash. For "/a/b/c" the loop makes "/a" and "/a/b", and the last
  // folder is made below the loop. For "/a/b/" the loop already makes "/a/b", at the trailing
  // slash.
  for (qsizetype i = path.indexOf(u'/', 1); i > 0; i = path.indexOf(u'/', i + 1)) {
    const QString step = path.left(i);
    if (step.endsWith(u'/')) continue;  // "a//b"
    if (!PathExists(step) && !MakeDir(step, 0755)) {
      LOG_DEBUG("CreateDirectory dir fail");
      failed = true;
      break;
    }
  }
  if (!PathExists(path)) return MakeDir(WithoutSlash(path), 0755) ? TRUE : FALSE;
  return failed ? FALSE : TRUE;
}

void CConfigManger::GetMonitorRect(const QWindow* wnd, RECT* rc, bool bWorkArea) {
  if (!wnd || !rc) return;
  // The frame geometry includes the title bar and borders, so the whole visible window decides the
  // screen.
  GetMonitorRect(wnd->frameGeometry(), rc, bWorkArea);
}

void CConfigManger::GetMonitorRect(const QRect& windowRect, RECT* rc, bool bWorkArea) {
  if (!rc || !qGuiApp) return;
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  // The screen sharing most area with the window, else the one nearest its centre.
  QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (QScreen* s : screens) {
    const QRect inter = s->geometry().intersected(windowRect);
    const qint64 area = inter.isEmpty() ? 0 : qint64(inter.width()) * inter.height();
    // A strict comparison, so on equal areas the screen listed first wins. A window that lies on
    // no screen leaves best null for the distance search below.
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  if (!best) {
    const QPoint c = windowRect.center();
    qint64 bestDist = -1;
    for (QScreen* s : screens) {
      const QRect g = s->geometry();
      // Distance from the window's centre to the nearest edge, or 0 when the centre lies within
      // the screen's span. For a screen covering x 0 to 1919 and a centre at x 2000, dx is 81;
      // with dy 0 the squared distance is 6561. Squares are enough for comparing.
      const qint64 dx = c.x() < g.left() ? g.left() - c.x() : (c.x() > g.right() ? c.x() - g.right() : 0);
      const qint64 dy = c.y() < g.top() ? g.top() - c.y() : (c.y() > g.bottom() ? c.y() - g.bottom() : 0);
      const qint64 d = dx * dx + dy * dy;
      if (bestDist < 0 || d < bestDist) {
        bestDist = d;
        best = s;
      }
    }
  }
  const QRect r = bWorkArea ? best->availableGeometry() : best->geometry();
  rc->left = r.left();
  rc->top = r.top();
  // RECT's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
  // itself. A screen at 0 with width 1920 gives 1920 here, where right() would give 1919.
  rc->right = r.left() + r.width();
  rc->bottom = r.top() + r.height();
}

BOOL CConfigManger::ReadOSVersion() {
  // Version-dependent windows take the branch of the newest system they know.
  m_nOSVersion = OS_VERSION_WIN8;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Language texts

void CConfigManger::LoadLanguage() {
  const QString name =
      kz::profile::ReadString(m_strClientIniPath, QStringLiteral("Language"), QStringLiteral("Language"),
                              QStringLiteral("Simplified Chinese"), 64);
  // Set before the search, so that an unknown name in Client.ini ends up as Simplified Chinese.
  // The match is exact, including case.
  m_nLanguage = LANGUAGE_SIMPLIFIED_CHINESE;
  for (int i = 0; i < 3; ++i) {
    if (name == QLatin1String(kLanguageNames[i])) m_nLanguage = i;
  }
  LoadLanguageFrom(m_strLanguagePath);
}

bool CConfigManger::LoadLanguageFrom(const QString& langDir) {
  QStringList errors;
  const bool ok = m_langTable.LoadFolder(langDir, &errors);
  for (const QString& e : errors) LOG_WARN("text table: %s", e.toUtf8().constData());
  return ok;
}

void CConfigManger::SetLanguage(int index) {
  if (index == m_nLanguage) return;
  // Guards the index into kLanguageNames below.
  if (index < LANGUAGE_SIMPLIFIED_CHINESE || index > LANGUAGE_TRADITIONAL_CHINESE) {
    LOG_WARN("SetLanguage: no language %d", index);
    return;
  }
  // No reload is needed: the table holds all languages side by side, so the next LoadString
  // already uses the new index. Texts fetched earlier stay as they are.
  m_nLanguage = index;
  kz::profile::WriteString(m_strClientIniPath, QStringLiteral("Language"), QStringLiteral("Language"),
                           QLatin1String(kLanguageNames[index]));
}

QString CConfigManger::LoadString(UINT id) const {
  if (id == 0 || !m_langTable.IsLoaded()) return kNotFound;
  // The languages of one text occupy neighbouring entries. Number 100 reads entry 100 for
  // Simplified Chinese, 101 for English and 102 for Traditional Chinese, so text numbers must lie
  // at least three apart.
  const QString text = m_langTable.Entry(static_cast<int>(id) + m_nLanguage);
  if (text.isEmpty()) return kNotFound;
  return text.left(LANG_TEXT_MAX);
}

BOOL CConfigManger::LoadString(QString& out, UINT id) const {
  out = LoadString(id);
  return out != kNotFound ? TRUE : FALSE;
}

QString GetLangText(UINT id) {
  return g_ConfigManger.LoadString(id);
}

QString FormatLangText(UINT id, const QStringList& args) {
  bool countOk = true;
  const QString text = FormatText(g_ConfigManger.LoadString(id), args, &countOk);
  // A wrong count is only logged; the caller still gets the text.
  if (!countOk) LOG_WARN("text %u used with %d arguments", id, static_cast<int>(args.size()));
  return text;
}

// ---------------------------------------------------------------------------
// Skin

void CConfigManger::LoadSkin() {
  m_nSkinIndex = kz::profile::ReadInt(m_strClientIniPath, QStringLiteral("Skins"), QStringLiteral("Skin"), 0);
  if (m_nSkinIndex < 0) {
    LOG_WARN("skin index %d is not valid; using 0", m_nSkinIndex);
    m_nSkinIndex = 0;
  }
  m_nSelfLog =
      kz::profile::ReadInt(m_strSkinIniPath, QStringLiteral("SkinsConfig"), QStringLiteral("IsSelfLog"), 0);
  {
    // The loaders test and set this flag again under the same lock. A missing folder is therefore
    // not final: the next picture request looks for it once more.
    XAutoCritical lock(&m_cacheLock);
    m_bSkinLoaded = QFileInfo(m_strSkinPath).isDir();
  }
  if (!m_bSkinLoaded) LOG_WARN("加载皮肤dll失败");
  // Comes after the index is settled, because the colour sections are named by it.
  LoadSkinColors();
}

UINT CConfigManger::SkinResourceId(UINT id) const {
  // Indexes 0 and 1 use the caller's number unchanged, and higher ones add index - 1: with index
  // 3, number 200 becomes 202. Numbers of one picture for different skins are therefore
  // neighbours. The mask keeps the result within 16 bits.
  const UINT shifted = m_nSkinIndex >= 2 ? id + static_cast<UINT>(m_nSkinIndex) - 1 : id;
  return shifted & 0xFFFF;
}

const QImage* CConfigManger::LoadPNG(UINT id) {
  // Held through the decode as well, so two threads asking for the same picture do not both decode
  // it.
  XAutoCritical lock(&m_cacheLock);
  if (!m_bSkinLoaded) {
    m_bSkinLoaded = !m_strSkinPath.isEmpty() && QFileInfo(m_strSkinPath).isDir();
    if (!m_bSkinLoaded) LOG_WARN("加载皮肤dll失败");
  }
  if (id == 0) return nullptr;
  const UINT res = SkinResourceId(id);
  const auto it = m_imageCache.find(static_cast<int>(res));
  if (it != m_imageCache.end()) return it->second.get();
  const QString path = m_strSkinPath + QString::number(res) + QStringLiteral(".png");
  if (!m_bSkinLoaded || !QFileInfo::exists(path)) {
    LOG_WARN("无法找到资源 nid=%u", res);
    return nullptr;
  }
  auto image = std::make_unique<QImage>();
  SkinReader reader(path, "PNG");
  if (!ReadSkinFile(&reader, image.get())) {
    LOG_WARN("加载图片资源失败 nid=%u", res);
    LOG_DEBUG("CConfigManger::LoadPNG nid=%u 加载失败", res);
    return nullptr;
  }
  // Done before caching, so that pictures from here and from the warm-up thread have the same
  // pixel format.
  ToPremultipliedArgb(image.get());
  // Taken before the move. The cache then owns the same object at the same address. The lock has
  // been held since the lookup, so the key is still free and emplace really keeps the image.
  const QImage* result = image.get();
  m_imageCache.emplace(static_cast<int>(res), std::move(image));
  return result;
}

const QImage* CConfigManger::LoadScaledPNG(UINT id) {
  // Strictly above: a scale of exactly 1.1 uses the normal picture, while 1.25 makes number 300
  // try 301 first.
  if (g_fExchangePW > LARGE_IMAGE_SCALE) {
    XAutoCritical lock(&m_cacheLock);
    // Not every image has a large variant; look before asking so that a
    // missing one does not log a warning.
    const bool cached = m_imageCache.count(static_cast<int>(SkinResourceId(id + 1))) != 0;
    if (cached ||
        QFileInfo::exists(m_strSkinPath + QString::number(SkinResourceId(id + 1)) + QStringLiteral(".png"))) {
      // LoadPNG takes m_cacheLock again while it is held here, so the lock must allow re-entry by
      // the same thread. If the large file cannot be decoded, the normal picture is used.
      if (const QImage* large = LoadPNG(id + 1)) return large;
    }
  }
  return LoadPNG(id);
}

QImage CConfigManger::LoadBitmap(UINT id) {
  XAutoCritical lock(&m_cacheLock);
  if (!m_bSkinLoaded) m_bSkinLoaded = !m_strSkinPath.isEmpty() && QFileInfo(m_strSkinPath).isDir();
  const UINT res = SkinResourceId(id);
  const auto it = m_bitmapCache.find(static_cast<int>(res));
  if (it != m_bitmapCache.end()) return it->second;
  QImage image;
  if (id != 0 && m_bSkinLoaded) {
    SkinReader reader(m_strSkinPath + QString::number(res) + QStringLiteral(".bmp"), "BMP");
    if (ReadSkinFile(&reader, &image)) m_bitmapCache.emplace(static_cast<int>(res), image);
  }
  if (image.isNull()) LOG_DEBUG("CConfigManger::LoadBitmap Null nID=%u", res);
  // QImage shares its pixels until someone writes, so returning it is cheap and a caller's changes
  // do not reach the cache. Unlike PNG pictures, bitmaps keep the format they were decoded in.
  return image;
}

void CConfigManger::WarmSkinImages() {
  QString dir;
  {
    XAutoCritical lock(&m_cacheLock);
    // A thread that has finished stays joinable until it is joined, so this also blocks a second
    // run after the first is done. After StopSkinWarmUp a new run can start.
    if (m_skinWarmUp.joinable() || m_strSkinPath.isEmpty()) return;
    dir = m_strSkinPath;
  }
  // An earlier stop leaves the flag set, which would end the new thread before its first picture.
  m_stopSkinWarmUp.store(false);
  // Stopped with the application object, before the program's statics (Qt's
  // image readers among them) go.
  if (this == &g_ConfigManger && QCoreApplication::instance() != nullptr)
    qAddPostRoutine([] { g_ConfigManger.StopSkinWarmUp(); });
  // The folder is captured by value, so the thread does not read m_strSkinPath while another
  // thread may change it.
  m_skinWarmUp = std::thread([this, dir] {
    ::pthread_setname_np(::pthread_self(), "kz-skinwarm");
    const QStringList names =
        QDir(dir).entryList({QStringLiteral("*.png"), QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
    int decoded = 0;
    for (const QString& name : names) {
      if (m_stopSkinWarmUp.load()) break;
      bool number = false;
      // Both suffixes are four characters long: "1024.png" gives 1024, the key the loaders use.
      // Files without a numeric name cannot be requested by number and are skipped.
      const int res = QStringView(name).left(name.size() - 4).toInt(&number);
      if (!number) continue;
      const bool png = name.endsWith(QLatin1String(".png"));
      {
        XAutoCritical lock(&m_cacheLock);
        if (png ? m_imageCache.count(res) != 0 : m_bitmapCache.count(res) != 0) continue;
      }
      // Decoded outside the lock: the GUI thread's own lookups never wait
      // for it.
      SkinReader reader(dir + name, png ? "PNG" : "BMP");
      const QSize size = reader.size();
      // The size is asked before any pixel is decoded, so large pictures cost little. At four
      // bytes a pixel, 256 x 256 gives exactly 262144 and is taken, while 257 x 256 is skipped.
      // The 64-bit product cannot overflow on large dimensions.
      if (!size.isValid() || qint64(size.width()) * size.height() * 4 > kWarmBytes) continue;
      QImage image;
      if (!ReadSkinFile(&reader, &image)) continue;
      if (png) ToPremultipliedArgb(&image);
      XAutoCritical lock(&m_cacheLock);
      // The picture may have been loaded by a caller while this thread was decoding. emplace then
      // keeps the existing entry and drops this copy. Replacing it would delete an image whose
      // pointer has already been handed out.
      const bool added = png ? m_imageCache.emplace(res, std::make_unique<QImage>(std::move(image))).second
                             : m_bitmapCache.emplace(res, std::move(image)).second;
      if (added) ++decoded;
    }
    // Stopped: the program may be ending, its log with it.
    if (!m_stopSkinWarmUp.load()) LOG_INFO("skin pictures warmed: %d decoded", decoded);
  });
}

// The flag goes first, otherwise join would wait for every remaining picture. Do not call this
// with m_cacheLock held: the thread needs that lock to finish its current picture, and both would
// wait forever. Repeated calls are harmless, because after a join the thread is no longer
// joinable.
void CConfigManger::StopSkinWarmUp() {
  m_stopSkinWarmUp.store(true);
  if (m_skinWarmUp.joinable()) m_skinWarmUp.join();
}

const QCursor* CConfigManger::LoadCursor(UINT id) {
  XAutoCritical lock(&m_cacheLock);
  const auto it = m_cursors.find(static_cast<int>(id));
  if (it != m_cursors.end()) return it->second.get();
  if (!m_bSkinLoaded) m_bSkinLoaded = !m_strSkinPath.isEmpty() && QFileInfo(m_strSkinPath).isDir();
  const UINT res = SkinResourceId(id);
  QImage image;
  // QPixmap needs a running GUI application, so without one no cursor is made. Nothing is cached
  // then, and a later call tries again.
  if (id != 0 && m_bSkinLoaded && qGuiApp) {
    SkinReader reader(m_strSkinPath + QString::number(res) + QStringLiteral(".png"), "PNG");
    ReadSkinFile(&reader, &image);
  }
  if (image.isNull()) {
    LOG_DEBUG("CConfigManger::LoadCursor Null nId=%u", res);
    return nullptr;
  }
  int hotX = 0;
  int hotY = 0;
  // The hot spot comes from the PNG's own text entry, as "x,y". In a 32 x 32 picture "5,40"
  // becomes 5 and 31, because each value is held inside the picture. A missing entry leaves 0,0,
  // and a part that is not a number counts as 0.
  const QStringList hot = image.text(QStringLiteral("HotSpot")).split(u',');
  if (hot.size() == 2) {
    hotX = qBound(0, hot[0].toInt(), image.width() - 1);
    hotY = qBound(0, hot[1].toInt(), image.height() - 1);
  }
  auto cursor = std::make_unique<QCursor>(QPixmap::fromImage(image), hotX, hotY);
  const QCursor* result = cursor.get();
  // Keyed by the caller's number, as in the lookup above, whereas the picture caches use the
  // shifted resource number.
  m_cursors.emplace(static_cast<int>(id), std::move(cursor));
  return result;
}

void CConfigManger::ClearImageCache() {
  // Comes before the lock for two reasons: joining with the lock held could block forever, and a
  // thread still running could refill the caches after they were emptied. Cursors are not touched.
  StopSkinWarmUp();
  XAutoCritical lock(&m_cacheLock);
  m_imageCache.clear();
  m_bitmapCache.clear();
}

int CConfigManger::ImageCacheSize() const {
  XAutoCritical lock(&m_cacheLock);
  return static_cast<int>(m_imageCache.size());
}

QImage LoadSkinBitmap(UINT id) {
  return g_ConfigManger.LoadBitmap(id);
}

// ---------------------------------------------------------------------------
// Process-wide records

void CConfigManger::ReadAppInfo() {
  using kz::profile::ReadInt;
  using kz::profile::ReadString;
  // The path after any redirection, so ResolveClientIniPath must have run. A missing key yields
  // the default given in its call.
  const QString& ini = m_strClientIniPath;
  const QString appinfo = QStringLiteral("appinfo");
  ST_APP_INFO& info = g_AppInfo;

  CStringConvert conv;
  const QString version = ReadString(ini, appinfo, QStringLiteral("Version"), QString(), 512);
  CopyGBK(info.szProtocolVersion, sizeof(info.szProtocolVersion), conv.CStringToGBK(version));
  const QString clientVersion =
      ReadString(ini, appinfo, QStringLiteral("clientversion"), QString(), APP_CLIENT_VERSION_SIZE);
  std::memset(info.szClientVersion, 0, sizeof(info.szClientVersion));
  // Copies at most APP_CLIENT_VERSION_SIZE - 1 UTF-16 units, so the zero left by memset still ends
  // the text. A longer version loses its tail.
  std::memcpy(info.szClientVersion, clientVersion.utf16(),
              sizeof(char16_t) * std::min<qsizetype>(clientVersion.size(), APP_CLIENT_VERSION_SIZE - 1));
  const QString guid = ReadString(ini, appinfo, QStringLiteral("clientguid"), QString(), 74);
  StringToGuid(reinterpret_cast<const char16_t*>(guid.utf16()), &info.guidClient);

  // A relative or empty folder means "below the data folder".
  QString record = ReadString(ini, appinfo, QStringLiteral("recordpath"), QString(), MAX_PATH);
  // A relative value is replaced, not joined: "rec" gives the data folder's RecrodFile, as an
  // empty value does. "/mnt/rec" is used as it stands, and "/" becomes "/RecrodFile" so that
  // recordings do not land in the root itself.
  if (!QDir::isAbsolutePath(record)) {
    record = m_strDataSaveDir + QStringLiteral("RecrodFile");
  } else if (WithoutSlash(record) == QStringLiteral("/")) {
    record = QStringLiteral("/RecrodFile");
  }
  info.strRecordPath = record;
  if (!PathExists(record)) CreateDirectoryTree(record);

  QString photo = ReadString(ini, appinfo, QStringLiteral("photopath"), QString(), MAX_PATH);
  if (!QDir::isAbsolutePath(photo)) photo = m_strDataSaveDir + QStringLiteral("PhotoFile");
  info.strPhotoPath = photo;
  if (!PathExists(photo)) CreateDirectoryTree(photo);

  info.strClappingWav = m_strExeDir + QStringLiteral("clapping.wav");
  info.strStartConfWav = m_strExeDir + QStringLiteral("startconf.wav");
  info.strCheersWav = m_strExeDir + QStringLiteral("Cheers.wav");
  info.strMusicMidWav = m_strExeDir + QStringLiteral("Musicmid.wav");

  info.strFeedbackUrl =
      ReadString(ini, QStringLiteral("feedback"), QStringLiteral("url"), QString(), MAX_PATH);
  info.strHotLine =
      ReadString(ini, QStringLiteral("feedback"), QStringLiteral("hotLine"), QString(), MAX_PATH);

  info.nCycleInterval = ReadInt(ini, appinfo, QStringLiteral("cycleinterval"), 10);
  info.nCycleCount = ReadInt(ini, appinfo, QStringLiteral("cyclecount"), 1);

  // The UseTCP and CurCapVideoID settings live in ConfigVideo.ini, which stays in the data folder
  // even when Client.ini is redirected.
  const QString video = m_strConfigVideoIniPath;
  info.bUseTCP = static_cast<BYTE>(ReadInt(video, QStringLiteral("VideoParam"), QStringLiteral("UseTCP"), 0));

  info.nShowVideoName = ReadInt(ini, QStringLiteral("VideoTextColor"), QStringLiteral("ShowDefault"), 0);
  info.bSixOrSevenWinMode = ReadInt(ini, appinfo, QStringLiteral("bSixOrSevenWinMode"), 0);
  info.bMeetMonitor = 0;
  info.bAutoScreen = static_cast<BYTE>(ReadInt(ini, appinfo, QStringLiteral("bAutoScreen"), 0));
  info.bWatchAutoTime = static_cast<BYTE>(ReadInt(ini, appinfo, QStringLiteral("bWatchAutoTime"), 0));
  info.bVideoCapMode = static_cast<BYTE>(ReadInt(ini, appinfo, QStringLiteral("bVideoCapMode"), 1));

  info.byCurCapVideoID =
      static_cast<BYTE>(ReadInt(video, QStringLiteral("VideoParam"), QStringLiteral("CurCapVideoID"), 0));

  // These two, like bMeetMonitor above, are not read from an INI file; each set-up puts them back
  // to these values.
  info.bNetAutoPrompt = 1;
  info.bSmartAdjust = 0;

  kz::profile::WriteString(ini, QStringLiteral("Guard"), QStringLiteral("bUpdate"), QStringLiteral("0"));

  info.wVideoSlice =
      static_cast<WORD>(ReadInt(ini, QStringLiteral("VideoRecord"), QStringLiteral("VideoSlice"), 30));
}

void CConfigManger::LoadSkinColors() {
  const double scale = g_fExchangePW;
  g_SkinStyle.dScale = scale;
  g_SkinStyle.clrTitleBand = RGB(51, 133, 237);
  g_SkinStyle.clrLightBk = RGB(221, 221, 221);
  g_SkinStyle.clrDarkBand = RGB(51, 51, 51);
  // The casts cut off the fraction: at scale 1.25 the heights 31, 36 and 30 become 38, 45 and 37.
  g_SkinStyle.nTitleBandHeight = static_cast<int>(31 * scale);
  g_SkinStyle.nToolBarHeight = static_cast<int>(36 * scale);
  g_SkinStyle.nStatusBarHeight = static_cast<int>(30 * scale);

  struct {
    const char* section;
    COLORREF* target;
  } const colours[] = {{"ListCol", &g_clrListText},     {"ListBKCol", &g_clrListBk},
                       {"AudioCol", &g_clrAudio},       {"BackCol", &g_clrBack},
                       {"LineCol", &g_clrLine},         {"PlayBackCol", &g_clrPlayBack},
                       {"ComDlgLine", &g_clrComDlgLine}};
  for (const auto& c : colours) {
    // Gives names such as "ListCol_0". The index is used unshifted, so skins 0 and 1 have colours
    // of their own although SkinResourceId gives them the same pictures. A missing section or key
    // reads as 0, which makes the colour black.
    const QString section = QStringLiteral("%1_%2").arg(QLatin1String(c.section)).arg(m_nSkinIndex);
    const int r = kz::profile::ReadInt(m_strSkinIniPath, section, QStringLiteral("R"), 0);
    const int g = kz::profile::ReadInt(m_strSkinIniPath, section, QStringLiteral("G"), 0);
    const int b = kz::profile::ReadInt(m_strSkinIniPath, section, QStringLiteral("B"), 0);
    *c.target = RGB(r, g, b);
  }
}

void ReportNoDataFolder() {
  std::fprintf(stderr, "FATAL: no writable data folder below $XDG_DATA_HOME; the client cannot start.\n");
}

bool InitConfig(const QString& exeDir) {
  if (!g_ConfigManger.Init(exeDir)) {
    ReportNoDataFolder();
    return false;
  }
  // Comes after Init because the crash file lies in the data folder, whose path is not known
  // earlier.
  InstallCrashHandler(g_ConfigManger.GetDataSaveDir() + QStringLiteral("Client.dmp"));
  return true;
}

// Works on the caller's image in place. The loaders pass an image nobody else shares yet and have
// already rejected null ones.
void ToPremultipliedArgb(QImage* image) {
  const QImage::Format format = image->format();
  if (format == QImage::Format_ARGB32_Premultiplied) return;
  if (format == QImage::Format_RGB32) {
    // Opaque pixels (0xffRRGGBB) are premultiplied already, as Qt takes them.
    image->reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return;
  }
  if (format != QImage::Format_ARGB32) {
    // Palette and other forms: small pictures, Qt converts them in one piece.
    *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return;
  }
  // Multiplies each colour by its alpha without a second image buffer: 0x80FF0000, red at half
  // opacity, becomes 0x80800000.
  for (int y = 0; y < image->height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
    for (int x = 0; x < image->width(); ++x) line[x] = qPremultiply(line[x]);
  }
  // Changes the format label and leaves the pixels alone, so it must follow the loop that
  // converted them.
  image->reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}
