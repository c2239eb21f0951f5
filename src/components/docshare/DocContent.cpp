/*
 * Compares a file's first bytes, or for zip-based formats the names in its central directory, with
 * what an extension calls for. ContentMatchesName takes the bytes from path but the extension from
 * nameForKind, so the stored file may have another name. The helpers seek for themselves, so
 * several tests can follow each other on one open file; nothing is unpacked.
 */
#include "components/docshare/DocContent.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace kzdoc {

namespace {

// Assembles a little-endian number byte by byte, whatever the host's order. The caller must ensure
// that four bytes are there.
quint32 U32At(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 U16At(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
  return quint16(p[0] | p[1] << 8);
}

// A zip archive whose central directory names the entry.
bool ZipHolds(QFile& f, const QByteArray& entry) {
  constexpr qsizetype kEndRecord = 22;
  const qint64 size = f.size();
  if (size < kEndRecord || !f.seek(0) || f.read(4) != QByteArray("PK\x03\x04", 4)) return false;
  // The end record sits in the last 64 KiB + 22 bytes (its comment is at most 64 KiB).
  const qint64 tailLen = std::min<qint64>(size, 65535 + kEndRecord);
  if (!f.seek(size - tailLen)) return false;
  const QByteArray tail = f.read(tailLen);
  if (tail.size() != tailLen) return false;
  qsizetype end = -1;
  // Searches backwards from the last place where a whole record fits, so the fields read below lie
  // within tail: in a 100-byte file i starts at 78 and the last field ends at byte 97.
  for (qsizetype i = tail.size() - kEndRecord; i >= 0; --i) {
    if (U32At(tail, i) == 0x06054b50u) {
      end = i;
      break;
    }
  }
  if (end < 0) return false;
  const quint16 count = U16At(tail, end + 10);
  const quint32 dirSize = U32At(tail, end + 12);
  const quint32 dirAt = U32At(tail, end + 16);
  // Added in 64 bits, as two 32-bit values could wrap round and pass; the 16 MiB limit bounds the
  // memory read.
  if (dirSize > 16u * 1024 * 1024 || qint64(dirAt) + dirSize > size || !f.seek(dirAt)) return false;
  const QByteArray dir = f.read(dirSize);
  if (dir.size() != qsizetype(dirSize)) return false;
  qsizetype pos = 0;
  for (int k = 0; k < count; ++k) {
    if (dir.size() - pos < 46 || U32At(dir, pos) != 0x02014b50u) return false;
    const qsizetype nameLen = U16At(dir, pos + 28), extraLen = U16At(dir, pos + 30),
                    commentLen = U16At(dir, pos + 32);
    if (dir.size() - pos - 46 < nameLen + extraLen + commentLen) return false;
    if (dir.mid(pos + 46, nameLen) == entry) return true;
    // An entry with a 19-byte name and no extra field or comment takes 46 + 19 = 65 bytes.
    pos += 46 + nameLen + extraLen + commentLen;
  }
  return false;
}

bool StartsWith(QFile& f, const char* magic, qsizetype n) {
  return f.seek(0) && f.read(n) == QByteArray(magic, n);
}

}  // namespace

bool ContentMatchesName(const QString& path, const QString& nameForKind) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) return false;
  const QString ext = QFileInfo(nameForKind).suffix().toLower();
  static const char kOle2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (ext == u"docx" || ext == u"xlsx" || ext == u"pptx") return ZipHolds(f, "[Content_Types].xml");
  if (ext == u"odt" || ext == u"ods" || ext == u"odp") return ZipHolds(f, "mimetype");
  // Rich text saved under a .doc name is accepted as well.
  if (ext == u"doc") return StartsWith(f, kOle2, 8) || StartsWith(f, "{\\rtf", 5);
  if (ext == u"xls" || ext == u"ppt" || ext == u"dps") return StartsWith(f, kOle2, 8);
  if (ext == u"rtf") return StartsWith(f, "{\\rtf", 5);
  if (ext == u"pdf") return f.seek(0) && f.read(1024).contains("%PDF-");
  if (ext == u"emf") {
    // No test has read from the file yet on this path, so it is still at byte 0.
    QByteArray head = f.read(44);
    return head.size() == 44 && U32At(head, 0) == 1u && head.mid(40, 4) == QByteArray(" EMF", 4);
  }
  if (ext == u"wmf") {
    // Placeable (Aldus) header, or a bare memory or disk metafile header.
    return StartsWith(f, "\xD7\xCD\xC6\x9A", 4) || StartsWith(f, "\x01\x00\x09\x00", 4) ||
           StartsWith(f, "\x02\x00\x09\x00", 4);
  }
  // Other extensions, or none, pass once the file has opened and is not empty.
  return true;
}

}  // namespace kzdoc
