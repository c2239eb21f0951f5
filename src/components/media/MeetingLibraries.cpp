/*
 * Names the shared libraries with the functions wanted from each, and tells or waits for the load
 * state of some of them. The two checks only combine states read through SystemState, so they can
 * be polled. The waiting function instead asks for one symbol per library on its own thread, then
 * runs the callback there.
 */
#include "components/media/MeetingLibraries.h"

#include "components/media/FFmpegLibrary.h"
#include "components/media/SwScaleLibrary.h"

#include <pthread.h>

#include <thread>

namespace kz::media {

std::vector<kz::module::Wanted> MeetingLibraries() {
  using kz::module::Wanted;
  std::vector<Wanted> list;
  // The camera's encoder first: it is what the camera's start waits for.
  for (const char* library : {kz::ffmpeg::kUtil, kz::ffmpeg::kCodec})
    list.push_back({true, library, kz::ffmpeg::Symbols(library)});
  list.push_back({true, kz::swscale::kLibrary,
                  {"sws_getContext", "sws_getCachedContext", "sws_scale", "sws_freeContext"}});
  list.push_back({true, "libudev.so.1",
                  {"udev_new", "udev_unref", "udev_monitor_new_from_netlink", "udev_monitor_unref",
                   "udev_monitor_filter_add_match_subsystem_devtype", "udev_monitor_enable_receiving",
                   "udev_monitor_get_fd", "udev_monitor_receive_device", "udev_device_get_action",
                   "udev_device_get_devnode", "udev_device_unref"}});
  list.push_back({true, "libasound.so.2",
                  {"snd_pcm_open", "snd_pcm_set_params", "snd_pcm_close", "snd_pcm_readi", "snd_pcm_writei",
                   "snd_pcm_recover", "snd_pcm_delay", "snd_pcm_wait", "snd_device_name_hint",
                   "snd_device_name_get_hint", "snd_device_name_free_hint"}});
  // The one entry with a false first field; its name is bare, without the .so suffix of the udev
  // and sound entries.
  list.push_back({false, "kzapm", {"kzapm_create"}});
  // A recording's sound and its file.
  for (const char* library : {kz::ffmpeg::kResample, kz::ffmpeg::kFormat})
    list.push_back({true, library, kz::ffmpeg::Symbols(library)});
  return list;
}

bool CodecLibrariesSettled() {
  return kz::module::Settled(kz::module::SystemState(kz::ffmpeg::kUtil)) &&
         kz::module::Settled(kz::module::SystemState(kz::ffmpeg::kCodec));
}

bool RecordingLibrariesSettled() {
  // One unsettled library of the three is enough for false, for example the scaler still loading
  // after both codec libraries are done.
  return CodecLibrariesSettled() && kz::module::Settled(kz::module::SystemState(kz::swscale::kLibrary));
}

void WhenRecordingLibrariesSettled(std::function<void()> then) {
  // Nothing joins this detached thread, so whatever `then` captures must stay valid until it has
  // run.
  std::thread([then = std::move(then)] {
    ::pthread_setname_np(::pthread_self(), "kz-libwait");
    // The returned symbols are dropped, so `then` also runs when a lookup finds nothing, and must
    // cope with a missing library itself.
    kz::module::SystemSymbol(kz::ffmpeg::kUtil, "av_frame_alloc");
    kz::module::SystemSymbol(kz::ffmpeg::kCodec, "avcodec_open2");
    kz::module::SystemSymbol(kz::swscale::kLibrary, "sws_scale");
    // `then` must not be empty or throw: an exception leaving a thread ends the process.
    then();
  }).detach();
}

}  // namespace kz::media
