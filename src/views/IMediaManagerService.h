// The operations of the media device manager (XMediaManager) that the
// conference controller calls. XMediaManager implements this interface.
#pragma once

#include <QByteArray>

#include "platform/core/WinTypes.h"

class IMediaControl;
class IMediaHandler;
class IAudioControl;
class IVideoLocalControl;

namespace kz::views {

// My device state as the manager publishes it (values of the media state).
struct MediaDeviceState {
  int videoMask = 0;
  int audioOpen = 0;
  BYTE cameraCount = 0;
  BYTE captureDeviceCount = 0;
};

class IMediaManagerService {
 public:
  virtual ~IMediaManagerService() = default;
  virtual void SetMediaHandler(IMediaHandler* handler) = 0;
  virtual int ConnectMediaServer(WORD myUserId, const char* server, WORD port, int serverValue,
                                 int confId) = 0;
  virtual void DisconnectMediaServer() = 0;
  // Current media server address (narrow text).
  virtual QByteArray GetMediaServerAddr() const = 0;
  virtual void SetServerAddr(const char* server) = 0;
  virtual IMediaControl* GetMediaObject(WORD mediaId) = 0;
  virtual IVideoLocalControl* GetVideoControl(int channel) = 0;
  virtual IAudioControl* GetAudioControl() = 0;
  virtual int RecvMedia(WORD userId, int param) = 0;
  virtual int StopRecvMedia(WORD userId) = 0;
  virtual void EnableAudioSend(bool on) = 0;
  virtual int GetCameraCount() = 0;
  virtual MediaDeviceState GetDeviceState() = 0;
  virtual void SendDeviceInfo(WORD toUserId) = 0;
  virtual void SetRemoteParam(const char* data, int length) = 0;
  virtual void ControlCamera(int index, int command) = 0;
};

}  // namespace kz::views
