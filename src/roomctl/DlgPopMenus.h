// The meeting pop-up menus of the full-screen bar: the more menu with its
// meeting-management sub-menu, the share menu with its list of open
// documents, and the half-transparent strip along the status bar. The menus
// turn clicks into the main window's commands and hold no meeting state.
#pragma once

#include <vector>

#include "roomctl/EntryPopup.h"
#include "roomctl/RoomCtlHost.h"

class CButtonCheck;
class CDlgPopSwitch;
namespace kz::x11 {
class CPressWatch;
}

// Commands of the share menu.
constexpr int ID_SHARE_LOCAL_DOC = 32834;
constexpr int ID_SHARE_MEDIA = 32835;
constexpr int ID_SHARE_SCREEN = 32837;
constexpr int ID_NEW_WHITEBOARD = 32863;

// A menu of caption items: black, blue under the mouse, grey when disabled.
class CRoomPopupMenu : public CEntryPopup {
  Q_OBJECT
 public:
  CRoomPopupMenu(QWidget* parent, kz::roomctl::CRoomCtlHost* host);

 protected:
  void DrawItems(bool bAll) override;
  bool IsAdmin() const { return kz::roomctl::Ask(m_host->isAdmin); }
  bool IsLeader() const { return kz::roomctl::Ask(m_host->isLeader); }
  // While shown, a press outside the menu and its own pop-up sub that lands
  // on no window of ours (the desktop, another program) hides the menu:
  // nothing moves the activation then where no window manager runs. A press
  // on a window of ours moves it, and the menu goes as it always does.
  void HideOnPressesOutside(QWidget* sub);
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  kz::roomctl::CRoomCtlHost* m_host;

 private:
  void OnPressAnywhere(QPoint screenPt);
  kz::x11::CPressWatch* m_pPressWatch = nullptr;
  QPointer<QWidget> m_pPressSub;
};

class CDlgPopMeetMng : public CRoomPopupMenu {
  Q_OBJECT
 public:
  CDlgPopMeetMng(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  void ReloadTexts();
  void OnCommand(int ctrlId) override;

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void DrawItems(bool bAll) override;
};

class CDlgPopMore : public CRoomPopupMenu {
  Q_OBJECT
 public:
  CDlgPopMore(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CDlgPopMore() override;
  void ReloadTexts();
  void UpdateRecordItem();
  void OnCommand(int ctrlId) override;
  void OnItemHover(int ctrlId) override;
  CDlgPopMeetMng* MeetMng() const { return m_pPopMeetMng; }

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void OnTimer(UINT id) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  // Items under the cursor are marked for the next redraw.
  void HoverTest();
  CDlgPopMeetMng* m_pPopMeetMng = nullptr;
};

class CDlgPopShare : public CRoomPopupMenu {
  Q_OBJECT
 public:
  CDlgPopShare(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CDlgPopShare() override;
  void ReloadTexts();
  void UpdateEnables();
  void OnCommand(int ctrlId) override;
  void OnItemHover(int ctrlId) override;
  // The open documents; the document tab adds and removes their entries.
  CDlgPopSwitch* DocList() const { return m_pDocList; }

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void OnTimer(UINT id) override;
  void hideEvent(QHideEvent* e) override;

 private:
  CDlgPopSwitch* m_pDocList = nullptr;
};

// The strip along the status bar's top edge: its background at half opacity.
class CDlgPopSPL : public CKZDialogEx {
  Q_OBJECT
 public:
  explicit CDlgPopSPL(QWidget* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
};
