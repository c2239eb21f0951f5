// The media manager's site in the running program: the conference controller,
// its conference-server client, the main window and the serial camera
// controller.
#pragma once

#include "media/MediaManagerSite.h"

class XMainFrame;
class ICameraCtrl;

class CMediaManagerBinding final : public IMediaManagerSite {
 public:
  // mainWnd: handle of the main meeting window, which handles WM_CAMERA_REMOVAL
  // and the speaking notice; 0: the meeting window the controller has when
  // asked (the program makes the binding before that window).
  CMediaManagerBinding(XMainFrame* frame, HWND32 mainWnd) : m_frame(frame), m_mainWnd(mainWnd) {}
  ~CMediaManagerBinding() override;
  void SetMainWindowHandle(HWND32 hwnd) { m_mainWnd = hwnd; }

  WORD GetMyUserID() override;
  int GetRoomID() override;
  bool IsMyMediaID(WORD mediaId) override;
  bool IsDeviceAdminUser(WORD userId) override;
  void SetMyMediaState(int videoMask, int audioOpen, int videoCount, int v4, int audioInCount,
                       int v6) override;
  void CloseTestVideoOf(WORD mediaId) override;
  void OnVideoChannel(WORD mediaId, WORD error, int stream) override;
  IMediaHandler* GetMediaHandler() override;
  void Transmit(WORD toUser, WORD code, const void* data, WORD length) override;
  void BroadcastVideo(WORD mediaId, BYTE on) override;
  HWND32 GetMainWindow() override;
  bool IsVideoBroadcast(WORD mediaId) override;
  void SetRemovedDeviceTimer(BYTE on) override;
  void ShowAllCamerasFailed() override;
  bool CreateCameraCtrl(int type, int address, int baud, int port) override;
  void ReleaseCameraCtrl() override;
  void CameraCommand(int command) override;
  DWORD GetTickCount() override;

 private:
  XMainFrame* m_frame;
  HWND32 m_mainWnd;
  ICameraCtrl* m_pCameraCtrl = nullptr;
};
