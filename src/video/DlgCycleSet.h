// The two small dialogs that set up video polling and the automatic page
// turn: CDlgCycleSet chooses the period (and the polling tile count) and
// starts the function; CDlgCycleFilter ticks which participants' channels
// may be polled. The main window creates each once and shows it again on
// every command; every showing fills it from the current values.
#pragma once

#include <functional>

#include "ui/DlgCommon.h"
#include "video/CycleSettings.h"
#include "views/MainWindowChildViews.h"
#include "views/ParticipantViews.h"

class CComboBoxXP;
class CKzPngButton;
class CTransparentStatic;
class XMainFrame;

namespace kz::video {
class CVideoCycle;
// Posts a main-window command (id) with notification code 1.
using PostCommandFn = std::function<void(unsigned command)>;
}  // namespace kz::video

class CDlgCycleSet : public CDlgCommon, public kz::views::ICommandDialog {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_INTERVAL_LABEL = 1216;
  static constexpr int IDC_INTERVAL = 1342;
  static constexpr int IDC_COUNT_LABEL = 1344;
  static constexpr int IDC_COUNT = 1343;
  static constexpr int IDC_FILTER = 1251;
  static constexpr int IDC_CLOSE = 1029;

  // cycle: the polling object whose period OK sets (may be null).
  CDlgCycleSet(std::function<kz::video::CVideoCycle*()> cycle, kz::video::PostCommandFn post,
               std::function<bool()> hasController, QWidget* parent = nullptr);

  QWidget* Widget() override { return this; }
  void Show(int mode) override { ShowForMode(mode); }
  void ReloadTexts() override;

  void ShowForMode(int mode);
  int GetMode() const { return m_nMode; }
  CComboBoxXP* IntervalList() const { return m_cmbInterval; }
  CComboBoxXP* CountList() const { return m_cmbCount; }
  CKzPngButton* FilterButton() const { return m_btnFilter; }
  CKzPngButton* OkButton() const { return m_btnOk; }
  void OnFilter();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { hide(); }

 private:
  void LayoutControls();

  std::function<kz::video::CVideoCycle*()> m_cycle;
  kz::video::PostCommandFn m_post;
  std::function<bool()> m_hasController;
  int m_nMode = kz::video::CYCLE_SET_POLLING;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblInterval = nullptr;
  CComboBoxXP* m_cmbInterval = nullptr;
  CTransparentStatic* m_lblCount = nullptr;
  CComboBoxXP* m_cmbCount = nullptr;
  CKzPngButton* m_btnFilter = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnClose = nullptr;
};

// One participant channel of the filter list.
struct CycleFilterItem {
  WORD mediaId = 0;
  QString caption;
  bool checked = false;
  bool operator==(const CycleFilterItem&) const = default;
};
// The rows of the filter list for one participant: one per existing channel
// below the channel count ("name", then "name-<c+1>"), ticked when in the filter.
std::vector<CycleFilterItem> CycleFilterRows(WORD userId, const QString& name, BYTE channelMask, BYTE channelCount,
                                             const std::function<bool(WORD)>& inFilter);

class CDlgCycleFilter : public CDlgCommon, public kz::views::ICommandDialog {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_PROMPT = 1082;
  static constexpr int IDC_LIST = 1083;
  static constexpr int IDC_SELECT_ALL = 1084;
  static constexpr int IDC_SELECT_ALL_LABEL = 1085;
  static constexpr int IDC_OK = 1062;
  static constexpr int IDC_CANCEL = 1063;
  static constexpr int IDC_CLOSE = 1029;

  // makeList: the participant library's user selection list (the main
  // window's); without one the dialog lists nobody.
  CDlgCycleFilter(XMainFrame* frame, std::function<kz::video::CVideoCycle*()> cycle,
                  kz::views::SelectUserListFactory makeList, QWidget* parent = nullptr);

  QWidget* Widget() override { return this; }
  void Show(int) override { ShowFilter(); }
  void ReloadTexts() override;

  void ShowFilter();
  // Fills the list from these participants instead of the conference (tests).
  void SetUserSource(std::function<void(const std::function<void(WORD, const QString&, BYTE, BYTE)>&)> source) {
    m_userSource = std::move(source);
  }
  kz::views::ISelectUserList* List() const { return m_list; }
  int GetSelectAllState() const { return m_nSelectAll; }
  CKzPngButton* SelectAllBox() const { return m_btnSelectAll; }
  void OnSelectAll();
  void ClickOk() { OnOK(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { hide(); }

 private:
  void FillUsers();
  void ShowSelectAllState();
  void LayoutControls();

  XMainFrame* m_pFrame;
  std::function<kz::video::CVideoCycle*()> m_cycle;
  std::function<void(const std::function<void(WORD, const QString&, BYTE, BYTE)>&)> m_userSource;
  int m_nSelectAll = 1;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblPrompt = nullptr;
  kz::views::ISelectUserList* m_list = nullptr;  // its widget is this dialog's child
  CKzPngButton* m_btnSelectAll = nullptr;
  CTransparentStatic* m_lblSelectAll = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnCancel = nullptr;
  CKzPngButton* m_btnClose = nullptr;
};

namespace kz::video {
// The polling dialogs of the main window's commands 32785 (settings, also for
// 32788) and 32786 (filter); null for other commands.
kz::views::ICommandDialog* CreateCycleCommandDialog(unsigned command, XMainFrame* frame, PostCommandFn post,
                                                    kz::views::SelectUserListFactory makeList,
                                                    QWidget* parent);
}  // namespace kz::video
