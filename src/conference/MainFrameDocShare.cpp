// The controller's side of the documents the meeting window chooses: whether
// the document library is idle, and checking and starting the upload of a
// local document (sharing it, or putting it on the network disk).
#include <QFileInfo>

#include "Common/ConfigManger.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "views/AppShellViews.h"
#include "views/DocumentViews.h"
#include "views/FileListUpload.h"

namespace {
// A file sent to the server's conversion may be at most this large.
constexpr qint64 kMaxServerConvertBytes = 31457280;
constexpr int kMaxDocName = 100;
// The answer of a message box's cancel button.
constexpr int kAnswerCancel = 2;

// Size of a local file in bytes (low 32 bits); 0 when it cannot be read.
DWORD LocalFileSize(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return 0;
  return static_cast<DWORD>(static_cast<quint64>(info.size()) & 0xFFFFFFFFu);
}

kz::views::IFileListUpload* UploadList(kz::views::IMainWindowView* w) {
  return w != nullptr ? dynamic_cast<kz::views::IFileListUpload*>(w->GetFileList()) : nullptr;
}

// The checked part of a share: switch, name checks, the upload.
int StartLocalDocUpload(kz::views::IMainWindowView* w, const QString& path, int share, int upload,
                        int serverConvert) {
  kz::views::IFileListUpload* list = UploadList(w);
  if (share && w != nullptr) w->SwitchWinMode(4, 1);
  // The name without folder and extension (empty without a dot).
  const QString file = QFileInfo(path).fileName();
  const int dot = file.lastIndexOf(QLatin1Char('.'));
  const QString name = dot < 0 ? QString() : file.left(dot);
  if (list != nullptr) list->SetPendingDocName(name);
  if (name.size() > kMaxDocName) {
    if (w != nullptr) w->PopMsg(GetLangText(934), GetLangText(3343), 0, 0, {});
    return 0;
  }
  if (share && !upload) {
    if (w != nullptr) w->PopMsg(GetLangText(934), QStringLiteral("接口已经废弃,请联系开发人员"), 0, 0, {});
    return 0;
  }
  // Without the document list nothing can be uploaded.
  if (list == nullptr) return 0;
  // A shared local file is converted here as well: the server takes only
  // PDFs and images unconverted.
  if (serverConvert)
    list->UploadDocument(path, true, share != 0);
  else if (upload)
    list->UploadLocalConvert(path, share != 0);
  else
    list->UploadDocument(path, false, share != 0);
  return 1;
}
}  // namespace

bool XMainFrame::CheckDocIdle() const {
  return m_pDocManager == nullptr || (m_pDocManager->IsBusy() == 0 && m_pDocManager->IsConverting() == 0);
}

bool XMainFrame::IsDocUploading() const {
  return m_pDocManager != nullptr && m_pDocManager->IsUploading() != 0;
}

bool XMainFrame::IsDocServerConvert() const {
  return m_pDocManager != nullptr && m_pDocManager->GetConvertState() != -1;
}

int XMainFrame::ShareLocalDoc(const QString& path, int share, int upload, int serverConvert) {
  LOG_DEBUG("share local document share=%d upload=%d server=%d", share, upload, serverConvert);
  kz::views::IMainWindowView* w = m_pMainWnd;
  kz::views::IFileListUpload* list = UploadList(w);
  auto box = [w](int title, int text, int type, std::function<void(int)> answer = {}) {
    if (w != nullptr) w->PopMsg(GetLangText(title), GetLangText(text), 0, type, std::move(answer));
  };
  if (path.isEmpty()) return 0;
  if (serverConvert) {
    // A file that cannot be read counts as size 0 (the upload reports it).
    if (static_cast<qint64>(LocalFileSize(path)) > kMaxServerConvertBytes) {
      if (list != nullptr && list->IsFromList())
        box(1, 3310, 10);
      else
        box(1, 3361, 17);
      return 0;
    }
    if (m_pDocManager != nullptr) {
      const int state = m_pDocManager->GetConvertState();
      if (state == -1) {
        if (list != nullptr && list->IsFromList()) {
          list->ClearFromList();
          box(1, 3310, 0);
        } else {
          LOG_DEBUG("不支持服务器转化");
          box(1, 3361, 17);
        }
        return 0;
      }
      if (state >= 2) {
        if (list != nullptr && list->IsFromList()) {
          list->ClearFromList();
          box(1, 3310, 10);
          return 0;
        }
        // Cancel means "wait for the server": the upload goes on from the
        // answer, without a nested loop here.
        box(3079, 3295, 14, [this, path, share, upload, serverConvert](int answer) {
          // The box belongs to the main window: it never answers after it.
          if (answer != kAnswerCancel) return;
          if (kz::views::IFileListUpload* l = UploadList(m_pMainWnd)) l->SetWaitingServer();
          StartLocalDocUpload(m_pMainWnd, path, share, upload, serverConvert);
        });
        return 0;
      }
    }
  }
  return StartLocalDocUpload(w, path, share, upload, serverConvert);
}
