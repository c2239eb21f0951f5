// Text check: every text number the code uses must have a row in the text
// table with its three wordings, and the three wordings of every row must use
// the same placeholders and no printf conversions.
//
//   textcheck --lang resources/lang --src src
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "Common/LangText.h"
#include "textcheck/TextCheck.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype langAt = args.indexOf(QStringLiteral("--lang"));
  const qsizetype srcAt = args.indexOf(QStringLiteral("--src"));
  if (langAt < 0 || srcAt < 0 || langAt + 1 >= args.size() || srcAt + 1 >= args.size()) {
    std::fprintf(stderr, "usage: textcheck --lang DIR --src DIR\n");
    return 2;
  }
  int rows = 0;
  int used = 0;
  const QStringList problems = CheckTextTable(args[langAt + 1], args[srcAt + 1], &rows, &used);
  for (const QString& p : problems) std::fprintf(stderr, "textcheck: %s\n", p.toUtf8().constData());
  std::printf("textcheck: %d rows, %d numbers used in the code, %d problems\n", rows, used,
              static_cast<int>(problems.size()));
  return problems.isEmpty() ? 0 : 1;
}
