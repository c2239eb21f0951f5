// Small helpers shared by the meeting window controller's source files.
#pragma once

#include <cstddef>

#include "Common/StringConvert.h"
#include "platform/core/WinTypes.h"

namespace kz::conf::frame {

// A media id is its user's id with the channel in the low bits.
constexpr WORD kChannelBits = 7;
constexpr WORD UserOf(WORD mediaId) {
  return static_cast<WORD>(mediaId & ~kChannelBits);
}

// How a view is shown, in the values the views take.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;

// The monitoring view's command that ends monitoring.
constexpr UINT kLeaveMonitorCommand = 1051;

// A fixed-size GBK text field of the conference records as text.
inline QString NarrowText(const char* text, std::size_t maxBytes) {
  CStringConvert conv;
  return conv.GBKToCString(text, maxBytes);
}

}  // namespace kz::conf::frame
