// The text check: the table against the text numbers the code uses. Built
// into the textcheck program and the table's tests, not into the client.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

// The text check: loads the table of langDir and scans the *.cpp and *.h files
// below srcDir for GetLangText(N), FormatLangText(N, ...), LoadString([out, ]N)
// and LANG_ID(N). Returns one line per problem: a malformed or overlapping
// row, wordings whose placeholders differ, a printf conversion, a number used
// in the code without a row. rows and used (optional) receive the counts.
// Text numbers are also found where they are handed to a function that
// passes that parameter on to GetLangText or FormatLangText, directly or
// through other such functions (ShowNotice(3157), a local tip(2419) lambda).
QStringList CheckTextTable(const QString& langDir, const QString& srcDir, int* rows = nullptr,
                           int* used = nullptr);

// The scan of the check: source files as (path, text); every text number
// literally written where the code takes a text number, with "path:line".
std::map<int, QString> FindTextNumberUses(const std::vector<std::pair<QString, QString>>& sources);
