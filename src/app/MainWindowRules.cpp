/*
 * Answers the meeting window's questions from constant tables and from the arguments alone, so the
 * same input gives the same result and no call order matters. Timers, keys and layout commands are
 * found by a linear search, with null or 0 for no match. The window supplies what changes, such as
 * tick counts, full-screen flags and office capabilities, and acts on the answers itself.
 */
#include "app/MainWindowRules.h"

#include <Qt>
#include <algorithm>
#include <array>
#include <iterator>

namespace kz::app {

namespace {

// Periods are in milliseconds, so 3600000 is one hour. FindMainTimer returns pointers into this
// table, which stay valid for the whole run.
constexpr MainTimer kTimers[] = {
    {TIMER_RECONNECT_OK, "TIMER_RECONNECT_OK", 100, true},
    {TICAMER_SATRT_PUTRE, "TICAMER_SATRT_PUTRE", 50, true},
    {TIMER_SHOWDLG_LOCALUP, "TIMER_SHOWDLG_LOCALUP", 100, true},
    {TIMER_CLEAR_MEMERY, "TIMER_CLEAR_MEMERY", 3600000, false},
    {TIMER_NET_STATISTICS, "TIMER_NET_STATISTICS", 15000, false},
    {TIMER_RECORD_DISK_CHECK, "TIMER_RECORD_DISK_CHECK", 10000, false},
    {TIMER_RECORD_SLICE, "TIMER_RECORD_SLICE", 1000, false},
    {TIMER_KEEP_AWAKE, "TIMER_KEEP_AWAKE", 50000, false},
    {TIMER_AUDIO_DEVICE_CHECK, "TIMER_AUDIO_DEVICE_CHECK", 10, true},
    {TIMER_REMOVED_DEVICE, "TIMER_REMOVED_DEVICE", 5000, false},
};

struct KeyMap {
  int qt;
  int vk;
};
// Letters and digits are missing here because VirtualKeyOf computes them. Both Return and the
// keypad's Enter map to VK_RETURN_.
constexpr KeyMap kKeys[] = {
    {Qt::Key_Return, VK_RETURN_}, {Qt::Key_Enter, VK_RETURN_},   {Qt::Key_Escape, VK_ESCAPE_},
    {Qt::Key_Space, VK_SPACE_},   {Qt::Key_PageUp, VK_PRIOR_},   {Qt::Key_PageDown, VK_NEXT_},
    {Qt::Key_Left, VK_LEFT_},     {Qt::Key_Right, VK_RIGHT_},    {Qt::Key_F2, VK_F2_},
    {Qt::Key_ScrollLock, VK_SCROLL_}, {Qt::Key_Alt, VK_MENU_},
};

struct LayoutCommand {
  UINT command;
  BYTE mode;
};
// The modes don't follow the order of the ids, so they can't be computed by an offset. No entry
// has mode 0, which leaves 0 free to mean no match.
constexpr LayoutCommand kLayoutCommands[] = {
    {32851, 6}, {32852, 7}, {32853, 8}, {32854, 9}, {32855, 1},
    {32856, 2}, {32857, 3}, {32858, 4}, {32859, 5},
};

}  // namespace

const MainTimer* FindMainTimer(UINT id) {
  for (const MainTimer& t : kTimers)
    if (t.id == id) return &t;
  return nullptr;
}
const MainTimer* MainTimersBegin() {
  return std::begin(kTimers);
}
const MainTimer* MainTimersEnd() {
  return std::end(kTimers);
}

bool IsSliceDue(DWORD now, DWORD sliceStart, WORD sliceMinutes) {
  if (sliceMinutes == 0) return false;  // no slicing
  // Unsigned subtraction survives a wrap of the counter: start 4294967000 and now 500 give 796 ms.
  // The largest limit, 65535 minutes, is 3932100000 ms and still fits a DWORD.
  return static_cast<DWORD>(now - sliceStart) >= static_cast<DWORD>(sliceMinutes) * 60u * 1000u;
}

int VirtualKeyOf(int qtKey) {
  for (const KeyMap& k : kKeys)
    if (k.qt == qtKey) return k.vk;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  return 0;
}

KeyDecision FilterMainWindowKey(const KeyInput& in) {
  // Alt is swallowed on press and on release; other system keys fall through the next test and
  // pass.
  if ((in.kind == KeyInput::SysKeyDown || in.kind == KeyInput::SysKeyUp) && in.vk == VK_MENU_) return {true};
  if (in.kind != KeyInput::KeyDown) return {};
  if (in.vk == VK_RETURN_ || in.vk == VK_SPACE_) return {true};
  // Stands before the Escape test, so Ctrl+Escape is swallowed without leaving full screen.
  if (in.ctrlDown && in.vk != VK_SCROLL_) return {true};
  if (in.vk == VK_ESCAPE_) {
    if (!in.leaderOrAdmin) return {true};
    // Full video is tested first: with both flags set, one Escape leaves full video and doesn't
    // toggle full screen.
    if (in.fullVideo) return {true, KeyAction::LeaveFullVideo};
    if (in.fullScreen) return {true, KeyAction::ToggleFullScreen};
    return {true};
  }
  return {};
}

QString FileExtension(const QString& path) {
  const int dot = path.lastIndexOf('.');
  if (dot < 0) return {};
  // "Report.DOCX" gives "docx", and a name ending in a dot gives an empty string.
  return path.mid(dot + 1).toLower();
}

// Expects ext as FileExtension returns it, lower case and without the dot: "DOC" would match no
// list and get true whatever the capabilities are.
bool CanConvertLocally(const QString& ext, const ConvertCaps& caps) {
  static const std::array<const char*, 4> word = {"doc", "txt", "rtf", "docx"};
  static const std::array<const char*, 2> excel = {"xls", "xlsx"};
  static const std::array<const char*, 3> ppt = {"ppt", "dps", "pptx"};
  auto in = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == QLatin1String(e); });
  };
  if (in(word)) return caps.word;
  if (in(excel)) return caps.excel;
  if (in(ppt)) {
    if (caps.ppt == 0) return false;
    return !(caps.ppt == 2 && ext == QLatin1String("dps"));
  }
  return true;
}

BYTE LayoutModeOfCommand(UINT command) {
  for (const LayoutCommand& c : kLayoutCommands)
    if (c.command == command) return c.mode;
  return 0;
}

}  // namespace kz::app
