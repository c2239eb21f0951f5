// The top bar of the meeting window: title row (logo, room title, meeting
// clock, lock label, service, settings and window buttons) and function row
// (document tabs or video pages, hint, full screen, layout, monitoring and
// management). Two seconds after it opens it creates the management list, the
// layout pop-up and the bulletin strip.
#pragma once

#include <memory>

#include "platform/widgets/WndBase.h"
#include "roomctl/RoomCtlHost.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "views/MainWindowChildViews.h"

class CKzPngButton;
class CStaticImage;
class CTransparentStatic;
class CDlgPopSwitch;
class CDlgConfLayout;
class CDlgBullBoardStand;

constexpr UINT TIMER_MEETING_CLOCK = 1;
constexpr UINT TIMER_CTRLBAR_CREATE = 2010;

class CDlgControlBar : public kz::CWndBase,
                       public kz::views::IControlBarView,
                       public kz::views::IChildWindow {
  Q_OBJECT
 public:
  explicit CDlgControlBar(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  // The bar keeps a share of the host (the main window's wiring).
  CDlgControlBar(QWidget* parent, std::shared_ptr<kz::roomctl::CRoomCtlHost> host)
      : CDlgControlBar(parent, host.get()) {
    m_hostShare = std::move(host);
  }
  ~CDlgControlBar() override;

  // --- IControlBarView ---
  int AddDocItem(const QString& caption, int viewId) override;
  void OnMeetingMonitor() override;
  void RefreshManageMenu() override;
  void RefreshVideoPageTab() override;
  void RemoveDocItem(int viewId, bool keepActive) override;
  void SetMainMode(BYTE mode) override;
  void SetRoomTitle(const QString& roomName, int roomId) override;
  void ShowBar(int showCmd) override;
  void StartMeetingClock() override;
  void UpdateRightsState() override;
  void PostCommand(UINT commandId) override;
  kz::views::IDocPageTabView* GetDocPageTab() override;

  // --- IChildWindow; the meeting window's IControlBarWnd is its adapter in
  // front of the bar (it also reaches the document and video page tabs) ---
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  void LayoutBullBoard();
  void SetFullScreenChecked(bool checked);

  void FillManageMenu();
  void RefreshRecordItem();
  void OnMeetManage();
  void OnMeetLayout();
  void LayoutDocPageTab(int divisor);
  void LayoutControls();
  void CreatePopups();
  int GetMainMode() const { return m_nMainMode; }
  // The main window's bulletin text: an empty text hides the strip, another one
  // shows it without activation and restarts its run. Nothing without a strip.
  void SetBulletinText(const QString& text);

  CDlgPopSwitch* ManageList() const { return m_pManageList; }
  CDlgConfLayout* LayoutPopup() const { return m_pConfLayout; }
  CDlgBullBoardStand* BullBoard() const { return m_pBullBoard; }
  CKzPngButton* Button(int id) const;
  QString TitleText() const;
  QString ClockText() const;
  bool IsLockShown() const;
  bool IsHintShown() const;

 protected:
  void OnTimer(UINT id) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool PreTranslateKey(QKeyEvent* event) override;

 private:
  kz::roomctl::RightsState Rights() const;
  void LayoutTitleRow();
  void PlaceTitleLabels();
  void OnMaximize();
  void OnMinimize();
  void OnHotLine();
  void OnCommand(UINT id);
  CKzPngButton* MakeButton(int id);

  kz::roomctl::CRoomCtlHost* m_host;
  std::shared_ptr<kz::roomctl::CRoomCtlHost> m_hostShare;
  kz::roomctl::CRoomCtlHost m_noHost;
  CStaticImage* m_logo = nullptr;
  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblClock = nullptr;
  CTransparentStatic* m_lblLock = nullptr;
  CTransparentStatic* m_lblHint = nullptr;
  CKzPngButton* m_btnService = nullptr;
  CKzPngButton* m_btnSetting = nullptr;
  CKzPngButton* m_btnMin = nullptr;
  CKzPngButton* m_btnMax = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_btnFullScreen = nullptr;
  CKzPngButton* m_btnLayout = nullptr;
  CKzPngButton* m_btnMonitor = nullptr;
  CKzPngButton* m_btnManage = nullptr;
  CDlgPopSwitch* m_pManageList = nullptr;
  CDlgConfLayout* m_pConfLayout = nullptr;
  // Whether a click of "会议布局" / "会议管理" closes its pop-up.
  kz::roomctl::PopupAtPress m_layoutAtPress;
  kz::roomctl::PopupAtPress m_manageAtPress;
  CDlgBullBoardStand* m_pBullBoard = nullptr;
  kz::roomctl::CMeetingClock m_clock;
  QString m_strTitle;
  int m_nMainMode = -1;
  int m_nRoomId = 0;
};
