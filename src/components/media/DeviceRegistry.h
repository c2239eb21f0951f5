// The engine's view of the machine's devices: cameras (V4L2 and synthetic),
// audio capture and playback devices (ALSA and synthetic), hot-plug through
// udev, and the cameras being captured so that an unplug reaches them.
#pragma once

#include <QByteArray>
#include <mutex>
#include <string>

#include "components/media/CameraSource.h"
#include "components/media/MediaEngine.h"
#include "components/media/SyntheticDevices.h"

namespace kz::media {

struct AudioDeviceEntry {
  QByteArray name;    // display name, UTF-8
  QByteArray alsaId;  // ALSA pcm name; empty for the synthetic device
};

struct AudioFormatEntry {
  BYTE id;
  const char* name;
  int sampleRate;
};

class DeviceRegistry {
 public:
  static DeviceRegistry& Instance();

  std::vector<ST_CAMERA_DEVICE> Cameras();
  std::vector<AudioDeviceEntry> CaptureDevices();
  std::vector<AudioDeviceEntry> PlaybackDevices();
  static const std::vector<AudioFormatEntry>& AudioFormats();

  // A camera being captured: an unplug of its path marks it and posts the
  // removal notice to (hwnd, msg).
  struct Capture {
    QString path;
    CameraSource* source;
    HWND32 hwnd;
    UINT msg;
  };
  void AddCapture(const Capture& capture);
  void UpdateCaptureNotify(CameraSource* source, HWND32 hwnd, UINT msg);
  void RemoveCapture(CameraSource* source);
  // The device path a capture was opened from; empty when it is not listed.
  QString CapturePath(const CameraSource* source);
  // A capture thread found its device gone.
  void CaptureLost(CameraSource* source);

  void SetArrivalNotify(HWND32 hwnd, UINT msg);

  void SetSource(DeviceSource source);
  void PlugSynthetic(const QString& id, const QString& name);
  void UnplugSynthetic(const QString& id);
  void UnplugAllSynthetic();
  void SetSyntheticAudio(bool microphone, bool speaker);

 private:
  DeviceRegistry();
  ~DeviceRegistry();
  void EnsureMonitor();
  void MonitorLoop();
  void OnCameraRemoved(const QString& path);
  void PostArrival();
  bool SyntheticWanted(bool realPresent);
  // The ALSA devices of one direction, plus its synthetic one where wanted.
  std::vector<AudioDeviceEntry> AudioDevices(bool capture);

  std::recursive_mutex m_lock;
  DeviceSource m_source = DeviceSource::Automatic;
  bool m_defaultsPlugged = false;
  std::vector<ST_CAMERA_DEVICE> m_synthetic;
  bool m_synthMic = true;
  bool m_synthSpeaker = true;
  std::vector<Capture> m_captures;
  HWND32 m_arrivalHwnd = 0;
  UINT m_arrivalMsg = 0;
  struct Monitor;
  Monitor* m_monitor = nullptr;
};

}  // namespace kz::media
