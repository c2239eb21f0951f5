// The playback-quality pop-up of media-file sharing: smooth, standard or high
// definition. It keeps the check mark on the current level and hands each
// choice to the playback control bar.
#pragma once

#include <functional>

#include "roomctl/EntryPopup.h"
#include "views/ChatShareViews.h"

class CButtonCheck;

class CDlgPopMediaSel : public CEntryPopup, public kz::views::IMediaQualityPop {
  Q_OBJECT
 public:
  explicit CDlgPopMediaSel(QWidget* parent = nullptr);

  // The control bar's operation for a level (0 smooth, 1 SD, 2 HD); empty:
  // a choice only moves the check mark.
  void SetMediaControl(std::function<void(int level)> onChoice) override { m_onChoice = std::move(onChoice); }
  // 0, 1 or 2 checks that item; anything else changes nothing.
  void SetQuality(int level) override;
  void ReloadTexts() override;
  void OnCommand(int ctrlId) override;
  // Placed above the control bar's quality button (screen rectangle).
  void ShowAbove(const QRect& button) override;
  void HidePop() override { ShowDlg(SW_HIDE); }
  bool IsPopVisible() const override { return isVisible(); }
  int CheckedLevel() const;

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void DrawItems(bool bAll) override;

 private:
  std::function<void(int)> m_onChoice;
};
