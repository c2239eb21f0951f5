/*
 * Checks what the user typed for a login or a join and turns it into the record for the
 * controller, and gives the input page its layout, focus and background for each mode. The checks
 * run in a fixed order and the first failure decides the message and the focused field. The
 * functions keep no state, so the same input gives the same answer.
 */
#include "app/LoginLogic.h"

#include <cstring>
#include <limits>

#include "Common/StringConvert.h"

namespace kz::app {

namespace {

// Longest texts the record keeps: a name of 62 and a password of 30
// characters, each followed by its terminator.
constexpr int kRecordNameChars = 62;
constexpr int kRecordPasswordChars = 30;
// Nicknames are refused from this length on.
constexpr int kNicknameLimit = 32;

// ok stays false and the record stays zeroed; focus id 0 is used where no field is to blame, as
// with missing servers.
LoginCheck Refuse(int textId, int focusId) {
  LoginCheck c;
  c.textId = textId;
  c.focusId = focusId;
  return c;
}

}  // namespace

// Lengths count UTF-16 units. With maxChars 3 and a text of two letters and an emoji (4 units),
// the cut falls after the emoji's first half, so n drops from 3 to 2. maxChars must be below
// capacity, which the array overload ensures.
void CopyWideField(char16_t* field, int capacity, int maxChars, const QString& text) {
  int n = std::min<int>(text.size(), maxChars);
  if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
  // Clearing the whole field supplies the terminator and leaves nothing of an earlier, longer text
  // behind.
  std::memset(field, 0, sizeof(char16_t) * capacity);
  std::memcpy(field, text.utf16(), sizeof(char16_t) * n);
}

// Twelve digits fit easily in a long long, so the sum cannot overflow before the range check.
// "007" gives 7, "2147483647" is accepted and "2147483648" gives -1.
long long ParseMeetingNumber(const QString& trimmed) {
  if (trimmed.isEmpty() || trimmed.size() > 12) return -1;
  long long value = 0;
  for (QChar c : trimmed) {
    // Only the ASCII digits pass; a sign, an inner space or a full-width digit refuses the whole
    // text.
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value > std::numeric_limits<int>::max() ? -1 : value;
}

LoginCheck CheckAccountLogin(const LoginFields& fields, const QString& servers) {
  if (servers.isEmpty()) return Refuse(2380, 0);
  if (fields.account.isEmpty()) return Refuse(49, IDC_INPUT_ACCOUNT);
  if (fields.password.isEmpty()) return Refuse(1753, IDC_INPUT_PASSWORD);
  LoginCheck c;
  c.ok = true;
  c.record.byLoginType = LOGIN_MODE_ACCOUNT;
  CopyWideField(c.record.szUserName, kRecordNameChars, fields.account);
  CopyWideField(c.record.szPassword, kRecordPasswordChars, fields.password);
  return c;
}

LoginCheck CheckJoin(LoginFields& fields, int mode, const QString& servers) {
  if (servers.isEmpty()) return Refuse(2380, 0);
  if (fields.nickname.isEmpty()) return Refuse(2383, IDC_INPUT_NICKNAME);
  // The length is in UTF-16 units: 31 pass, 32 are refused.
  if (fields.nickname.size() >= kNicknameLimit) return Refuse(1750, IDC_INPUT_NICKNAME);
  // The name travels in GBK: a character it cannot hold would reach everybody
  // as '?', so the user is told instead.
  if (!FitsGBK(fields.nickname)) return Refuse(5681, IDC_INPUT_NICKNAME);
  LoginCheck c;
  if (mode != LOGIN_MODE_TRIAL) {
    if (fields.number.isEmpty()) return Refuse(3205, IDC_INPUT_NUMBER);
    // The trimmed number goes back to the caller even when the join is refused below. A number of
    // spaces only passes the empty check above, becomes empty here and is refused as invalid.
    fields.number = fields.number.trimmed();
    const long long number = ParseMeetingNumber(fields.number);
    if (number < 0) return Refuse(3103, IDC_INPUT_NUMBER);
    c.record.nMeetingNumber = static_cast<int>(number);
    CopyWideField(c.record.szPassword, kRecordPasswordChars, fields.meetingPassword);
    // Without a password the join is always sent as mode 1; with one, the caller's mode is kept,
    // so mode 2 stays 2.
    c.record.byLoginType =
        static_cast<BYTE>(fields.meetingPassword.isEmpty() ? LOGIN_MODE_NUMBER : mode);
  } else {
    c.record.byLoginType = LOGIN_TYPE_GUEST;
  }
  CopyWideField(c.record.szUserName, kRecordNameChars, fields.nickname);
  c.ok = true;
  return c;
}

// A control that is not in the returned list is hidden in that mode, so a new control has to be
// added to each mode that shows it.
std::vector<InputPlace> InputLayout(int mode, bool selfLogo) {
  if (mode == LOGIN_MODE_NUMBER || mode == LOGIN_MODE_NUMBER_TAB) {
    return {{IDC_INPUT_PASSWORD_ICON, {27, 182, 14, 15}}, {IDC_INPUT_NICK_ICON, {27, 85, 14, 15}},
            {IDC_INPUT_NICKNAME, {62, 82, 220, 24}},      {IDC_INPUT_NUMBER_ICON, {27, 132, 14, 15}},
            {IDC_INPUT_NUMBER, {62, 129, 220, 24}},       {IDC_INPUT_MEETING_PASSWORD, {62, 179, 220, 24}},
            {IDC_INPUT_JOIN, {13, 225, 273, 45}}};
  }
  if (mode == LOGIN_MODE_TRIAL) {
    return {{IDC_INPUT_NICK_ICON, {27, 100, 14, 15}},
            {IDC_INPUT_NICKNAME, {62, 97, 220, 24}},
            {IDC_INPUT_JOIN, {13, 200, 273, 45}},
            {IDC_INPUT_BACK, {13, 158, 60, 17}}};
  }
  std::vector<InputPlace> places{{IDC_INPUT_ACCOUNT_ICON, {27, 85, 14, 15}},
                                 {IDC_INPUT_ACCOUNT, {62, 82, 220, 24}},
                                 {IDC_INPUT_PASSWORD_ICON, {27, 141, 15, 16}},
                                 {IDC_INPUT_PASSWORD, {62, 138, 220, 24}},
                                 {IDC_INPUT_REMEMBER, {13, 188, 15, 16}},
                                 {IDC_INPUT_REMEMBER_LABEL, {35, 187, 138, 17}},
                                 {IDC_INPUT_LOGIN, {13, 225, 273, 45}}};
  if (!selfLogo) places.push_back({IDC_INPUT_TRIAL, {223, 187, 61, 20}});
  return places;
}

int InputFocus(int mode) {
  if (mode == LOGIN_MODE_NUMBER || mode == LOGIN_MODE_NUMBER_TAB || mode == LOGIN_MODE_TRIAL) {
    return IDC_INPUT_NICKNAME;
  }
  return IDC_INPUT_ACCOUNT;
}

int InputBackground(int mode) {
  if (mode == LOGIN_MODE_NUMBER || mode == LOGIN_MODE_NUMBER_TAB) return 914;
  if (mode == LOGIN_MODE_TRIAL) return 912;
  return 594;
}

// Offers the way to the other page: the account tab in the number modes, the number tab otherwise.
// The English buttons are wider about the same centre: 417 + 60 and 437 + 40 both give 477.
TabPlace LoginTab(int mode, int language) {
  const bool english = language == 1;
  if (mode == LOGIN_MODE_TRIAL) return {0, {}};
  if (mode == LOGIN_MODE_NUMBER || mode == LOGIN_MODE_NUMBER_TAB) {
    return {IDC_LOGIN_ACCOUNT_TAB, english ? QRect(417, 406, 120, 21) : QRect(437, 406, 80, 21)};
  }
  return {IDC_LOGIN_NUMBER_TAB, english ? QRect(422, 406, 120, 21) : QRect(432, 406, 100, 21)};
}

}  // namespace kz::app
