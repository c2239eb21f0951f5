// Whether a file's bytes are of the kind its name claims, checked before an
// office program is started on it: a renamed or damaged file would otherwise
// keep the converter busy for a minute and hand the room pages of garbage.
#pragma once

#include <QString>

namespace kzdoc {

// True when the file at path looks like its extension's format: Office Open
// XML (docx, xlsx, pptx) is a zip holding [Content_Types].xml, OpenDocument a
// zip holding mimetype, the older office formats (doc, xls, ppt, dps) OLE2
// compound files, rtf starts with {\rtf, pdf carries %PDF- in its first
// kilobyte, emf and wmf their headers. Plain text and images pass (their
// readers fail cleanly on their own). An unreadable file does not pass.
bool ContentMatchesName(const QString& path, const QString& nameForKind);

}  // namespace kzdoc
