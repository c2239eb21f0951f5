// Device-information records: a block of any content fills the device form
// with selections inside its lists, and the form written back into the block
// fills the same form again.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "settings/SettingsModels.h"

using namespace kz::settings;

namespace {
bool InList(int index, qsizetype rows) {
  return index >= -1 && index < rows;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ST_DEVICE_INFO block;
  std::memset(&block, 0, sizeof block);
  std::memcpy(&block, data, std::min(size, sizeof block));
  const int qualityRows = size > sizeof block ? data[sizeof block] % 8 + 1 : 5;
  const DeviceForm form = FillDeviceForm(block, qualityRows);
  FUZZ_CHECK(InList(form.capture, form.captures.size()));
  FUZZ_CHECK(InList(form.player, form.players.size()));
  FUZZ_CHECK(InList(form.camera, form.cameras.size()));
  FUZZ_CHECK(InList(form.input, form.inputs.size()));
  FUZZ_CHECK(InList(form.size, form.sizes.size()));
  FUZZ_CHECK(InList(form.format, static_cast<qsizetype>(form.formats.size())));
  FUZZ_CHECK(form.quality >= -1 && form.quality < qualityRows);
  ST_DEVICE_INFO back = block;
  CollectDeviceForm(form, back);
  const DeviceForm again = FillDeviceForm(back, qualityRows);
  FUZZ_CHECK(again.captures == form.captures && again.cameras == form.cameras);
  return 0;
}
