// Rules of the meeting window that need no window: its timer table, the
// keyboard filter, the key codes the keyboard hook reports, which documents
// the local office suite converts, and the layout commands.
#pragma once

#include <QString>

#include "conference/ConfDefs.h"
#include "media/MediaRecords.h"
#include "platform/core/WinTypes.h"

namespace kz::app {

// --- timers -------------------------------------------------------------------
// The window's own timers (the pump and the data-server logins run on the
// conference controller; ids 3, 6 and 8 are in conference/ConfDefs.h).
enum : UINT {
  TICAMER_SATRT_PUTRE = 4,
  TIMER_CLEAR_MEMERY = 7,
  TIMER_RECORD_DISK_CHECK = 9,
  TIMER_RECORD_SLICE = 10,
  TIMER_KEEP_AWAKE = 15,
  TIMER_AUDIO_DEVICE_CHECK = 17,
};
// Removed cameras (18) is in media/MediaRecords.h.

struct MainTimer {
  UINT id;
  const char* name;
  UINT periodMs;
  bool oneShot;
};
// Every timer of the window; null for an id that is not one of them.
const MainTimer* FindMainTimer(UINT id);
const MainTimer* MainTimersBegin();
const MainTimer* MainTimersEnd();

// A recording slice ends when it has run for slice minutes (tick counts wrap).
bool IsSliceDue(DWORD now, DWORD sliceStart, WORD sliceMinutes);

// --- keys -------------------------------------------------------------------------
// Virtual-key codes the window's key handling uses.
enum : int {
  VK_RETURN_ = 0x0D,
  VK_ESCAPE_ = 0x1B,
  VK_SPACE_ = 0x20,
  VK_PRIOR_ = 0x21,
  VK_NEXT_ = 0x22,
  VK_LEFT_ = 0x25,
  VK_RIGHT_ = 0x27,
  VK_F2_ = 0x71,
  VK_SCROLL_ = 0x91,
  VK_MENU_ = 0x12,
};
// Qt key to the virtual-key code (0 for keys the window does not look at).
int VirtualKeyOf(int qtKey);

struct KeyInput {
  enum Kind { KeyDown, KeyUp, SysKeyDown, SysKeyUp } kind = KeyDown;
  int vk = 0;
  bool ctrlDown = false;
  bool leaderOrAdmin = false;
  bool fullVideo = false;
  bool fullScreen = false;
};
enum class KeyAction { None, LeaveFullVideo, ToggleFullScreen };
struct KeyDecision {
  bool swallow = false;
  KeyAction action = KeyAction::None;
  bool operator==(const KeyDecision&) const = default;
};
// The window's keyboard filter, applied after the focused widget had the key.
KeyDecision FilterMainWindowKey(const KeyInput& in);

// --- documents ------------------------------------------------------------------
// Text after the last ".", lower case; empty when there is none.
QString FileExtension(const QString& path);
struct ConvertCaps {
  bool word = false;
  bool excel = false;
  int ppt = 0;  // 0 none, 1 all, 2 all but "dps"
};
// Whether the local office suite can convert a file of this extension (other
// extensions need no conversion).
bool CanConvertLocally(const QString& ext, const ConvertCaps& caps);

// --- layout commands -----------------------------------------------------------
// Layout mode of a layout command (32851..32859), 0 for another id.
BYTE LayoutModeOfCommand(UINT command);

}  // namespace kz::app
