// The route choice: when the data server answers several server records for
// a room, the user picks one (next, or a double-click on its row), goes back
// to the room list, or closes the program. Held after a choice (SetHoldOnNext),
// it stays on the screen with its choices disabled while the chosen route is
// tried: its close then still ends the program.
#pragma once

#include <vector>

#include "components/ds/DsManager.h"
#include "ui/DlgCommon.h"

class CKzPngButton;
class CListCtrlCl;
class CStaticImage;
class CTransparentStatic;

class CDlgTransSvr : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_LIST = 1023;
  static constexpr int IDC_BACK = 1015;
  static constexpr int IDC_NEXT = 1020;
  static constexpr int IDC_LOGO = 1241;
  static constexpr int IDC_VERSION = 1223;
  static constexpr int IDC_CLOSE = 1029;

  explicit CDlgTransSvr(QWidget* parent = nullptr);

  // The records (copied) of the next run; one row each. Ends a hold.
  void SetItems(const ST_SERVER_ITEM* items, int count);
  // hold: a choice does not end the run; RouteChosen is sent, the list, back
  // and next are disabled and Esc does nothing, until EndHold or SetItems.
  // The close button and the window's close answer ROUTE_CLOSE and end it.
  void SetHoldOnNext(bool hold) { m_bHoldOnNext = hold; }
  bool IsHeld() const { return m_bHeld; }
  // Enables the choices again (the dialog is being taken off the screen).
  void EndHold();
  // After the run: the answer (ROUTE_NEXT, ROUTE_BACK, ROUTE_CLOSE of
  // views/EntryViews.h) and, for next, the chosen record's index.
  int GetAnswer() const { return m_nAnswer; }
  int GetChosen() const { return m_nChosen; }

  CListCtrlCl* List() const { return m_list; }
  CKzPngButton* BackButton() const { return m_btnBack; }
  CKzPngButton* NextButton() const { return m_btnNext; }
  CKzPngButton* CloseButton() const { return m_btnClose; }
  CKzPngButton* MinButton() const { return m_btnMin; }

 signals:
  // A route was chosen and the dialog holds (SetHoldOnNext).
  void RouteChosen(int index);

 protected:
  void closeEvent(QCloseEvent* e) override;
  BOOL OnInitDialog() override;
  void showEvent(QShowEvent* e) override;
  // Enter chooses the selected route.
  void OnOK() override;
  // Esc and the window's close go back to the list, as the back button does.
  void OnCancel() override;

 private:
  void FillRows();
  void ApplyTexts();
  void Answer(int answer, int chosen);
  void SetChoicesEnabled(bool enabled);

  std::vector<ST_SERVER_ITEM> m_items;
  int m_nAnswer = 0;
  int m_nChosen = -1;
  bool m_bHoldOnNext = false;
  bool m_bHeld = false;
  CListCtrlCl* m_list = nullptr;
  CKzPngButton* m_btnBack = nullptr;
  CKzPngButton* m_btnNext = nullptr;
  CStaticImage* m_logo = nullptr;
  CTransparentStatic* m_lblVersion = nullptr;
  CKzPngButton* m_btnMin = nullptr;
  CKzPngButton* m_btnClose = nullptr;
};
