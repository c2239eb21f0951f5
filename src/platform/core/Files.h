// File and folder helpers. Paths are local file paths ('/' separated).
#pragma once

#include <QString>

namespace kz::file {

bool Exists(const QString& path);  // file or folder
bool IsFolder(const QString& path);
// Creates every missing folder along path, outermost first, with mode (new
// folders only). True when path is a folder afterwards.
bool CreateFolderTree(const QString& path, unsigned mode = 0700);
// Copies src to dst; fails (and leaves dst alone) when dst already exists. The
// copy keeps the permission bits of src.
bool CopyNoOverwrite(const QString& src, const QString& dst);
// Removes a file or an empty folder; true when nothing is left at path.
bool Remove(const QString& path);
// Size in bytes of a regular file, -1 when there is none.
qint64 FileSize(const QString& path);
// Absolute folder of the running program, without a trailing '/'.
QString ExecutableDir();

}  // namespace kz::file
