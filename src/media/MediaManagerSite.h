// What the media device manager asks of the conference side and the main
// window. The application binds it to the conference controller, its
// conference-server client and the main window; tests record it.
#pragma once

#include "platform/core/WinTypes.h"

class IMediaHandler;

class IMediaManagerSite {
 public:
  virtual ~IMediaManagerSite() = default;

  // Conference controller.
  virtual WORD GetMyUserID() = 0;
  virtual int GetRoomID() = 0;
  virtual bool IsMyMediaID(WORD mediaId) = 0;
  // Whether a participant may view or set my devices: an administrator or the presenter.
  virtual bool IsDeviceAdminUser(WORD userId) = 0;
  virtual void SetMyMediaState(int videoMask, int audioOpen, int videoCount, int v4, int audioInCount,
                               int v6) = 0;
  virtual void CloseTestVideoOf(WORD mediaId) = 0;
  virtual void OnVideoChannel(WORD mediaId, WORD error, int stream) = 0;
  // The controller's media handler, for channels created after CreateMedia.
  virtual IMediaHandler* GetMediaHandler() = 0;

  // Conference-server client.
  virtual void Transmit(WORD toUser, WORD code, const void* data, WORD length) = 0;
  virtual void BroadcastVideo(WORD mediaId, BYTE on) = 0;

  // Main window.
  virtual HWND32 GetMainWindow() = 0;
  virtual bool IsVideoBroadcast(WORD mediaId) = 0;
  virtual void SetRemovedDeviceTimer(BYTE on) = 0;
  // The notice that every camera failed (message text 1759), modal.
  virtual void ShowAllCamerasFailed() = 0;

  // Serial pan/tilt/zoom camera controller (one at a time).
  virtual bool CreateCameraCtrl(int type, int address, int baud, int port) = 0;
  virtual void ReleaseCameraCtrl() = 0;
  virtual void CameraCommand(int command) = 0;

  // Milliseconds, wrapping at 32 bits.
  virtual DWORD GetTickCount() = 0;
};
