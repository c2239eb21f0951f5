// What the login window decides without painting: the checks of the login and
// join actions and the join record they build, the places of the input page's
// controls per mode and of the login window's tab buttons.
#pragma once

#include <QRect>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "views/EntryViews.h"

namespace kz::app {

// Modes of the login input page.
constexpr int LOGIN_MODE_ACCOUNT = 0;
constexpr int LOGIN_MODE_NUMBER = 1;
constexpr int LOGIN_MODE_NUMBER_TAB = 2;
constexpr int LOGIN_MODE_TRIAL = 5;

// Control ids of the login window and its input page.
enum LoginCtrl : int {
  IDC_LOGIN_NUMBER_TAB = 1004,
  IDC_LOGIN_ACCOUNT_TAB = 1012,
  IDC_LOGIN_SETTINGS = 1005,
  IDC_LOGIN_MINIMIZE = 1039,
  IDC_LOGIN_CLOSE = 1029,
  IDC_LOGIN_HOTLINE = 1226,
  IDC_INPUT_LOGO = 1241,
  IDC_INPUT_ACCOUNT_ICON = 1007,
  IDC_INPUT_ACCOUNT = 1000,
  IDC_INPUT_PASSWORD_ICON = 1008,
  IDC_INPUT_PASSWORD = 1001,
  IDC_INPUT_NICK_ICON = 1013,
  IDC_INPUT_NICKNAME = 1010,
  IDC_INPUT_NUMBER_ICON = 1014,
  IDC_INPUT_NUMBER = 1009,
  IDC_INPUT_MEETING_PASSWORD = 1016,
  IDC_INPUT_REMEMBER = 1242,
  IDC_INPUT_REMEMBER_LABEL = 1002,
  IDC_INPUT_LOGIN = 1003,
  IDC_INPUT_JOIN = 1011,
  IDC_INPUT_TRIAL = 1006,
  IDC_INPUT_BACK = 1015,
};

// What the user typed, as the page holds it.
struct LoginFields {
  QString account;
  QString password;
  QString nickname;
  QString number;
  QString meetingPassword;
};

// Outcome of a check: either a record to hand to the controller, or the
// message text and the field that gets the focus (0: the focus stays).
struct LoginCheck {
  bool ok = false;
  int textId = 0;
  int focusId = 0;
  ST_LOGIN_INFO record{};
};

// The account login (button 1003).
LoginCheck CheckAccountLogin(const LoginFields& fields, const QString& servers);
// The join by meeting number (modes 1, 2) or as a guest (mode 5); the number
// in fields is trimmed on return, as the page keeps it.
LoginCheck CheckJoin(LoginFields& fields, int mode, const QString& servers);

// A meeting number of decimal digits only that fits a signed 32-bit value;
// -1 otherwise.
long long ParseMeetingNumber(const QString& trimmed);

// Copies text into a UTF-16 field of capacity units, zero-filling the rest and
// keeping at most maxChars characters (never splitting a surrogate pair).
void CopyWideField(char16_t* field, int capacity, int maxChars, const QString& text);
template <std::size_t N>
void CopyWideField(char16_t (&field)[N], int maxChars, const QString& text) {
  CopyWideField(field, static_cast<int>(N), std::min<int>(maxChars, static_cast<int>(N) - 1), text);
}

// Where a control of the input page sits in a mode (unscaled); empty when it
// is hidden in that mode.
struct InputPlace {
  int id;
  QRect rect;
};
std::vector<InputPlace> InputLayout(int mode, bool selfLogo);
// The field that gets the focus in a mode.
int InputFocus(int mode);
// The background picture of the page in a mode.
int InputBackground(int mode);

// The visible tab button of the login window and its place (unscaled); id 0
// when neither tab shows (guest mode).
struct TabPlace {
  int id;
  QRect rect;
};
TabPlace LoginTab(int mode, int language);

}  // namespace kz::app
