// What the conference controller and the meeting window's upload commands
// ask of the document list beyond IFileListView: uploads through the disk
// tree and the flags of a running upload. The document list implements it.
#pragma once

#include <QString>

namespace kz::views {

class IFileListUpload {
 public:
  virtual ~IFileListUpload() = default;
  // Uploads through the disk tree (into its chosen folder).
  virtual void UploadDocument(const QString& path, bool serverConvert, bool share) = 0;
  // share: the converted document is offered for sharing once it is ready.
  virtual void UploadLocalConvert(const QString& path, bool share) = 0;
  // The name of the document being shared (the progress line shows it).
  virtual void SetPendingDocName(const QString& name) = 0;
  // The upload commands: 0 to the disk, 1 share a local file; the file's
  // path; the retry and asked-once flags cleared at each start.
  virtual void SetUploadMode(int mode) = 0;
  virtual void SetLocalPath(const QString& path) = 0;
  virtual void ClearUploadFlags() = 0;
  // The request comes from the list's own handling (a retry by the server).
  virtual bool IsFromList() const = 0;
  virtual void ClearFromList() = 0;
  // The user chose to wait for a busy conversion server.
  virtual void SetWaitingServer() = 0;
};

}  // namespace kz::views
