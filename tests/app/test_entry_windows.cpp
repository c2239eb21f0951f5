// The entry's own windows: the password prompt, the route dialog, the login
// settings and the about box; a contact sheet of them for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "EntryFakes.h"
#include "app/AboutDlg.h"
#include "app/DlgChairPws.h"
#include "app/DlgNetSet.h"
#include "app/DlgTransSvr.h"
#include "app/EntryPrompts.h"
#include "platform/core/Profile.h"
#include "ui/DlgPopMsg.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/ListCtrlCl.h"
#include "ui/TransparentStatic.h"

using fakes::WaitFor;

namespace {

// Delivers one key press straight to w. sendEvent runs the handlers before it returns, so a caller
// can check the window on the very next line, and the event may live on the stack because Qt does
// not take it over. No key release follows.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Builds one route for the dialogs. The item is value-initialised, so the fields not set here are
// zero. The address must fit szCsAddress together with its terminator, since strcpy checks no
// length.
ST_SERVER_ITEM Route(const char* address, WORD port) {
  ST_SERVER_ITEM item{};
  std::strcpy(item.szCsAddress, address);
  item.wCsPort = port;
  return item;
}

}  // namespace

TEST(ChairPws, OkAndEnterCheckAlike) {
  enum How { Ok, Enter };
  // The lengths sit on both sides of the limit: 31 characters are the most these cases see
  // accepted, 32 and 40 are refused with text 1756, and an empty password is refused with text
  // 1753. Both ways of confirming are tried on the empty text and on each side of the limit, so a
  // check made for the button alone would show up here.
  const struct {
    const char* what;
    QString text;
    How how;
    int refusal;  // text number, 0: accepted
  } cases[] = {
      {"empty, OK", "", Ok, 1753},
      {"empty, Enter", "", Enter, 1753},
      {"32 characters, OK", QString(32, 'x'), Ok, 1756},
      {"32 characters, Enter", QString(32, 'x'), Enter, 1756},
      {"40 characters", QString(40, 'x'), Ok, 1756},
      {"31 characters", QString(31, 'x'), Ok, 0},
      {"31 characters, Enter", QString(31, 'y'), Enter, 0},
      {"one character", "a", Ok, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dialog for each case, so neither a typed text nor a refusal carries over to the next
    // one.
    CDlgChairPws dlg(GetLangText(82), GetLangText(754));
    // open() returns at once, unlike exec(), so the test can go on and work the dialog itself.
    dlg.open();
    dlg.PasswordEdit()->setText(c.text);
    if (c.how == Ok) {
      dlg.OkButton()->click();
    } else {
      // Enter goes to the edit, where a user's key press would land, and not to the dialog.
      dlg.PasswordEdit()->setFocus();
      Key(dlg.PasswordEdit(), Qt::Key_Return);
    }
    // An accepted password closes the prompt, and GetPassword must still give the text after that,
    // because the caller reads it only then.
    if (c.refusal == 0) {
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_EQ(dlg.result(), IDOK);
      EXPECT_EQ(dlg.GetPassword(), c.text);
      continue;
    }
    // The prompt stays, the edit waits for the refusal to close.
    ASSERT_NE(dlg.Refusal(), nullptr);
    EXPECT_TRUE(dlg.isVisible());
    // The refusal is told apart by its text, so an empty password that got the message for a long
    // one would fail here.
    EXPECT_EQ(dlg.Refusal()->MessageLabel()->GetWindowText(), GetLangText(c.refusal));
    EXPECT_FALSE(dlg.PasswordEdit()->isEnabled());
    dlg.OkButton()->click();  // ignored while the refusal is up
    EXPECT_TRUE(dlg.isVisible());
    dlg.Refusal()->ClickOk();
    // The refusal may go away only after some turns of the event loop, so the test waits for the
    // pointer to become null before it looks at the edit again.
    EXPECT_TRUE(WaitFor([&] { return dlg.Refusal() == nullptr; }));
    EXPECT_TRUE(dlg.PasswordEdit()->isEnabled());
    EXPECT_TRUE(dlg.isVisible());
  }
}

TEST(ChairPws, CancelCloseAndEscEndWithCancel) {
  // The three ways are 0 for the cancel button, 1 for the close button and 2 for Esc sent to the
  // dialog itself. The number is printed with a failure to tell which one it was.
  for (int way = 0; way < 3; ++way) {
    CDlgChairPws dlg(GetLangText(82), GetLangText(754));
    dlg.open();
    // A text is typed first, so the result has to be IDCANCEL even though there is a password that
    // OK would have accepted.
    dlg.PasswordEdit()->setText("secret");
    if (way == 0) dlg.CancelButton()->click();
    if (way == 1) dlg.CloseButton()->click();
    if (way == 2) Key(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible()) << way;
    EXPECT_EQ(dlg.result(), IDCANCEL) << way;
  }
}

TEST(ChairPws, BlankPromptLeavesNoText) {
  CDlgChairPws dlg(QStringLiteral("   "), GetLangText(754));
  dlg.open();
  EXPECT_TRUE(dlg.PromptLabel()->GetWindowText().trimmed().isEmpty());
  dlg.CancelButton()->click();
}

TEST(TransSvr, RowsAndAnswers) {
  const ST_SERVER_ITEM items[] = {Route("10.0.0.1", 8001), Route("10.0.0.2", 8002), Route("10.0.0.3", 8003)};
  // Each case works the open dialog once and names the three results it must leave. The chosen
  // value is a row counted from 0, or -1 when no route was taken. In these cases IDOK goes with
  // ROUTE_NEXT alone; going back and closing both end with IDCANCEL and differ only in the answer.
  const struct {
    const char* what;
    std::function<void(CDlgTransSvr&)> act;
    int answer, chosen, result;
  } cases[] = {
      {"next takes the selected row",
       [](CDlgTransSvr& d) {
         // Row 0 is cleared first, so row 1 is the only selected row whatever the dialog selected
         // on opening. The expected 1 then comes from the selection and not from the fallback to
         // the first row, which the next case covers.
         d.List()->SetItemSelected(0, false);
         d.List()->SetItemSelected(1, true);
         d.NextButton()->click();
       },
       kz::views::ROUTE_NEXT, 1, IDOK},
      {"next without a choice takes the first", [](CDlgTransSvr& d) { d.NextButton()->click(); },
       kz::views::ROUTE_NEXT, 0, IDOK},
      {"double-click", [](CDlgTransSvr& d) { emit d.List()->ItemDoubleClicked(2); }, kz::views::ROUTE_NEXT, 2, IDOK},
      {"back", [](CDlgTransSvr& d) { d.BackButton()->click(); }, kz::views::ROUTE_BACK, -1, IDCANCEL},
      {"Esc goes back", [](CDlgTransSvr& d) { Key(&d, Qt::Key_Escape); }, kz::views::ROUTE_BACK, -1, IDCANCEL},
      {"close", [](CDlgTransSvr& d) { d.CloseButton()->click(); }, kz::views::ROUTE_CLOSE, -1, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgTransSvr dlg;
    dlg.SetItems(items, 3);
    dlg.open();
    // Stops the test on a wrong count, because the cases below work with rows up to 2.
    ASSERT_EQ(dlg.List()->GetItemCount(), 3);
    EXPECT_EQ(dlg.List()->GetItemText(1, 1), "10.0.0.2");
    EXPECT_EQ(dlg.List()->GetItemText(2, 2), "8003");
    c.act(dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.GetAnswer(), c.answer);
    EXPECT_EQ(dlg.GetChosen(), c.chosen);
    EXPECT_EQ(dlg.result(), c.result);
  }
}

// The route dialog is made once and run again: each run shows the language of
// that moment (it may have changed in a meeting in between).
TEST(TransSvr, EachRunShowsTheCurrentLanguage) {
  const ST_SERVER_ITEM items[] = {Route("10.0.0.1", 8001), Route("10.0.0.2", 8002)};
  CDlgTransSvr dlg;
  // The round ends on the language it began with, so a return to an earlier language is covered as
  // well as a change to a new one.
  for (int language : {0, 2, 1, 0}) {
    SCOPED_TRACE(language);
    g_ConfigManger.SetLanguage(language);
    // The rows hold translated text too, so the items are set again in each run, after the
    // language and before the dialog opens.
    dlg.SetItems(items, 2);
    dlg.open();
    EXPECT_EQ(dlg.NextButton()->text(), GetLangText(667));
    EXPECT_EQ(dlg.BackButton()->text(), GetLangText(670));
    EXPECT_EQ(dlg.List()->GetHeader().m_strHeadings,
              (QStringList{GetLangText(37), GetLangText(40), GetLangText(88)}));
    // The first column joins the text of its own heading with the row number counted from 1, so
    // row 1 ends in 2.
    EXPECT_EQ(dlg.List()->GetItemText(1, 0), GetLangText(37) + QStringLiteral(" 2"));
    EXPECT_EQ(dlg.windowTitle(), GetLangText(1));
    // Closes this run, so that the next open() is a new showing of the same dialog.
    dlg.BackButton()->click();
  }
  // The language is global to the test program, so it goes back to 0 for the tests that follow.
  g_ConfigManger.SetLanguage(0);
}

TEST(EntryPrompts, BoxesAnswerThroughTheirCallbacks) {
  kz::app::CEntryPrompts prompts;
  // Starts at 0, which differs from IDOK, so the wait below can end only after the callback has
  // run.
  int msg = 0;
  prompts.PopMsg(GetLangText(43), 0, [&](int r) { msg = r; });
  ASSERT_NE(prompts.CurrentMsg(), nullptr);
  EXPECT_TRUE(prompts.CurrentMsg()->isVisible());
  prompts.CurrentMsg()->ClickOk();
  // The answer may arrive through the event loop after ClickOk has returned, hence a wait and not
  // a direct check.
  EXPECT_TRUE(WaitFor([&] { return msg == IDOK; }));

  int pwResult = 0;
  QString pw;
  prompts.AskMeetingPassword([&](int r, const QString& p) {
    pwResult = r;
    // Copied inside the callback, because p is only a reference to a text owned by the caller.
    pw = p;
  });
  ASSERT_NE(prompts.CurrentPassword(), nullptr);
  prompts.CurrentPassword()->PasswordEdit()->setText("room-pw");
  prompts.CurrentPassword()->OkButton()->click();
  EXPECT_TRUE(WaitFor([&] { return pwResult == IDOK; }));
  EXPECT_EQ(pw, "room-pw");

  const ST_SERVER_ITEM items[] = {Route("10.0.0.1", 1), Route("10.0.0.2", 2)};
  // The index starts at -2, which is neither a row nor the -1 that stands for no route, so an
  // untouched value cannot pass for an answer.
  int answer = 0, index = -2, calls = 0;
  prompts.ShowRoutes(items, 2, [&](int a, int i) {
    answer = a;
    index = i;
    ++calls;
  });
  // Emits the list's own signal for row 1, the same event the dialog gets from a real
  // double-click.
  emit prompts.Routes()->List()->ItemDoubleClicked(1);
  EXPECT_TRUE(WaitFor([&] { return calls == 1; }));
  EXPECT_EQ(answer, kz::views::ROUTE_NEXT);
  EXPECT_EQ(index, 1);
  // Taken off the screen by the controller: no answer.
  prompts.ShowRoutes(items, 2, [&](int, int) { ++calls; });
  prompts.EndRoutes();
  QApplication::processEvents();
  EXPECT_FALSE(prompts.Routes()->isVisible());
  EXPECT_EQ(calls, 1);
}

// The entry's route dialog after next: it stays on the screen with its
// choices disabled while the chosen route is tried; its close button and the
// window's close still answer (the program ends), nothing else does; taken
// off by the controller it answers nothing more, and its next showing offers
// the choices again.
TEST(EntryPrompts, RouteDialogHeldAfterNextUntilTheLoginEnds) {
  kz::app::CEntryPrompts prompts;
  const ST_SERVER_ITEM items[] = {Route("10.0.0.1", 1), Route("10.0.0.2", 2)};
  std::vector<std::pair<int, int>> answers;
  // Each showing gets a new callback, but all of them append to the one vector. It therefore keeps
  // the order and the number of answers, and a second answer to the same showing cannot hide
  // behind the first.
  auto show = [&] { prompts.ShowRoutes(items, 2, [&](int a, int i) { answers.emplace_back(a, i); }); };
  // The button and the widget's own close() reach the dialog by different paths, and both must end
  // in the same ROUTE_CLOSE answer.
  const struct {
    const char* what;
    std::function<void(CDlgTransSvr&)> close;
  } closes[] = {
      {"the close button", [](CDlgTransSvr& d) { d.CloseButton()->click(); }},
      {"the window's close", [](CDlgTransSvr& d) { d.close(); }},
  };
  for (const auto& c : closes) {
    SCOPED_TRACE(c.what);
    answers.clear();
    show();
    CDlgTransSvr& d = *prompts.Routes();
    // In the second round the same prompts object shows its routes after a held dialog was closed,
    // so this also checks that the hold does not outlast the close.
    EXPECT_TRUE(d.List()->isEnabled() && d.BackButton()->isEnabled() && d.NextButton()->isEnabled());
    d.NextButton()->click();
    QApplication::processEvents();
    // No row was selected by the test, so next answers with row 0.
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{kz::views::ROUTE_NEXT, 0}}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.IsHeld());
    EXPECT_FALSE(d.List()->isEnabled());
    EXPECT_FALSE(d.BackButton()->isEnabled());
    EXPECT_FALSE(d.NextButton()->isEnabled());
    EXPECT_TRUE(d.CloseButton()->isEnabled());
    // No second choice and no way back while it holds.
    Key(&d, Qt::Key_Escape);
    Key(&d, Qt::Key_Return);
    // A signal emitted from code is not stopped by the list being disabled, so here the choice
    // itself has to be ignored while the dialog is held.
    emit d.List()->ItemDoubleClicked(1);
    d.BackButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(answers.size(), 1u);
    c.close(d);
    QApplication::processEvents();
    EXPECT_FALSE(d.isVisible());
    // The close adds a second answer to the same showing: first the route that was taken, then
    // ROUTE_CLOSE with -1 for no route.
    EXPECT_EQ(answers,
              (std::vector<std::pair<int, int>>{{kz::views::ROUTE_NEXT, 0}, {kz::views::ROUTE_CLOSE, -1}}));
  }

  // The login ended: the controller takes it off; nothing more is answered.
  answers.clear();
  show();
  prompts.Routes()->NextButton()->click();
  prompts.EndRoutes();
  QApplication::processEvents();
  EXPECT_FALSE(prompts.Routes()->isVisible());
  // The one answer is the earlier ROUTE_NEXT; EndRoutes must not add a ROUTE_CLOSE of its own.
  EXPECT_EQ(answers.size(), 1u);
  show();
  EXPECT_FALSE(prompts.Routes()->IsHeld());
  EXPECT_TRUE(prompts.Routes()->NextButton()->isEnabled());
  EXPECT_TRUE(prompts.Routes()->List()->isEnabled());
  // Going back must be answered again, which shows that the earlier hold has left the new showing
  // fully usable.
  prompts.Routes()->BackButton()->click();
  QApplication::processEvents();
  // int{} gives the pair the same type as the vector's elements, so the two can be compared.
  EXPECT_EQ(answers.back(), std::make_pair(int{kz::views::ROUTE_BACK}, -1));
}

// These tests write to the client ini that g_ConfigManger names and to the global g_bVideoCapMode.
// The fixture keeps the bytes of the file and the value of the global before each test and puts
// them back afterwards, so the tests do not depend on each other's settings.
class NetSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = g_ConfigManger.GetClientIniPath();
    saved = QFile::exists(ini);
    if (saved) {
      QFile f(ini);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      original = f.readAll();
    }
    savedCap = g_bVideoCapMode;
  }
  void TearDown() override {
    if (saved) {
      QFile f(ini);
      // Truncate drops the test's content first, so a file that grew during the test keeps no tail
      // behind the restored bytes.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(original);
    }
    g_bVideoCapMode = savedCap;
  }
  // Writes all five [login] values at once, the empty ones too, so nothing from an earlier case
  // stays in force. The type is passed as text because the cases also need values that are not
  // valid numbers, such as "zz".
  void Store(const QString& s1, const QString& s2, const QString& s3, const QString& type, const QString& self) {
    kz::profile::WriteString(ini, "login", "server1", s1);
    kz::profile::WriteString(ini, "login", "server2", s2);
    kz::profile::WriteString(ini, "login", "server3", s3);
    kz::profile::WriteString(ini, "login", "ServerType", type);
    kz::profile::WriteString(ini, "login", "serverself", self);
  }
  // Reads back from the ini and not from a dialog, so the checks see what was stored and not what
  // an edit happens to show.
  QString Read(const char* section, const char* key) { return kz::profile::ReadString(ini, section, key); }

  QString ini;
  bool saved = false;
  QByteArray original;
  BYTE savedCap = 0;
};

TEST_F(NetSet, ServerListFromTheStoredValues) {
  // Type "0" joins the cloud addresses with semicolons, trimmed and without the empty ones:
  // "a.example", "" and "c.example" give "a.example;c.example". The other types tried, "1", "2"
  // and "zz", all count as 1 and use only the trimmed serverself. With type "1" and an empty
  // serverself the list is therefore empty, even though a, b and c are stored.
  const struct {
    QString s1, s2, s3, type, self, list;
    int storedType;
  } cases[] = {
      {"", " 10.0.0.2 ", "", "0", "", "10.0.0.2", 0},
      {"a.example", "", "c.example", "0", "x", "a.example;c.example", 0},
      {"", "", "", "0", "", "", 0},
      {"a", "b", "c", "1", "", "", 1},
      {"a", "b", "c", "1", "  self.example ", "self.example", 1},
      {"a", "", "", "2", "s", "s", 1},
      {"a", "", "", "zz", "s", "s", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.s1 + "|" + c.s2 + "|" + c.s3 + "|" + c.type).toStdString());
    Store(c.s1, c.s2, c.s3, c.type, c.self);
    // Made after Store, because the window takes its values from the ini; a dialog kept from the
    // last case could still hold the old ones.
    CDlgNetSet dlg;
    dlg.Create();
    EXPECT_EQ(dlg.GetServerType(), c.storedType);
    EXPECT_EQ(dlg.GetServerList(), c.list);
  }
}

TEST_F(NetSet, OkStoresAndCancelKeeps) {
  Store("a", "", "", "2", "s");
  // Starts at 1, so the 0 expected after the click on the many-cameras button is a real change.
  g_bVideoCapMode = 1;
  {
    // The self-hosted type read from "2" is written back as "1"; the camera
    // choice goes to [appinfo].
    CDlgNetSet dlg;
    dlg.ShowOnMonitor(nullptr);
    EXPECT_EQ(dlg.Button(CDlgNetSet::IDC_TYPE_SELF)->GetChecked(), 1);
    // The self-hosted type shows the edit for its own server and hides the advanced button. The
    // cloud type, checked further down, shows that button again.
    EXPECT_TRUE(dlg.Edit(CDlgNetSet::IDC_SERVERSELF)->isVisible());
    EXPECT_FALSE(dlg.Button(CDlgNetSet::IDC_ADVANCED)->isVisible());
    dlg.Edit(CDlgNetSet::IDC_SERVERSELF)->setText("  new.example ");
    dlg.Button(CDlgNetSet::IDC_MANY_CAMERAS)->click();
    dlg.Button(IDOK)->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Read("login", "ServerType"), "1");
    EXPECT_EQ(Read("login", "serverself"), "new.example");
    EXPECT_EQ(Read("appinfo", "bVideoCapMode"), "0");
    EXPECT_EQ(g_bVideoCapMode, 0);
    // The same window must give the new list at once, trimmed like the stored value, without being
    // made again.
    EXPECT_EQ(dlg.GetServerList(), "new.example");
  }
  {
    // Switching to the cloud and cancelling changes nothing; the next showing
    // has the stored type again.
    CDlgNetSet dlg;
    // This block builds on the file the first one left behind, with type "1" and serverself
    // "new.example".
    dlg.ShowOnMonitor(nullptr);
    dlg.Button(CDlgNetSet::IDC_TYPE_CLOUD)->click();
    EXPECT_EQ(dlg.Button(CDlgNetSet::IDC_TYPE_CLOUD)->GetChecked(), 1);
    EXPECT_TRUE(dlg.Button(CDlgNetSet::IDC_ADVANCED)->isVisible());
    dlg.Button(CDlgNetSet::IDC_CLOSE)->click();
    EXPECT_EQ(Read("login", "ServerType"), "1");
    // The same object is shown again, so the cloud choice still set in its buttons has to give way
    // to the stored type.
    dlg.ShowOnMonitor(nullptr);
    EXPECT_EQ(dlg.Button(CDlgNetSet::IDC_TYPE_SELF)->GetChecked(), 1);
    // Esc and Enter do not close it.
    Key(&dlg, Qt::Key_Escape);
    Key(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    // OK with the cloud type leaves serverself alone.
    dlg.Button(CDlgNetSet::IDC_TYPE_CLOUD)->click();
    dlg.Button(IDOK)->click();
    EXPECT_EQ(Read("login", "ServerType"), "0");
    EXPECT_EQ(Read("login", "serverself"), "new.example");
  }
}

TEST_F(NetSet, AdvancedWindowWritesTheCloudServersOnly) {
  Store("old1", "", "", "1", "self.example");
  g_bVideoCapMode = 1;
  // The file gets the value as well as the global, because the check at the end reads the file.
  kz::profile::WriteString(ini, "appinfo", "bVideoCapMode", "1");
  CDlgNetSet dlg;
  dlg.ShowOnMonitor(nullptr);
  // The cloud type is chosen in the window but not confirmed with OK. The stored type stays "1",
  // so finding "1" at the end shows that the advanced window did not save its parent's choice. The
  // click also has to come first, since the self-hosted type hides the advanced button.
  dlg.Button(CDlgNetSet::IDC_TYPE_CLOUD)->click();
  dlg.Button(CDlgNetSet::IDC_ADVANCED)->click();
  CDlgNetSet* adv = dlg.AdvancedWindow();
  ASSERT_NE(adv, nullptr);
  EXPECT_TRUE(adv->IsAdvancedMode());
  EXPECT_EQ(adv->Edit(CDlgNetSet::IDC_SERVER1)->text(), "old1");
  EXPECT_FALSE(adv->Button(CDlgNetSet::IDC_TYPE_CLOUD)->isVisible());
  adv->Edit(CDlgNetSet::IDC_SERVER1)->setText(" n1 ");
  adv->Edit(CDlgNetSet::IDC_SERVER3)->setText("n3");
  adv->Button(IDOK)->click();
  // The advanced window goes away through the event loop. adv is not used after this wait, because
  // dlg no longer has that window.
  EXPECT_TRUE(WaitFor([&] { return dlg.AdvancedWindow() == nullptr; }));
  EXPECT_EQ(Read("login", "server1"), "n1");
  EXPECT_EQ(Read("login", "server3"), "n3");
  EXPECT_EQ(Read("login", "ServerType"), "1");
  EXPECT_EQ(Read("login", "serverself"), "self.example");
  EXPECT_EQ(Read("appinfo", "bVideoCapMode"), "1");
  // The normal window took the new addresses; its own type is still stored.
  EXPECT_EQ(dlg.Edit(CDlgNetSet::IDC_SERVER1)->text(), "n1");
}

// The login settings window is made once (at the first login) and shown again
// later: each showing is in the language of that moment.
TEST_F(NetSet, EachShowingShowsTheCurrentLanguage) {
  CDlgNetSet dlg;
  // Created once, before the loop sets a language, so the right texts in each round must come from
  // ShowOnMonitor.
  dlg.Create();
  for (int language : {0, 2, 1, 0}) {
    SCOPED_TRACE(language);
    g_ConfigManger.SetLanguage(language);
    dlg.ShowOnMonitor(nullptr);
    EXPECT_EQ(dlg.windowTitle(), GetLangText(64));
    EXPECT_EQ(dlg.Label(CDlgNetSet::IDC_TITLE)->GetWindowText(), GetLangText(64));
    EXPECT_EQ(dlg.Label(CDlgNetSet::IDC_TYPE_LABEL)->GetWindowText(), GetLangText(3175));
    EXPECT_EQ(dlg.Label(CDlgNetSet::IDC_CAMERA_LABEL)->GetWindowText(), GetLangText(3244));
    EXPECT_EQ(dlg.Button(CDlgNetSet::IDC_TYPE_SELF)->text(), GetLangText(3184));
    EXPECT_EQ(dlg.Button(CDlgNetSet::IDC_ADVANCED)->text(), GetLangText(3172));
    EXPECT_EQ(dlg.Button(IDOK)->text(), GetLangText(4));
    dlg.Button(CDlgNetSet::IDC_CLOSE)->click();
  }
  g_ConfigManger.SetLanguage(0);
}

TEST(EntryWindowsSheet, ContactSheet) {
  std::vector<std::pair<QString, QImage>> cells;
  // Shows the window, lets pending layout and paint events run, keeps a picture and hides the
  // window again. Only the image is kept, so the window is not needed for the drawing later.
  auto grab = [&](QWidget& w, const QString& label) {
    w.show();
    QApplication::processEvents();
    cells.push_back({label, w.grab().toImage()});
    w.hide();
  };
  CDlgChairPws pws(GetLangText(82), GetLangText(754));
  pws.Create();
  pws.PasswordEdit()->setText("secret");
  grab(pws, "CDlgChairPws");
  const ST_SERVER_ITEM items[] = {Route("127.0.0.1", 8875), Route("10.0.0.2", 8876)};
  CDlgTransSvr routes;
  routes.SetItems(items, 2);
  routes.Create();
  grab(routes, "CDlgTransSvr");
  // The type is written before each Create, because the window reads it from the ini and picks its
  // layout by it.
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "login", "ServerType", "0");
  CDlgNetSet cloud;
  cloud.Create();
  grab(cloud, "CDlgNetSet cloud");
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "login", "ServerType", "1");
  CDlgNetSet self;
  self.Create();
  grab(self, "CDlgNetSet self-hosted");
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "login", "ServerType", "0");
  CDlgNetSet adv;
  adv.SetAdvancedMode(1)->Create();
  grab(adv, "CDlgNetSet advanced");
  CAboutDlg about;
  about.Create();
  grab(about, "CAboutDlg");

  // Adds up the sheet before drawing. Each cell takes its image height plus 30: 18 above the image
  // for the label and 12 below it. Images 100 and 200 high give 10 + 130 + 230 = 370. The drawing
  // loop must step by the same amounts, or the last picture would run off the sheet.
  int width = 0, height = 10;
  for (const auto& [label, img] : cells) {
    width = std::max(width, img.width() + 20);
    height += img.height() + 30;
  }
  QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0xF4, 0xF6, 0xF9));
  QPainter p(&sheet);
  int y = 10;
  for (const auto& [label, img] : cells) {
    ASSERT_FALSE(img.isNull()) << label.toStdString();
    p.setPen(Qt::black);
    p.drawText(10, y + 12, label);
    p.drawImage(10, y + 18, img);
    y += img.height() + 30;
  }
  // Ends the painting before the image is saved, so the file gets everything that was drawn.
  p.end();
  EXPECT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_entry.png")));
}
