// The pull tab under the full-screen bar: its icon folds and unfolds the bar
// at once; resting the mouse near the top edge beside the tab slides the bar
// down, and leaving it slides the bar up a while later. The slides run on
// the GUI thread in small timed steps, so no other thread moves a window.
#pragma once

#include <vector>

#include "roomctl/FullScreenModels.h"
#include "roomctl/RoomCtlHost.h"
#include "ui/KZDialogEx.h"
#include "views/MainWindowChildViews.h"

class CButtonCheck;
class CDlgFullDockX;

constexpr UINT TIMER_EXPAND_FOLD = 109;
constexpr UINT TIMER_EXPAND_HOTZONE = 3001;
constexpr UINT TIMER_EXPAND_SLIDE = 3002;

class CDlgExpand : public CKZDialogEx, public kz::views::IPullTabWnd {
  Q_OBJECT
 public:
  static constexpr int IDC_EXPAND = 1388, IDC_COLLAPSE = 1389;

  CDlgExpand(QWidget* parent, kz::roomctl::CRoomCtlHost* host, CDlgFullDockX* bar);
  ~CDlgExpand() override;

  // --- IPullTabWnd ---
  QWidget* Widget() override { return this; }
  // The caption is read at every drawing; the next one shows the new language.
  void ReloadTexts() override {}
  void ShowPullTab() override;
  void ShowIfFullScreen(int showCmd) override;
  void OnExpand() override;
  void OnCollapse() override;
  // Ends a slide that runs; nothing is posted then.
  void QuitThread() override;

  // The tests' hooks into the timers.
  void HotZoneTest();
  void FoldTest();
  void StartSlideDown();
  void StartSlideUp();
  bool IsSliding() const { return m_slide != Slide::None; }
  int State() const { return m_nState; }
  bool IsDown() const { return m_bDown != 0; }
  // Screen rectangle of the collapse icon (the screen board's button 3).
  QRect CollapseIconScreenRect() const;
  CButtonCheck* Icon(int ctrlId) const;

 protected:
  BOOL OnInitDialog() override;
  void DrawItems(bool bAll) override;
  void OnTimer(UINT id) override;
  void showEvent(QShowEvent* e) override;

 private:
  enum class Slide { None, Down, Up };
  void SlideStepOnce();
  QRect WorkArea() const;
  kz::roomctl::CRoomCtlHost* m_host;
  CDlgFullDockX* m_pBar;
  CButtonCheck* m_btnExpand = nullptr;
  CButtonCheck* m_btnCollapse = nullptr;
  int m_bDown = 0;
  int m_nState = 1;  // 1 folded, 2 expanded
  Slide m_slide = Slide::None;
  std::vector<kz::roomctl::SlideStep> m_steps;
  size_t m_nStep = 0;
};
