/*
 * Cross-checks the rows of a language table against C++ sources, using a scan of brackets and
 * names instead of a real parser. CheckTextTable loads the table, compares the wordings and
 * matches the sources line by line with one pattern, then hands all sources together to
 * FindTextNumberUses. There CodeOnly blanks each text first, because the bracket matching in
 * CallablesIn and CallsIn would be misled by brackets inside literals. Knowledge of which
 * parameters carry text numbers then spreads from callee to caller until a pass adds nothing, and
 * only after that are literal arguments collected.
 */
#include "textcheck/TextCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "Common/LangText.h"

namespace {

// Used in the problem lines: {1, 2} gives "%1 %2", and an empty list gives "none" so that the
// message has no blank gap.
QString PlaceholderText(const QList<int>& list) {
  QStringList parts;
  for (int n : list) parts << QStringLiteral("%") + QString::number(n);
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(u' ');
}

// --- where the code takes text numbers ----------------------------------------

// The source with comments and the insides of string and character literals
// blanked (same length, line breaks kept), so that brackets and names inside
// them are not read as code.
QString CodeOnly(const QString& src) {
  QString out = src;
  const qsizetype n = src.size();
  // The loop header has no increment: each branch must move i past what it handled, or the scan
  // would hang.
  for (qsizetype i = 0; i < n;) {
    const QChar c = src.at(i);
    // At the last character this is a null QChar, so the two-character tests below fail without
    // reading past the end.
    const QChar next = i + 1 < n ? src.at(i + 1) : QChar();
    if (c == u'/' && next == u'/') {
      for (; i < n && src.at(i) != u'\n'; ++i) out[i] = u' ';
    } else if (c == u'/' && next == u'*') {
      for (; i < n && !(src.at(i) == u'*' && i + 1 < n && src.at(i + 1) == u'/'); ++i)
        if (src.at(i) != u'\n') out[i] = u' ';
      // Blanks the closing star and slash; the i < n test covers a comment that runs to the end of
      // the text.
      for (int k = 0; k < 2 && i < n; ++k, ++i) out[i] = u' ';
    } else if (c == u'R' && next == u'"' &&
               (i == 0 || !(src.at(i - 1).isLetterOrNumber() || src.at(i - 1) == u'_'))) {
      const qsizetype open = src.indexOf(u'(', i + 2);
      if (open < 0) break;
      // The delimiter belongs to the terminator: in R"x(a)b)x" it is )x", so the bracket after a
      // does not end the literal.
      const QString close = u')' + src.mid(i + 2, open - i - 2) + u'"';
      qsizetype end = src.indexOf(close, open);
      end = end < 0 ? n : end + close.size();
      // Starts after the opening quote and stops before the closing one, so both quotes survive
      // and only the delimiter, brackets and content go.
      for (qsizetype k = i + 2; k < end - 1 && k < n; ++k)
        if (src.at(k) != u'\n') out[k] = u' ';
      i = end;
    } else if (c == u'"' || (c == u'\'' && !(i > 0 && src.at(i - 1).isDigit()))) {
      // A digit separator (1'000) is not a character literal.
      for (++i; i < n && src.at(i) != c && src.at(i) != u'\n'; ++i) {
        // Takes the backslash and the character after it together, so an escaped quote does not
        // end the literal.
        if (src.at(i) == u'\\' && i + 1 < n) out[i++] = u' ';
        out[i] = u' ';
      }
      // Steps over the closing quote, which stays in the output. A string argument therefore
      // remains non-empty and can't pass for a number: "12" becomes two quotes around two spaces.
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

// The position of the bracket that closes the one at open, or -1.
qsizetype Closing(const QString& code, qsizetype open) {
  // The character at open must be one of the three opening brackets. Only that kind is counted:
  // for "(a[b(c)])" from 0 the depth goes 1, 2, 1, 0 and the result is 8.
  const QChar o = code.at(open);
  const QChar c = o == u'(' ? u')' : o == u'[' ? u']' : u'}';
  int depth = 0;
  for (qsizetype i = open; i < code.size(); ++i) {
    if (code.at(i) == o)
      ++depth;
    else if (code.at(i) == c && --depth == 0)
      return i;
  }
  return -1;
}

// A list split at its commas outside brackets (template brackets too, for
// parameter lists).
QStringList SplitTopLevel(QStringView list, bool angles) {
  QStringList parts;
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QChar c = list.at(i);
    if (c == u'(' || c == u'[' || c == u'{' || (angles && c == u'<'))
      ++depth;
    else if (c == u')' || c == u']' || c == u'}' || (angles && c == u'>'))
      --depth;
    else if (c == u',' && depth == 0) {
      parts << list.mid(start, i - start).trimmed().toString();
      start = i + 1;
    }
  }
  const QString last = list.mid(start).trimmed().toString();
  // An empty list gives no parts, but an empty part after a comma is kept so that positions still
  // match argument indexes.
  if (!last.isEmpty() || !parts.isEmpty()) parts << last;
  return parts;
}

bool IsIdentChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_';
}

// The identifier that ends just before position end (spaces skipped).
QString IdentBefore(const QString& code, qsizetype end, qsizetype* begin = nullptr) {
  qsizetype i = end;
  while (i > 0 && code.at(i - 1).isSpace()) --i;
  // Marks the end of the name before the loop below walks back to its start; if no identifier
  // character stands there, the result is empty.
  const qsizetype last = i;
  while (i > 0 && IsIdentChar(code.at(i - 1))) --i;
  if (begin) *begin = i;
  return code.mid(i, last - i);
}

// One call found in blanked code. The name carries no class or object prefix, at is the offset of
// the opening bracket, and args are trimmed source text in call order.
struct Call {
  QString name;
  qsizetype at = 0;
  QStringList args;
};

// Every call-like "name(args)" of a stretch of code.
std::vector<Call> CallsIn(const QString& code, qsizetype from, qsizetype to) {
  std::vector<Call> calls;
  // Resumes just after each opening bracket, not after the closing one, so calls nested in
  // arguments are listed too: f(g(1)) gives f and g.
  for (qsizetype i = code.indexOf(u'(', from); i >= 0 && i < to; i = code.indexOf(u'(', i + 1)) {
    const QString name = IdentBefore(code, i);
    if (name.isEmpty() || name.at(0).isDigit()) continue;
    const qsizetype close = Closing(code, i);
    if (close < 0) continue;
    // Angle brackets are not counted here, since in an argument < may be a comparison; counting it
    // would hide the commas that follow.
    calls.push_back({name, i, SplitTopLevel(QStringView(code).mid(i + 1, close - i - 1), false)});
  }
  return calls;
}

// A function or named lambda with a body. file indexes the list of sources, params keeps one entry
// per parameter, and bodyBegin and bodyEnd are the offsets of the braces.
struct Callable {
  QString name;
  int file = 0;
  bool local = false;  // a named lambda, known in its own file only
  QStringList params;
  qsizetype bodyBegin = 0;
  qsizetype bodyEnd = 0;
};

// The parameter's name, empty when it has none.
QString ParamName(QString param) {
  // Drops a default value first, so "int n = 0" is matched as "int n" and gives n.
  const qsizetype eq = param.indexOf(u'=');
  if (eq >= 0) param = param.left(eq);
  static const QRegularExpression named(QStringLiteral("[\\w>&*\\s]\\s*\\b([A-Za-z_]\\w*)\\s*$"));
  const auto m = named.match(param.trimmed());
  if (!m.hasMatch()) return {};
  // "int" alone is a type without a name.
  const QString name = m.captured(1);
  return param.trimmed() == name ? QString() : name;
}

// Definitions with a body: "name(params) qualifiers {" and "auto name = [..](params) {".
std::vector<Callable> CallablesIn(const QString& code, int file) {
  // Control statements such as "if (x) {" have the same shape as a definition and must be turned
  // away by name.
  static const QSet<QString> notNames = {QStringLiteral("if"),     QStringLiteral("for"),
                                         QStringLiteral("while"),  QStringLiteral("switch"),
                                         QStringLiteral("catch"),  QStringLiteral("return"),
                                         QStringLiteral("sizeof"), QStringLiteral("decltype")};
  static const QRegularExpression tail(QStringLiteral(
      "\\s*(?:(?:const|override|final|noexcept|mutable)\\s*)*(?:->\\s*[\\w:<>*&,\\s]+?)?\\s*\\{"));
  std::vector<Callable> out;
  for (qsizetype i = code.indexOf(u'('); i >= 0; i = code.indexOf(u'(', i + 1)) {
    const qsizetype close = Closing(code, i);
    if (close < 0) continue;
    // Anchored right after the closing bracket: without that, a plain call or declaration would
    // match the brace of some later block.
    const auto m = tail.match(code, close + 1, QRegularExpression::NormalMatch,
                              QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch()) continue;
    Callable c;
    c.file = file;
    qsizetype j = i;
    while (j > 0 && code.at(j - 1).isSpace()) --j;
    if (j > 0 && code.at(j - 1) == u']') {
      // A lambda counts when it is named: "name = [captures](...)".
      int depth = 0;
      // Walks back from the ] to its matching [, counting nested pairs in the captures, to reach
      // what stands before the lambda.
      qsizetype k = j - 1;
      for (; k >= 0; --k) {
        if (code.at(k) == u']')
          ++depth;
        else if (code.at(k) == u'[' && --depth == 0)
          break;
      }
      while (k > 0 && code.at(k - 1).isSpace()) --k;
      // A lambda passed straight as an argument has no name to call it by. Its body still lies
      // inside the enclosing function's range, so its calls are scanned there.
      if (k <= 0 || code.at(k - 1) != u'=') continue;
      c.name = IdentBefore(code, k - 1);
      c.local = true;
    } else {
      c.name = IdentBefore(code, i);
    }
    if (c.name.isEmpty() || c.name.at(0).isDigit() || notNames.contains(c.name)) continue;
    // Unnamed parameters are added as empty strings, which keeps the index in params equal to the
    // argument position.
    for (const QString& p : SplitTopLevel(QStringView(code).mid(i + 1, close - i - 1), true))
      c.params << ParamName(p);
    // The tail pattern ends with the opening brace, so the last matched character is where the
    // body starts.
    c.bodyBegin = m.capturedEnd() - 1;
    c.bodyEnd = Closing(code, c.bodyBegin);
    if (c.bodyEnd < 0) continue;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

std::map<int, QString> FindTextNumberUses(const std::vector<std::pair<QString, QString>>& sources) {
  std::vector<QString> code;
  std::vector<Callable> callables;
  for (const auto& [path, text] : sources) {
    code.push_back(CodeOnly(text));
    auto found = CallablesIn(code.back(), static_cast<int>(code.size() - 1));
    callables.insert(callables.end(), found.begin(), found.end());
  }
  // (file, name, argument index) taking a text number, file -1 for calls from
  // files that do not define that name themselves: a call reaches its own
  // file's function of that name first (overloads elsewhere take other
  // arguments), and a lambda's name holds in its own file only.
  using Key = std::tuple<int, QString, int>;
  // The starting points of the search: their first argument is a text number, while later ones,
  // such as the values for FormatLangText, are not.
  static const QSet<QString> base = {QStringLiteral("GetLangText"), QStringLiteral("FormatLangText"),
                                     QStringLiteral("LANG_ID")};
  std::vector<QSet<QString>> defined(code.size());
  for (const Callable& f : callables) defined[static_cast<std::size_t>(f.file)].insert(f.name);
  std::set<Key> takes;
  auto isText = [&](int file, const QString& name, int arg) {
    if (base.contains(name)) return arg == 0;
    const bool own = defined[static_cast<std::size_t>(file)].contains(name);
    return takes.count({own ? file : -1, name, arg}) != 0;
  };
  // Each definition's parameters and the calls that hand one on unchanged.
  struct Forward {
    std::size_t callable;
    int param;
    QString callee;
    int arg;
  };
  std::vector<Forward> forwards;
  for (std::size_t c = 0; c < callables.size(); ++c) {
    const Callable& f = callables[c];
    for (const Call& call : CallsIn(code[static_cast<std::size_t>(f.file)], f.bodyBegin, f.bodyEnd))
      for (int a = 0; a < call.args.size(); ++a) {
        // The argument must be exactly the parameter's name; an expression such as n + 1 is not a
        // hand-over.
        const int p = static_cast<int>(f.params.indexOf(call.args[a]));
        // Without the empty test, an empty argument would match an unnamed parameter.
        if (p >= 0 && !call.args[a].isEmpty()) forwards.push_back({c, p, call.name, a});
      }
  }
  // Repeats because a caller may be listed before its callee. If Warn(id) calls ShowNotice(id),
  // which calls GetLangText(id), ShowNotice is learned first and Warn perhaps only in the next
  // pass. It ends because the set only grows and the possible keys are finite.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Forward& fw : forwards) {
      const Callable& f = callables[fw.callable];
      if (!isText(f.file, fw.callee, fw.arg)) continue;
      grew |= takes.insert({f.file, f.name, fw.param}).second;
      // The -1 entry opens the name to other files; a lambda doesn't get one.
      if (!f.local) grew |= takes.insert({-1, f.name, fw.param}).second;
    }
  }
  static const QRegularExpression number(QStringLiteral("^\\d+$"));
  std::map<int, QString> used;
  for (std::size_t f = 0; f < code.size(); ++f) {
    for (const Call& call : CallsIn(code[f], 0, code[f].size())) {
      for (int a = 0; a < call.args.size(); ++a) {
        // Only plain decimal digits count, so a variable or an expression is passed over.
        if (!number.match(call.args[a]).hasMatch() || !isText(static_cast<int>(f), call.name, a)) continue;
        // Counts the line breaks before the opening bracket in the blanked text, so a call spread
        // over several lines is reported where its bracket stands.
        const int line = static_cast<int>(QStringView(code[f]).left(call.at).count(u'\n')) + 1;
        // emplace leaves an existing entry alone, so a number used repeatedly keeps its first
        // place in source order.
        used.emplace(call.args[a].toInt(), QStringLiteral("%1:%2").arg(sources[f].first).arg(line));
      }
    }
  }
  return used;
}

QStringList CheckTextTable(const QString& langDir, const QString& srcDir, int* rows, int* used) {
  QStringList problems;
  CLangTable table;
  table.LoadFolder(langDir, &problems);
  // The order must match the indexes of row.texts; entry 0 is the wording the other two are
  // compared with.
  const char* const languages[] = {"zh-CN", "en", "zh-TW"};
  for (const CLangTable::Row& row : table.Rows()) {
    const QList<int> first = CLangTable::Placeholders(row.texts[0]);
    for (int lang = 0; lang < 3; ++lang) {
      const QString where = QStringLiteral("%1:%2: text %3").arg(row.file).arg(row.line).arg(row.number);
      if (CLangTable::HasPrintfConversion(row.texts[lang]))
        problems << where + QStringLiteral(" (%1) has a printf conversion; use %1, %2 ...")
                                .arg(QLatin1String(languages[lang]));
      const QList<int> here = CLangTable::Placeholders(row.texts[lang]);
      if (lang > 0 && here != first)
        problems << where + QStringLiteral(": placeholders of %1 (%2) differ from zh-CN (%3)")
                                .arg(QLatin1String(languages[lang]), PlaceholderText(here),
                                     PlaceholderText(first));
    }
  }

  // Group 2 is the number: LoadString(title, 12) gives 12 after skipping the optional first
  // argument. The number must be followed by a comma or bracket, so GetLangText(12 + n) doesn't
  // match.
  static const QRegularExpression use(
      QStringLiteral("\\b(GetLangText|FormatLangText|LoadString|LANG_ID)\\s*\\(\\s*(?:[A-Za-z_][\\w.>-]*\\s*,"
                     "\\s*)?(\\d+)\\s*[,)]"));
  std::map<int, QString> usedAt;
  QDirIterator it(srcDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  // Kept until all files are read, since a function in one file may pass on a number given in
  // another.
  std::vector<std::pair<QString, QString>> sources;
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    sources.emplace_back(path, QString::fromUtf8(file.readAll()));
    const QStringList lines = sources.back().second.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
      for (auto m = use.globalMatch(lines[i]); m.hasNext();)
        usedAt.emplace(m.next().captured(2).toInt(), QStringLiteral("%1:%2").arg(path).arg(i + 1));
    }
  }
  // Numbers the line pattern already found keep their place; this adds those reached through other
  // functions or calls split across lines.
  for (const auto& [number, where] : FindTextNumberUses(sources)) usedAt.emplace(number, where);
  // The map is ordered by number, so missing rows are reported in ascending order, once per
  // number.
  for (const auto& [number, where] : usedAt) {
    if (!table.Rows().contains(number))
      problems << QStringLiteral("%1: text %2 has no row in the text table").arg(where).arg(number);
  }
  if (rows) *rows = static_cast<int>(table.Rows().size());
  // Counts distinct numbers, including those without a row.
  if (used) *used = static_cast<int>(usedAt.size());
  return problems;
}
