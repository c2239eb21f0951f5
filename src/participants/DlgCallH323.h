// H.323 call of the chairman: an IPv4 address is called into the meeting
// through the service's gateway (peer command 0x136); the call counts as
// connected once a participant named like the address is in the list, and
// ends without answer after 20 one-second polls. Dialled addresses are kept
// in H323Record.ini in the per-user data folder.
#pragma once

#include <QString>

#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CEditXP;
class CKzPngButton;
class CListCtrlCl;
class CTransparentStatic;
class WQMenu;
class XMainFrame;

constexpr UINT TIMER_H323_POLL = 1001;

class CDlgCallH323 : public CDlgCommon, public kz::views::ICommandDialog {
  Q_OBJECT
 public:
  static constexpr int ID_DELETE_RECORD = 32831;
  static constexpr int ID_CLEAR_RECORDS = 32832;

  CDlgCallH323(XMainFrame* frame, QWidget* parent = nullptr);
  ~CDlgCallH323() override;

  void ShowOnMainMonitor();
  void ReloadTexts() override;
  // ICommandDialog
  QWidget* Widget() override { return this; }
  void Show(int) override { ShowOnMainMonitor(); }

  void OnCall();
  void OnTimer(UINT id) override;
  void OnListClick(int row);
  void OnDeleteRecord();
  void OnClearRecords();
  // The history file (tests give their own folder).
  void SetHistoryPath(const QString& path);
  QString HistoryPath() const { return m_strHistory; }

  bool IsCalling() const { return m_bCalling; }
  int PollCount() const { return m_nPollCount; }
  CEditXP* AddressEdit() const { return m_edit; }
  CKzPngButton* CallButton() const { return m_btnCall; }
  CListCtrlCl* History() const { return m_list; }
  QString CallCaption() const;

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;

 private:
  void LoadHistory();
  void SaveHistory();
  void EndCall(UINT stateText);
  void InsertHeaderRow();
  void BuildMenu();

  XMainFrame* m_pFrame = nullptr;
  CTransparentStatic* m_lblTitle = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_btnMin = nullptr;
  CEditXP* m_edit = nullptr;
  CKzPngButton* m_btnCall = nullptr;
  CKzPngButton* m_btnHide = nullptr;
  CListCtrlCl* m_list = nullptr;
  WQMenu* m_pMenu = nullptr;
  QString m_strAddress;
  QString m_strHistory;
  bool m_bCalling = false;
  int m_nPollCount = 0;
  QString m_strCaption;
};
