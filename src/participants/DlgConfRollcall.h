// The chairman's roll call: the room's registered members fetched from the
// service (off the GUI thread), merged with the participants present now and
// the guests, filtered (all, present, absent), counted, and exported as
// UTF-16LE text.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "participants/ChairRules.h"
#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CComboBoxXP;
class CIconListBox;
class CKzPngButton;
class CTransparentStatic;
class XMainFrame;

class CDlgConfRollcall : public CDlgCommon, public kz::views::ICommandDialog {
  Q_OBJECT
 public:
  CDlgConfRollcall(XMainFrame* frame, QWidget* parent = nullptr);
  ~CDlgConfRollcall() override;

  // ICommandDialog: every showing fetches again.
  QWidget* Widget() override { return this; }
  void Show(int) override;
  void ReloadTexts() override;

  void OnFilterChange();
  void OnExport();
  // The file the export writes to; a save dialog unless replaced (tests).
  static void SetSaveChooser(std::function<QString(QWidget*)> chooser);
  // Called when a fetch has been applied (tests wait for it).
  std::function<void()> onLoaded;

  const kz::participants::RollcallResult& Result() const { return m_result; }
  CIconListBox* List() const { return m_list; }
  CComboBoxXP* FilterCombo() const { return m_combo; }
  CTransparentStatic* PresentLabel() const { return m_lblPresent; }
  CTransparentStatic* AbsentLabel() const { return m_lblAbsent; }
  bool IsFetching() const { return m_bFetching; }

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void StartFetch();
  void ApplyFetch(unsigned generation, int result, std::vector<ST_ROLLCALL_MEMBER> members);
  void FillList(int filter);
  void UpdateCounters();
  void Layout();

  XMainFrame* m_pFrame = nullptr;
  CTransparentStatic* m_lblTitle = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CTransparentStatic* m_lblPresent = nullptr;
  CTransparentStatic* m_lblAbsent = nullptr;
  CComboBoxXP* m_combo = nullptr;
  CKzPngButton* m_btnExport = nullptr;
  CIconListBox* m_list = nullptr;
  kz::participants::RollcallResult m_result;
  std::thread m_worker;
  unsigned m_nGeneration = 0;
  bool m_bFetching = false;
};
