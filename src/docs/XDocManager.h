// The single owner of the document-share component: creates and releases it,
// logs in to the document server, hands over the language and the data
// handler, applies the follow-the-presenter setting and wraps every component
// operation the rest of the program uses. GUI thread only.
#pragma once

#include <functional>

#include "components/docshare/DocShareApi.h"
#include "views/DocumentViews.h"

class XDocManager : public kz::views::IDocManagerView {
 public:
  using Factory = std::function<IJVDocShare*(QWidget* docWindow, int lang)>;
  // Without a factory the document-share component of this program is used;
  // a factory returning null stands for a component that failed to load.
  explicit XDocManager(QWidget* docWindow, Factory factory = {});
  ~XDocManager() override;
  XDocManager(const XDocManager&) = delete;
  XDocManager& operator=(const XDocManager&) = delete;

  // IDocManagerView
  int GetConvertState() override;
  void* GetDocView() override { return m_pDocView; }
  int IsUploading() override;
  int IsBusy() override;
  int IsConverting() override;
  int Login(const QString& address, WORD port, int confId, int accountId, int value, const QString& address2,
            WORD port2) override;
  void Logout() override;
  void SetMyUserID(WORD userId) override { m_wUserID = userId; }
  void ResetView() override;
  void SetFollowLead(bool follow, bool presenter) override;
  bool GetFollowLead() const override { return m_nFollowLead != 0; }
  void SetLeader(bool presenter) override;
  void SetOperable(int operable) override;
  void SetDataHandler(IJVDataHandleMsg* handler) override;
  void* GetFileListApi() override { return m_pFileList; }
  int CountWhiteboards() override { return m_pFileList ? m_pFileList->GetWhiteboardCount() : 0; }
  void NewWhiteboard() override {
    if (m_pFileList) m_pFileList->NewWhiteboard();
  }

  void SetFollowLead(int follow);
  int IsFollowLead() const;
  void SetLanguage();
  void CancelUpload();
  void SendToolCmd(WORD cmd, WORD a, WORD b);
  int GetZoomPercent();
  void RefreshFileList();
  void GetConvertCaps();

  IJVDocShare* DocShare() const { return m_pDocShare; }
  IJVDocView* DocView() const { return m_pDocView; }
  IJVDocFileList* FileList() const { return m_pFileList; }

  // The INI file and key of the follow setting.
  static QString ClientIni();

 private:
  int m_nFollowLead = 1;
  IJVDocShare* m_pDocShare = nullptr;
  IJVDocView* m_pDocView = nullptr;
  IJVDocFileList* m_pFileList = nullptr;
  bool m_bLeader = false;  // XMainFrame::IsLeader as last told
  bool m_bOwnComponent = true;
  WORD m_wUserID = 0;
};
