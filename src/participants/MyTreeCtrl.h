// The participant tree of the meeting window: a painted view over one
// CUserTreeModel that draws only the visible rows (role icon, name and the
// presenter, speak and video columns), tracks which row and icon the pointer
// is over, and turns touches into clicks and right clicks. The chairman's menu
// and row actions build on OnClick / OnRClick / CreatePopups.
#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <QImage>
#include <QPointer>

#include "participants/UserTreeModel.h"
#include "platform/core/MessageTarget.h"
#include "views/ParticipantViews.h"

class XMainFrame;
class XConfManager;
class CDlgPopSwitch;

// Tap of a short touch, posted to the tree.
constexpr UINT WM_TREE_TAP = WM_USER + 99;
// Creation of the tree's pop-ups, 2000 ms after Init.
constexpr UINT TIMER_TREE_POPUPS = 2010;
constexpr UINT TREE_POPUPS_DELAY_MS = 2000;
// A touch held at least this long is a right click.
constexpr UINT TREE_LONG_TOUCH_MS = 1000;

class CMyTreeCtrl : public QAbstractScrollArea, public kz::CMessageTarget, public kz::views::IUserTreeView {
  Q_OBJECT
 public:
  explicit CMyTreeCtrl(QWidget* parent = nullptr);
  ~CMyTreeCtrl() override;

  CUserTreeModel& Model() { return m_model; }
  const CUserTreeModel& Model() const { return m_model; }

  void SetMyUserID(WORD userId, XConfManager* confManager);
  XConfManager* GetConfManager() const { return m_pConfManager; }
  void SetMainFrame(XMainFrame* frame) { m_pMainFrame = frame; }
  void SetTreeKind(int kind);
  // Department tree: the result tree its searches fill.
  void SetSearchResultTree(CMyTreeCtrl* results);
  // Result tree: the department tree it shows.
  void SetSourceTree(CMyTreeCtrl* departmentTree);
  // Width of the participant panel as the main window lays it out (0: hidden).
  void SetPanelWidth(int width);
  void SetItemHeight(int height);
  int GetItemHeight() const { return m_nItemHeight; }
  void SetBkColor(COLORREF clr) { m_clrBk = clr; }
  // Images, brushes and the pop-up timer; the tree stays disabled until then.
  void Init();

  // Repaints one row (null: only the result tree when it stands in for us).
  void RedrawItem(HTREEITEM item);
  void RedrawUser(WORD userId);
  int GetRowWidth() const;
  int GetFirstVisibleRow() const;
  // The row at a point of the viewport, -1 when none.
  int RowAt(QPoint pt) const;
  HTREEITEM ItemAtRow(int row);
  int GetHoverRow() const { return m_nHoverRow; }
  int GetHoverPart() const { return m_nHoverPart; }
  // Brings a row into view.
  void EnsureVisible(int row);

  // The local user is presenter or administrator / administrator.
  bool LocalLeaderOrAdmin() const;
  bool LocalAdmin() const;

  // --- IUserTreeView ------------------------------------------------------------
  bool FindUserByName(const QString& name) override;
  // The floating video window and the chairman's pop-ups come with the
  // chairman's functions; until they exist these do nothing.
  void ToggleUserVideo(WORD mediaId) override;
  void RefreshMediaItem(WORD mediaId) override;
  virtual void HideHoverPopups();

  // --- chairman's functions (ChairMenu.cpp) ---------------------------------------
  // Opens the floating video tile next to the selected row.
  void PlaceFloatingVideo();
  // Broadcast channels 0..6 of everybody plus the layout's extra count.
  int GetBroadcastVideoCount() const;
  // The layout manager's extra broadcast count (null: none).
  std::function<int()> extraBroadcastCount;
  WORD GetMenuUserID() const { return m_wMenuUserID; }
  WORD GetSelectedUserID() const { return m_wSelectedUser; }
  const QString& GetTipText() const { return m_strTip; }
  CDlgPopSwitch* ChairMenu() const { return m_pMenu; }
  CDlgPopSwitch* ViewList() const { return m_pViewList; }
  CDlgPopSwitch* BroadcastList() const { return m_pBroadcastList; }
  CDlgPopSwitch* TipPopup() const { return m_pTip; }
  // The menu's and the lists' handlers (tests and the pop-ups' messages).
  void OnChairCommand(UINT id);
  void OnPopSwitchSelect(WPARAM list, LPARAM entry);
  // Clicks at a point of the viewport (tests click through these).
  void ClickAt(QPoint pt) { OnClick(pt); }
  void RightClickAt(QPoint pt) { OnRClick(pt); }
  // Creates the pop-ups at once instead of two seconds after Init (tests).
  void CreatePopupsNow() {
    CreatePopups();
    setEnabled(true);
  }
  // Fires a chairman timer (tests drive the 100 ms timers themselves).
  void FireChairTimer(UINT id) { OnChairTimer(id); }

  // Paints the whole client area into an image (tests, contact sheet).
  QImage Render();

 protected:
  // Row actions (chairman's functions); a click on a department row opens or
  // closes it.
  virtual void OnClick(QPoint pt);
  virtual void OnRClick(QPoint pt);
  virtual void CreatePopups();
  void DoRowAction(int action);
  void ShowChairMenu(HTREEITEM item, QPoint screenPt);
  void OnGrantSpeak();
  void OnGrantLead();
  void OnAskToLeave();
  void OnRemoteParam();
  void OnRemoteAssist();
  void OnBroadcastUserVideo(UINT command);
  void OnBroadcastUserVideoCmd();
  void OnChairTimer(UINT id);
  void HideChairLists();
  bool ChairPopupsExist() const;
  void ShowListAt(CDlgPopSwitch* list, int width, int height);
  bool IsShownInVideoWnd(WORD mediaId) const;
  WORD FloatingMediaID() const;
  QRect MonitorWorkArea() const;

  void OnTimer(UINT id) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

  void OnTouchDown();
  void OnTouchUp(QPoint pt);

  CUserTreeModel m_model;
  XMainFrame* m_pMainFrame = nullptr;
  XConfManager* m_pConfManager = nullptr;
  QPointer<CMyTreeCtrl> m_pSearchResult;
  QPointer<CMyTreeCtrl> m_pSource;
  int m_nPanelWidth = 0;
  int m_nItemHeight = 36;
  COLORREF m_clrBk = 0xFFFFFF;
  int m_nHoverRow = -1;
  int m_nHoverPart = 0;
  int m_nPaintedUsers = -1;
  DWORD m_dwTouchDown = 0;
  int m_bNoTouch = 1;
  bool m_bRelayoutPending = false;
  // Chairman's functions: the user the open menu or the last action concerns,
  // the last click in screen coordinates, the selected participant, the pop-ups.
  WORD m_wMenuUserID = 0;
  WORD m_wSelectedUser = 0;
  QPoint m_ptClick;
  QString m_strTip;
  CDlgPopSwitch* m_pMenu = nullptr;
  CDlgPopSwitch* m_pViewList = nullptr;
  CDlgPopSwitch* m_pBroadcastList = nullptr;
  CDlgPopSwitch* m_pTip = nullptr;

 private:
  // Paints the rows in view; returns how many participant rows it painted.
  int DrawItems(QPainter& p, const QRect& client);
  void DrawUserRow(QPainter& p, const ST_TREE_USER_ITEM& u, int top, int h, int e, int hoverPart, int W);
  const QImage* Image(UINT id) const;
  void ScheduleRelayout();
  void Relayout();
  void OnItemChanged(HTREEITEM item);
  void SetHover(int row, int part);
  QRect RowRect(int row) const;
};
