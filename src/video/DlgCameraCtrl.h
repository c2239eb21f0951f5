// The remote camera pad: a strip of seven image buttons docked over the bottom
// ninth of a tile. While a direction or zoom button is held the command is
// repeated every 100 ms; releasing the mouse sends the stop (code 0). A pad
// that goes away (closed, hidden, destroyed, given another media id) while a
// button is held sends the stop first, so a camera never keeps moving.
#pragma once

#include <array>
#include <functional>

#include "platform/widgets/WndBase.h"
#include "video/VideoControlSite.h"

class CKzPngButton;

namespace kz::video {

constexpr UINT TIMER_CAMERACTRL_REPEAT = 1000;
constexpr UINT kCameraRepeatMs = 100;
// Camera command codes.
constexpr int CAMERA_STOP = 0;

struct CameraPadButton {
  int ctrlId;
  const char* caption;
  int code;  // -1: the close button
  UINT normal, hover, pressed;
};
// The buttons in their order on the strip.
const std::array<CameraPadButton, 7>& CameraPadButtons();
// The pad's place in a tile's client rectangle: its bottom ninth.
RECT CameraPadRect(const RECT& tileClient);

}  // namespace kz::video

class CDlgCameraCtrl : public kz::CWndBase {
  Q_OBJECT
 public:
  CDlgCameraCtrl(QWidget* tile, kz::video::ICameraPadSite* site);
  ~CDlgCameraCtrl() override;

  // The tile's media id (again whenever it changes).
  void SetMediaID(WORD mediaId, QWidget* tile);
  WORD GetMediaID() const { return m_wMediaID; }
  QWidget* GetTile() const { return m_pTile; }
  // Code of the button held, -1 when none.
  int GetHeldCode() const { return m_nHeldCode; }
  CKzPngButton* Button(int ctrlId) const;

  // The close button was clicked (after the stop of its release went out).
  std::function<void(CDlgCameraCtrl*)> onClose;

  void OnTimer(UINT id) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool PreTranslateKey(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Press(int code);
  void Release();
  // Ends a hold: the stop goes out when a command was being repeated.
  void EndHold();
  void Send(int code);
  void LayoutButtons();

  kz::video::ICameraPadSite* m_pSite;
  std::array<CKzPngButton*, 7> m_buttons{};
  WORD m_wMediaID = 0;
  int m_nHeldCode = -1;
  QWidget* m_pTile = nullptr;
};

namespace kz::video {

// The tile's camera pad, or null.
CDlgCameraCtrl* FindCameraPad(QWidget* tile);
// The camera entry of a tile: docks a pad over the tile's bottom ninth for
// mediaId, or closes the pad the tile has. Returns the open pad, or null when
// it was closed or cannot open (no media id, no site). The pad's close button
// closes it too; the tile learns of both through onClosed.
CDlgCameraCtrl* ToggleCameraPad(QWidget* tile, WORD mediaId, ICameraPadSite* site = nullptr,
                                std::function<void()> onClosed = {});
void CloseCameraPad(QWidget* tile);

}  // namespace kz::video
