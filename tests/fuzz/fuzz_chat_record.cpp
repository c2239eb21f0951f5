// The chat record: a received payload of any length and content gives a text
// of at most the allowed length, without zero code units, read inside the payload.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "chat_share/ChatRules.h"

using namespace kz::chat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> payload(data, data + size);
  const QString text = ParseChatPayload(payload.data(), static_cast<int>(payload.size()));
  FUZZ_CHECK(text.size() <= kChatMaxTextBytes / 2);
  FUZZ_CHECK(!text.contains(QChar(0)));
  // What the sender side builds from that text reads back as the same text.
  std::vector<char> built;
  QString folded;
  if (BuildChatPayload(text, &built, &folded) == PayloadResult::Ok)
    FUZZ_CHECK(ParseChatPayload(built.data(), static_cast<int>(built.size())) == folded);
  return 0;
}
