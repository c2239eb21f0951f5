// The document tab strip of the real meeting window speaks the language the
// user picks, also for the label it shows while no document is open.
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "Common/ConfigManger.h"
#include "app/KZClientDlg.h"
#include "app/MeetingWindowSeam.h"
#include "conference/MainFrame.h"
#include "docs/DlgDocPageTab.h"
#include "settings/DlgSysSet.h"
#include "settings/DlgSysSetChild.h"
#include "support/Pump.h"
#include "ui/ComboBoxXP.h"

TEST(DocTabLanguage, TheEmptyStripsLabelFollowsTheLanguageOfTheSettings) {
  XMainFrame frame;
  appfakes::Log log;
  appfakes::FakeMedia media{&log};
  const int saved = g_ConfigManger.GetLanguage();
  g_ConfigManger.SetLanguage(0);
  auto seam = std::make_unique<kz::app::CMeetingWindowSeam>(&frame, &media);
  ASSERT_TRUE(seam->OpenMeetingWindow(nullptr, {}));
  CKZClientDlg* w = seam->Window();
  ASSERT_NE(w, nullptr);
  auto* tab = dynamic_cast<CDlgDocPageTab*>(w->GetControlBar()->GetDocPageTab());
  ASSERT_NE(tab, nullptr);
  CDlgSysSet* settings = w->GetSysSetDlg();
  ASSERT_NE(settings, nullptr);
  const QString chinese = tab->LabelText();
  for (int language : {1, 2, 0}) {
    // The user's way: the language list of the settings page.
    settings->ShowDlg();
    settings->Page()->Combo(CDlgSysSetChild::IDC_LANGUAGE)->setCurrentIndex(language);
    settings->hide();
    kz::test::ProcessPosted();
    ASSERT_EQ(g_ConfigManger.GetLanguage(), language);
    EXPECT_EQ(tab->LabelText(), GetLangText(1522)) << "language " << language;
    EXPECT_EQ(tab->LabelText() == chinese, language == 0) << "language " << language;
  }
  g_ConfigManger.SetLanguage(saved);
  frame.SetExit(1);
  seam.reset();
}
