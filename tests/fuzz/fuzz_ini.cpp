// INI profile: any file reads without faults; a key written reads back as
// written and the file's other keys keep their values.
#include <QFile>
#include <cstdint>
#include <string>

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

  // A key added to a section and deleted again leaves the file as it was, byte
  // for byte (a write touches only its own line).
  const QString again = WriteFuzzFile("fuzz.ini", data, size);
  const std::string original(reinterpret_cast<const char*>(data), size);
  const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  // Names are text: a section named by bytes that are no UTF-8 cannot be named again.
  const bool utf8 = QString::fromStdString(original).toStdString() == original;
  if (!sections.isEmpty() && !utf16 && utf8 && !original.empty() && original.back() == '\n' &&
      !p::Keys(again, sections[0]).contains(QStringLiteral("FuzzNew"), Qt::CaseInsensitive) &&
      p::WriteString(again, sections[0], QStringLiteral("FuzzNew"), QStringLiteral("1"))) {
    FUZZ_CHECK(p::ReadString(again, sections[0], QStringLiteral("FuzzNew")) == QStringLiteral("1"));
    FUZZ_CHECK(p::DeleteKey(again, sections[0], QStringLiteral("FuzzNew")));
    QFile f(again);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    FUZZ_CHECK(f.readAll().toStdString() == original);
  }
  return 0;
}
