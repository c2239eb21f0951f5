// What the component's view callbacks (a view opened, a view closed) do to
// the meeting window: the tab strip, the open-document count, the page-turn
// frame, the tool column and the page bar. The callbacks come on the
// component's threads; CDocViewFeed carries them to the GUI thread in call
// order without waiting for it. It is the component's handler until the
// document list's tree takes over (the tree does the same with the view
// callbacks); file-list callbacks before that have nobody to go to.
#pragma once

#include <QObject>

#include "components/docshare/DocShareApi.h"

namespace kzdocs {

// GUI thread.
void AddDocView(const QString& name, int viewId);
void RemoveDocView(int viewId, bool keepActive);
// Every view went at once (the connection was lost): the page-turn frame,
// the tool column and the page bar go with them.
void CloseAllDocViews();

class CDocViewFeed : public IFileListHandle {
 public:
  CDocViewFeed();
  virtual ~CDocViewFeed();
  CDocViewFeed(const CDocViewFeed&) = delete;
  CDocViewFeed& operator=(const CDocViewFeed&) = delete;

  void OnFileDeleted(const BYTE*) override {}
  void OnFileRenamed(const BYTE*, const QString&) override {}
  void OnFileMoved(const BYTE*, const BYTE*, const BYTE*) override {}
  void OnFileList(const BYTE*, int) override {}
  void OnFileListReread(const BYTE*, int) override {}
  void OnFileAdded(const BYTE*, int, BYTE, const BYTE*, BYTE, WORD, int, int, const QString&, const QString&,
                   int) override {}
  void OnFileStatus(const BYTE*, WORD) override {}
  void OnAddDocView(const QString& name, int viewId) override;
  void OnRemoveDocView(int viewId, BYTE keepActive) override;

 private:
  QObject* m_gui;  // lives on the GUI thread; queued calls die with it
};

}  // namespace kzdocs
