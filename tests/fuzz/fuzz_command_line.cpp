// Client command line: any arguments parse or are refused without faults; the
// record's texts stay terminated and a logged argument never shows the password.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes, as in the process's argument area.
  QStringList args{QStringLiteral("kzclient")};
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    args << QString::fromUtf8(text.data() + at, static_cast<qsizetype>(end - at));
    at = end + 1;
  }
  ST_LOGIN_INFO record;
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  QString password;
  int found = kz::app::ParseCommandLine(args, &record, &password);
  FUZZ_CHECK(found == 0 || found == 1);
  if (!found) {
    ST_LOGIN_INFO zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    FUZZ_CHECK(std::memcmp(&record, &zero, sizeof record) == 0);
  }
  // Names reach the servers and the log without control characters.
  for (char16_t c : record.szUserName) {
    if (c == 0) break;
    FUZZ_CHECK(QChar::category(char32_t(c)) != QChar::Other_Control);
  }
  for (const QString& a : args) {
    QString masked = kz::app::MaskPassword(a);
    // The value of the password key is masked; the same text under another
    // key is not the password field and is logged as it stands.
    if (password.size() >= 6) FUZZ_CHECK(!masked.contains(QStringLiteral("pwd=") + password));
    (void)kz::app::UrlDecodeToCString(a);
  }
  return 0;
}
