// Synthetic devices for machines without cameras or sound cards (and for
// tests): cameras that show a moving test pattern with a frame counter, a
// microphone that produces a tone and a speaker that measures what it is fed.
//
// By default they stand in only when the machine has no device of the kind
// (KZ_MEDIA_SYNTHETIC=1 forces them, =0 forbids them). Tests plug and unplug
// them to drive hot-plug.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace kz::media {

struct SyntheticSpeakerStats {
  std::uint64_t samples = 0;  // samples fed to the speaker
  double peak = 0.0;          // largest absolute sample, 0..1
  double rms = 0.0;           // over the last second
};

// How the engine lists devices.
enum class DeviceSource {
  Automatic,  // real devices; synthetic ones where the machine has none of a kind
  Synthetic,  // synthetic devices only
  Real,       // real devices only
};
void SetDeviceSource(DeviceSource source);

// Synthetic cameras. Paths are "synthetic:<id>"; plugging an id that is
// plugged already changes nothing. Unplugging marks a capturing channel as
// unplugged and posts its removal notice; plugging posts the arrival notice.
void PlugSyntheticCamera(const QString& id, const QString& name);
void UnplugSyntheticCamera(const QString& id);
void UnplugAllSyntheticCameras();

// Synthetic microphone (a 440 Hz tone) and speaker.
void SetSyntheticAudio(bool microphone, bool speaker);
SyntheticSpeakerStats GetSyntheticSpeakerStats();
// The synthetic speaker takes buffer playback at the pace of a device with a
// 100 ms buffer. Holding it stalls that playback like a hung device (tests).
void HoldSyntheticSpeaker(bool held);
// Sees every block the synthetic speaker plays, after volume (tests); empty
// function to remove. Called on the playing thread under the speaker's lock,
// so it must not call the speaker functions.
using SpeakerObserver = std::function<void(const std::int16_t* samples, int count)>;
void SetSyntheticSpeakerObserver(SpeakerObserver observer);

}  // namespace kz::media
