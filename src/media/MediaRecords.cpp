/*
 * Writes and reads areas of zero-terminated strings in which an empty string ends the list.
 */
#include "media/MediaRecords.h"

#include <cstring>

bool AppendListString(char* area, int areaSize, int& pos, const char* text) {
  if (!area || !text || pos < 0) return false;
  int len = static_cast<int>(std::strlen(text));
  // The 2 leaves room for this text's terminator and the list's: four letters at position 0 need 6
  // bytes.
  if (len == 0 || pos + len + 2 > areaSize) return false;
  std::memcpy(area + pos, text, len + 1);
  pos += len + 1;
  return true;
}

QList<QByteArray> ReadListStrings(const char* area, int areaSize) {
  QList<QByteArray> out;
  int pos = 0;
  while (pos < areaSize && area[pos]) {
    int len = static_cast<int>(strnlen(area + pos, areaSize - pos));
    out << QByteArray(area + pos, len);
    pos += len + 1;
  }
  return out;
}
