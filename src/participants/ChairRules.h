// Rules of the chairman's functions without widgets: the chairman's menu of a
// participant row, the checks before a grant or broadcast goes out, the tip
// throttle, and the pure parts of the password change, roll call, H.323
// call history and meeting settings dialogs. Tables of cases test them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "Common/LangText.h"
#include "components/cs/CsRecords.h"
#include "platform/core/WinTypes.h"

// Tick of the last tip shown by any participant tree (one per process).
extern DWORD g_dwTreeTipTick;

namespace kz::participants {

// --- the chairman's menu ---------------------------------------------------------
enum ChairCommand : int {
  ID_CHAIR_REMOTE_PARAM = 32807,
  ID_CHAIR_GRANT_SPEAK = 32808,
  ID_CHAIR_GRANT_LEAD = 32809,
  ID_CHAIR_BROADCAST_CH0 = 32819,  // .. 32826 channel 7
  ID_CHAIR_REMOTE_ASSIST = 32827,
  ID_CHAIR_ASK_TO_LEAVE = 32828,
  ID_CHAIR_BROADCAST = 32867,
};

struct ChairMenuEntry {
  int id = 0;
  UINT text = 0;
  bool enabled = true;
  bool checked = false;
  bool operator==(const ChairMenuEntry&) const = default;
};

struct ChairMenuState {
  bool ownFound = false;
  BYTE ownRole = 1;
  BYTE ownLeadState = 0;
  WORD targetId = 0;
  bool targetFound = false;
  bool targetIsSelf = false;
  BYTE targetLeadState = 0;
  BYTE targetSpeakState = 0;
  bool targetVideoShown = false;  // his channel 0 is in a layout tile, the floating tile or the preview
  // Screen-control state of the controller.
  BYTE controlState = 0;  // 1 controls another's screen, 2 own screen controlled
  BYTE screenStatus = 0;  // 1 shares, 2 views a share
  WORD sharerId = 0;      // the participant whose shared screen I view
  BYTE ctrlStatus = 0;    // 2 I control the shared screen I view
  bool ctrlRequestPending = false;
  bool screenAskPending = false;  // my ask for control of the viewed shared screen is unanswered
  WORD remoteControlId = 0;
  BYTE roomShareFlags = 0;  // room configuration byte 22
};

// The entries of the menu in order; empty when no menu opens.
std::vector<ChairMenuEntry> BuildChairMenu(const ChairMenuState& s);

// Menu and list geometry: n rows 38s apart plus 7s.
int PopupHeight(int rows, double scale);
// The menu's rectangle: top-right corner at the cursor, or bottom-right when it
// would reach the bottom of the work area.
QRect ChairMenuRect(QPoint cursor, int rows, double scale, bool english, const QRect& workArea);

// --- checks before a request --------------------------------------------------------
struct SpeakDecision {
  bool send = false;
  BYTE newState = 0;
  bool refusedAtLimit = false;  // text 2245 with the maximum
};
SpeakDecision DecideGrantSpeak(BYTE targetSpeakState, BYTE targetAudio, int speakers, int maxSpeakers);

struct LeadDecision {
  bool giveUpOwn = false;  // the own presenter role is given up (ApplyLead)
  BYTE awardValue = 0;     // else AwardLead with this state (2 grant, 0 take back)
};
LeadDecision DecideGrantLead(bool targetIsSelf, BYTE targetLeadState);

// Remote assistance for the menu user: withdraw an open request of mine, end
// the control I hold; on the row of the sharer whose screen I view: ask him
// for control of that screen, withdraw the ask or give that control up (he
// shares, so an assistance request would only be answered "busy"); refuse
// while I share (text 2470); else request assistance.
enum class AssistAction {
  Withdraw,
  EndControl,
  AskScreenControl,
  WithdrawScreenAsk,
  GiveUpScreenControl,
  RefuseWhileSharing,
  Request
};
struct AssistState {
  bool requestPending = false;  // my assistance request is unanswered
  BYTE controlState = 0;        // 1 I control another's desktop
  BYTE screenStatus = 0;        // 1 I share, 2 I view a share
  bool targetIsSharer = false;  // the menu user shares the screen I view
  bool screenAskPending = false;
  BYTE ctrlStatus = 0;  // 2 I control the shared screen I view
};
AssistAction DecideRemoteAssist(const AssistState& s);
// The value RequestControl sends for an assistance action (Withdraw,
// EndControl, Request), or AskScreenControl sends (AskScreenControl,
// WithdrawScreenAsk).
BYTE AssistRequestValue(AssistAction a);

struct BroadcastDecision {
  bool send = false;
  BYTE on = 0;
  bool refusedAtLimit = false;  // text 2242 with the limit
};
BroadcastDecision DecideBroadcast(BYTE videoMask, BYTE broadcastMask, int channel, int broadcastCount,
                                  int limit);

// A tip for the same participant is shown at most once per TIP_THROTTLE_MS.
constexpr DWORD TIP_THROTTLE_MS = 5000;
bool TipAllowed(WORD previousUser, WORD user, DWORD lastTipTick, DWORD now);

// --- password change -------------------------------------------------------------------
constexpr int PWD_BUFFER = 32;  // bytes with the terminating zero
constexpr int PWD_EDIT_LIMIT = 18;
struct PasswordCheck {
  UINT refusal = 0;                // text of the refusal, 0 when the entries pass
  std::array<std::string, 3> gbk;  // old, new, repeated: trimmed and in GBK
};
// Blank-only entries count as empty; a GBK form longer than 31 bytes is refused
// (PWD_TOO_LONG_TEXT) instead of being cut.
constexpr UINT PWD_TOO_LONG_TEXT = LANG_ID(1969);
PasswordCheck CheckPasswordChange(const QString& oldPwd, const QString& newPwd, const QString& repeatPwd);

// --- roll call -----------------------------------------------------------------------
constexpr DWORD ROLLCALL_GUEST_ABOVE = 0x80000000u;
struct RollcallRow {
  ST_ROLLCALL_MEMBER rec;
  bool guest = false;
  QString display;  // what the list shows
};
struct RollcallResult {
  std::vector<RollcallRow> rows;  // sorted by member id, equal ids in their order
  int present = 0;
  int absent = 0;
};
// Registered members merged with the participants present now (guests appended).
RollcallResult BuildRollcall(const std::vector<ST_ROLLCALL_MEMBER>& members,
                             const std::vector<ST_USER_RECORD>& users);
// filter: 0 all, 1 present, 2 absent.
bool RollcallPasses(const RollcallRow& row, int filter);
// Status text of a row for the export.
UINT RollcallStatusText(const RollcallRow& row);
// The export file: UTF-16LE with byte order mark, a date line, an empty line,
// one numbered line per listed row.
QByteArray RollcallExport(const std::vector<const RollcallRow*>& listed, const QDateTime& now);

// --- H.323 call history ----------------------------------------------------------------
struct H323Record {
  QString address;
  QString time;
  bool operator==(const H323Record&) const = default;
};
// Records of the history file (newest first); unreadable values are skipped.
std::vector<H323Record> LoadH323History(const QString& iniPath);
bool SaveH323History(const QString& iniPath, const std::vector<H323Record>& records);
constexpr int H323_HISTORY_ROWS = 21;  // below the fixed header row
constexpr int H323_POLL_LIMIT = 20;

// --- meeting settings --------------------------------------------------------------------
struct ConfSettings {
  bool record = false;
  bool locked = false;
  bool interject = false;
  bool privateChat = false;
  bool publicChat = false;
  int mode = -1;  // -1: no selection
};
struct ConfSettingsChange {
  bool record = false, lock = false, interject = false, chat = false, mode = false;
  BYTE chatRight = 0;  // bit 0 private, bit 1 public
};
// shown: the dialog's switches; current: the meeting's values (mode 0 or 1).
// serverRecord: the recording switch is hidden and never sent.
ConfSettingsChange DiffConfSettings(const ConfSettings& shown, const ConfSettings& current,
                                    bool serverRecord);

}  // namespace kz::participants
