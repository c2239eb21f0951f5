/*
 * Serves the engine's entry points by creating or destroying media objects and by answering
 * indexed questions about devices and formats from DeviceRegistry. Count and name calls ask the
 * registry separately, so an index is checked against the list as it stands at that call.
 */
#include "components/media/MediaEngine.h"

#include <cstring>
#include <new>

#include "components/media/DeviceRegistry.h"
#include "components/media/MediaControlImpl.h"

using kz::media::DeviceRegistry;

namespace {

// Copies a name into the caller's buffer of capacity bytes, cut at a whole
// UTF-8 character; returns its length.
int CopyName(const QByteArray& name, char* buffer, int capacity) {
  if (!buffer || capacity < 2 || name.isEmpty()) return 0;
  // One byte is kept for the terminator. When the first byte left out is a continuation byte, the
  // cut steps back to its character's start: two three-byte characters with capacity 5 give n = 4,
  // then 3, so one whole character is copied.
  int n = std::min<int>(name.size(), capacity - 1);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, name.constData(), n);
  buffer[n] = 0;
  return n;
}

// The name of one entry of a device list; 0 when index is outside it.
int CopyDeviceName(const std::vector<kz::media::AudioDeviceEntry>& list, int index, char* buffer,
                   int capacity) {
  if (index < 0 || index >= static_cast<int>(list.size())) return 0;
  return CopyName(list[index].name, buffer, capacity);
}

}  // namespace

IMediaControl* CreateMediaControl(int kind) {
  if (kind != MEDIA_KIND_AUDIO_VIDEO && kind != MEDIA_KIND_VIDEO) return nullptr;
  return new (std::nothrow) kz::media::MediaControlImpl(kind);
}

void DestroyMediaControl(IMediaControl* media) {
  // Callbacks have to end while the object is still whole, so this comes before the delete. A null
  // media passes through both lines without effect.
  if (auto* impl = dynamic_cast<kz::media::MediaControlImpl*>(media)) impl->Shutdown();
  delete media;
}

int GetAudioCaptureCount() {
  return static_cast<int>(DeviceRegistry::Instance().CaptureDevices().size());
}

int GetAudioCaptureName(int index, char* buffer, int capacity) {
  return CopyDeviceName(DeviceRegistry::Instance().CaptureDevices(), index, buffer, capacity);
}

int GetAudioFormatCount() {
  return static_cast<int>(DeviceRegistry::AudioFormats().size()) & 0xFF;
}

int GetAudioFormat(int index, BYTE* id, char* buffer, int capacity) {
  const auto& list = DeviceRegistry::AudioFormats();
  if (index < 0 || index >= static_cast<int>(list.size())) return 0;
  if (id) *id = list[index].id;
  CopyName(list[index].name, buffer, capacity);
  // Unlike the device name functions, this returns the format id, not the name's length.
  return list[index].id;
}

int GetAudioPlayerCount() {
  return static_cast<int>(DeviceRegistry::Instance().PlaybackDevices().size());
}

int GetAudioPlayerName(int index, char* buffer, int capacity) {
  return CopyDeviceName(DeviceRegistry::Instance().PlaybackDevices(), index, buffer, capacity);
}

// No loopback sources are offered on this platform yet.
int GetAudioLoopbackCount() {
  return 0;
}
int GetAudioLoopbackName(int, char*, int) {
  return 0;
}

int GetCameraCount() {
  return static_cast<int>(DeviceRegistry::Instance().Cameras().size());
}

void GetCameraList(std::vector<ST_CAMERA_DEVICE>* list) {
  if (list) *list = DeviceRegistry::Instance().Cameras();
}
