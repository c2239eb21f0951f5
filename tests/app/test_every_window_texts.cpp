// Every window of the program in each of the three languages, as the program
// builds them: the entry windows made in the language, and the meeting window
// in a room of the real meeting-service, switched from its settings page, with
// every window it owns shown in turn. A text that is cut, elided, covered or
// of another language fails; each language's windows also go into
// contact_sheet_<language>.png in the build folder, for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <set>

#include "Common/ConfigManger.h"
#include "app/AboutDlg.h"
#include "app/DlgChairPws.h"
#include "app/DlgConfList.h"
#include "app/DlgLogin.h"
#include "app/DlgLoginInput.h"
#include "app/DlgNetSet.h"
#include "app/DlgReconnect.h"
#include "app/DlgTransSvr.h"
#include "app/KZClientDlg.h"
#include "app/LoginLogic.h"
#include "app/LoginStore.h"
#include "app/MeetingMedia.h"
#include "app/MeetingWindowSeam.h"
#include "conference/MainFrame.h"
#include "participants/DlgModUserPwd.h"
#include "roomctl/DlgSystemChat.h"
#include "service/MeetingService.h"
#include "settings/DlgDevice.h"
#include "settings/DlgSysSet.h"
#include "settings/DlgSysSetChild.h"
#include "settings/DlgTestAVideo.h"
#include "support/ContactSheet.h"
#include "support/Pump.h"
#include "support/TextFit.h"
#include "ui/ComboBoxXP.h"
#include "ui/DlgPopMsg.h"
#include "ui/KzPngButton.h"

using kz::app::CLoginStore;
using kz::app::IDC_LOGIN_NUMBER_TAB;

namespace {

// Indexed by the language number of g_ConfigManger, so the order must match it: 0, 1, 2. The tags
// head the reported problems and name the picture files.
const char* const kLanguageTags[3] = {"zh-CN", "en", "zh-TW"};

// No devices: the window's media calls find nothing to do.
class NoMedia : public kz::app::IMeetingMedia {
 public:
  int SpeakerCount() override { return 0; }
  int MicCount() override { return 0; }
  int CameraCount() override { return 0; }
  void StartCapture() override {}
  bool HasAudioControl() override { return false; }
  // Null goes together with HasAudioControl returning false.
  void* AudioControl() override { return nullptr; }
  void OpenPlayer(int) override {}
  void ClosePlayer() override {}
  void OpenCapture(int) override {}
  void CloseCapture() override {}
  QString EndpointId(int, int) override { return {}; }
  int EndpointIndex(int, const QString&) override { return -2; }
  // Reports 0 and leaves the caller's buffer unwritten.
  int GetStatistics(BYTE*, int) override { return 0; }
  void EnableAudioSend(bool) override {}
  void CheckCameraState() override {}
  void CaptureInsertedDevices(int) override {}
  void CheckRemovedDevices() override {}
  void DestroyMedia() override {}
  void GetStatTotals(UINT64*, bool) override {}
  void SetRecordHandler(bool, IRecordHandler*) override {}
};

// Handling one event can post others, such as a layout followed by a repaint, so several passes
// are made. It does not wait for anything that arrives later; PumpUntil is there for that.
void Pump() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents);
}

using kz::test::PumpUntil;

// The struct starts zeroed and at most size - 1 characters are copied, so the name always ends in
// a zero and a longer one is cut.
ST_CONF_ROOM Room(DWORD number, const char* name, WORD capacity, WORD online) {
  ST_CONF_ROOM r{};
  r.dwRoomID = number;
  std::strncpy(r.szRoomName, name, sizeof r.szRoomName - 1);
  r.wCapacity = capacity;
  r.wOnline = online;
  return r;
}

// Collects findings and pictures without failing, so one run reports the problems of all windows
// and languages together. Each check files its results under the language set at that moment, so
// the language must be switched before the call.
class Checker {
 public:
  Checker() : m_marks(g_ConfigManger.GetLangTable()) {}

  // Checks the window as it is shown now and keeps its picture.
  void Check(QWidget* w, const QString& label) {
    // Pending layout and text changes must be done first, or the check would measure the window's
    // earlier state.
    Pump();
    // Heads each finding with language and window, for example "en: login, account".
    const QString where = QStringLiteral("%1: %2").arg(kLanguageTags[g_ConfigManger.GetLanguage()], label);
    for (const QString& p : kztest::TextProblems(w, g_ConfigManger.GetLanguage(), m_marks))
      m_problems << where + ": " + p;
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF4, 0xF6, 0xF9));
    // With DrawChildren alone the window's own background is left out, so the fill colour shows
    // wherever the window paints nothing itself.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    m_shots[g_ConfigManger.GetLanguage()].push_back({image, label});
  }
  // A window that is hidden now is shown for its check and hidden again.
  void CheckShown(QWidget* w, const QString& label) {
    // Noted before the window is shown, so one that was already open stays open.
    const bool hidden = !w->isVisible();
    if (hidden) w->show();
    Check(w, label);
    if (hidden) w->hide();
  }

  QStringList m_problems;
  // One list of pictures for each language number; each becomes a sheet of its own.
  std::vector<kztest::SheetShot> m_shots[3];

 private:
  kztest::LanguageMarks m_marks;
};

// Makes all the entry windows anew as local objects, so they take the language set before the call
// and are gone when it returns.
void CheckEntryWindows(Checker& c) {
  // The login store works on files in this temporary folder, so no saved login of the machine is
  // read or changed. The folder is declared before the login window and so outlives it.
  QTemporaryDir dir;
  CDlgLogin login;
  login.SetStore(CLoginStore(dir.filePath("Client.ini"), dir.filePath("login.key")));
  login.ShowLogin();
  c.Check(&login, "login, account");
  // The same window is checked a second time, because the meeting number tab shows other texts
  // than the account tab.
  login.Button(IDC_LOGIN_NUMBER_TAB)->click();
  c.Check(&login, "login, meeting number");
  login.hide();

  // The rooms differ in how full they are: 3 of 600, 0 of 50 and 0 of 0.
  std::vector<ST_CONF_ROOM> rooms{Room(1001, "Open meeting room", 600, 3), Room(1002, "Board room", 50, 0),
                                  Room(1003, "Closed", 0, 0)};
  CDlgConfList list;
  list.SetRooms(rooms.data(), static_cast<int>(rooms.size()), "alice");
  list.ShowList();
  c.Check(&list, "room list");
  list.hide();

  CDlgChairPws pws(GetLangText(82), GetLangText(754));
  pws.Create();
  c.CheckShown(&pws, "chairman password");
  pws.hide();
  // The same box asked for from the meeting window, with its own prompt.
  CDlgChairPws applyChair(GetLangText(757), GetLangText(736));
  applyChair.Create();
  c.CheckShown(&applyChair, "chair password in the meeting");
  ST_SERVER_ITEM routes[2]{};
  std::strcpy(routes[0].szCsAddress, "127.0.0.1");
  std::strcpy(routes[1].szCsAddress, "10.0.0.2");
  CDlgTransSvr trans;
  trans.SetItems(routes, 2);
  trans.Create();
  c.CheckShown(&trans, "routes");
  CDlgNetSet net;
  net.Create();
  c.CheckShown(&net, "network");
  CDlgNetSet advanced;
  // The mode is set before Create, so the window is built as the advanced one from the start.
  advanced.SetAdvancedMode(1)->Create();
  c.CheckShown(&advanced, "network, advanced");
  CAboutDlg about;
  about.Create();
  c.CheckShown(&about, "about");
}

// The check itself, on one label in a small window.
TEST(EveryWindow, CheckFindsCutElidedCoveredAndForeignTexts) {
  const kztest::LanguageMarks marks(g_ConfigManger.GetLangTable());
  // Each kind of finding has a case that must raise it, and the cases without a finding guard
  // against false alarms. The same traditional text is a finding in language 0 and none in
  // language 2, so the check has to look at the language and not only at the characters. The
  // literals are UTF-16, which keeps the Chinese text independent of the compiler's narrow
  // character set.
  const struct {
    const char16_t* text;
    int width;
    int language;
    bool covered;
    const char* finding;  // empty: none
  } cases[] = {
      {u"Number or name", 200, 1, false, ""},
      {u"Number or name", 40, 1, false, "cut"},
      {u"Number or na\u2026", 200, 1, false, "elided"},
      {u"Number or name", 200, 1, true, "covered by"},
      {u"会议", 200, 1, false, "Chinese in English"},
      {u"Settings", 200, 0, false, "English text in Chinese"},
      {u"系统设置", 200, 2, false, "Simplified character"},
      {u"系統設定", 200, 0, false, "Traditional character"},
      {u"系統設定", 200, 2, false, ""},
  };
  for (const auto& c : cases) {
    QWidget window;
    window.resize(300, 60);
    // Label and cover are children on the stack. They are declared after the window and so
    // destroyed before it, which keeps the window from deleting them itself.
    QLabel label(QString::fromUtf16(c.text), &window);
    label.setGeometry(10, 10, c.width, 20);
    // Made after the label and so stacked above it. The filled background makes it opaque, and its
    // span from x 20 to 50 lies over the start of the text, which begins at 10.
    QLabel cover(&window);
    cover.setAutoFillBackground(true);
    cover.setGeometry(20, 10, 30, 20);
    // The window is never shown, so this only sets whether the cover counts as hidden within it.
    cover.setVisible(c.covered);
    const QStringList found = kztest::TextProblems(&window, c.language, marks);
    const std::string text = QString::fromUtf16(c.text).toStdString();
    if (*c.finding == 0) {
      EXPECT_TRUE(found.isEmpty()) << text << ": " << found.join("; ").toStdString();
    } else {
      // Exactly one finding, so a cut text must not be reported as elided as well. The assert also
      // keeps found[0] below from reading an empty list.
      ASSERT_EQ(found.size(), 1) << text << ": " << found.join("; ").toStdString();
      EXPECT_TRUE(found[0].contains(QLatin1String(c.finding))) << found[0].toStdString();
    }
  }
}

TEST(EveryWindow, TextsFitAndAreOfTheLanguageShown) {
  CServiceConfig config;
  std::string error;
  ASSERT_TRUE(CServiceConfig::Load(KZ_SOURCE_DIR "/tests/conference/conference-service.ini", config, error))
      << error;
  CMeetingService service(std::move(config));
  // The port is asked from the service afterwards, so connect may only be called once the service
  // has started.
  ASSERT_TRUE(service.Start(0));
  const int saved = g_ConfigManger.GetLanguage();
  g_ConfigManger.SetLanguage(0);

  // Alice's meeting window as the program opens it, Bob with her in the room.
  auto connect = [&](XMainFrame& frame, const QString& name) {
    ST_SERVER_ITEM item{};
    std::strcpy(item.szCsAddress, "127.0.0.1");
    item.wCsPort = service.Port();
    std::strcpy(item.szAvAddress, "127.0.0.1");
    frame.SetServerInfo(&item);
    frame.SetLoginInfo(name, QString(), CS_LOGIN_NUMBER);
    WORD wait = 0;
    return frame.LoginCS(100, &wait, 0);
  };
  XMainFrame bob;
  ASSERT_EQ(connect(bob, "bob"), 0);
  bob.StartWork();
  XMainFrame alice;
  ASSERT_EQ(connect(alice, "alice"), 0);
  NoMedia media;
  kz::app::CMeetingWindowSeam seam(&alice, &media);
  ASSERT_TRUE(seam.OpenMeetingWindow(nullptr, [] {}));
  CKZClientDlg* window = seam.Window();
  ASSERT_NE(window, nullptr);
  window->setGeometry(0, 0, 1280, 800);
  // The window is waited for, since it may become visible only after further events have been
  // handled.
  ASSERT_TRUE(PumpUntil([&] { return window->isVisible(); }));

  // The windows made before any of the meeting window's own stay out.
  std::set<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window) before.insert(w);
  CDlgSysSet* settings = window->GetSysSetDlg();
  ASSERT_NE(settings, nullptr);
  // Called for their effect, as the results are not used. They come after the set above was taken,
  // so a window made here is not in it and is met by the sweep at the end of each round.
  window->GetDeviceDlg();
  window->GetChatGroupDlg();
  window->GetHouselampDlg();
  window->GetToolBoxDlg();

  Checker checker;
  QString lookInText[3];
  // Language 0 is already set above, so it comes last; that way each round really changes the
  // language.
  for (int language : {1, 2, 0}) {
    // The user's way: the language list of the settings page.
    settings->ShowDlg();
    settings->Page()->Combo(CDlgSysSetChild::IDC_LANGUAGE)->setCurrentIndex(language);
    // The rows of the list must match the language numbers. The assert stops the test here, since
    // the later pictures would otherwise be filed under the wrong language.
    ASSERT_EQ(g_ConfigManger.GetLanguage(), language);
    settings->hide();
    Pump();
    // Qt's own dialogs, the file picker here, speak the language too.
    {
      QFileDialog picker(window);
      // A native file picker has no Qt child widgets, so the label could not be found in it.
      picker.setOption(QFileDialog::DontUseNativeDialog);
      auto* lookIn = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
      ASSERT_NE(lookIn, nullptr);
      const QString text = lookIn->text();
      const bool han =
          std::any_of(text.begin(), text.end(), [](QChar ch) { return kztest::LanguageMarks::IsHan(ch); });
      // Languages 0 and 2 must show Chinese characters and language 1 none. This cannot tell the
      // two Chinese forms apart, so the texts are kept and compared after the loop.
      EXPECT_EQ(han, language != 1) << text.toStdString();
      lookInText[language] = text;
    }
    checker.Check(window, "meeting window");
    for (int i = 0; i < 6; ++i) {
      settings->ShowDlg();
      settings->NavButton(i)->click();
      checker.Check(settings, QStringLiteral("settings, section %1").arg(i));
    }
    settings->Page()->Button(CDlgSysSetChild::IDC_PASSWORD)->click();
    CDlgModUserPwd* password = window->PasswordDialog();
    ASSERT_NE(password, nullptr);
    checker.Check(password, "password change");
    password->CancelButton()->click();
    // The dialog has to be gone before the next round, so that a new one is made in the next
    // language. password is not used after this.
    ASSERT_TRUE(PumpUntil([&] { return window->PasswordDialog() == nullptr; }));
    settings->hide();
    kz::views::IDeviceDialogView* device = window->GetDeviceDlg();
    device->ShowForMedia(alice.GetMyUserID());
    // The device dialog is known here only by its view interface, so a cast leads to the widget
    // behind it.
    checker.Check(dynamic_cast<QWidget*>(device), "device settings");
    device->HideDlg();
    window->GetDeviceTest()->ShowTest();
    checker.Check(dynamic_cast<QWidget*>(window->GetDeviceTest()), "device test");
    dynamic_cast<QWidget*>(window->GetDeviceTest())->hide();
    checker.CheckShown(window->GetSystemChat(), "system messages");
    {
      // The reconnection box, made as the outage makes it.
      CDlgReconnect reconnect([] { return -1; }, {}, 0, nullptr);
      reconnect.ShowTopMost(window->frameGeometry());
      checker.Check(&reconnect, "reconnection");
    }
    // Message boxes with the longest texts they are given.
    for (int text : {5600, 5603, 1948}) {
      CDlgPopMsg box(GetLangText(1), GetLangText(text), 0, 0, window, true);
      box.show();
      checker.Check(&box, QStringLiteral("message %1").arg(text));
      box.hide();
    }
    // Sweeps up the windows not checked by name above. The meeting window and the settings have
    // been done already, the windows in the set belong to others, and those at most one pixel wide
    // or high have no text to show. The list is a copy, so windows that come up during the checks
    // do not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == window || w == settings || before.count(w) != 0 || w->width() <= 1 || w->height() <= 1)
        continue;
      checker.CheckShown(w, QString::fromLatin1(w->metaObject()->className()));
    }
    CheckEntryWindows(checker);
  }

  // Both languages show Chinese characters, so only a difference between the texts proves that
  // each has its own translation.
  EXPECT_NE(lookInText[0], lookInText[2]);
  for (int language = 0; language < 3; ++language) {
    const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_%1.png").arg(kLanguageTags[language]);
    // The sheets are written before the problems are judged, so a failing run leaves its pictures
    // too.
    EXPECT_TRUE(kztest::ContactSheet(checker.m_shots[language], 2600).save(path));
  }
  EXPECT_TRUE(checker.m_problems.isEmpty()) << checker.m_problems.join("\n").toStdString();
  g_ConfigManger.SetLanguage(saved);
  bob.StopWork();
  alice.SetExit(1);
  // The window is taken down while alice and media, which the seam was given, still exist.
  seam.DestroyMeetingWindow();
}

}  // namespace
