// The layout pop-ups of the control bar: CDlgConfLayout with the video, data
// and mixed layouts and video polling, and beside it CDlgLayout with the six
// video layouts. They show the current state and pass a choice on to the main
// window.
#pragma once

#include "roomctl/EntryPopup.h"
#include "roomctl/RoomCtlHost.h"

// Its entries' captions black, blue when hovered or checked.
class CLayoutPopupBase : public CEntryPopup {
  Q_OBJECT
 public:
  explicit CLayoutPopupBase(QWidget* parent, kz::roomctl::CRoomCtlHost* host);

 protected:
  void DrawItems(bool bAll) override;
  kz::roomctl::CRoomCtlHost* m_host;
};

class CDlgLayout : public CLayoutPopupBase {
  Q_OBJECT
 public:
  explicit CDlgLayout(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  void SetState(int mainMode, int layoutMode);
  void ReloadTexts();
  void OnCommand(int ctrlId) override;

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
};

class CDlgConfLayout : public CLayoutPopupBase {
  Q_OBJECT
 public:
  static constexpr int IDC_VIDEO = 1310;
  static constexpr int IDC_DATA = 1251;
  static constexpr int IDC_MIXED = 1253;
  static constexpr int IDC_CYCLE = 1238;
  explicit CDlgConfLayout(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CDlgConfLayout() override;
  void SetMode(int mainMode);
  void ReloadTexts();
  void OnCommand(int ctrlId) override;
  void OnItemHover(int ctrlId) override;
  void OnEntryHover(int ctrlId, bool hovered);
  CDlgLayout* SubPopup() const { return m_pLayout; }

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void hideEvent(QHideEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void OnTimer(UINT id) override;

 private:
  void OpenSub();
  // The video layouts beside this pop-up, wherever it stands.
  void PlaceSub();
  CDlgLayout* m_pLayout = nullptr;
  int m_nMainMode = 0;
};
