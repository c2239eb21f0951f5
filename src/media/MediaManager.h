// The media device manager: the user's eight media channels on the media
// engine, capture devices and their configuration, device information and
// remote parameters, camera hot-plug and camera control. One instance,
// g_pMediaManager; all operations run on the GUI thread.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "components/media/MediaEngine.h"
#include "media/MediaManagerSite.h"
#include "media/MediaRecords.h"
#include "views/IMediaManagerService.h"

constexpr int kMediaChannels = 8;

struct ST_INPUT_NAMES {
  BYTE count;
  char names[16][260];  // GBK
};
struct ST_FORMAT_NAMES {
  BYTE count;
  char names[24][36];
};

class XMediaManager : public kz::views::IMediaManagerService {
 public:
  explicit XMediaManager(IMediaManagerSite* site);
  ~XMediaManager() override;
  XMediaManager(const XMediaManager&) = delete;
  XMediaManager& operator=(const XMediaManager&) = delete;

  // --- channels -------------------------------------------------------------
  int CreateMedia(IMediaHandler* handler);
  int ConnectMediaServer(WORD baseMediaId, const char* server, WORD port, int serverValue,
                         int roomId) override;
  void DisconnectMediaServer() override;
  void ReleaseMedia();
  void DestroyMedia();
  IMediaControl* GetMediaObject(WORD mediaId) override;
  IMediaControl** GetMediaControls() { return m_pMedia; }
  IAudioControl* GetAudioControl() override { return m_pAudioCtrl; }
  IVideoLocalControl* GetVideoControl(int channel) override;
  IVideoRender* GetRemoteVideo(WORD mediaId);
  int RecvMedia(WORD mediaId, const void* recvInfo);
  int StopRecvMedia(WORD mediaId) override;
  void EnableAudioSend(int on);
  void EnableVideo(int channel, int on);
  void SetRecordHandler(bool on, IRecordHandler* handler);
  void SetUseTCP(BYTE on);
  void SetServerAddr(const char* server) override;
  // Statistics samples into buffer (capacity bytes); *bytes = bytes written.
  void GetStatistics(void* buffer, int capacity, int* bytes);
  void SendDeviceState();

  // The engine's audio device names. Reading them opens the sound system, so
  // any thread may do it; the calls below then take them instead of asking
  // the engine again on the GUI thread (null: they ask).
  struct AudioDeviceLists {
    std::vector<std::string> captures, players, loopbacks;
  };
  static AudioDeviceLists ReadAudioDeviceLists();

  // --- configuration and capture ---------------------------------------------
  void LoadConfig(const AudioDeviceLists* lists = nullptr);
  void SaveConfig();
  void ApplyVideoLevel(int level, int codec, ST_VIDEO_CONFIG* config, int profile);
  static void GetResolution(int index, int* width, int* height);
  void SelectLevelProfile(int width);
  void StartCapture();
  void StopCapture();
  int StartVideoCapture(int channel);
  int StopVideoCapture(int channel);
  void OpenAudio();
  void CloseAudio();
  // Audio endpoints are the engine's device lists here: mode 1 index -> id,
  // mode 2 id -> index (-2 when absent); flow 1 capture, 2 playback.
  void MatchAudioEndpoint(QString& id, int& index, int flow, int mode);
  // Stores the ids of the chosen player and capture device in the client INI.
  void SaveAudioEndpointIds();
  int StartChannelEncode(int channel, int bitRate, void* source);
  void SetVoiceIncentive(BYTE on);

  // --- device information ------------------------------------------------------
  void BuildDeviceInfo(const AudioDeviceLists* lists = nullptr);
  void GetDeviceInfo(BYTE* out, const AudioDeviceLists* lists = nullptr);
  // 0x103 from userId: answered only to an administrator or the presenter.
  void SendDeviceInfo(WORD userId) override;
  void SetRemoteParam(const BYTE* param, int length);
  // My own device dialog's apply: "none" values that the dialog produces (no
  // row selected, no input, no quality level) keep the current setting; the
  // rest goes through the same checks as a remote record.
  void ApplyLocalParam(const BYTE* param, int length);
  int InternalApplyParam(int channel, ST_VIDEO_CONFIG* current, ST_VIDEO_CONFIG* wanted,
                         IVideoLocalControl* control);

  // --- hot-plug and camera control ---------------------------------------------
  int CheckCameraState();
  int CaptureInsertedDevices();
  void CheckRemovedDevices();
  void RenumberDevices();
  void SwitchCurCapVideo(int deviceIndex);
  QString GetCapturePath(int channel);
  int FindDeviceIndex(const QString& devicePath);
  void ControlCamera(int channel, int command) override;

  // --- the conference controller's view ----------------------------------------
  void SetMediaHandler(IMediaHandler* handler) override { CreateMedia(handler); }
  QByteArray GetMediaServerAddr() const override { return QByteArray(m_szMediaServer); }
  int RecvMedia(WORD userId, int param) override { return RecvMedia(userId, &param); }
  void EnableAudioSend(bool on) override { EnableAudioSend(on ? 1 : 0); }
  int GetCameraCount() override { return ::GetCameraCount(); }
  kz::views::MediaDeviceState GetDeviceState() override;
  void SetRemoteParam(const char* data, int length) override {
    SetRemoteParam(reinterpret_cast<const BYTE*>(data), length);
  }

  // Members the conference controller reads directly.
  BYTE m_bAudioOpen = 0;
  BYTE m_byVideoMask = 0;
  int m_nCaptureCount = 0;
  int m_nAudioInCount = 0;

  // For tests and the device dialog.
  const ST_MEDIA_PARAM& MediaParam() const { return m_MediaParam; }
  const ST_DEVICE_INFO& DeviceInfo() const { return m_DeviceInfo; }
  const std::map<int, ST_CAMERA_ITEM>& CaptureMap() const { return m_mapCapture; }
  const std::map<int, ST_CAMERA_ITEM>& RemovedMap() const { return m_mapRemoved; }
  WORD BaseMediaID() const { return m_wBaseMediaID; }
  const char* MediaServer() const { return m_szMediaServer; }
  int CameraCtrlIndex() const { return m_nCameraCtrlIndex; }
  WORD LevelValue(int n) const { return n >= 0 && n <= 20 ? m_wLevelValue[n] : 0; }
  int LevelProfile() const { return m_nLevelProfile; }
  const ST_INPUT_NAMES& InputNames(int channel) const { return m_InputNames[channel & 7]; }
  const ST_FORMAT_NAMES& Formats(int channel) const { return m_Formats[channel & 7]; }

 private:
  QString VideoIni() const;
  QString ClientIni() const;
  void ReadVideoConfig(int channel, ST_VIDEO_CONFIG& vc);
  bool ValidMediaParam(const ST_MEDIA_PARAM& p);
  void ReleaseCameraCtrl();
  bool CreateCameraCtrlFor(int channel);
  IMediaControl* CreateChannel(int channel, IMediaHandler* handler);

  IMediaManagerSite* m_site;
  IMediaControl* m_pMedia[kMediaChannels] = {};
  IAudioControl* m_pAudioCtrl = nullptr;
  IVideoLocalControl* m_pVideoCtrl[kMediaChannels] = {};
  WORD m_wBaseMediaID = 0;
  char m_szMediaServer[16] = {};
  ST_DEVICE_INFO m_DeviceInfo{};
  ST_MEDIA_PARAM m_MediaParam{};
  ST_INPUT_NAMES m_InputNames[kMediaChannels]{};
  ST_FORMAT_NAMES m_Formats[kMediaChannels]{};
  BYTE m_byFECLevel = 3;
  WORD m_wLevelValue[21] = {};
  int m_nLevelProfile = 1;
  bool m_bCameraCtrl = false;
  int m_nCameraCtrlIndex = -1;
  WORD m_wMediaPort = 0;
  int m_nServerValue = 0;
  std::map<int, ST_CAMERA_ITEM> m_mapCapture;
  std::map<int, ST_CAMERA_ITEM> m_mapRemoved;
};

extern XMediaManager* g_pMediaManager;
