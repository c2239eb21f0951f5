// The configuration manager: the one object through which the program finds its
// files (per-user data folder, INI files, log properties, work folders, the
// program folder with the text table and the skin), keeps the language and the
// skin, and shares decoded skin images through a cache.
//
// There is one instance, g_ConfigManger. It is set up explicitly by InitConfig()
// at the top of main (not by static initialisation), before logging exists.
// Paths use '/' and folders end with '/'.
#pragma once

#include <QCursor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "Common/LangText.h"
#include "Common/XAutoLock.h"
#include "platform/core/WinTypes.h"

class QWindow;
// Entry of the update-server list; defined by the conference-server library,
// which also owns the list.
struct ST_UPDATE_SERVER;

// Language indexes: the text shown for number n is table entry n + index.
constexpr int LANGUAGE_SIMPLIFIED_CHINESE = 0;
constexpr int LANGUAGE_ENGLISH = 1;
constexpr int LANGUAGE_TRADITIONAL_CHINESE = 2;

// Operating-system codes (major * 10 + minor) that version-dependent windows
// compare m_nOSVersion with.
constexpr int OS_VERSION_VISTA = 60;
constexpr int OS_VERSION_WIN7 = 61;
constexpr int OS_VERSION_WIN8 = 62;

// Skin scale above which LoadScaledPNG prefers the large variant at number + 1.
constexpr double LARGE_IMAGE_SCALE = 1.1;

// Default folder name of the per-user data below $XDG_DATA_HOME.
inline constexpr const char* DEFAULT_DATA_FOLDER = "OrlentaData";

class CConfigManger {
 public:
  CConfigManger();
  ~CConfigManger();
  CConfigManger(const CConfigManger&) = delete;
  CConfigManger& operator=(const CConfigManger&) = delete;

  // The whole file-system set-up: program folder, data folder (found, created
  // 0700, seeded), Config.ini redirection, INI paths, then ReadAppInfo.
  // exeDir overrides the program folder (tests); empty means the directory of
  // the running executable. Returns false when no usable data folder could be
  // set up; the reason has been written to stderr and the program must stop.
  bool Init(const QString& exeDir = QString());
  bool IsInitialised() const { return m_bInitialised; }

  // --- files and folders -------------------------------------------------
  // Finds, creates and seeds the data folder. Result ends with '/', or is
  // empty when the folder cannot be created or is not writable.
  QString InitDataSaveDir();
  // Makes the "loglog" folder below dataDir and derives log4cpp.properties
  // from the template log4cpp3.properties (once).
  void SetupLogProperties(const QString& dataDir);
  // True when a subfolder can be created and removed and a small file written
  // and deleted in folder. Failures are logged as warnings when bLog is set,
  // else written to stderr.
  bool CheckDirAuthorityWrite(const QString& folder, bool bLog);

  // Program folder with a trailing '/'; also keeps it and the program file name.
  QString GetExeDir();
  const QString& GetDataSaveDir() const { return m_strDataSaveDir; }
  QString GetClientIniPath() const { return m_strClientIniPath; }
  QString GetConfigVideoIniPath() const { return m_strConfigVideoIniPath; }
  QString GetSkinIniPath() const { return m_strSkinIniPath; }
  // Program file name as kept by GetExeDir.
  QString GetExeFileName() const { return m_strExeFileName; }
  QString GetExeName() const { return m_strExeFileName; }
  // Folders of the text table and of the generated skin, below the program folder.
  QString GetLanguageDir() const { return m_strLanguagePath; }
  QString GetSkinDir() const { return m_strSkinPath; }
  int GetInstallType() const { return m_nInstallType; }

  // Short forms ("/", ".", "..", "./", "../", "/./") are decided without the
  // file system; anything else is looked up with one trailing '/' dropped.
  static BOOL PathExists(const QString& path);
  // Creates every missing folder along path, then path itself.
  static BOOL CreateDirectoryTree(const QString& path);

  // Rectangle of the screen nearest the window (its available area when
  // bWorkArea is set). rc is left untouched for a null window.
  static void GetMonitorRect(const QWindow* wnd, RECT* rc, bool bWorkArea);
  // Same for a window rectangle in global coordinates.
  static void GetMonitorRect(const QRect& windowRect, RECT* rc, bool bWorkArea);
  // No 32-bit emulation layer exists here: always FALSE.
  static BOOL IsWow64() { return FALSE; }
  // Stores the operating-system code in m_nOSVersion; always succeeds.
  BOOL ReadOSVersion();

  // --- language texts ----------------------------------------------------
  // Reads Client.ini [Language] Language and (re)loads the text table from the
  // program's lang/ folder.
  void LoadLanguage();
  // Stores the index and writes its name to Client.ini; nothing when unchanged.
  void SetLanguage(int index);
  int GetLanguage() const { return m_nLanguage; }
  // Text of number id in the current language (table entry id + language
  // index); "Not found" when the table is not loaded, id is 0 or the entry is
  // missing. At most 259 characters.
  QString LoadString(UINT id) const;
  BOOL LoadString(QString& out, UINT id) const;
  // The loaded table (for the text check and for tests).
  const CLangTable& GetLangTable() const { return m_langTable; }
  // Loads the text table from a folder directly, keeping the language index.
  bool LoadLanguageFrom(const QString& langDir);

  // --- skin ---------------------------------------------------------------
  // Reads Client.ini [Skins] Skin and Skin.ini [SkinsConfig] IsSelfLog, checks
  // the skin folder and then LoadSkinColors.
  void LoadSkin();
  int GetSkinIndex() const { return m_nSkinIndex; }
  int IsSelfLog() const { return m_nSelfLog; }
  // Resource number of a caller's image number for the current skin index.
  UINT SkinResourceId(UINT id) const;
  // Decoded PNG image, cached by its file's number and owned by the cache:
  // callers never delete it and may keep the pointer until ClearImageCache.
  // nullptr for 0 or a missing image (not cached, tried again next time).
  const QImage* LoadPNG(UINT id);
  // The large variant at id + 1 when the scale factor is above 1.1 and it
  // exists, else LoadPNG(id).
  const QImage* LoadScaledPNG(UINT id);
  // A bitmap image that belongs to the caller (a copy of the cached one);
  // null image when missing.
  QImage LoadBitmap(UINT id);
  // Shared cursor with its hot spot, never destroyed; nullptr when missing.
  const QCursor* LoadCursor(UINT id);
  // Decodes the skin's small pictures (PNG and BMP of at most 256 KB decoded:
  // every picture of the meeting window and its dialogs) into the cache on a
  // thread of its own, so that the first room does not decode them on the
  // GUI thread. Started once, when a login is submitted; never waits. A
  // picture asked for meanwhile is decoded by the caller as before.
  void WarmSkinImages();
  // Stops the warm-up and waits for it (a picture's decode at most).
  void StopSkinWarmUp();
  // Stops the warm-up and deletes every cached image under the cache lock.
  void ClearImageCache();
  // Number of cached images (tests).
  int ImageCacheSize() const;

  // --- process-wide records ------------------------------------------------
  // Fills the INI-sourced fields of g_AppInfo, creates the record and photo
  // folders, writes Client.ini [Guard] bUpdate=0.
  void ReadAppInfo();
  // Sets g_SkinStyle and the Skin.ini colours for the current skin index.
  void LoadSkinColors();

  // Update information written by the conference login, read by the update
  // hand-off. Sizes are fixed: they cross the conference library's boundary.
  const ST_UPDATE_SERVER* m_pUpdateServers = nullptr;
  int m_nUpdateServerCount = 0;
  char m_szZipMd5[33] = {};
  char m_szNewVersion[12] = {};
  char m_szDownloadUrl[260] = {};

  // Operating-system code; 0 until ReadOSVersion.
  int m_nOSVersion = 0;

 private:
  QString ReadAppDataFolderWord() const;
  void SeedDataFolder(const QString& dataDir);
  void ResolveClientIniPath();
  void CacheClearNoLock();

  bool m_bInitialised = false;
  int m_nInstallType = 0;
  QString m_strClientIniPath;
  QString m_strExeDir;
  QString m_strExeDirOverride;
  QString m_strConfigVideoIniPath;
  QString m_strSkinIniPath;
  QString m_strLanguagePath;
  QString m_strSkinPath;
  QString m_strExeFileName;
  QString m_strDataSaveDir;

  CLangTable m_langTable;
  int m_nLanguage = LANGUAGE_SIMPLIFIED_CHINESE;
  bool m_bSkinLoaded = false;
  int m_nSkinIndex = 0;
  int m_nSelfLog = 0;

  mutable CRITICAL_SECTION m_cacheLock;
  std::map<int, std::unique_ptr<QImage>> m_imageCache;
  std::map<int, QImage> m_bitmapCache;
  std::thread m_skinWarmUp;
  std::atomic<bool> m_stopSkinWarmUp{false};
  // Cursors are shared for the life of the process and never destroyed.
  std::map<int, std::unique_ptr<QCursor>> m_cursors;
};

extern CConfigManger g_ConfigManger;

// Sets up g_ConfigManger (see CConfigManger::Init) and the crash report's file.
// Returns false when the program must stop. (The program itself runs Init on
// its start-up thread while the application object is made.)
bool InitConfig(const QString& exeDir = QString());
// The line InitConfig writes to standard error when no data folder is usable.
void ReportNoDataFolder();

// The form used everywhere: g_ConfigManger.LoadString(id).
QString GetLangText(UINT id);
// A text used with arguments: %1, %2... replaced in one pass by args
// (see FormatText). A count that does not match the text is logged.
QString FormatLangText(UINT id, const QStringList& args);
// g_ConfigManger.LoadBitmap(id).
QImage LoadSkinBitmap(UINT id);
