// The speech processing library is a module loaded on first use: the loader
// finds our modules beside the program and nothing else, and the microphone
// path really reaches the library through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "components/media/AudioProcessing.h"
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
