// The ALSA calls the sound devices make, through libasound opened on the
// first call: a client that never opens a sound device never maps it. Each
// call answers as the library does for a missing device when the library
// itself is missing.
#pragma once

#include <alsa/asoundlib.h>

#include <cerrno>

#include "platform/core/LazyModule.h"

namespace kz::alsa {

// F is a function type, deduced by the callers with decltype from the ALSA header's own
// declaration, so the pointer always has the header's signature. decltype does not evaluate its
// operand, so naming the function there creates no link dependency on libasound.
template <class F>
F* Fn(const char* symbol) {
  return kz::module::SystemFunction<F>("libasound.so.2", symbol);
}

inline int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
  // The static is set once, even when several threads arrive together, and a null result is kept
  // as well: a failed lookup is not tried again in this process.
  static auto* const f = Fn<decltype(::snd_pcm_open)>("snd_pcm_open");
  // On the fallback *pcm is not written; OpenAlsa sees a negative result and returns null.
  return f ? f(pcm, name, stream, mode) : -ENOENT;
}

inline int snd_pcm_set_params(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access,
                              unsigned channels, unsigned rate, int softResample, unsigned latency_us) {
  static auto* const f = Fn<decltype(::snd_pcm_set_params)>("snd_pcm_set_params");
  return f ? f(pcm, format, access, channels, rate, softResample, latency_us) : -ENOSYS;
}

inline int snd_pcm_close(snd_pcm_t* pcm) {
  static auto* const f = Fn<decltype(::snd_pcm_close)>("snd_pcm_close");
  return f ? f(pcm) : -ENOSYS;
}

inline snd_pcm_sframes_t snd_pcm_readi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t frames) {
  static auto* const f = Fn<decltype(::snd_pcm_readi)>("snd_pcm_readi");
  return f ? f(pcm, buffer, frames) : -ENOSYS;
}

inline snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t frames) {
  static auto* const f = Fn<decltype(::snd_pcm_writei)>("snd_pcm_writei");
  return f ? f(pcm, buffer, frames) : -ENOSYS;
}

inline int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent) {
  static auto* const f = Fn<decltype(::snd_pcm_recover)>("snd_pcm_recover");
  // Handing err back unchanged keeps it negative, so CaptureLoop skips the block instead of taking
  // it for a frame count.
  return f ? f(pcm, err, silent) : err;
}

inline int snd_pcm_delay(snd_pcm_t* pcm, snd_pcm_sframes_t* frames) {
  static auto* const f = Fn<decltype(::snd_pcm_delay)>("snd_pcm_delay");
  // *frames stays unset on the fallback, so callers must check the result before using it.
  return f ? f(pcm, frames) : -ENOSYS;
}

inline int snd_pcm_wait(snd_pcm_t* pcm, int timeout_ms) {
  static auto* const f = Fn<decltype(::snd_pcm_wait)>("snd_pcm_wait");
  // Zero would mean a timeout and keep WaitForPlayerRoom looping; a negative value ends its wait.
  return f ? f(pcm, timeout_ms) : -ENOSYS;
}

inline int snd_device_name_hint(int card, const char* iface, void*** hints) {
  static auto* const f = Fn<decltype(::snd_device_name_hint)>("snd_device_name_hint");
  return f ? f(card, iface, hints) : -ENOENT;
}

inline char* snd_device_name_get_hint(const void* hint, const char* id) {
  static auto* const f = Fn<decltype(::snd_device_name_get_hint)>("snd_device_name_get_hint");
  // A string returned by the library is allocated for the caller, who releases it with free().
  return f ? f(hint, id) : nullptr;
}

inline int snd_device_name_free_hint(void** hints) {
  static auto* const f = Fn<decltype(::snd_device_name_free_hint)>("snd_device_name_free_hint");
  return f ? f(hints) : -ENOSYS;
}

}  // namespace kz::alsa
