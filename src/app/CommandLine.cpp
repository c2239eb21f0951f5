#include "app/CommandLine.h"

#include <climits>
#include <cstring>

#include "Common/Utility.h"
#include "platform/core/Log.h"
#include "platform/core/OutsideText.h"

namespace kz::app {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies text into a fixed field, cut to its width less the terminator; the
// rest of the field stays zero. A surrogate pair is never split.
template <std::size_t N>
void CopyField(char16_t (&field)[N], const QString& text) {
  std::memset(field, 0, sizeof(field));
  qsizetype n = std::min<qsizetype>(text.size(), static_cast<qsizetype>(N - 1));
  if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate()) --n;
  for (qsizetype i = 0; i < n; ++i) field[i] = text[i].unicode();
}

// Keys of the URL form.
struct Pairs {
  bool hasIp = false, hasSecret = false;
  QString ip, name, pwd, confid, type, secret;
};

// The key of a pair is its leading letters; one separator character follows.
void TakePair(const QString& pair, Pairs& out, bool decode) {
  qsizetype k = 0;
  while (k < pair.size() && pair[k].isLetter() && pair[k].unicode() < 128) ++k;
  const QString key = pair.left(k);
  QString value = k < pair.size() ? pair.mid(k + 1) : QString();
  if (decode) value = UrlDecodeToCString(value);
  if (key == QLatin1String("ip")) {
    if (!out.hasIp) out.ip = value;
    out.hasIp = true;
  } else if (key == QLatin1String("name")) {
    out.name = value;
  } else if (key == QLatin1String("pwd")) {
    out.pwd = value;
  } else if (key == QLatin1String("confid")) {
    out.confid = value;
  } else if (key == QLatin1String("type")) {
    out.type = value;
  } else if (key == QLatin1String("bSecret")) {
    out.secret = value;
    out.hasSecret = true;
  }
}

int ParseUrlForm(const QString& raw, ST_LOGIN_INFO* record, QString* password) {
  // A literal "&" separates the pairs: split first, then decode each value,
  // so that an encoded "&" (%26) stays inside its value. Without one the
  // launcher encoded the whole text: decode first.
  const bool splitFirst = raw.contains(QLatin1Char('&'));
  const QString text = splitFirst ? raw : UrlDecodeToCString(raw);
  LOG_DEBUG("命令行参数：%s", MaskPassword(raw).toUtf8().constData());
  const qsizetype ip = text.indexOf(QLatin1String("ip"));
  if (ip < 0) return 0;
  Pairs pairs;
  for (const QString& pair : text.mid(ip).split(QLatin1Char('&'))) TakePair(pair, pairs, splitFirst);
  if (StripControlChars(pairs.ip).isEmpty()) return 0;

  CopyField(record->szServer, StripControlChars(pairs.ip));
  CopyField(record->szUserName, StripControlChars(pairs.name));
  CopyField(record->szPassword, pairs.pwd);
  record->nMeetingNumber = static_cast<int>(LeadingNumber(pairs.confid));
  record->byLoginType = static_cast<BYTE>(LeadingNumber(pairs.type) & 0xFF);
  if (pairs.hasSecret && pairs.secret == QLatin1String("1/")) {
    // The secret form: the servers take this text as it is; the record keeps
    // no password.
    std::memset(record->szPassword, 0, sizeof(record->szPassword));
    *password = pairs.pwd;
  } else {
    password->clear();
  }
  return 1;
}

}  // namespace

QString Utf8ToCString(const QByteArray& text) {
  return QString::fromUtf8(text);
}

QString UrlDecodeToCString(const QString& text) {
  const QByteArray in = text.toUtf8();
  QByteArray out;
  out.reserve(in.size());
  const qsizetype n = in.size();
  for (qsizetype p = 0; p < n;) {
    if (in[p] == '%' && p + 2 < n) {
      const int hi = HexValue(in[p + 1]);
      const int lo = HexValue(in[p + 2]);
      if (hi >= 0 && lo >= 0) {
        out.append(static_cast<char>(hi * 16 + lo));
        p += 3;
        continue;
      }
    }
    out.append(in[p]);
    ++p;
  }
  return Utf8ToCString(out);
}

namespace {
// A decoded pair with its value masked when its key is the password's,
// whatever its case (the key may itself have been encoded).
QString MaskedPair(const QString& pair) {
  const qsizetype at = pair.indexOf(QLatin1String("pwd"), 0, Qt::CaseInsensitive);
  if (at < 0 || at + 3 >= pair.size()) return pair;
  return pair.left(at + 4) + QStringLiteral("***");
}
}  // namespace

QString MaskPassword(const QString& text) {
  // As the parser reads it: with a literal "&" the pairs are split first and
  // each decoded after (an encoded "&" stays inside its value, so it cannot
  // end the mask early); else the whole text is decoded first.
  const bool splitFirst = text.contains(QLatin1Char('&'));
  const QStringList pairs = (splitFirst ? text : UrlDecodeToCString(text)).split(QLatin1Char('&'));
  QStringList out;
  for (const QString& pair : pairs) out << MaskedPair(splitFirst ? UrlDecodeToCString(pair) : pair);
  return out.join(QLatin1Char('&'));
}

int ParseCommandLine(const QStringList& args, ST_LOGIN_INFO* record, QString* password) {
  if (record == nullptr || password == nullptr) return 0;
  if (args.size() == 2) return ParseUrlForm(args[1], record, password);
  // An empty address is no login data.
  if (args.size() < 5 || StripControlChars(args[1]).isEmpty()) return 0;
  CopyField(record->szServer, StripControlChars(args[1]));
  CopyField(record->szUserName, StripControlChars(args[2]));
  CopyField(record->szPassword, args[3]);
  record->nMeetingNumber = static_cast<int>(LeadingNumber(args[4]));
  record->byLoginType = args.size() >= 6 ? static_cast<BYTE>(LeadingNumber(args[5]) & 0xFF) : 0;
  password->clear();
  LOG_DEBUG("命令行参数：server=%s name=%s confid=%d type=%d", args[1].toUtf8().constData(),
            args[2].toUtf8().constData(), record->nMeetingNumber, record->byLoginType);
  return 1;
}

bool MeetingNumberIsDigits(const QStringList& args) {
  QString number;
  if (args.size() == 2) {
    // The URL form, encoded or not: the value of its confid key.
    const QString text = UrlDecodeToCString(args[1]);
    const qsizetype at = text.indexOf(QLatin1String("confid"));
    if (at < 0) return true;
    number = text.mid(at + 7).section(QLatin1Char('&'), 0, 0);
  } else if (args.size() >= 5) {
    number = args[4];
  }
  number = number.trimmed();
  for (QChar c : number)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

void ResolveServerAddress(ST_LOGIN_INFO* record) {
  if (record == nullptr) return;
  const QByteArray server = QString::fromUtf16(record->szServer).toUtf8();
  if (server.isEmpty() || IsIPAddress(server.constData()) || server.contains(';')) return;
  char address[128] = {};
  if (GetHostIP(server.constData(), address) == 0) return;
  CopyField(record->szServer, QString::fromLatin1(address));
}

void ClearArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr) std::memset(argv[i], 0, std::strlen(argv[i]));
  }
}

}  // namespace kz::app
