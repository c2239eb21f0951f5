// The table of user-visible texts. Every text has a number n; the table holds
// its Simplified Chinese wording at entry n, the English at n + 1 and the
// Traditional Chinese at n + 2, so the entry shown is n + language index.
//
// The table is read from every *.tsv file of one folder (resources/lang/ in
// the source, bin/lang/ at run time); see resources/lang/README.md for the
// format. This file needs only QtCore so that the text check can use it too.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

// Marks a text number kept in a table or constant so that the text check finds
// it: LANG_ID(2239) is just 2239. Direct calls GetLangText(2239) and
// FormatLangText(2239, ...) are found without it.
#define LANG_ID(n) (n)

// Longest text the table hands out (characters); longer entries are rejected.
constexpr int LANG_TEXT_MAX = 259;

class CLangTable {
 public:
  struct Row {
    int number = 0;
    QString texts[3];  // zh-CN, en, zh-TW
    QString file;
    int line = 0;
  };

  // Reads every *.tsv file of dir (sorted by name). Returns false when the
  // folder has no table or any row is malformed; the reasons are appended to
  // errors ("file:line: what"). Rows that are well-formed are kept even when
  // others fail, so the program still shows what it can.
  bool LoadFolder(const QString& dir, QStringList* errors = nullptr);
  // Reads one file's rows into the table (same error rules).
  bool LoadFile(const QString& path, QStringList* errors = nullptr);
  void Clear();

  bool IsLoaded() const { return !m_rows.isEmpty(); }
  // Entry at a table position (number + language index); null when missing.
  QString Entry(int position) const {
    const QString* text = Find(position);
    return text ? *text : QString();
  }
  bool HasEntry(int position) const { return Find(position) != nullptr; }
  const QHash<int, Row>& Rows() const { return m_rows; }

  // Placeholders (%1..%99) used by a text, as a sorted set of their numbers.
  static QList<int> Placeholders(const QString& text);
  // printf-style conversions (%d, %s, %ld, %u, %x ...) left in a text: the
  // table uses positional placeholders only.
  static bool HasPrintfConversion(const QString& text);
  // Undoes the file's escapes: \n, \t and \\.
  static QString Unescape(const QString& field, bool* ok = nullptr);

 private:
  // The text at a position, found through the row that owns it.
  const QString* Find(int position) const;

  // By number; each row owns the positions number .. number + 2, one per
  // language (no second copy of the texts by position).
  QHash<int, Row> m_rows;
};

// Replaces %1, %2 ... %99 in one pass by args[0], args[1] ... ; text inserted
// by an argument is never scanned again, so a name containing "%1" stays as it
// is. A placeholder without an argument stays unchanged; "%%" gives "%".
// countOk (optional) tells whether the text's highest placeholder equals the
// number of arguments.
QString FormatText(const QString& pattern, const QStringList& args, bool* countOk = nullptr);
