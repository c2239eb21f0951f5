// CDlgScreenShareSet, the desktop-sharing set-up: the whole desktop or one
// program window out of the windows open on this X11 display, and the
// dynamic-demo option that doubles the frame rate. OK configures and starts
// (or switches) the share on the screen-share object.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "components/screenshare/ScreenShareApi.h"
#include "components/screenshare/X11Windows.h"
#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CKzPngButton;
class CTransparentStatic;
class QListWidget;

// One window offered.
struct ST_SHARE_WINDOW {
  DWORD dwProcessId = 0;
  HWND32 hTargetWnd = 0;
  char16_t szTitle[512] = {};
  int bChecked = 0;
};

// What the dialog reaches outside; an empty entry is skipped.
struct CShareSetHost {
  std::function<int()> screenStatus;                        // XMainFrame::GetScreenStatus
  std::function<kz::screenshare::IJVScreenShare*()> shareApi;  // null: no object
  std::function<HWND32()> mainWindow;                       // the client's main window
  std::function<int()> nearestMonitor;                      // screen index + 1 of the main window
  std::function<std::vector<kz::screenshare::X11WindowInfo>()> enumerate;  // default: the display's list
  // A modal question or notice (text, type); the answer arrives in done (IDOK...).
  std::function<void(const QString& text, int type, std::function<void(int)> done)> popMsg;
  std::function<void()> hideMediaControl;
  std::function<void()> hideBarsForScreenShare;
  // The full-screen bar's screen board, pointed at what is shared (null: none).
  std::function<kz::views::IJVScreenBoard*()> screenBoard;
  std::function<void()> showMainWindow;
  std::function<void()> hideMainWindowAndOverlays;
  std::function<void()> refreshFullDock;
  std::function<bool()> isUserListVisible;
  std::function<void()> hideUserList;
};

class CDlgScreenShareSet : public CDlgCommon, public kz::views::IScreenShareSetWnd {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_DESKTOP = 1322;
  static constexpr int IDC_DESKTOP_LABEL = 1327;
  static constexpr int IDC_PROGRAM = 1323;
  static constexpr int IDC_PROGRAM_LABEL = 1328;
  static constexpr int IDC_WINDOWS = 1325;
  static constexpr int IDC_LIST_HINT = 1333;
  static constexpr int IDC_DYNAMIC = 1330;
  static constexpr int IDC_DYNAMIC_LABEL = 1329;
  static constexpr int IDC_DYNAMIC_HINT = 1334;
  static constexpr int IDC_OK = 1062;

  explicit CDlgScreenShareSet(QWidget* owner = nullptr, CShareSetHost host = {});
  ~CDlgScreenShareSet() override;

  // --- IScreenShareSetWnd ---
  QWidget* Widget() override { return this; }
  void ShowDlg() override;
  void ReloadTexts() override;
  void EnableShareModes(bool desktop, bool program) override;
  bool IsOwnWindowShared() const override { return m_bShareSelf != 0; }
  bool IsVisible() const override { return isVisible(); }
  void Hide() override { hide(); }

  // Lists the display's windows on a thread of its own (a busy X server
  // stalls the query); the list fills when the answer is back.
  void RefillWindowList();
  bool IsListing() const { return m_bListing; }
  const CShareSetHost& Host() const { return m_host; }
  void OnShareDesktop();
  void OnShareProgram();
  void OnDynamicDemo();
  void OnWindowListSelChange(int index);
  void OnBtnOK();

  // State for tests.
  int ShareMode() const { return m_nShareMode; }
  int FrameRate() const { return m_nFrameRate; }
  int IsDynamicDemo() const { return m_bDynamicDemo; }
  const ST_SHARE_WINDOW* SelectedWindow() const { return m_pSelWindow; }
  int WindowCount() const { return static_cast<int>(m_list.size()); }
  QListWidget* WindowList() const { return m_lstWindows; }
  CKzPngButton* DesktopRadio() const { return m_radDesktop; }
  CKzPngButton* ProgramRadio() const { return m_radProgram; }
  CKzPngButton* DynamicCheck() const { return m_chkDynamic; }
  CKzPngButton* OkButton() const { return m_btnOk; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void LayoutControls();
  // The dialog's size, centred on the owner's window.
  void PlaceOnOwner();
  void ClearWindowList();
  void UncheckOtherWindows(const ST_SHARE_WINDOW* keep);
  void SyncListChecks();
  void ContinueOK();
  void FillWindowList(const std::vector<kz::screenshare::X11WindowInfo>& all);

  CShareSetHost m_host;
  // Records in list order; the dialog owns them.
  std::vector<std::unique_ptr<ST_SHARE_WINDOW>> m_list;
  ST_SHARE_WINDOW* m_pSelWindow = nullptr;
  int m_nShareMode = kz::screenshare::kShareModeDesktop;
  int m_bDynamicDemo = 0;
  int m_nShareOption = 2;
  int m_nFrameRate = 5;
  int m_bShareSelf = 0;
  unsigned m_listTurn = 0;  // only the newest listing fills the list
  bool m_bListing = false;

  CTransparentStatic* m_lblTitle = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_radDesktop = nullptr;
  CTransparentStatic* m_lblDesktop = nullptr;
  CKzPngButton* m_radProgram = nullptr;
  CTransparentStatic* m_lblProgram = nullptr;
  QListWidget* m_lstWindows = nullptr;
  CTransparentStatic* m_lblListHint = nullptr;
  CKzPngButton* m_chkDynamic = nullptr;
  CTransparentStatic* m_lblDynamic = nullptr;
  CTransparentStatic* m_lblDynamicHint = nullptr;
  CKzPngButton* m_btnOk = nullptr;
};
