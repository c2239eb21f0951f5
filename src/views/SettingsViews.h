// What the conference core uses of the settings pages and device tests.
#pragma once

#include "platform/core/WinTypes.h"

namespace kz::views {

// Device dialog (CDlgDevice).
class IDeviceDialogView {
 public:
  virtual ~IDeviceDialogView() = default;
  virtual void HideDlg() = 0;
  virtual void OnHandleRespParam(const char* payload, WORD length) = 0;
  virtual void SetMyUserID(WORD userId) = 0;
  // Opens the dialog for a participant's camera (media id: user id + camera).
  virtual void ShowForMedia(WORD mediaId) = 0;
  virtual bool IsDlgVisible() const = 0;
  // The device-parameters answer with its sender, so that the dialog takes it
  // only from the participant it asked.
  virtual void OnHandleRespParamFrom(WORD fromUser, const char* payload, WORD length) = 0;
};

class IVideoTileView;

// Device test (CDlgTestAVideo).
class IDeviceTestView {
 public:
  virtual ~IDeviceTestView() = default;
  virtual void LoadVideoDevices() = 0;
  virtual void ResetCameraMask() = 0;
  virtual void ShowTest() = 0;
  // All cameras on or off (the status bar's camera button).
  virtual void SetAllCameras(BOOL on) = 0;
  // The preview tile, where the layout looks for a video it does not show.
  virtual IVideoTileView* PreviewTile() const = 0;
  // The preview's video closes and the tab's still picture shows in its place.
  virtual void ClosePreview() = 0;
  // The same when the preview shows that media id (a camera switched off).
  virtual void ClosePreviewOf(WORD mediaId) = 0;
};

}  // namespace kz::views
