// The hover panel of a tile: a small layered pop-up at the tile's lower left
// with two image toggles, one granting or revoking the participant's right to
// speak, the other starting or stopping the broadcast of the video channel to
// the room. It is shown only to the presenter or an administrator, and its
// requests go out only while the local user still holds that role.
#pragma once

#include <functional>

#include "ui/KZDialogEx.h"
#include "video/VideoControlSite.h"

class CButtonCheck;

namespace kz::video {
constexpr UINT TIMER_SPEEK_LEAVE = 1;
constexpr UINT kSpeekLeaveMs = 100;
// Panel size at scale 1 and the toggles' side.
constexpr int kSpeekPanelW = 76;
constexpr int kSpeekPanelH = 37;
constexpr int kSpeekToggle = 36;
}  // namespace kz::video

class CDlgSpeek : public CKZDialogEx {
  Q_OBJECT
 public:
  CDlgSpeek(QWidget* parent, kz::video::IHoverPanelSite* site);
  ~CDlgSpeek() override;

  void SetSpeakCheck(BYTE state);
  void SetBroadcastCheck(BYTE on);
  BOOL IsSpeakChecked() const;
  BOOL IsBroadcastChecked() const;
  void SetMediaID(WORD mediaId) { m_wMediaID = mediaId; }
  WORD GetMediaID() const { return m_wMediaID; }
  // The tile's window rectangle (screen): the panel hides once the cursor leaves it.
  void SetTileRect(const RECT& rc) { m_rcTile = rc; }
  void StartLeaveWatch();
  void StopLeaveWatch();

  // The two toggles' commands.
  void OnGrantClicked();
  void OnBroadcastClicked();

  CButtonCheck* GrantToggle() const { return m_pGrant; }
  CButtonCheck* BroadcastToggle() const { return m_pBroadcast; }
  // Toggle pictures painted since construction (a repeated state paints none).
  int GetTogglePaints() const { return m_nTogglePaints; }
  // Where the cursor is (screen); replaceable for tests.
  std::function<QPoint()> cursorPos;

  void OnTimer(UINT id) override;

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void DrawItems(bool bAll) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  kz::video::IHoverPanelSite* m_pSite;
  CButtonCheck* m_pGrant = nullptr;
  WORD m_wMediaID = 0;
  RECT m_rcTile{};
  BYTE m_bySpeakState = 0;
  CButtonCheck* m_pBroadcast = nullptr;
  int m_nTogglePaints = 0;
};

namespace kz::video {

// Shows a tile's hover panel with its media id and rectangles, when the rules
// allow it: the local user is presenter or administrator, the tile shows a
// media id, is not polling and has no camera pad open. Otherwise the panel is
// hidden. The toggles follow the participant's record. Returns whether shown.
bool ShowHoverPanel(CDlgSpeek* panel, IHoverPanelSite* site, const RECT& tileScreen, WORD mediaId, bool polling,
                    bool padOpen);

// Drives a tile's hover panel from the tile's mouse events: made once per
// tile widget, it creates the panel on the first hover and deletes it with
// the tile. mediaOf and pollingOf read the tile's state.
void AttachHoverPanel(QWidget* tile, std::function<WORD()> mediaOf, std::function<bool()> pollingOf,
                      IHoverPanelSite* site = nullptr);
// The tile's panel, when one was made.
CDlgSpeek* FindHoverPanel(QWidget* tile);

}  // namespace kz::video
