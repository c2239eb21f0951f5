/*
 * Loads tab-separated text tables into a hash of rows and fills numbered placeholders in the
 * texts. LoadFolder empties the table and passes each file to LoadFile, which unescapes and checks
 * a row completely before storing it. Lookups go through Find, which relies on the stored rows not
 * overlapping. FormatText works on the pattern it is given and does not touch the table.
 */
#include "Common/LangText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

void AddError(QStringList* errors, const QString& file, int line, const QString& what) {
  if (errors) errors->append(QStringLiteral("%1:%2: %3").arg(QFileInfo(file).fileName()).arg(line).arg(what));
}

}  // namespace

QString CLangTable::Unescape(const QString& field, bool* ok) {
  // Most texts have no escape: the field itself, without a copy.
  if (!field.contains(u'\\')) {
    if (ok) *ok = true;
    return field;
  }
  QString out;
  out.reserve(field.size());
  bool good = true;
  for (qsizetype i = 0; i < field.size(); ++i) {
    const QChar c = field.at(i);
    if (c != u'\\') {
      out.append(c);
      continue;
    }
    // A lone backslash at the end is kept in the output but reported as bad.
    if (i + 1 >= field.size()) {
      good = false;
      out.append(c);
      break;
    }
    const QChar e = field.at(++i);
    if (e == u'n') {
      out.append(u'\n');
    } else if (e == u't') {
      out.append(u'\t');
    } else if (e == u'\\') {
      out.append(u'\\');
    } else {
      good = false;
      // An unknown escape stays as written, backslash included, so the result is still usable when
      // the caller ignores ok.
      out.append(c).append(e);
    }
  }
  if (ok) *ok = good;
  return out;
}

// Two digits are taken when present, so "%2 of %10, 5%%" gives 2 and 10, and "%123" counts as 12.
QList<int> CLangTable::Placeholders(const QString& text) {
  QList<int> found;
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text.at(i) != u'%') continue;
    if (text.at(i + 1) == u'%') {
      ++i;
      continue;
    }
    // %1..%99; "%0..." is not a placeholder (it reads as a printf flag).
    if (!text.at(i + 1).isDigit() || text.at(i + 1) == u'0') continue;
    int n = text.at(i + 1).digitValue();
    if (i + 2 < text.size() && text.at(i + 2).isDigit()) n = n * 10 + text.at(i + 2).digitValue();
    if (n > 0 && !found.contains(n)) found.append(n);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool CLangTable::HasPrintfConversion(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("(?<!%)%[-+ #0]*[0-9]*(\\.[0-9]+)?(l|ll|h|I64)?[dsuxXcfS]"));
  // "%%" is a literal percent sign; strip those pairs before looking.
  QString t = text;
  // Removing the pairs turns "100%%d" into "100d", which does not match, while "%5.2f" still does.
  t.replace(QStringLiteral("%%"), QString());
  return re.match(t).hasMatch();
}

bool CLangTable::LoadFile(const QString& path, QStringList* errors) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    AddError(errors, path, 0, QStringLiteral("cannot be read"));
    return false;
  }
  bool ok = true;
  int lineNo = 0;
  // Must stay alive and unchanged during the loop, because line and cols point into its buffer.
  const QString content = QString::fromUtf8(file.readAll());
  const QString fileName = QFileInfo(path).fileName();
  // Views into the content: a line and its columns are not copied.
  for (QStringView line : QStringView(content).split(u'\n')) {
    ++lineNo;
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
    const QList<QStringView> cols = line.split(u'\t');
    if (cols.size() != 4) {
      AddError(errors, path, lineNo,
               QStringLiteral("expected 4 tab-separated columns, found %1").arg(cols.size()));
      ok = false;
      continue;
    }
    bool numOk = false;
    const int number = cols[0].trimmed().toInt(&numOk);
    // The upper bound is 65533, so the row's third entry, number + 2, still fits in 16 bits.
    if (!numOk || number <= 0 || number > 0xFFFF - 2) {
      AddError(errors, path, lineNo, QStringLiteral("bad text number '%1'").arg(cols[0]));
      ok = false;
      continue;
    }
    Row row;
    row.number = number;
    row.file = fileName;
    row.line = lineNo;
    // Checking goes on after a failure so that one load reports the row's other problems too.
    bool rowOk = true;
    for (int lang = 0; lang < 3; ++lang) {
      bool escOk = true;
      // The column is not trimmed: blanks around a text are part of it.
      row.texts[lang] = Unescape(cols[lang + 1].toString(), &escOk);
      if (!escOk) {
        AddError(errors, path, lineNo, QStringLiteral("text %1: unknown escape").arg(number));
        rowOk = false;
      }
      if (row.texts[lang].isEmpty()) {
        // Columns are reported counting from 1 with the number first, so language 0 is column 2.
        AddError(errors, path, lineNo,
                 QStringLiteral("text %1: empty entry in column %2").arg(number).arg(lang + 2));
        rowOk = false;
      }
      // Measured after unescaping, so a written \n counts as one character.
      if (row.texts[lang].size() > LANG_TEXT_MAX) {
        AddError(errors, path, lineNo,
                 QStringLiteral("text %1: longer than %2 characters").arg(number).arg(LANG_TEXT_MAX));
        rowOk = false;
      }
    }
    // Every number owns three consecutive entries; a row may not reuse any of them.
    for (int pos = number; pos < number + 3; ++pos) {
      // Testing all three positions catches partial overlaps: with row 100 stored, row 98 clashes
      // at 100 and row 102 at 102.
      if (HasEntry(pos)) {
        const auto clash = std::find_if(m_rows.cbegin(), m_rows.cend(), [pos](const Row& r) {
          return pos >= r.number && pos < r.number + 3;
        });
        const QString where =
            clash != m_rows.cend()
                ? QStringLiteral("%1:%2 (text %3)").arg(clash->file).arg(clash->line).arg(clash->number)
                : QStringLiteral("another row");
        AddError(errors, path, lineNo, QStringLiteral("text %1 overlaps %2").arg(number).arg(where));
        rowOk = false;
        break;
      }
    }
    if (!rowOk) {
      ok = false;
      continue;
    }
    // Reached only by a row free of clashes, so insert never replaces one. Of two clashing rows
    // the first loaded stays, which makes file name order matter.
    m_rows.insert(number, row);
  }
  return ok;
}

bool CLangTable::LoadFolder(const QString& dir, QStringList* errors) {
  // Old rows go before the folder is examined, so a failed reload leaves no earlier texts behind.
  Clear();
  const QDir folder(dir);
  // Filtered here rather than with a name filter, which Qt turns into a
  // regular expression (compiled at every start for this alone).
  QStringList files;
  for (const QString& name : folder.entryList(QDir::Files | QDir::Readable, QDir::Name))
    if (name.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive)) files << name;
  if (files.isEmpty()) {
    AddError(errors, dir, 0, QStringLiteral("no text table (*.tsv) found"));
    return false;
  }
  bool ok = true;
  // LoadFile stands left of && so that later files are still read after one has failed.
  for (const QString& name : files) ok = LoadFile(folder.filePath(name), errors) && ok;
  return ok;
}

void CLangTable::Clear() {
  m_rows.clear();
}

// Tries the position as each language in turn: with a row 2239, position 2241 misses at 2241 and
// 2240, then finds texts[2] of 2239. The pointer leads into m_rows, so use it before the table
// changes.
const QString* CLangTable::Find(int position) const {
  // Rows never overlap: at most one of the three can hold the position.
  for (int lang = 0; lang < 3; ++lang) {
    const auto it = m_rows.constFind(position - lang);
    if (it != m_rows.cend()) return &it->texts[lang];
  }
  return nullptr;
}

QString FormatText(const QString& pattern, const QStringList& args, bool* countOk) {
  QString out;
  out.reserve(pattern.size() + 16 * args.size());
  int highest = 0;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    // A percent sign at the very end has nothing to introduce and is copied as is.
    if (c != u'%' || i + 1 >= pattern.size()) {
      out.append(c);
      continue;
    }
    const QChar next = pattern.at(i + 1);
    if (next == u'%') {
      out.append(u'%');
      ++i;
      continue;
    }
    if (!next.isDigit() || next == u'0') {
      out.append(c);
      continue;
    }
    int n = next.digitValue();
    qsizetype len = 2;
    // The second digit is taken whatever the number of arguments: "%12" with one argument stays
    // "%12" and does not become argument 1 followed by "2".
    if (i + 2 < pattern.size() && pattern.at(i + 2).isDigit()) {
      n = n * 10 + pattern.at(i + 2).digitValue();
      len = 3;
    }
    highest = std::max(highest, n);
    if (n <= args.size()) {
      out.append(args.at(n - 1));
    } else {
      out.append(pattern.mid(i, len));
    }
    // The loop's own ++i steps over the remaining character.
    i += len - 1;
  }
  // Gaps go unnoticed: "%2" alone with two arguments counts as a match.
  if (countOk) *countOk = highest == args.size();
  return out;
}
