// The speech processing library is a module loaded on first use: the loader
// finds our modules beside the program and nothing else, and the microphone
// path really reaches the library through it. System libraries only a
// meeting needs are opened by name through the same loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "components/media/AudioProcessing.h"
#include "components/media/SwScaleLibrary.h"
#include "platform/core/LazyModule.h"

namespace {

TEST(LazyModuleTest, FindsOnlyOurModulesAndTheirEntryPoints) {
  struct Case {
    const char* module;
    const char* symbol;
    bool found;
  } const cases[] = {
      {"kzapm", "kzapm_create", true},
      {"kzpdf", "kzpdf_render_pages", true},
      {"kzapm", "no_such_entry", false},
      {"kznosuchmodule", "kzapm_create", false},
      // System libraries are never taken for modules of ours.
      {"c", "malloc", false},
      {"../bin/kzapm", "kzapm_create", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.found, kz::module::Symbol(c.module, c.symbol) != nullptr) << c.module << " " << c.symbol;
  EXPECT_EQ(nullptr, kz::module::LoadedSymbol("kznotloaded", "kzapm_create"));
}

// The meeting-only system libraries are opened by their names, as the dynamic
// linker finds them; a path is refused, and what is missing is a null answer.
TEST(LazyModuleTest, OpensSystemLibrariesByNameOnly) {
  struct Case {
    const char* library;
    const char* symbol;
    bool found;
  } const cases[] = {
      {"libasound.so.2", "snd_pcm_open", true},
      {"libudev.so.1", "udev_monitor_new_from_netlink", true},
      {"libXtst.so.6", "XTestFakeKeyEvent", true},
      {kz::swscale::kLibrary, "sws_getCachedContext", true},
      {"libasound.so.2", "no_such_entry", false},
      {"libkznosuchlibrary.so.1", "snd_pcm_open", false},
      {"", "snd_pcm_open", false},
      {"./libasound.so.2", "snd_pcm_open", false},
      {"/usr/lib/x86_64-linux-gnu/libasound.so.2", "snd_pcm_open", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.found, kz::module::SystemSymbol(c.library, c.symbol) != nullptr)
        << c.library << " " << c.symbol;
}

// A constant offset is what the library's high-pass filter takes away; passed
// through untouched it would mean the library never ran.
TEST(SpeechModuleTest, MicrophoneChunksGoThroughTheLibrary) {
  using kz::media::AudioProcessor;
  AudioProcessor processor;
  processor.Configure(false, false, false, false);
  std::vector<std::int16_t> chunk(AudioProcessor::kChunk);
  int last = 0;
  for (int i = 0; i < 100; ++i) {
    std::fill(chunk.begin(), chunk.end(), std::int16_t{8000});
    processor.Process(chunk.data(), i * AudioProcessor::kChunk, 0);
    last = chunk.back();
  }
  EXPECT_LT(std::abs(last), 800) << "an offset of 8000 stayed at " << last;
}

}  // namespace
