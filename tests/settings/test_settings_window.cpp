// The settings window and its page as a user drives them: navigation buttons
// and scrolling kept in step, the skinned bar of the old systems, every
// option written to its INI key and handed to the part of the client it
// informs, and the language switch reloading the open windows' texts.
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <unistd.h>
#include <QWheelEvent>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "SettingsTestSupport.h"
#include "platform/core/Profile.h"
#include "settings/DlgDevice.h"
#include "settings/DlgSysSet.h"
#include "settings/DlgSysSetChild.h"
#include "settings/SettingsModels.h"
#include "ui/ComboBoxXP.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/SkinScrollBar.h"
#include "ui/SkinScrollModel.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace settingstest;
using kz::settings::WM_SYSSET_NAVSYNC;

namespace {

class SettingsWindow : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    g_ConfigManger.m_nOSVersion = OS_VERSION_WIN8;
    g_ConfigManger.SetLanguage(0);
    g_AppInfo.strRecordPath.clear();
    g_AppInfo.strPhotoPath.clear();
    g_AppInfo.nShowVideoName = 0;
    g_AppInfo.bAutoScreen = 0;
    for (const char* key : {"red", "green", "blue", "ShowDefault"})
      kz::profile::WriteString(Ini(), "VideoTextColor", key, "0");
  }
  void TearDown() override {
    g_ConfigManger.SetLanguage(0);
    ToolkitTest::TearDown();
  }
  static QString Ini() { return g_ConfigManger.GetClientIniPath(); }
  static int IniInt(const char* section, const char* key, const QString& file = Ini()) {
    return kz::profile::ReadInt(file, section, key, -1);
  }
  static int Highlighted(CDlgSysSet& w) {
    int found = -1;
    for (int i = 0; i < 6; ++i)
      if (w.NavButton(i)->GetChecked()) found = found == -1 ? i : -2;
    return found;
  }
  HostRecorder rec;
};

void Wheel(QWidget* w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(SettingsWindow, NavigationButtonsAndScrollingStayInStep) {
  CDlgSysSet w(nullptr, &rec.host);
  w.Create();
  w.ShowDlg();
  CDlgSysSetChild* page = w.Page();
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(w.size(), QSize(680, 500));
  EXPECT_EQ(Highlighted(w), 0);
  EXPECT_TRUE(page->OwnBar()->isVisible());
  EXPECT_FALSE(w.SkinBar()->isVisible());
  EXPECT_EQ(page->width(), 680 - 116);

  // A button scrolls to its section; the page does not report back.
  w.NavButton(3)->click();
  EXPECT_EQ(page->GetScrollPos(), 398);
  EXPECT_EQ(page->OwnBar()->value(), 398);
  EXPECT_EQ(Highlighted(w), 3);
  // The highlighted button does nothing, not even a scroll.
  page->OnVScroll(SB_THUMBPOSITION, 10);
  ASSERT_EQ(Highlighted(w), 0);
  w.NavButton(0)->click();
  EXPECT_EQ(page->GetScrollPos(), 10);
  // The about section reaches the last position.
  w.NavButton(5)->click();
  EXPECT_EQ(page->GetScrollPos(), 552);

  // User scrolls move the highlight to the section in view.
  struct Step {
    int code, thumb, pos, nav;
  } steps[] = {{SB_TOP, 0, 0, 0},           {SB_THUMBPOSITION, 65, 65, 0}, {SB_LINEDOWN, 0, 70, 1},
               {SB_PAGEDOWN, 0, 170, 1},    {SB_THUMBTRACK, 320, 320, 3},  {SB_LINEUP, 0, 315, 2},
               {SB_BOTTOM, 0, 552, 5},      {SB_PAGEDOWN, 0, 552, 5},      {SB_THUMBPOSITION, 493, 493, 4},
               {SB_THUMBPOSITION, -40, 0, 0}};
  for (const Step& s : steps) {
    page->OnVScroll(s.code, s.thumb);
    EXPECT_EQ(page->GetScrollPos(), s.pos) << s.code;
    EXPECT_EQ(Highlighted(w), s.nav) << s.code;
    EXPECT_EQ(w.GetNavIndex(), s.nav);
  }
  // The page's own bar drives the same path.
  page->OwnBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(page->GetScrollPos(), 100);
  EXPECT_EQ(Highlighted(w), 1);

  // One wheel notch is 40 units whatever its size; at the top nothing moves.
  Wheel(page, 480);
  EXPECT_EQ(page->GetScrollPos(), 60);
  EXPECT_EQ(Highlighted(w), 0);
  Wheel(page, 120);
  Wheel(page, 120);
  EXPECT_EQ(page->GetScrollPos(), 0);
  Wheel(page, -120);
  EXPECT_EQ(page->GetScrollPos(), 40);

  // The wheel over either list neither scrolls nor changes it.
  for (int id : {CDlgSysSetChild::IDC_LANGUAGE, CDlgSysSetChild::IDC_SCREEN_MODE}) {
    CComboBoxXP* combo = page->Combo(id);
    const int row = combo->currentIndex();
    Wheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), row);
    EXPECT_EQ(page->GetScrollPos(), 40);
  }
  // Esc, Enter and Space close nothing.
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
    Key(page, key);
    Key(&w, key);
  }
  EXPECT_TRUE(w.isVisible());
  for (CKzPngButton* b : w.findChildren<CKzPngButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (kz::ui::GetControlId(b) == CDlgSysSet::IDC_CLOSE) b->click();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(SettingsWindow, OldSystemsScrollThePageThroughTheSkinnedBar) {
  g_ConfigManger.m_nOSVersion = OS_VERSION_WIN7;
  CDlgSysSet w(nullptr, &rec.host);
  w.Create();
  w.ShowDlg();
  CDlgSysSetChild* page = w.Page();
  EXPECT_TRUE(w.SkinBar()->isVisible());
  EXPECT_FALSE(page->OwnBar()->isVisible());
  EXPECT_EQ(page->width(), 680 - 134);
  // The skinned bar's reports scroll the page, and the page moves the bar.
  emit w.SkinBar()->scrolled(SB_THUMBPOSITION, 300);
  EXPECT_EQ(page->GetScrollPos(), 300);
  EXPECT_EQ(w.GetNavIndex(), 2);
  emit w.SkinBar()->scrolled(SB_LINEDOWN, 0);
  EXPECT_EQ(page->GetScrollPos(), 305);
  EXPECT_EQ(w.SkinBar()->GetScrollPos(), 305);
  w.NavButton(1)->click();
  EXPECT_EQ(w.SkinBar()->GetScrollPos(), 93);
}

TEST_F(SettingsWindow, FoldersAreCheckedCreatedAndStored) {
  BoxWatcher boxes;
  QTemporaryDir dir;
  QString answer;
  CDlgSysSetChild::SetFolderChooser([&](QWidget*, std::function<void(const QString&)> done) { done(answer); });
  CDlgSysSet w(nullptr, &rec.host);
  w.Create();
  w.ShowDlg();
  CDlgSysSetChild* page = w.Page();
  auto* recordEdit = static_cast<CEditXP*>(page->Control(CDlgSysSetChild::IDC_RECORD_EDIT));
  auto* photoEdit = static_cast<CEditXP*>(page->Control(CDlgSysSetChild::IDC_PHOTO_EDIT));
  // Nothing stored: the data folder shows.
  EXPECT_EQ(recordEdit->text(), g_ConfigManger.GetDataSaveDir());

  // A chosen folder is checked and stored.
  answer = dir.filePath("rec");
  ASSERT_TRUE(QDir().mkpath(answer));
  page->Button(CDlgSysSetChild::IDC_RECORD_CHANGE)->click();
  EXPECT_EQ(recordEdit->text(), answer);
  EXPECT_EQ(g_AppInfo.strRecordPath, answer);
  EXPECT_EQ(kz::profile::ReadString(Ini(), "appinfo", "recordpath"), answer);
  // The same folder again changes and writes nothing.
  kz::profile::WriteString(Ini(), "appinfo", "recordpath", "marker");
  page->Button(CDlgSysSetChild::IDC_RECORD_CHANGE)->click();
  EXPECT_EQ(kz::profile::ReadString(Ini(), "appinfo", "recordpath"), "marker");
  // A folder nobody may write into is refused with its message; the old one stays.
  answer = QStringLiteral("/proc");
  page->Button(CDlgSysSetChild::IDC_PHOTO_CHANGE)->click();
  EXPECT_EQ(boxes.texts, QStringList{GetLangText(3373)});
  EXPECT_TRUE(g_AppInfo.strPhotoPath.isEmpty());
  EXPECT_EQ(photoEdit->text(), g_ConfigManger.GetDataSaveDir());
  // Cancel changes nothing.
  answer.clear();
  page->Button(CDlgSysSetChild::IDC_PHOTO_CHANGE)->click();
  EXPECT_EQ(photoEdit->text(), g_ConfigManger.GetDataSaveDir());

  // Opening: an existing folder goes to the desktop, a missing one that cannot be made is refused.
  QStringList opened;
  kz::settings::SetDesktopOpenHook([&](const QString& url) {
    opened << url;
    return true;
  });
  page->Button(CDlgSysSetChild::IDC_RECORD_OPEN)->click();
  EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(dir.filePath("rec")).toString()});
  g_AppInfo.strPhotoPath = QStringLiteral("/proc/kz-no-such-folder");
  page->Button(CDlgSysSetChild::IDC_PHOTO_OPEN)->click();
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(boxes.texts.last(), GetLangText(1837));
  kz::settings::SetDesktopOpenHook(nullptr);
  CDlgSysSetChild::SetFolderChooser(nullptr);
  g_AppInfo.strRecordPath.clear();
  g_AppInfo.strPhotoPath.clear();
}

TEST_F(SettingsWindow, OptionsTakeEffectAtOnceAndRoundTripThroughTheIniFiles) {
  const QString video = g_ConfigManger.GetDataSaveDir() + "ConfigVideo.ini";
  kz::profile::WriteString(video, "BitLevel", "HDEncode", "1");
  kz::profile::WriteString(Ini(), "WBFileControl", "DocFollowLead", "1");
  kz::profile::WriteString(Ini(), "AudioConfig", "voiceincentive", "0");
  // A stored light blue from an earlier run.
  kz::profile::WriteString(Ini(), "VideoTextColor", "red", "0");
  kz::profile::WriteString(Ini(), "VideoTextColor", "green", "176");
  kz::profile::WriteString(Ini(), "VideoTextColor", "blue", "240");
  CDlgSysSet w(nullptr, &rec.host);
  w.Create();
  w.ShowDlg();
  CDlgSysSetChild* page = w.Page();
  auto check = [&](int id) { return page->Button(id)->GetChecked(); };
  // Values read when the page is made; the document manager hears the stored follow.
  EXPECT_EQ(check(CDlgSysSetChild::IDC_HD_ENCODE), 1);
  EXPECT_EQ(check(CDlgSysSetChild::IDC_DOC_FOLLOW), 1);
  EXPECT_EQ(check(CDlgSysSetChild::IDC_VOICE), 0);
  EXPECT_EQ(rec.calls, QStringList{"follow:1,0"});
  rec.calls.clear();
  // The stored colour's button is the one marked.
  auto marked = [&] {
    QList<int> out;
    for (const auto& c : kz::settings::kNameColours)
      if (check(c.control)) out << c.control;
    return out;
  };
  EXPECT_EQ(marked(), QList<int>{1244});

  // Names on: the stored light blue is applied again through its command.
  page->Button(CDlgSysSetChild::IDC_SHOW_NAMES)->click();
  EXPECT_EQ(rec.calls, (QStringList{"names:1", "colour:f0b000"}));
  EXPECT_EQ(IniInt("VideoTextColor", "ShowDefault"), 1);
  EXPECT_EQ(g_AppInfo.nShowVideoName, 1);
  // Grey is written as 125 and applied as 128.
  rec.calls.clear();
  page->Button(1238)->click();
  EXPECT_EQ(rec.calls, QStringList{"colour:808080"});
  EXPECT_EQ(IniInt("VideoTextColor", "red"), 125);
  EXPECT_EQ(IniInt("VideoTextColor", "blue"), 125);
  EXPECT_EQ(marked(), QList<int>{1238});
  w.hide();
  w.ShowDlg();
  EXPECT_EQ(marked(), QList<int>{1238});
  // Off and on again after a colour was chosen: no colour command.
  rec.calls.clear();
  page->Button(CDlgSysSetChild::IDC_SHOW_NAMES)->click();
  page->Button(CDlgSysSetChild::IDC_SHOW_NAMES)->click();
  EXPECT_EQ(rec.calls, (QStringList{"names:0", "names:1"}));

  // Screen-view mode: the viewer hears the new row; the same row does nothing.
  rec.calls.clear();
  CComboBoxXP* screen = page->Combo(CDlgSysSetChild::IDC_SCREEN_MODE);
  screen->setCurrentIndex(2);
  screen->setCurrentIndex(2);
  EXPECT_EQ(rec.calls, QStringList{"screen:2"});
  EXPECT_EQ(g_AppInfo.bAutoScreen, 2);
  EXPECT_EQ(IniInt("appinfo", "bAutoScreen"), 2);

  // Hardware encoding goes to ConfigVideo.ini only.
  page->Button(CDlgSysSetChild::IDC_HD_ENCODE)->click();
  EXPECT_EQ(IniInt("BitLevel", "HDEncode", video), 0);
  EXPECT_TRUE(page->isEnabled());

  // Documents follow: a listener switches to following at once, a presenter keeps operating.
  struct Follow {
    bool leader;
    QStringList calls;
    int stored;
  } follows[] = {{false, {"follow:0,0", "docmode:1"}, 0},
                 {false, {"follow:1,0", "docmode:0"}, 1},
                 {true, {"follow:0,1", "docmode:1"}, 0},
                 {true, {"follow:1,1", "docmode:1"}, 1}};
  for (const Follow& f : follows) {
    rec.calls.clear();
    rec.leader = f.leader;
    page->Button(CDlgSysSetChild::IDC_DOC_FOLLOW)->click();
    EXPECT_EQ(rec.calls, f.calls);
    EXPECT_EQ(IniInt("WBFileControl", "DocFollowLead"), f.stored);
  }

  // Voice activation.
  page->Button(CDlgSysSetChild::IDC_VOICE)->click();
  EXPECT_EQ(IniInt("AudioConfig", "voiceincentive"), 1);

  // Commands of the other windows.
  rec.calls.clear();
  for (int id : {CDlgSysSetChild::IDC_ADVANCED, CDlgSysSetChild::IDC_DEVICE_TEST, CDlgSysSetChild::IDC_PASSWORD,
                 CDlgSysSetChild::IDC_SYSMSG})
    page->Button(id)->click();
  EXPECT_EQ(rec.calls, (QStringList{"device:800", "test", "password", "sysmsg"}));
  EXPECT_FALSE(page->Control(CDlgSysSetChild::IDC_FEEDBACK)->isVisible());

  // A page made afterwards reads what was stored.
  CDlgSysSet again(nullptr, &rec.host);
  again.Create();
  again.ShowDlg();
  EXPECT_EQ(again.Page()->Button(CDlgSysSetChild::IDC_HD_ENCODE)->GetChecked(), 0);
  EXPECT_EQ(again.Page()->Button(CDlgSysSetChild::IDC_VOICE)->GetChecked(), 1);
  EXPECT_EQ(again.Page()->Button(CDlgSysSetChild::IDC_SHOW_NAMES)->GetChecked(), 1);
  EXPECT_EQ(again.Page()->Combo(CDlgSysSetChild::IDC_SCREEN_MODE)->currentIndex(), 2);
}

TEST_F(SettingsWindow, LanguageSwitchReloadsTheOpenWindowsAndHidesTheDeviceDialog) {
  CDlgSysSet w(nullptr, &rec.host);
  w.Create();
  CDlgDevice device(nullptr, &rec.host);
  device.Create();
  rec.host.isDeviceDlgVisible = [&] { return device.isVisible(); };
  rec.host.hideDeviceDlg = [&] { device.HideDlg(); };
  rec.host.reloadAllTexts = [&] {
    w.ReloadTexts();
    device.ReloadTexts();
  };
  w.ShowDlg();
  device.ShowWindow(SW_SHOW);
  CDlgSysSetChild* page = w.Page();
  CComboBoxXP* language = page->Combo(CDlgSysSetChild::IDC_LANGUAGE);
  EXPECT_EQ(w.Title()->GetWindowText(), QStringLiteral("系统设置"));

  language->setCurrentIndex(1);
  EXPECT_EQ(g_ConfigManger.GetLanguage(), 1);
  EXPECT_EQ(kz::profile::ReadString(Ini(), "Language", "Language").isEmpty(), false);
  EXPECT_FALSE(device.isVisible());
  EXPECT_EQ(w.Title()->GetWindowText(), "Settings");
  EXPECT_EQ(w.NavButton(3)->text(), "Language");
  EXPECT_EQ(page->Button(CDlgSysSetChild::IDC_PASSWORD)->text(), GetLangText(2056));
  EXPECT_EQ(page->Combo(CDlgSysSetChild::IDC_SCREEN_MODE)->itemText(0), "Fit to window");
  EXPECT_EQ(device.Button(CDlgDevice::IDC_APPLY)->text(), "OK");
  // The language list keeps its three own names.
  EXPECT_EQ(language->itemText(0), QStringLiteral("简体中文"));
  EXPECT_EQ(language->itemText(2), QStringLiteral("繁體中文"));

  language->setCurrentIndex(2);
  EXPECT_EQ(w.Title()->GetWindowText(), QStringLiteral("系統設定"));
  // The selected language again does nothing.
  int reloads = 0;
  rec.host.reloadAllTexts = [&] { ++reloads; };
  page->OnLanguageChanged(2);
  EXPECT_EQ(reloads, 0);
}
