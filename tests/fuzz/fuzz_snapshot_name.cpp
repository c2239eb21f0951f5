// The snapshot name: whatever name a participant has, the file it gives
// stays inside the photo folder, as one plain file name.
#include <QDir>
#include <QFileInfo>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "video/TileMenu.h"

using namespace kz::video;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Names arrive as UTF-16 (the participant record); the first two bytes pick the channel.
  const WORD mediaId = static_cast<WORD>(data[0] | data[1] << 8);
  std::u16string units((size - 2) / 2, u'\0');
  std::memcpy(units.data(), data + 2, units.size() * 2);
  const QString name = QString::fromStdU16String(units);
  const QString safe = SanitizeSnapshotName(name);
  FUZZ_CHECK(!safe.isEmpty() && safe.size() <= 129);
  FUZZ_CHECK(!safe.contains(QLatin1Char('/')) && !safe.contains(QLatin1Char('\\')) &&
             !safe.contains(QChar(0)));
  FUZZ_CHECK(safe != QLatin1String(".") && safe != QLatin1String("..") && !safe.startsWith(QLatin1Char('.')));
  const QString folder = QStringLiteral("/home/user/PhotoFile");
  const QString base = SnapshotBaseName(name, mediaId);
  const QString path = QDir::cleanPath(folder + QLatin1Char('/') + base + QStringLiteral(".bmp"));
  FUZZ_CHECK(QFileInfo(path).path() == folder);
  return 0;
}
