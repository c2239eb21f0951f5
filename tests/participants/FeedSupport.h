// A conference controller whose meeting window holds a real participant panel:
// the controller's participant events reach the panel as in the program, and
// the list is loaded the way the main window loads it.
#pragma once

#include <QWidget>
#include <memory>

#include "Common/StringConvert.h"
#include "conference/ConfManager.h"
#include "conference/Fakes.h"
#include "conference/MainFrame.h"
#include "participants/DlgUserList.h"

namespace ptest {

// Departments first (a parent before its children), then every participant
// with his department key.
inline void LoadParticipantList(CDlgUserList* panel, XConfManager* conf) {
  if (panel == nullptr || conf == nullptr) return;
  int count = 0;
  const ST_DEPT_ITEM* depts = conf->GetDeptList(&count);
  CStringConvert convert;
  for (int i = 0; depts != nullptr && i < count; ++i) {
    ST_TREE_DEPT_ITEM d;
    d.nParentKey = depts[i].nParentID + TREE_DEPT_KEY_OFFSET;
    d.nValue = depts[i].nValue;
    CopyTreeName(d.szName, convert.GBKToCString(depts[i].szName, sizeof(depts[i].szName)));
    d.nKey = depts[i].nDeptID + TREE_DEPT_KEY_OFFSET;
    if (d.nParentKey == TREE_DEPT_KEY_TOP) {
      panel->AddDepartment(&d);
    } else if (HTREEITEM parent = panel->FindDepartmentItem(d.nParentKey)) {
      panel->AddSubDepartment(&d, parent);
    }
  }
  std::vector<ST_USER_RECORD> users;
  conf->GetUserList(users);
  for (ST_USER_RECORD& u : users) {
    u.nDeptID += TREE_DEPT_KEY_OFFSET;
    panel->AddUser(&u);
  }
}

class PanelWindow : public fakes::FakeMainWindow {
 public:
  explicit PanelWindow(fakes::Recorder* r) : fakes::FakeMainWindow(r) {
    host = std::make_unique<QWidget>();
    host->resize(320, 700);
    panel = new CDlgUserList(host.get());
    panel->Create(host.get());
    panel->setGeometry(0, 0, 320, 700);
  }
  // The controller may already be gone (its owners end it before the windows
  // it uses): the panel must not reach it while it hides on the way out.
  ~PanelWindow() override {
    if (panel != nullptr) panel->SetMainFrame(nullptr);
  }
  void Attach(XMainFrame* f) {
    frame = f;
    panel->SetMainFrame(f);
  }
  void LoadUserList() override {
    if (frame != nullptr) LoadParticipantList(panel, frame->GetConfManager());
  }
  kz::views::IUserListView* GetUserList() override { return panel; }
  kz::views::IUserTreeView* GetUserTree() override { return panel->GetUserTree(); }
  int GetBroadcastVideoCount() override { return panel->GetBroadcastVideoCount(); }
  int IsVideoBroadcast(WORD id) override { return panel->IsVideoBroadcast(id); }

  std::unique_ptr<QWidget> host;
  CDlgUserList* panel = nullptr;
  XMainFrame* frame = nullptr;
};

}  // namespace ptest
