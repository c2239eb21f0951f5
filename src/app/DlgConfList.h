// The meeting-room list shown after a login: the user, a search box, logout,
// and the canvas of rooms (or the empty state when there are none).
#pragma once

#include <vector>

#include "components/ds/DsManager.h"
#include "ui/DlgCommon.h"
#include "views/EntryViews.h"

class CDlgConfListChild;
class CEditXP;
class CKzPngButton;
class CStaticImage;
class CTransparentStatic;

class CDlgConfList : public CDlgCommon, public kz::views::IConfListView {
  Q_OBJECT
 public:
  // Width and height in design units; OnInitDialog scales them and fixes the window at that size.
  static constexpr int kWidth = 768;
  static constexpr int kHeight = 521;
  static constexpr int IDC_VERSION = 1223;
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_LOGOUT = 1244;
  static constexpr int IDC_SEARCH = 1345;
  static constexpr int IDC_EMPTY_LABEL = 1337;
  static constexpr int IDC_EMPTY_PICTURE = 1338;
  static constexpr int IDC_USER = 1247;

  explicit CDlgConfList(QWidget* parent = nullptr);
  ~CDlgConfList() override;

  // --- IConfListView
  void SetHandler(kz::views::IEntryController* controller) override;
  void SetRooms(const ST_CONF_ROOM* rooms, int count, const QString& userName) override;
  void ShowList() override;
  void CancelDlg() override;
  bool HasWindow() const override;
  void UpdateRooms() override;

  // The controls are made in OnInitDialog, so these accessors return null until the window has
  // been created.
  CDlgConfListChild* Canvas() const { return m_pCanvas; }
  CEditXP* SearchEdit() const { return m_editSearch; }
  CKzPngButton* LogoutButton() const { return m_btnLogout; }
  CKzPngButton* CloseButton() const { return m_btnClose; }
  CTransparentStatic* EmptyLabel() const { return m_lblEmpty; }
  CStaticImage* EmptyPicture() const { return m_imgEmpty; }
  CTransparentStatic* UserLabel() const { return m_lblUser; }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnEraseBkgnd(QPainter& p) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  int OnNcHitTest(QPoint screenPt) override;

 private:
  void LayOut();
  void ApplyTexts();
  void BuildRows();
  void OnSearchChanged(const QString& text);
  void OnLogout();
  void OnClose();

  // Not owned, and may be null: logout then does nothing, and close just hides the window. It has
  // to stay valid while set.
  kz::views::IEntryController* m_pHandler = nullptr;
  // Own copy from the last SetRooms. The canvas works on rows built from it, so a change here
  // shows only after BuildRows.
  std::vector<ST_CONF_ROOM> m_rooms;
  QString m_strUser;
  // True from CancelDlg or OnClose until the next ShowList; closeEvent reads it to tell a close by
  // the user from one already handled.
  bool m_bEnding = false;
  // Created after the other controls, so LayOut takes a null canvas to mean that there is nothing
  // to place yet.
  CDlgConfListChild* m_pCanvas = nullptr;
  CStaticImage* m_imgLogo = nullptr;
  CTransparentStatic* m_lblVersion = nullptr;
  CKzPngButton* m_btnMin = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CStaticImage* m_imgHead = nullptr;
  CTransparentStatic* m_lblUser = nullptr;
  CKzPngButton* m_btnLogout = nullptr;
  CEditXP* m_editSearch = nullptr;
  CTransparentStatic* m_lblEmpty = nullptr;
  CStaticImage* m_imgEmpty = nullptr;
};
