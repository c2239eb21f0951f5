// The login window and the meeting-room list: the checks of the login and
// join actions, remembered logins, the room model, the windows driven as a
// user drives them, and the whole road against the real meeting-service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <atomic>
#include <functional>

#include "Common/ConfigManger.h"
#include "EntryFakes.h"
#include "app/DlgConfList.h"
#include "app/DlgConfListChild.h"
#include "app/DlgLogin.h"
#include "app/DlgLoginInput.h"
#include "app/DlgNetSet.h"
#include "app/JoinConfHander.h"
#include "app/LoginLogic.h"
#include "app/LoginStore.h"
#include "app/RoomListModel.h"
#include "conference/MainFrame.h"
#include "platform/core/Profile.h"
#include "service/MeetingService.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/StaticImage.h"
#include "ui/TransparentStatic.h"

using namespace kz::app;
using fakes::WaitFor;

namespace {

// What a user's keyboard and mouse do.
void KeyClick(QWidget* w, int key, const QString& text = QString()) {
  // sendEvent delivers synchronously, so the widget's handlers have run when this helper returns
  // and the events can live on the stack. What a handler puts off with a timer still needs the
  // event loop afterwards.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}
// Qt names letter keys by their capitals, so 'a' is sent as key 0x41 with the text "a"; the edit
// takes the text. The loop goes by UTF-16 units, so a character outside the basic plane would
// arrive as two halves.
void KeyClicks(QWidget* w, const QString& text) {
  for (QChar c : text) KeyClick(w, c.toUpper().unicode(), QString(c));
}
// pt is in the widget's own coordinates. The held-buttons argument describes the state after the
// event: the left button for the press, none for the release, though both name the left button as
// their cause.
void MouseClick(QWidget* w, QPoint pt) {
  const QPointF local(pt);
  const QPointF global = w->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Reads up to the first zero, so the field must be terminated. The length of the result is
// therefore also a measure of where the terminator stands.
QString Wide(const char16_t* s) {
  return QString::fromUtf16(s);
}

// A controller that records what the windows ask of it.
struct FakeController : kz::views::IEntryController {
  // Answers still queued when a test ends die with the controller, not in the next test.
  QObject guard;
  // Calls in the order they came, with the arguments that matter written into the text.
  // ConnectDataServer, ShowConfListAgain, SetMonitor and the getters leave no entry, so an empty
  // list says nothing about those.
  QStringList calls;
  ST_LOGIN_INFO record{};
  // The answers handed to the windows. A test that wants a failure changes them before the click:
  // 0 for the connection brings up the failure box, and the -1 preset for entering a room makes
  // the entry fail.
  int connectResult = 1;
  int listResult = 1;
  int enterResult = -1;
  // FindRoom returns pointers into this vector, so it must be filled before the windows ask and
  // left alone while they may hold a room.
  std::vector<ST_CONF_ROOM> rooms;
  QScreen* screen = nullptr;

  // Keeps a copy of the record, so a test can read the submitted fields after the window has moved
  // on to the next step. The third argument is dropped.
  void SetParam(int cl, const ST_LOGIN_INFO& r, const QString&) override {
    record = r;
    calls << QStringLiteral("SetParam(%1)").arg(cl);
  }
  int ConnectDataServer(const QString&, int) override { return connectResult; }
  // Answers from a zero timer, so the caller gets control back before done runs, and nothing
  // arrives until events are processed. The result is captured at the call; changing connectResult
  // later does not alter an answer already queued.
  void ConnectDataServerAsync(const QString& servers, int port, std::function<void(int)> done) override {
    calls << QStringLiteral("Connect(%1,%2)").arg(servers).arg(port);
    QTimer::singleShot(0, &guard, [done, r = connectResult] { done(r); });
  }
  void ShowConfListDlg(std::function<void(int)> done) override {
    calls << "ShowConfListDlg";
    QTimer::singleShot(0, &guard, [done, r = listResult] { done(r); });
  }
  // The room number is compared as an int, the type the windows pass. An unknown number gives
  // null.
  const ST_CONF_ROOM* FindRoom(int number) override {
    calls << QStringLiteral("FindRoom(%1)").arg(number);
    for (auto& r : rooms)
      if (static_cast<int>(r.dwRoomID) == number) return &r;
    return nullptr;
  }
  void EnterRoom(std::function<void(int)> done) override {
    calls << "EnterRoom";
    QTimer::singleShot(0, &guard, [done, r = enterResult] { done(r); });
  }
  void LogoutToLogin() override { calls << "Logout"; }
  void ShowConfListAgain() override {}
  void CloseStartup() override { calls << "CloseStartup"; }
  void SetMonitor(QScreen* s) override { screen = s; }
  QScreen* GetMonitor() const override { return screen; }
  const ST_LOGIN_INFO& GetLoginInfo() const override { return record; }
  bool IsBusy() const override { return false; }
};

// The record starts as zeros and strncpy copies at most one byte less than the field holds, so a
// name that is too long is cut and still terminated. The name is taken as raw bytes; the contact
// sheet passes GBK.
ST_CONF_ROOM MakeRoom(DWORD number, const char* name, WORD capacity, WORD online) {
  ST_CONF_ROOM r{};
  r.dwRoomID = number;
  std::strncpy(r.szRoomName, name, sizeof r.szRoomName - 1);
  r.wCapacity = capacity;
  r.wOnline = online;
  return r;
}

// Writes to the client's own ini file, which the whole test program shares, not to a test's
// temporary directory. The fixture and the rig below therefore call it again with an empty string
// when they are done.
void WriteServers(const QString& servers) {
  const QString ini = g_ConfigManger.GetClientIniPath();
  kz::profile::WriteString(ini, "login", "ServerType", "1");
  kz::profile::WriteString(ini, "login", "serverself", servers);
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks of the actions and the join record.

TEST(LoginChecks, AccountAndJoinTable) {
  // A text of 0 means the check passes; otherwise it is the number of the message, and focus is
  // the control to go to, 0 for none. type and number are compared only for rows that pass.
  struct Case {
    const char* what;
    int mode;  // -1: account login
    LoginFields fields;
    QString servers;
    int text;
    int focus;
    BYTE type;
    int number;
  };
  const QString s = QStringLiteral("127.0.0.1");
  const QString emoji = QString::fromUtf8("bob \xF0\x9F\x98\x80");
  const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  const QString chinese = QString::fromUtf8("\xE5\xBC\xA0\xE4\xB8\x89");
  const Case cases[] = {
      {"no server", -1, {"a", "p", "", "", ""}, "", 2380, 0, 0, 0},
      {"no account", -1, {"", "p", "", "", ""}, s, 49, IDC_INPUT_ACCOUNT, 0, 0},
      {"no password", -1, {"a", "", "", "", ""}, s, 1753, IDC_INPUT_PASSWORD, 0, 0},
      {"account login", -1, {"alice", "pw", "", "", ""}, s, 0, 0, 0, 0},
      {"join: no server", 2, {"", "", "n", "1", ""}, "", 2380, 0, 0, 0},
      {"join: no nickname", 2, {"", "", "", "1", ""}, s, 2383, IDC_INPUT_NICKNAME, 0, 0},
      {"join: nickname of 32", 2, {"", "", QString(32, 'x'), "1", ""}, s, 1750, IDC_INPUT_NICKNAME, 0, 0},
      {"join: nickname of 31", 2, {"", "", QString(31, 'x'), "7", ""}, s, 0, 0, 1, 7},
      {"join: no number", 2, {"", "", "n", "", ""}, s, 3205, IDC_INPUT_NUMBER, 0, 0},
      {"join: letter in number", 2, {"", "", "n", "12a4", ""}, s, 3103, IDC_INPUT_NUMBER, 0, 0},
      {"join: beyond int32", 2, {"", "", "n", "2147483648", ""}, s, 3103, IDC_INPUT_NUMBER, 0, 0},
      {"join: int32 max", 2, {"", "", "n", "2147483647", ""}, s, 0, 0, 1, 2147483647},
      {"join: blanks around the number", 2, {"", "", "n", "  123 ", ""}, s, 0, 0, 1, 123},
      {"join with meeting password from the tab", 2, {"", "", "n", "5", "pw"}, s, 0, 0, 2, 5},
      {"join with meeting password, mode 1", 1, {"", "", "n", "5", "pw"}, s, 0, 0, 1, 5},
      {"guest needs only a nickname", 5, {"", "", "guest", "", ""}, s, 0, 0, 5, 0},
      // The name travels in GBK: what it cannot hold is refused, not changed.
      {"join: emoji in the nickname", 2, {"", "", emoji, "1", ""}, s, 5681, IDC_INPUT_NICKNAME, 0, 0},
      {"guest: Hebrew nickname", 5, {"", "", hebrew, "", ""}, s, 5681, IDC_INPUT_NICKNAME, 0, 0},
      {"join: Chinese nickname", 2, {"", "", chinese, "3", ""}, s, 0, 0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoginFields f = c.fields;
    // The same fields can give different records by mode: with number 5 and password "pw", mode 2
    // expects login type 2 while mode 1 keeps type 1.
    const LoginCheck r = c.mode < 0 ? CheckAccountLogin(f, c.servers) : CheckJoin(f, c.mode, c.servers);
    EXPECT_EQ(r.ok, c.text == 0);
    EXPECT_EQ(r.textId, c.text);
    EXPECT_EQ(r.focusId, c.focus);
    // A refused check has no record worth reading, so the comparisons below apply to accepted rows
    // alone.
    if (!r.ok) continue;
    EXPECT_EQ(r.record.byLoginType, c.type);
    EXPECT_EQ(r.record.nMeetingNumber, c.number);
    EXPECT_EQ(Wide(r.record.szUserName), c.mode < 0 ? f.account : f.nickname);
    // A guest's record carries no password at all; the other joins carry the meeting password and
    // an account login the account's.
    EXPECT_EQ(Wide(r.record.szPassword), c.mode < 0 ? f.password : c.mode == 5 ? QString() : f.meetingPassword);
    // The check takes the server text only to see that one is set; it must not end up in the
    // record.
    EXPECT_EQ(r.record.szServer[0], 0);
  }
}

// Both fields are first filled with a non-zero pattern, so a missing terminator shows as leftover
// text instead of being hidden by zeros that were there before.
TEST(LoginChecks, RecordFieldsAreCutAndTerminated) {
  ST_LOGIN_INFO r{};
  std::fill(std::begin(r.szUserName), std::end(r.szUserName), u'\xABAB');
  std::fill(std::begin(r.szPassword), std::end(r.szPassword), u'\xABAB');
  // 80 characters with a limit of 62 leave 62. Element 63 lies beyond the terminator and held the
  // pattern, so its zero shows that the rest of the field is cleared as well.
  CopyWideField(r.szUserName, 62, QString(80, 'n'));
  EXPECT_EQ(Wide(r.szUserName).size(), 62);
  EXPECT_EQ(r.szUserName[63], 0);
  // A surrogate pair is never split at the cut.
  QString s = QString(29, 'a') + QString::fromUtf8("😀") + "b";
  // The text has 29 letters, two units for the emoji and one more letter, 32 in all. A cut at 30
  // would fall between the emoji's halves, so the whole pair goes and 29 units remain.
  CopyWideField(r.szPassword, 30, s);
  EXPECT_EQ(Wide(r.szPassword), QString(29, 'a'));
  EXPECT_EQ(r.szPassword[31], 0);
}

TEST(LoginChecks, LayoutsPerMode) {
  // The ids are sorted, so two layouts compare equal when they hold the same controls, whatever
  // order they are listed in.
  auto ids = [](int mode, bool self) {
    QList<int> out;
    for (const InputPlace& p : InputLayout(mode, self)) out << p.id;
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_TRUE(ids(0, false).contains(IDC_INPUT_TRIAL));
  EXPECT_FALSE(ids(0, true).contains(IDC_INPUT_TRIAL));
  EXPECT_EQ(ids(1, false), ids(2, false));
  EXPECT_FALSE(ids(5, false).contains(IDC_INPUT_NUMBER));
  EXPECT_TRUE(ids(5, false).contains(IDC_INPUT_BACK));
  EXPECT_EQ(ids(7, false), ids(0, false));  // unknown modes lay out as account login
  EXPECT_EQ(InputFocus(0), IDC_INPUT_ACCOUNT);
  EXPECT_EQ(InputFocus(2), IDC_INPUT_NICKNAME);
  // The tab: wider and further left in English, none for guests.
  EXPECT_EQ(LoginTab(0, 0).rect, QRect(432, 406, 100, 21));
  // The English tab is 20 pixels wider and starts 10 further left, so both versions stay centred
  // on x = 482.
  EXPECT_EQ(LoginTab(0, 1).rect, QRect(422, 406, 120, 21));
  EXPECT_EQ(LoginTab(2, 2).id, IDC_LOGIN_ACCOUNT_TAB);
  EXPECT_EQ(LoginTab(2, 1).rect, QRect(417, 406, 120, 21));
  EXPECT_EQ(LoginTab(5, 0).id, 0);
}

// ---------------------------------------------------------------------------
// Remembered logins.

namespace {
// Waits until the jobs posted to the login store's worker so far have run and
// their answers to the GUI thread have been delivered.
void Settle() {
  // The marker goes in behind the jobs already posted, so once it has run they have too. The flag
  // is atomic because the worker sets it while this thread reads it. The final processEvents is
  // needed because the worker's answers wait in the GUI thread's queue. A timeout ends this helper
  // but not the calling test, which goes on with the failure recorded.
  std::atomic<bool> done{false};
  CLoginStore::Post([&done] { done = true; });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 15000));
  QApplication::processEvents();
}
}  // namespace

TEST(LoginStoreTest, RememberedPasswordIsSealed) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Client.ini");
  const QString key = dir.filePath("login.key");
  CLoginStore store(ini, key);
  store.SaveLogin("alice", "s3cret-Pass", true);
  // The number is saved with blanks around it and must still load as 123.
  store.SaveJoin("Bob", "room-pw", " 123 ", true);

  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_FALSE(text.contains("s3cret")) << text.constData();
  EXPECT_FALSE(text.contains("room-pw"));
  // Base64 can be turned back without any key, so finding the password in that form would be as
  // bad as finding it in clear.
  EXPECT_FALSE(text.contains(QByteArray("s3cret-Pass").toBase64()));
  EXPECT_TRUE(kz::profile::ReadString(ini, "login", "Password").startsWith("kf1:"));
  EXPECT_EQ(QFile(key).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  const CLoginStore::Values v = store.Load();
  EXPECT_EQ(v.remember, 1);
  EXPECT_EQ(v.user, "alice");
  EXPECT_EQ(v.password, "s3cret-Pass");
  EXPECT_EQ(v.nickname, "Bob");
  EXPECT_EQ(v.meetingPassword, "room-pw");
  EXPECT_EQ(v.meetingNumber, 123);
  // The GUI thread's read leaves the passwords out.
  EXPECT_EQ(store.Load(false).password, QString());
  EXPECT_EQ(store.Load(false).user, "alice");

  // Another user's key (or a changed value) restores nothing.
  CLoginStore other(ini, dir.filePath("other.key"));
  // The sealed text is thrown away; what counts is that the second store has used its own key file
  // before it meets a value sealed with the first one.
  other.Seal("x");
  EXPECT_EQ(other.Load().password, QString());
  // The prefix takes positions 0 to 3, so index 10 is the seventh character of the sealed part.
  // The form is still recognised, and the refusal has to come from the content. Choosing between A
  // and B makes sure that the character really changes.
  QString stored = kz::profile::ReadString(ini, "login", "Password");
  // A character inside the text (the last ones may carry only padding bits).
  stored[10] = stored[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(store.Open(stored), QString());
}

TEST(LoginStoreTest, StoredFormsAreToldApart) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Client.ini");
  const CLoginStore store(ini, dir.filePath("login.key"));
  const QString sealed = store.Seal("pw");
  ASSERT_TRUE(sealed.startsWith("kf1:"));
  const QString desktopItem = "ss1:" + QString(32, 'a');
  // An empty password is the expected result for a form that must not be opened. The "later form"
  // row keeps the valid sealed part and alters the prefix alone, so it is the prefix that decides
  // there.
  const struct {
    const char* name;
    QString stored;
    QString password;
  } cases[] = {
      {"sealed with the key file", sealed, "pw"},
      // The key-file store never reaches into the desktop store.
      {"an item of the desktop store", desktopItem, ""},
      {"a later form", "kf2:" + sealed.mid(4), ""},
      {"Base64 of the password", QString::fromLatin1(QByteArray("pw").toBase64()), ""},
      {"clear text", "pw", ""},
      {"cut short", sealed.left(12), ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row overwrites the same key, so a value that is refused cannot be covered up by the one
    // before it.
    kz::profile::WriteString(ini, "login", "Password", c.stored);
    EXPECT_EQ(store.Load().password, c.password);
  }
  // The client's store opens key-file values too, here on the GUI thread,
  // where it does not ask the desktop store.
  const CLoginStore client(ini, dir.filePath("login.key"), CLoginStore::Secrets::DesktopFirst);
  kz::profile::WriteString(ini, "login", "Password", sealed);
  EXPECT_EQ(client.Load().password, "pw");
}

// The GUI thread learns from the names' read whether a password is kept at
// all (the page starts the store's worker only then), never the password.
TEST(LoginStoreTest, TheNamesReadTellsWhetherAPasswordIsKept) {
  // Values such as "kf1:x" need not open to count as kept: the names' read goes by a value being
  // present, and either of the two passwords is enough.
  const struct {
    const char* name;
    QString password, meetingPassword;
    bool kept;
  } cases[] = {
      {"none", "", "", false},
      {"the account password", "kf1:x", "", true},
      {"only the meeting password", "", "ss1:" + QString(32, 'a'), true},
      {"a form this version does not read", "kf9:x", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString ini = dir.filePath("Client.ini");
    kz::profile::WriteString(ini, "login", "User", "alice");
    kz::profile::WriteString(ini, "login", "Password", c.password);
    kz::profile::WriteString(ini, "login", "confpwd", c.meetingPassword);
    const CLoginStore::Values v = CLoginStore(ini, dir.filePath("login.key")).Load(false);
    EXPECT_EQ(v.passwordKept, c.kept);
    EXPECT_EQ(v.password, QString());
    EXPECT_EQ(v.meetingPassword, QString());
  }
}

TEST(LoginStoreTest, WhatEachSaveWrites) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Client.ini");
  CLoginStore store(ini, dir.filePath("login.key"));
  // Not remembering still saves the account, cut from 70 to 63 characters, but leaves the password
  // empty and sets the flag to 0.
  store.SaveLogin(QString(70, 'u'), "pw", false);
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "Password"), QString());
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "ReservePWS"), "0");
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "User"), QString(63, 'u'));
  // 32 characters and more are not remembered; the login goes on.
  store.SaveLogin("u", QString(32, 'p'), true);
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "Password"), QString());
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "ReservePWS"), "1");
  // A join leaves the account keys alone.
  store.SaveJoin("n", "", "42", false);
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "User"), "u");
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "confID"), "42");
  EXPECT_EQ(store.Load().meetingNumber, 42);
}

TEST(LoginStoreTest, PageFillsRememberedPasswordsWhenTheyArrive) {
  const struct {
    const char* name;
    // Runs between the page's creation and the arrival of the passwords. Each password belongs to
    // a name: a changed account drops the account password but not the meeting password, and a
    // changed nickname does the opposite. Text already typed wins over the remembered one.
    std::function<void(CDlgLoginInput&)> meanwhile;
    QString password;
    QString meetingPassword;
  } cases[] = {
      {"untouched", [](CDlgLoginInput&) {}, "pw1", "mpw"},
      {"password typed meanwhile", [](CDlgLoginInput& p) { p.Edit(IDC_INPUT_PASSWORD)->setText("typed"); }, "typed",
       "mpw"},
      {"another account", [](CDlgLoginInput& p) { p.Edit(IDC_INPUT_ACCOUNT)->setText("carol"); }, "", "mpw"},
      {"another nickname", [](CDlgLoginInput& p) { p.Edit(IDC_INPUT_NICKNAME)->setText("Eve"); }, "pw1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const CLoginStore store(dir.filePath("Client.ini"), dir.filePath("login.key"));
    store.SaveLogin("alice", "pw1", true);
    store.SaveJoin("Bob", "mpw", "7", true);
    CDlgLoginInput page(nullptr, store);
    // The names are there at once; the passwords come from the worker.
    EXPECT_EQ(page.Edit(IDC_INPUT_ACCOUNT)->text(), "alice");
    EXPECT_EQ(page.Edit(IDC_INPUT_NUMBER)->text(), "7");
    EXPECT_EQ(page.Edit(IDC_INPUT_PASSWORD)->text(), QString());
    // No events have been processed since the page was built, so the worker's answer cannot have
    // been delivered yet. That makes this edit reliably earlier than the fill.
    c.meanwhile(page);
    Settle();
    EXPECT_EQ(page.Edit(IDC_INPUT_PASSWORD)->text(), c.password);
    EXPECT_EQ(page.Edit(IDC_INPUT_MEETING_PASSWORD)->text(), c.meetingPassword);
  }
  // A page gone before its passwords arrive is not touched.
  QTemporaryDir dir;
  const CLoginStore store(dir.filePath("Client.ini"), dir.filePath("login.key"));
  store.SaveLogin("alice", "pw1", true);
  // The page is deleted while its request may still be on the way. There is nothing to compare
  // afterwards; the case passes if delivering the answer does no harm.
  delete new CDlgLoginInput(nullptr, store);
  Settle();
}

// ---------------------------------------------------------------------------
// Room model.

namespace {
// The room at index i has number 1000 + i, so an expected row can be worked out from a number and
// the other way round.
std::vector<CRoomListModel::Room> Rooms(int n) {
  std::vector<CRoomListModel::Room> rooms;
  for (int i = 0; i < n; ++i) rooms.push_back({1000 + i, QStringLiteral("Room %1").arg(i), 10, i % 10});
  return rooms;
}
}  // namespace

TEST(RoomModel, Search) {
  CRoomListModel m;
  // Shown() gives places in this list, not room numbers: "BETA" finds rooms 8 and 9, which stand
  // at places 2 and 3.
  m.SetRooms({{123, "Alpha"}, {7, "room 123"}, {8, "Beta team"}, {9, "beta"}, {10, "Gamma"}});
  struct Case {
    QString text;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {"123", {0, 1}},          // the number and a name holding the digits
      {" 123 ", {0}},           // blanks: the number still matches, names need the blanks
      {"BETA", {2, 3}},         // ASCII letters in any case
      {"a t", {2}},             // the text with its blank
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    m.Search(c.text);
    EXPECT_EQ(m.Shown(), c.shown) << c.text.toStdString();
  }
  m.ShowAll();
  EXPECT_EQ(m.Shown().size(), 5u);
  // Numbers are padded with zeros to eight digits, and the count puts the capacity before those
  // online.
  EXPECT_EQ(CRoomListModel::NumberText(123), "00000123");
  EXPECT_EQ(CRoomListModel::CountText(10, 3), "10/3");
}

TEST(RoomModel, ScrollingALongList) {
  CRoomListModel m;
  m.SetRooms(Rooms(3));
  // Three rows of 79 pixels take 237, which fits into 404, so no bar is needed.
  m.SetViewHeight(404, 1.0);
  EXPECT_FALSE(m.NeedsScrollBar());
  m.SetRooms(Rooms(2000));
  m.SetViewHeight(404, 1.0);
  ASSERT_TRUE(m.NeedsScrollBar());
  // The maximum is the top of the last row, 1999 x 79 = 157921, not the list's height less the
  // view's. Scrolled fully down, the last row therefore stands at the top of the view, which the
  // row and range checks below rely on.
  EXPECT_EQ(m.Maximum(), 1999 * 79);
  EXPECT_FALSE(m.Wheel(120, 1.0));  // already at the top
  // Wheel returns whether the position moved. One notch of 120 is 10 pixels here, and a negative
  // value goes down the list.
  EXPECT_TRUE(m.Wheel(-120, 1.0));
  EXPECT_EQ(m.Position(), 10);
  // A target far past the end is brought back to the maximum.
  m.ScrollTo(1 << 30);
  EXPECT_EQ(m.Position(), m.Maximum());
  // The last row is reachable and hit-tested by its place in the list.
  EXPECT_EQ(m.RowAt(5, 1.0), 1999);
  const auto [first, last] = m.VisibleRange(404, 1.0);
  // The range is half open: row 1999 is the one in view, and 2000 is the place after it.
  EXPECT_EQ(first, 1999);
  EXPECT_EQ(last, 2000);
  // A search goes back to the top; the old position would lie far beyond a list of one row.
  m.Search("Room 1999");
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(m.Shown(), std::vector<int>{1999});
  // Scale 1.5: rows are 118 px high, positions stay in unscaled pixels.
  m.SetRooms(Rooms(10));
  m.SetViewHeight(300, 1.5);
  // 79 unscaled pixels are one row, so row 1 is now at the top and row 2 starts one row down: 79 x
  // 1.5 = 118.5, expected as 119.
  m.ScrollTo(79);
  EXPECT_EQ(m.RowAt(0, 1.5), 1);
  EXPECT_EQ(m.RowRect(2, 100, 1.5), QRect(0, 119, 100, 119));
}

// ---------------------------------------------------------------------------
// The login window driven as a user drives it.

class LoginWindow : public ::testing::Test {
 protected:
  // The server, store, box hook and controller are all in place before ShowLogin, so the window
  // opens on the test's own files and can neither show a real message box nor reach a real
  // controller.
  void SetUp() override {
    dir = std::make_unique<QTemporaryDir>();
    WriteServers("127.0.0.1");
    dlg = std::make_unique<CDlgLogin>();
    dlg->SetStore(CLoginStore(dir->filePath("Client.ini"), dir->filePath("login.key")));
    // Stands in for the message boxes: it notes "text/type" and answers later from the event loop,
    // as a user would. The answer is read when the box is asked for, so boxAnswer must be set
    // before the click that leads to it. Some boxes come without a callback, hence the test before
    // calling it.
    dlg->SetBoxHook([this](int text, int type, std::function<void(int)> done) {
      boxes << QStringLiteral("%1/%2").arg(text).arg(type);
      QTimer::singleShot(0, dlg.get(), [done, a = boxAnswer] {
        if (done) done(a);
      });
    });
    dlg->SetHandler(&ctl);
    dlg->ShowLogin();
    QApplication::processEvents();
  }
  void TearDown() override { WriteServers(""); }
  // Asks the window for its page each time instead of keeping a pointer.
  CEditXP* Edit(int id) { return dlg->Input()->Edit(id); }
  // Clears first, since key events add to the text already there. Typing an empty text just
  // empties the field.
  void Type(int id, const QString& text) {
    Edit(id)->clear();
    KeyClicks(Edit(id), text);
  }
  std::unique_ptr<QTemporaryDir> dir;
  FakeController ctl;
  // Declared after ctl and so destroyed before it: the window holds a pointer to the controller,
  // which must outlive it.
  std::unique_ptr<CDlgLogin> dlg;
  QStringList boxes;
  int boxAnswer = IDCANCEL;
};

TEST_F(LoginWindow, EnterLogsInAfterItsDelay) {
  Type(IDC_INPUT_ACCOUNT, "alice");
  Type(IDC_INPUT_PASSWORD, "pw");
  KeyClick(Edit(IDC_INPUT_PASSWORD), Qt::Key_Return);
  EXPECT_TRUE(ctl.calls.isEmpty());  // nothing before 100 ms
  ASSERT_TRUE(WaitFor([&] { return ctl.calls.contains("ShowConfListDlg"); }, 3000)) << ctl.calls.join(",").toStdString();
  // The record has to reach the controller before the connection is started, and the room list is
  // asked for only after the connection has answered with success.
  EXPECT_EQ(ctl.calls.mid(0, 2), QStringList({"SetParam(0)", "Connect(127.0.0.1,8875)"}));
  EXPECT_EQ(Wide(ctl.record.szUserName), "alice");
  EXPECT_EQ(Wide(ctl.record.szPassword), "pw");
  EXPECT_FALSE(dlg->Input()->IsBusy());
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LoginWindow, RefusalsSayWhyAndPutTheFocus) {
  dlg->activateWindow();
  Type(IDC_INPUT_ACCOUNT, "");
  dlg->Input()->Button(IDC_INPUT_LOGIN)->click();
  // The box is noted during the click itself, as refusals need no connection and no delay. Its
  // number is the one the table of checks above gives for a missing account.
  EXPECT_EQ(boxes, QStringList{"49/0"});
  // Where the platform does not activate the window, no widget has the focus at all; that is
  // accepted, but focus on another widget is not.
  EXPECT_TRUE(Edit(IDC_INPUT_ACCOUNT)->hasFocus() || QApplication::focusWidget() == nullptr);
  // The meeting-number tab: a letter in the number.
  dlg->Button(IDC_LOGIN_NUMBER_TAB)->click();
  EXPECT_EQ(dlg->GetMode(), LOGIN_MODE_NUMBER_TAB);
  EXPECT_FALSE(dlg->Button(IDC_LOGIN_NUMBER_TAB)->isVisible());
  EXPECT_TRUE(dlg->Button(IDC_LOGIN_ACCOUNT_TAB)->isVisible());
  Type(IDC_INPUT_NICKNAME, "Bob");
  Type(IDC_INPUT_NUMBER, "12x");
  dlg->Input()->Button(IDC_INPUT_JOIN)->click();
  EXPECT_EQ(boxes.last(), "3103/0");
  EXPECT_TRUE(ctl.calls.isEmpty());
}

TEST_F(LoginWindow, NamesGbkCannotHoldAreRefusedInBothJoinModes) {
  struct Case {
    const char* what;
    int modeButton;  // the tab or link that opens the mode
    const char* name;
  };
  const Case cases[] = {
      {"meeting number, emoji", IDC_LOGIN_NUMBER_TAB, "bob \xF0\x9F\x98\x80"},
      {"meeting number, Arabic", IDC_LOGIN_NUMBER_TAB, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"guest, Hebrew", IDC_INPUT_TRIAL, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One window serves all the rows, so the boxes of the previous row must go before the list is
    // compared as a whole.
    boxes.clear();
    dlg->activateWindow();
    if (c.modeButton == IDC_INPUT_TRIAL) {
      dlg->Input()->Button(IDC_INPUT_TRIAL)->click();
    } else {
      dlg->Button(IDC_LOGIN_NUMBER_TAB)->click();
      Type(IDC_INPUT_NUMBER, "1001");
    }
    // Pasted: key events carry no characters outside the basic plane.
    Edit(IDC_INPUT_NICKNAME)->setText(QString::fromUtf8(c.name));
    dlg->Input()->Button(IDC_INPUT_JOIN)->click();
    EXPECT_EQ(boxes, QStringList{"5681/0"});
    EXPECT_TRUE(ctl.calls.isEmpty()) << ctl.calls.join(",").toStdString();
    // The name stays as typed, for the user to mend.
    EXPECT_EQ(Edit(IDC_INPUT_NICKNAME)->text(), QString::fromUtf8(c.name));
    // Goes back to the account page, where both the tab and the guest link are found; the next row
    // starts from there. Guest mode shows neither tab, so it has to leave by the page's own back
    // button.
    if (c.modeButton == IDC_INPUT_TRIAL)
      dlg->Input()->Button(IDC_INPUT_BACK)->click();
    else
      dlg->Button(IDC_LOGIN_ACCOUNT_TAB)->click();
  }
}

TEST_F(LoginWindow, ConnectFailureEnablesAndOffersSettings) {
  // The connection fails and the box is answered with OK, which is what leads to the network
  // settings at the end. The preset answer, cancel, would not ask for them.
  ctl.connectResult = 0;
  boxAnswer = IDOK;
  Type(IDC_INPUT_ACCOUNT, "alice");
  Type(IDC_INPUT_PASSWORD, "pw");
  dlg->Input()->Button(IDC_INPUT_LOGIN)->click();
  // The page is busy as soon as the click returns, before the connection is even tried. This is
  // what makes the second click below harmless: a single Connect is recorded.
  EXPECT_TRUE(dlg->Input()->IsBusy());
  EXPECT_EQ(dlg->Input()->Button(IDC_INPUT_LOGIN)->text(), GetLangText(991));
  // A second click while busy does nothing.
  dlg->Input()->Button(IDC_INPUT_LOGIN)->click();
  ASSERT_TRUE(WaitFor([&] { return !boxes.isEmpty(); }, 3000));
  EXPECT_EQ(boxes, QStringList{"1864/12"});
  EXPECT_EQ(ctl.calls.filter("Connect").size(), 1);
  EXPECT_FALSE(dlg->Input()->IsBusy());
  EXPECT_EQ(dlg->Input()->Button(IDC_INPUT_LOGIN)->text(), GetLangText(91));
  EXPECT_FALSE(Edit(IDC_INPUT_ACCOUNT)->IsCopyOnly());
  ASSERT_TRUE(WaitFor([&] { return dlg->NetSet() && dlg->NetSet()->isVisible(); }, 3000));
  // The settings were opened by the code under test, so they are hidden here before the fixture
  // takes the window down.
  dlg->NetSet()->hide();
}

TEST_F(LoginWindow, GuestAndCloseEndOnlyThisClient) {
  dlg->Input()->Button(IDC_INPUT_TRIAL)->click();
  EXPECT_EQ(dlg->GetMode(), LOGIN_MODE_TRIAL);
  EXPECT_FALSE(dlg->Button(IDC_LOGIN_NUMBER_TAB)->isVisible());
  EXPECT_FALSE(dlg->Button(IDC_LOGIN_ACCOUNT_TAB)->isVisible());
  Type(IDC_INPUT_NICKNAME, "Visitor");
  // This is the keypad's Enter, a different key code from the Return used in the account test;
  // both must submit.
  KeyClick(Edit(IDC_INPUT_NICKNAME), Qt::Key_Enter);
  ASSERT_TRUE(WaitFor([&] { return ctl.calls.contains("ShowConfListDlg"); }, 3000));
  EXPECT_EQ(ctl.record.byLoginType, LOGIN_TYPE_GUEST);
  dlg->Button(IDC_LOGIN_CLOSE)->click();
  EXPECT_EQ(ctl.calls.last(), "CloseStartup");
  EXPECT_FALSE(dlg->isVisible());
}

// ---------------------------------------------------------------------------
// The room list window.

TEST(ConfListWindow, SearchScrollAndEnter) {
  FakeController ctl;
  // Index i again holds number 1000 + i, so the last row, 1999, is room 2999. The room at index 1
  // has a capacity of 0, which marks it as closed.
  ctl.rooms.push_back(MakeRoom(1000, "Room 0", 10, 2));
  ctl.rooms.push_back(MakeRoom(1001, "Closed", 0, 0));
  for (int i = 2; i < 2000; ++i) {
    ctl.rooms.push_back(MakeRoom(1000 + i, QStringLiteral("Room %1").arg(i).toLatin1().constData(), 10, 1));
  }
  CDlgConfList list;
  QStringList boxes;
  list.SetHandler(&ctl);
  list.SetRooms(ctl.rooms.data(), static_cast<int>(ctl.rooms.size()), "alice");
  list.ShowList();
  list.Canvas()->SetBoxHook([&](int text, std::function<void(int)> done) {
    boxes << QString::number(text);
    QTimer::singleShot(0, list.Canvas(), [done] { done(IDOK); });
  });
  QApplication::processEvents();
  CDlgConfListChild* canvas = list.Canvas();
  EXPECT_TRUE(canvas->isVisible());
  EXPECT_FALSE(list.EmptyLabel()->isVisible());
  EXPECT_EQ(list.UserLabel()->GetWindowText(), "alice");
  ASSERT_TRUE(canvas->ScrollBar()->isVisible());
  // Only the rows in view are painted.
  canvas->grab();
  EXPECT_LE(canvas->PaintedRows(), 7);

  // The wheel scrolls; the bar follows.
  QWheelEvent wheel(QPointF(10, 10), canvas->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  EXPECT_EQ(canvas->Model().Position(), 10);
  EXPECT_EQ(canvas->ScrollBar()->value(), 10);

  // The last of 2,000 rooms is entered by its button.
  canvas->ScrollBar()->setValue(canvas->ScrollBar()->maximum());
  // The button's rectangle depends on the scroll position, so it is asked for after the bar has
  // moved. The index is the place among the rows shown, not in the full list: after the search
  // below, the closed room is row 0.
  MouseClick(canvas, canvas->EnterButtonRect(1999).center());
  EXPECT_TRUE(ctl.calls.contains("FindRoom(2999)")) << ctl.calls.join(",").toStdString();
  EXPECT_TRUE(canvas->IsEntering(1999));
  ASSERT_TRUE(WaitFor([&] { return !canvas->IsEntering(1999); }, 3000));  // the entry failed: the button again

  // Search by number and by name; the closed room answers with its text.
  KeyClicks(list.SearchEdit(), "Closed");
  EXPECT_EQ(canvas->Model().Shown(), std::vector<int>{1});
  EXPECT_FALSE(canvas->ScrollBar()->isVisible());
  MouseClick(canvas, canvas->EnterButtonRect(0).center());
  EXPECT_EQ(boxes, QStringList{"1696"});
  // Holds as long as EnterRoom was asked for at most once, which the first room accounts for; the
  // closed room is answered by its box and must not add another.
  EXPECT_FALSE(ctl.calls.contains("EnterRoom") && ctl.calls.count("EnterRoom") > 1);
  list.SearchEdit()->clear();
  EXPECT_EQ(canvas->Model().Shown().size(), 2000u);

  // Logout reaches the controller; the list stays until the controller ends
  // it (a controller that declines leaves it on the screen).
  list.LogoutButton()->click();
  EXPECT_EQ(ctl.calls.last(), "Logout");
  EXPECT_TRUE(list.isVisible());
}

TEST(ConfListWindow, EmptyListShowsTheEmptyState) {
  FakeController ctl;
  CDlgConfList list;
  list.SetHandler(&ctl);
  // A null pointer is passed together with a count of 0; the window has to take that as an empty
  // list and swap the canvas for the label and the picture.
  list.SetRooms(nullptr, 0, "bob");
  list.ShowList();
  QApplication::processEvents();
  EXPECT_FALSE(list.Canvas()->isVisible());
  EXPECT_TRUE(list.EmptyLabel()->isVisible());
  EXPECT_TRUE(list.EmptyPicture()->isVisible());
  EXPECT_EQ(list.EmptyLabel()->GetWindowText(), GetLangText(3088));
  list.CloseButton()->click();
  EXPECT_EQ(ctl.calls.last(), "CloseStartup");
}

// ---------------------------------------------------------------------------
// The real windows and controller against the real service.

namespace {

CServiceConfig EntryConfig() {
  CServiceConfig config;
  std::string error;
  // A function that returns a value cannot use ASSERT, so a failed load is reported with its
  // reason and the test goes on with the configuration as it is.
  EXPECT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/app/entry-service.ini", config, error)) << error;
  return config;
}

struct RealRig {
  // The service is started with port 0 and asked for its port afterwards, so the login window gets
  // a usable number only once Start has returned. The controller is built after the frame and
  // receives the addresses of the windows; prompts fills two of its places.
  RealRig() : service(std::make_unique<CMeetingService>(EntryConfig())) {
    EXPECT_TRUE(service->Start(0));
    frame = std::make_unique<XMainFrame>();
    ctl = std::make_unique<CJoinConfHander>(frame.get(), CJoinConfHander::Windows{&login, &list, &prompts, &prompts});
    ctl->SetQuitHandler([this] { quit = true; });
    login.SetStore(CLoginStore(dir.filePath("Client.ini"), dir.filePath("login.key")));
    login.SetDataServerPort(service->Port());
    // Boxes are answered with cancel, so a failed connection does not go on to open the settings.
    login.SetBoxHook([this](int text, int type, std::function<void(int)> done) {
      boxes << QStringLiteral("%1/%2").arg(text).arg(type);
      QTimer::singleShot(0, &login, [done] {
        if (done) done(IDCANCEL);
      });
    });
  }
  // The order matters: the controller goes first because it points to the frame and the windows,
  // then the frame stops its work before it is destroyed, and the service ends last, when no
  // client is left to use it.
  ~RealRig() {
    ctl.reset();
    frame->StopWork();
    frame.reset();
    service->Stop();
    WriteServers("");
  }
  // Returns with the login still under way; callers wait for its outcome. The servers are written
  // before the controller starts. The ASSERT leaves this helper alone, not the test that called
  // it.
  void LogIn(const QString& servers, const QString& account, const QString& password, bool remember = false) {
    WriteServers(servers);
    ctl->Start();
    ASSERT_TRUE(WaitFor([&] { return login.isVisible(); }, 5000));
    CDlgLoginInput* page = login.Input();
    page->Edit(IDC_INPUT_ACCOUNT)->setText(account);
    page->Edit(IDC_INPUT_PASSWORD)->setText(password);
    page->Button(IDC_INPUT_REMEMBER)->SetChecked(remember ? 1 : 0);
    page->Button(IDC_INPUT_LOGIN)->click();
  }
  QTemporaryDir dir;
  std::unique_ptr<CMeetingService> service;
  std::unique_ptr<XMainFrame> frame;
  CDlgLogin login;
  CDlgConfList list;
  fakes::EntryFakes prompts;
  std::unique_ptr<CJoinConfHander> ctl;
  QStringList boxes;
  bool quit = false;
};

}  // namespace

TEST(LoginAgainstService, SuccessRefusedAndUnreachable) {
  {
    RealRig rig;
    rig.LogIn("127.0.0.1", "alice", "alice-pw", true);
    // Waits for either outcome, so an unexpected box ends the wait early and its number is printed
    // in place of a bare timeout.
    ASSERT_TRUE(WaitFor([&] { return rig.list.isVisible() || !rig.boxes.isEmpty(); }, 15000))
        << rig.boxes.join(",").toStdString();
    EXPECT_FALSE(rig.login.isVisible());
    EXPECT_EQ(rig.list.Canvas()->Model().Rooms().size(), 6u);
    // The login is saved on the store's worker, so the file is read only after its jobs have run.
    Settle();
    const QString ini = rig.dir.filePath("Client.ini");
    EXPECT_EQ(kz::profile::ReadString(ini, "login", "User"), "alice");
    EXPECT_TRUE(kz::profile::ReadString(ini, "login", "Password").startsWith("kf1:"));
    // Logging out shows a new login page, which gets the remembered password.
    rig.list.LogoutButton()->click();
    ASSERT_TRUE(WaitFor([&] { return rig.login.isVisible(); }, 5000));
    EXPECT_FALSE(rig.list.isVisible());
    EXPECT_TRUE(WaitFor([&] { return rig.login.Input()->Edit(IDC_INPUT_PASSWORD)->text() == "alice-pw"; }, 5000));
  }
  {
    RealRig rig;
    rig.LogIn("127.0.0.1", "alice", "wrong", true);
    // A refusal by the service is shown through the prompts, not through the login window's box
    // hook, so boxes would stay empty here.
    ASSERT_TRUE(WaitFor([&] { return !rig.prompts.events.isEmpty(); }, 15000));
    // The refusal was shown; the page takes its fields back once the fetch has failed.
    EXPECT_TRUE(WaitFor([&] { return rig.login.Input()->Button(IDC_INPUT_LOGIN)->text() == GetLangText(91); }, 5000));
    EXPECT_FALSE(rig.login.Input()->IsBusy());
    EXPECT_TRUE(rig.login.isVisible());
    EXPECT_FALSE(rig.list.isVisible());
    // A refused login is not remembered.
    Settle();
    // The rig has a fresh directory, so an empty account shows that this login wrote nothing, even
    // though remembering was ticked.
    EXPECT_EQ(kz::profile::ReadString(rig.dir.filePath("Client.ini"), "login", "User"), "");
  }
  {
    RealRig rig;
    // Replaces the port the rig has set, before the login starts; the service is running but is
    // not reached there. The result must be the same box as with the fake controller above.
    rig.login.SetDataServerPort(1);
    rig.LogIn("127.0.0.1", "alice", "alice-pw");
    ASSERT_TRUE(WaitFor([&] { return !rig.boxes.isEmpty(); }, 15000));
    EXPECT_EQ(rig.boxes, QStringList{"1864/12"});
    EXPECT_TRUE(rig.login.isVisible());
    EXPECT_FALSE(rig.login.Input()->IsBusy());
  }
}

// ---------------------------------------------------------------------------
// Contact sheet of both windows in Simplified Chinese and English.

TEST(LoginSheet, ContactSheet) {
  std::vector<std::pair<QString, QImage>> cells;
  // The language is global to the test program, so it is saved here and put back once the pictures
  // are taken.
  const int saved = g_ConfigManger.GetLanguage();
  for (int language : {0, 1}) {
    g_ConfigManger.SetLanguage(language);
    const QString tag = language == 0 ? "zh-CN" : "en";
    QTemporaryDir dir;
    FakeController ctl;
    {
      CDlgLogin login;
      login.SetStore(CLoginStore(dir.filePath("Client.ini"), dir.filePath("login.key")));
      login.SetHandler(&ctl);
      login.ShowLogin();
      login.Input()->Edit(IDC_INPUT_ACCOUNT)->setText("alice");
      QApplication::processEvents();
      // Events are processed before each picture, so that pending layout and painting work is done
      // and the grab shows the finished window.
      cells.push_back({tag + ": login, account", login.grab().toImage()});
      login.Button(IDC_LOGIN_NUMBER_TAB)->click();
      login.Input()->Edit(IDC_INPUT_NICKNAME)->setText("Bob");
      QApplication::processEvents();
      cells.push_back({tag + ": login, meeting number", login.grab().toImage()});
      login.hide();
    }
    std::vector<ST_CONF_ROOM> rooms;
    rooms.push_back(MakeRoom(81234, "Product review", 50, 12));
    rooms.push_back(MakeRoom(81235, "\xd4\xcb\xd3\xaa\xd6\xdc\xbb\xe1", 20, 3));  // GBK
    rooms.push_back(MakeRoom(81236, "Closed room", 0, 0));
    for (int i = 0; i < 10; ++i) rooms.push_back(MakeRoom(90000 + i, "Team room", 8, static_cast<WORD>(i)));
    CDlgConfList list;
    list.SetHandler(&ctl);
    list.SetRooms(rooms.data(), static_cast<int>(rooms.size()), "alice");
    list.ShowList();
    QApplication::processEvents();
    cells.push_back({tag + ": room list", list.grab().toImage()});
    list.SetRooms(nullptr, 0, "alice");
    list.ShowList();
    QApplication::processEvents();
    cells.push_back({tag + ": room list, empty", list.grab().toImage()});
    list.hide();
  }
  g_ConfigManger.SetLanguage(saved);

  // The cells come in language order with the same number for each, so the first half fills the
  // left column and the second half the right. Both columns are as wide as the widest picture plus
  // 20, and the sheet is as high as the taller column.
  int width = 0, height[2] = {10, 10};
  for (size_t i = 0; i < cells.size(); ++i) {
    width = std::max(width, cells[i].second.width() + 20);
    height[i < cells.size() / 2 ? 0 : 1] += cells[i].second.height() + 30;
  }
  QImage sheet(width * 2, std::max(height[0], height[1]), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xF4, 0xF6, 0xF9));
  QPainter p(&sheet);
  int y[2] = {10, 10};
  for (size_t i = 0; i < cells.size(); ++i) {
    const int col = i < cells.size() / 2 ? 0 : 1;
    const auto& [label, img] = cells[i];
    ASSERT_FALSE(img.isNull()) << label.toStdString();
    p.setPen(Qt::black);
    // The label's baseline is 12 below the cell's top and the picture starts at 18. For a picture
    // 100 high at y = 10 that gives 22 and 28, and the next cell begins at 140, 12 below the
    // picture's end.
    p.drawText(10 + col * width, y[col] + 12, label);
    p.drawImage(10 + col * width, y[col] + 18, img);
    y[col] += img.height() + 30;
  }
  // The painter has to let go of the image before it is saved.
  p.end();
  EXPECT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_login.png")));
}
