// INI profile: any file reads without faults; a key written reads back as
// written and the file's other keys keep their values.
#include <cstdint>

#include "FuzzCheck.h"
#include "TempFile.h"
#include "platform/core/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = WriteFuzzFile("fuzz.ini", data, size);
  namespace p = kz::profile;
  QStringList sections = p::Sections(path);
  struct Seen {
    QString section, key, value;
  };
  QList<Seen> before;
  for (const QString& s : sections.mid(0, 8))
    for (const QString& k : p::Keys(path, s).mid(0, 8)) {
      before.push_back({s, k, p::ReadString(path, s, k)});
      (void)p::ReadInt(path, s, k, -1);
      (void)p::ReadString(path, s, k, QString(), 5);
    }
  const QString value = QStringLiteral(" fuzzed\nvalue \"x\" ");
  if (p::WriteString(path, QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"), value)) {
    FUZZ_CHECK(p::ReadString(path, QStringLiteral("fuzzsection"), QStringLiteral("fuzzkey")) ==
               QStringLiteral(" fuzzed value \"x\" "));
    for (const Seen& s : before) {
      if (!s.section.compare(QStringLiteral("FuzzSection"), Qt::CaseInsensitive)) continue;
      FUZZ_CHECK(p::ReadString(path, s.section, s.key) == s.value);
    }
  }
  (void)p::DeleteKey(path, QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"));
  return 0;
}
