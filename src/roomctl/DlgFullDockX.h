// The full-screen bar: a small floating bar at the top of the screen while
// the meeting window is in a full-screen state (full screen, a tile enlarged,
// my screen shared or a shared screen viewed). Leave the state, share (or the
// screen board while I share), microphone, chat, members, more, my view. It
// owns the share and more menus and the screen board.
#pragma once

#include "roomctl/RoomCtlHost.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/KZDialogEx.h"
#include "views/MainWindowChildViews.h"

class CButtonCheck;
class CDlgPopMore;
class CDlgPopShare;
class CDlgExpand;

constexpr UINT TIMER_FULLDOCK_CHECK = 112;

class CDlgFullDockX : public CKZDialogEx, public kz::views::IFullDockWnd {
  Q_OBJECT
 public:
  static constexpr int IDC_EXIT = 1291, IDC_MORE = 1292, IDC_SHARE = 1297, IDC_MIC = 1296, IDC_CHAT = 1295,
                       IDC_MEMBERS = 1294, IDC_MYVIEW = 1251;

  CDlgFullDockX(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CDlgFullDockX() override;

  // --- IFullDockView / IFullDockWnd ---
  void ExitFullScreen() override;
  void RefreshState() override;
  void RestoreUserList() override;
  // Watches for the end of the full-screen state while the bar or its pull
  // tab is shown; the watch stops by itself once both are hidden, and sleeps
  // while a share holds the state (its end calls this again).
  void WatchFullScreenEnd() override;
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  void ShowIfFullScreen(int showCmd) override;
  void ShowDockBar() override;
  void ShowDockBarAlways() override;
  void SetMicState(int mode) override;
  void SetUserListTab(bool chat) override;
  void UncheckPanelButtons() override;
  void RefreshBoardButton() override;
  kz::views::IJVScreenBoard* GetScreenBoard() override { return m_pScreenBoard; }

  void SetPullTab(CDlgExpand* tab) { m_pTab = tab; }
  CDlgExpand* PullTab() const { return m_pTab; }
  // Any full-screen state holds.
  bool InFullScreenState() const;
  // I control a partner's desktop shown in full.
  bool ControllingInFull() const;
  // Button commands (also reached through WM_COMMAND).
  void OnCommand(int ctrlId);
  void OnShare();
  void OnMyView();
  void OnMore();
  void OnMic();
  void OnPanelButton(bool chat);
  // The board's callback: commands 1..5 (others are logged and ignored).
  static void OnScreenBoardCommand(signed char command);

  CButtonCheck* Button(int ctrlId) const;
  CDlgPopMore* PopMore() const { return m_pPopMore; }
  CDlgPopShare* PopShare() const { return m_pPopShare; }
  int MicState() const { return m_nMicState; }

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void DrawItems(bool bAll) override;
  void OnTimer(UINT id) override;
  void showEvent(QShowEvent* e) override;

 private:
  CButtonCheck* MakeButton(int ctrlId);
  void DrawExitButton(QPainter& p, bool bAll);
  void DrawIconButton(QPainter& p, CButtonCheck* b, UINT image, double k, bool highlight, bool bAll);
  QRect WorkArea() const;
  kz::roomctl::CRoomCtlHost* m_host;
  kz::views::IJVScreenBoard* m_pScreenBoard = nullptr;
  CDlgPopMore* m_pPopMore = nullptr;
  CDlgPopShare* m_pPopShare = nullptr;
  CDlgExpand* m_pTab = nullptr;
  CButtonCheck* m_btnExit = nullptr;
  CButtonCheck* m_btnShare = nullptr;
  CButtonCheck* m_btnMic = nullptr;
  CButtonCheck* m_btnChat = nullptr;
  CButtonCheck* m_btnMembers = nullptr;
  CButtonCheck* m_btnMore = nullptr;
  CButtonCheck* m_btnMyView = nullptr;
  int m_nMicState = 0;
  kz::roomctl::PopupAtPress m_moreAtPress;  // whether a click of "…" closes the menu
};
