// Media records: list areas of any content read without leaving the area;
// strings appended read back in order.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "media/MediaRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copy: a read past the area is seen by the sanitizers.
  std::vector<char> area(data, data + size);
  QList<QByteArray> strings = ReadListStrings(area.data(), static_cast<int>(area.size()));
  std::size_t used = 0;
  for (const auto& s : strings) used += static_cast<std::size_t>(s.size()) + 1;
  FUZZ_CHECK(used <= size + 1);  // the last string may end with the area

  // The strings found, appended to a fresh area as large as the input, read back.
  std::vector<char> rebuilt(size, 0x7F);
  int pos = 0;
  int appended = 0;
  for (const auto& s : strings) {
    if (!AppendListString(rebuilt.data(), static_cast<int>(rebuilt.size()), pos, s.constData())) break;
    ++appended;
    FUZZ_CHECK(pos >= 0 && static_cast<std::size_t>(pos) <= size);
  }
  QList<QByteArray> back = ReadListStrings(rebuilt.data(), static_cast<int>(rebuilt.size()));
  FUZZ_CHECK(back.size() >= appended);
  for (int i = 0; i < appended; ++i) FUZZ_CHECK(back[i] == strings[i]);

  ST_DEVICE_INFO info;
  std::memset(&info, 0, sizeof info);
  std::memcpy(&info, data, std::min(size, sizeof info));
  (void)ReadListStrings(info.szCameras, sizeof info.szCameras);
  (void)ReadListStrings(info.szAudioIn, sizeof info.szAudioIn);
  return 0;
}
