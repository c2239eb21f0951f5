// What the component's view callbacks (a view opened, a view closed) do to
// the meeting window: the tab strip, the open-document count, the page-turn
// frame, the tool column and the page bar. The callbacks come on the
// component's threads; CDocViewFeed carries them to the GUI thread in call
// order without waiting for it, and hands the file-list callbacks on to the
// network-disk tree when there is one.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>

#include "components/docshare/DocShareApi.h"

namespace kzdocs {

// GUI thread.
void AddDocView(const QString& name, int viewId);
void RemoveDocView(int viewId, bool keepActive);

class CDocViewFeed : public IFileListHandle {
 public:
  CDocViewFeed();
  virtual ~CDocViewFeed();
  CDocViewFeed(const CDocViewFeed&) = delete;
  CDocViewFeed& operator=(const CDocViewFeed&) = delete;

  // The network-disk tree, which gets the file-list callbacks (may be null).
  void SetNext(IFileListHandle* next) { m_next = next; }

  void OnFileDeleted(const BYTE* id) override;
  void OnFileRenamed(const BYTE* id, const QString& name) override;
  void OnFileMoved(const BYTE* id, const BYTE* oldParent, const BYTE* newParent) override;
  void OnFileList(const BYTE* data, int length) override;
  void OnFileAdded(const BYTE* id, int nDocAttr, BYTE kind, const BYTE* parent, BYTE byDocFlag, WORD pageCount,
                   int attr1, int attr2, const QString& name, const QString& extra, int owner) override;
  void OnFileStatus(const BYTE* id, WORD pageCount) override;
  void OnAddDocView(const QString& name, int viewId) override;
  void OnRemoveDocView(int viewId, BYTE keepActive) override;

 private:
  QObject* m_gui;  // lives on the GUI thread; queued calls die with it
  std::atomic<IFileListHandle*> m_next{nullptr};
};

}  // namespace kzdocs
