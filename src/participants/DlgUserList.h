// The participant panel of the meeting window: chat and members tabs, the
// presenter tree, the department tree and the search-result tree, the
// participant count, the search row with its role filter. It docks on the
// right of the main window or floats above it in full screen. The conference
// controller feeds its trees through the participant operations below.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <list>
#include <set>

#include "participants/MyTreeCtrl.h"
#include "participants/ParticipantDefs.h"
#include "participants/UserListLayout.h"
#include "platform/widgets/DialogBase.h"
#include "views/ChatShareViews.h"
#include "views/MainWindowChildViews.h"
#include "views/ParticipantViews.h"

class CDlgFindCase;
class CKZTabButtonGDI;
class CJVGdiBtn;
class CJVGdiBtnImage;
class CKzPngButton;
class CTransparentStatic;
class XMainFrame;
class XConfManager;

class CDlgUserList : public kz::CDialogBase, public kz::views::IUserListWnd {
  Q_OBJECT
 public:
  // parent: the main meeting window (the panel docks into it).
  explicit CDlgUserList(QWidget* parent = nullptr);
  ~CDlgUserList() override;

  // Control ids.
  static constexpr int IDC_CHAT_TAB = 1038;
  static constexpr int IDC_MEMBERS_TAB = 1039;
  static constexpr int IDC_SEARCH_BUTTON = 1041;
  static constexpr int IDC_COUNT = 1042;
  static constexpr int IDC_PRESENTER_LABEL = 1043;
  static constexpr int IDC_EXPAND = 1046;
  static constexpr int IDC_DEPT_TREE = 1055;
  static constexpr int IDC_PRESENTER_TREE = 1056;
  static constexpr int IDC_RESULT_TREE = 1057;
  static constexpr int IDC_CONDITION = 1251;
  static constexpr int IDC_SEARCH_EDIT = 1312;
  static constexpr int IDC_SEARCH_LABEL = 1313;
  static constexpr int TAB_CHAT = 1;
  static constexpr int TAB_MEMBERS = 2;

  // --- wiring by the main window ------------------------------------------------
  void SetMainFrame(XMainFrame* frame);
  XMainFrame* GetMainFrame() const { return m_pMainFrame; }
  // The chat panel made by the chat subsystem; the panel shows it on its chat tab.
  void SetChatDlg(QWidget* wnd, kz::views::IChatView* chat);
  // The layout tile showing a media id gets the broadcast mark.
  std::function<void(WORD mediaId, bool on)> onTileBroadcastIcon;
  // The layout manager's extra broadcast count.
  std::function<int()> extraBroadcastCount;
  // The full-screen bar mirrors the tab of the floating panel (1 chat, 0 members).
  std::function<void(int chat)> onFullDockTab;
  // Chat targets follow the participants.
  std::function<void(const ST_USER_ITEM_DEPT& user)> onAddChatTarget;
  std::function<void(WORD userId)> onRemoveChatTarget;

  // --- services to other windows --------------------------------------------------
  // --- the main window's child-window operations ---------------------------------
  QWidget* Widget() override { return this; }
  void ShowPanel(int nCmdShow) override;
  void SetFloating(bool floating) override;
  bool IsFloating() override { return isWindow(); }
  bool IsFloating() const { return isWindow(); }
  void HideHoverPopups() override;
  void AddDepartment(int treeKey, const QString& name) override;
  bool AddSubDepartment(int parentKey, int treeKey, const QString& name) override;
  void SetRedraw(bool on) override;
  kz::views::IUserTreeView* GetUserTree() override { return &m_treeDept; }

  BOOL IsMembersTab() const { return m_nCurTab == TAB_MEMBERS; }
  int GetCurrentTab() const { return m_nCurTab; }
  void OnBnClickedChat();
  void OnBnClickedMembers();
  void MarkNewChat();
  bool IsCursorInChatInput() override;
  void ReloadTexts() override;
  CMyTreeCtrl* GetDepartmentTree() { return &m_treeDept; }
  CMyTreeCtrl* GetPresenterTree() { return &m_treePresenter; }
  CMyTreeCtrl* GetSearchResultTree() { return &m_treeResult; }
  CDlgFindCase* GetFindCase() const { return m_pFindCase; }
  int GetUserCount() const { return m_nUserCount; }
  BOOL IsExpanded() const { return m_bExpanded; }
  bool IsSearchRowShown() const { return m_bSearchRow != 0; }
  bool IsShowingResults() const;
  const QString& GetSearchText() const { return m_strSearch; }
  QLineEdit* SearchEdit() const { return m_pEditSearch; }
  QString GetCountCaption() const;
  const kz::participants::UserListLayout& Layout() const { return m_layout; }

  // --- participant operations (the conference core's feed) -------------------------
  void AddDefaultDepartment() override {}
  void AddScreenControlUser(WORD userId) override;
  int RemoveScreenControlUser(WORD userId) override;
  void ClearScreenControlUsers() override;
  int AddUser(ST_USER_ITEM_DEPT* user) override;
  void ClearAllUsers() override;
  void ClearMyUserID() override;
  kz::views::IChatView* GetChatDlg() override { return m_pChat; }
  int IsVideoBroadcast(WORD mediaId) override;
  int GetBroadcastVideoCount() override;
  void MarkMemberEvent() override;
  void RedrawUser(WORD userId, int deptKey) override;
  void RemoveUser(WORD userId, int deptId) override;
  void SetMyMediaState(int videoMask, int audio, BYTE cams, BYTE r1, BYTE capDevs, BYTE r2) override;
  void SetMyUserID(WORD myId, void* confManager) override;
  void SetUserCount(int count) override;
  void SetUserLeading(WORD mediaId, BYTE state) override;
  void SetUserRole(WORD userId, int deptId, BYTE role) override;
  void SetUserSpeakState(WORD mediaId, BYTE state) override;
  void SetUserVideoBroadcast(WORD mediaId, bool on) override;
  void UpdateUser(ST_USER_ITEM_DEPT* user) override;

  HTREEITEM AddDepartment(const ST_TREE_DEPT_ITEM* dept);
  HTREEITEM AddSubDepartment(const ST_TREE_DEPT_ITEM* dept, HTREEITEM parent);
  HTREEITEM FindDepartmentItem(int key) const;
  int GetSpeakerCount() const;
  void GetBroadcastMediaIds(std::list<WORD>* out) const;
  ST_TREE_USER_ITEM* FindUserByName(const QString& name) const;
  void SetMyUserID(WORD myId, XConfManager* confManager);
  WORD GetMyUserID() const { return m_wMyUserID; }

  // --- handlers (public so that the full-screen bar and tests can reach them) -------
  void OnBnClickedSearch();
  void OnBnClickedFindCase();
  void OnBnClickedExpand();
  void OnEnChangeSearch();
  LRESULT OnFindCaseSelect(WPARAM wParam);
  void SetExpanded(BOOL expanded);
  void OnTimer(UINT id) override;
  void CreateFindCase();
  void LayoutTabs();
  void LayoutMembers();

  bool PreTranslateKey(QKeyEvent* event) override;
  int OnNcHitTest(QPoint screenPt) override;

 protected:
  BOOL OnInitDialog() override;
  // Enter, Escape and closing never end the panel.
  void OnOK() override {}
  void OnCancel() override {}
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void InitControls();
  void ShowTab(int tab);
  void ShowResults(bool results);
  void LeaveSearch();
  void CloseTreeVideo();
  void RefreshPresenterEntry(const ST_TREE_USER_ITEM& item);
  void DropPresenterEntry(WORD userId);
  void UpdateTreeWidths();
  void ApplySearchTexts();
  void MoveTree(CMyTreeCtrl* tree, const QRect& rc);

  XMainFrame* m_pMainFrame = nullptr;
  QPointer<QWidget> m_pMainWnd;
  CDlgFindCase* m_pFindCase = nullptr;
  QPointer<QWidget> m_pChatWnd;
  kz::views::IChatView* m_pChat = nullptr;
  CMyTreeCtrl m_treeDept;
  CMyTreeCtrl m_treeResult;
  CMyTreeCtrl m_treePresenter;
  CKZTabButtonGDI* m_btnMembers = nullptr;
  CKZTabButtonGDI* m_btnChat = nullptr;
  CJVGdiBtn* m_btnPresenterLabel = nullptr;
  CKzPngButton* m_btnExpand = nullptr;
  CJVGdiBtn* m_btnCount = nullptr;
  CTransparentStatic* m_staticSearch = nullptr;
  QLineEdit* m_pEditSearch = nullptr;
  CJVGdiBtnImage* m_btnCondition = nullptr;
  CKzPngButton* m_btnSearch = nullptr;

  WORD m_wMyUserID = 0;
  int m_nCurTab = TAB_MEMBERS;
  int m_nUserCount = 0;
  BOOL m_bExpanded = 1;
  QString m_strSearch;
  std::set<WORD> m_userIds;
  BYTE m_bSearchRow = 0;
  kz::participants::UserListLayout m_layout;
};
