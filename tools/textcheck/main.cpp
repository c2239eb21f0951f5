// Text check: every text number the code uses must have a row in the text
// table with its three wordings, and the three wordings of every row must use
// the same placeholders and no printf conversions.
//
//   textcheck --lang resources/lang --src src
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <map>

#include "Common/LangText.h"

namespace {

void Report(const QString& text) {
  std::fprintf(stderr, "textcheck: %s\n", text.toUtf8().constData());
}

QString PlaceholderText(const QList<int>& list) {
  QStringList parts;
  for (int n : list) parts << QStringLiteral("%") + QString::number(n);
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(u' ');
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype langAt = args.indexOf(QStringLiteral("--lang"));
  const qsizetype srcAt = args.indexOf(QStringLiteral("--src"));
  if (langAt < 0 || srcAt < 0 || langAt + 1 >= args.size() || srcAt + 1 >= args.size()) {
    std::fprintf(stderr, "usage: textcheck --lang DIR --src DIR\n");
    return 2;
  }
  int failures = 0;

  CLangTable table;
  QStringList errors;
  if (!table.LoadFolder(args[langAt + 1], &errors)) {
    for (const QString& e : errors) Report(e);
    failures += static_cast<int>(errors.size());
  }
  const char* const languages[] = {"zh-CN", "en", "zh-TW"};
  for (const CLangTable::Row& row : table.Rows()) {
    const QList<int> first = CLangTable::Placeholders(row.texts[0]);
    for (int lang = 0; lang < 3; ++lang) {
      if (CLangTable::HasPrintfConversion(row.texts[lang])) {
        Report(QStringLiteral("%1:%2: text %3 (%4) has a printf conversion; use %1, %2 ...")
                   .arg(row.file)
                   .arg(row.line)
                   .arg(row.number)
                   .arg(QLatin1String(languages[lang])));
        ++failures;
      }
      const QList<int> here = CLangTable::Placeholders(row.texts[lang]);
      if (lang > 0 && here != first) {
        Report(QStringLiteral("%1:%2: text %3: placeholders of %4 (%5) differ from zh-CN (%6)")
                   .arg(row.file)
                   .arg(row.line)
                   .arg(row.number)
                   .arg(QLatin1String(languages[lang]), PlaceholderText(here), PlaceholderText(first)));
        ++failures;
      }
    }
  }

  // Every number the code asks for.
  static const QRegularExpression use(
      QStringLiteral("\\b(GetLangText|FormatLangText|LoadString|LANG_ID)\\s*\\(\\s*(?:[A-Za-z_][\\w.>-]*\\s*,"
                     "\\s*)?(\\d+)\\s*[,)]"));
  std::map<int, QString> used;
  QDirIterator it(args[srcAt + 1], {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
      for (auto m = use.globalMatch(lines[i]); m.hasNext();) {
        const int number = m.next().captured(2).toInt();
        used.emplace(number, QStringLiteral("%1:%2").arg(path).arg(i + 1));
      }
    }
  }
  for (const auto& [number, where] : used) {
    if (!table.Rows().contains(number)) {
      Report(QStringLiteral("%1: text %2 has no row in the text table").arg(where).arg(number));
      ++failures;
    }
  }
  std::printf("textcheck: %d rows, %d numbers used in the code, %d problems\n",
              static_cast<int>(table.Rows().size()), static_cast<int>(used.size()), failures);
  return failures == 0 ? 0 : 1;
}
