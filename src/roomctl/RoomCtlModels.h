// The logic of the meeting-room controls, apart from their windows: the title
// and clock of the control bar, the management entries by role, the pop-up
// geometry, the bulletin run, the status bar's audio poll, local-recording
// state and the appearance tables of its meeting buttons. Pure code, tested
// without painting.
#pragma once

#include <QRect>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/WinTypes.h"

class IAudioControl;

namespace kz::roomctl {

// --- control bar -------------------------------------------------------------

// "product-room(ID:id)".
QString FormatRoomTitle(const QString& product, const QString& room, int roomId);

// The elapsed-time display of one bar. The last shown hours and minutes belong
// to this clock, so a bar of a later meeting starts afresh.
class CMeetingClock {
 public:
  void Start(DWORD nowTick);
  // True with the new text when the shown hours or minutes change.
  bool Tick(DWORD nowTick, QString* text);
  static QString Format(DWORD elapsedMs);
  // Milliseconds to wait before the next Tick: until a second before the
  // next minute, then until just past it. Timers fire a few percent (waits of
  // 20 s and more: up to half a second) early or late; the short last wait
  // keeps the shown minute from lagging by more than its slack, and the
  // clock wakes a few times a minute, not every second.
  DWORD NextTickIn(DWORD nowTick) const;
  bool IsRunning() const { return m_bRunning; }

 private:
  DWORD m_dwStart = 0;
  int m_nLastHours = 0;
  int m_nLastMinutes = 0;
  bool m_bRunning = false;
};

// Main-window commands of the management list.
constexpr int ID_APPLY_CHAIRMAN = 32772;
constexpr int ID_GIVEUP_CHAIRMAN = 32774;
constexpr int ID_BULLETIN = 32779;
constexpr int ID_CONF_SETTING = 32780;
constexpr int ID_CONF_ROLLCALL = 32781;
constexpr int ID_DISMISS_CONF = 32782;
constexpr int ID_ONLINE_RECORD = 32783;
constexpr int ID_VIDEO_CYCLE_SET = 32785;
constexpr int ID_H323_CALL = 32789;
constexpr int ID_VOICE_GROUP = 32790;
constexpr int ID_STOP_ALL_SPEAKING = 32791;
constexpr int ID_FULLSCREEN = 1282;

// My rights and the room's recording state, as the management list reads them.
struct RightsState {
  bool admin = false;
  bool leader = false;
  bool serverRecord = false;  // g_bServerRecord
  bool recordAllowed = false;
  int recordState = 0;  // 1 server records, 2 local recording runs
  bool h323 = false;
};

struct ManageEntry {
  int id;
  UINT text;
  bool enabled;
};

// The entries in display order with their enabled states.
std::vector<ManageEntry> BuildManageEntries(const RightsState& r);
UINT RecordEntryText(bool serverRecord, int recordState);
// The recording entry as refreshed when the list opens.
bool RecordEntryEnabled(const RightsState& r);
// Whether a chosen entry may still be carried out with the rights of now.
bool ManageEntryAllowed(int id, const RightsState& r);

struct MonitorButton {
  UINT text;
  bool checked;
  bool enabled;
};
MonitorButton RightsMonitorButton(const RightsState& r, bool checkedNow);

// --- geometry (screen pixels; s = scale) -------------------------------------

int Scaled(double v, double scale);
// Management list under its button, flipped up at the bottom of the work area
// and to the right at its left edge.
QRect ManageListRect(const QRect& button, const QRect& workArea, int rows, bool english, double scale);
// Share list above its button, to the right at the work area's left edge.
QRect ShareListRect(const QRect& button, const QRect& workArea, int rows, bool english, double scale);
// Layout pop-up centred under its button.
QRect LayoutPopupRect(const QRect& button, bool english, double scale);
// Sub-pop-up beside the layout pop-up.
QRect LayoutSubRect(const QRect& popup, double scale);
// Bulletin strip over the middle third of the main window's top edge; the
// parking rectangle (0, -600, 0, 0 size) when the bar is hidden or flat.
QRect BullBoardRect(const QRect& mainWindow, int barWidth, int barHeight, bool barVisible, double scale);

// Volume pop-up and its frame over an audio button.
struct VolumeRects {
  QRect slider;
  QRect frame;
};
VolumeRects VolumePopRects(const QRect& button, double scale);
// Where the cursor keeps a volume pop-up open: the button, the frame and the
// gap between them.
bool InVolumeZone(const QPoint& cursor, const QRect& button, const QRect& frame);

// --- bulletin strip ------------------------------------------------------------

int BullScrollStep(double scale);
// Next left edge of the running text: it runs out at the left and re-enters
// just beyond the client's right edge.
int BullScrollNext(int left, int width, int clientRight, int step);

// --- notice dialog -------------------------------------------------------------

constexpr int kNoticeMaxChars = 100;
QString NoticeCounter(int length);

// --- system messages -------------------------------------------------------------

// Messages kept in the window; older ones are dropped.
constexpr int kSysMsgHistoryMax = 500;
// "header: (hh:mm:ss)".
QString SysMsgHeader(const QString& label, const QString& time);

// --- status bar: audio ----------------------------------------------------------

// Which-values of the two volume pop-ups.
constexpr int VOLUME_SPEAKER = 101;
constexpr int VOLUME_MIC = 102;

// The audio side of the status bar: last known mute, volume and meter frame of
// microphone and speaker, kept in step with the engine's audio control under
// one lock.
class CAudioState {
 public:
  struct Changes {
    bool micMute = false;      // mute state changed
    bool speakerMute = false;
    bool micFrame = false;     // meter frame changed
    bool speakerFrame = false;
    bool micVolume = false;    // volume changed (pop-up closed)
    bool speakerVolume = false;
  };
  void Bind(IAudioControl* control);
  IAudioControl* Control() const { return m_pControl; }
  // One 200 ms poll.
  Changes Poll();
  // Both levels silent at the last poll and both meters at their first frame:
  // nothing moves until the control reports a change.
  bool AtRest() const {
    return m_nMicLevel == 0 && m_nSpeakerLevel == 0 && m_nMicMeterFrame == 0 && m_nSpeakerMeterFrame == 0;
  }
  // Asks the control to tell hwnd of its next change (WM_AUDIO_STATE_CHANGED); 0 withdraws.
  void WatchChanges(HWND32 hwnd);
  // Returns the new mute state.
  int ToggleMicMute();
  int ToggleSpeakerMute();
  // Volume chosen in a pop-up (lParam counted from the top); true when written.
  bool OnVolumeChanged(int which, int fromTop);
  // Reads the volume before a pop-up opens.
  int ReadVolume(int which);
  void SetPopShown(int which, bool shown);

  int MicMute() const { return m_bMicMute; }
  int SpeakerMute() const { return m_bSpeakerMute; }
  int MicVolume() const { return m_nMicVolume; }
  int SpeakerVolume() const { return m_nSpeakerVolume; }
  int MicFrame() const { return m_nMicMeterFrame; }
  int SpeakerFrame() const { return m_nSpeakerMeterFrame; }
  static int NextFrame(int frame, int level) { return level == 0 ? 0 : (frame + 1) % 3; }

 private:
  int Get(int id);
  void Set(int id, int value);
  std::recursive_mutex m_csAudio;
  IAudioControl* m_pControl = nullptr;
  int m_bMicMute = 0, m_bSpeakerMute = 0;
  int m_nMicMeterFrame = 0, m_nSpeakerMeterFrame = 0;
  int m_nMicVolume = 0, m_nSpeakerVolume = 0;
  int m_nMicLevel = 0, m_nSpeakerLevel = 0;  // as read by the last poll
  bool m_bSpeakerPopShown = false, m_bMicPopShown = false;
};

// Meter images of a frame (0..2).
UINT MicMeterImage(int frame);
UINT SpeakerMeterImage(int frame);

// --- status bar: meeting buttons ------------------------------------------------

struct SpeakLook {
  bool speakingImages;  // images 642/640 instead of the start images
  UINT caption;
  bool checked;
  int dockMicState;  // the full-screen bar's microphone state
};
SpeakLook SpeakButtonLook(BYTE speakState);
// Caption of the interjection indicator.
UINT InterjectTipText(BYTE speakState, bool interjectAllowed, bool talkIndicator);

struct LeadLook {
  bool change;  // false: leave caption and check alone
  UINT caption;
  bool checked;
};
LeadLook LeadButtonLook(BYTE leadState, bool admin);

struct RemoteLook {
  bool visible;
  UINT caption;
  UINT normal, pressed, hover;
};
RemoteLook RemoteAssistLook(int controlState);
UINT NetSignalImage(int level);

// Share list entries: command, caption, presenter only.
struct ShareEntry {
  int id;
  UINT text;
  bool presenterOnly;
};
const std::vector<ShareEntry>& ShareEntries();

// Automatic network tip: poor level, smart adjustment off, prompting on, and
// 90 s since the last tip that was shown.
bool ShouldAutoNetTip(int level, bool smartAdjust, bool autoPrompt, DWORD nowTick, DWORD lastTipTick);

// Local recording started from the status bar: idle -> recording -> stopping
// -> idle; a lost connection stops it and marks it for resuming.
class CLocalRecord {
 public:
  struct Hooks {
    std::function<bool()> ensureFolder;       // record folder exists or was created
    std::function<void()> folderFailed;       // tells the user
    std::function<int()> start;               // the main window starts recording
    std::function<void()> stop;               // the main window stops it
    std::function<void(bool)> showIndicator;
  };
  explicit CLocalRecord(Hooks hooks) : m_hooks(std::move(hooks)) {}
  int Start();
  void Stop();
  void StopIfRunning();
  void Suspend();
  void Resume();
  void CheckRight(bool admin, bool recordAllowed);
  int IsRecording() const { return m_bLocalRecording; }
  int IsResumePending() const { return m_bResumeRecord; }
  const Hooks& GetHooks() const { return m_hooks; }

 private:
  Hooks m_hooks;
  int m_bLocalRecording = 0;
  int m_bStoppingRecord = 0;
  int m_bResumeRecord = 0;
};

// --- layout pop-ups ---------------------------------------------------------------

struct LayoutEntry {
  int ctrlId;
  UINT text;
  int command;
  int layoutMode;
};
const std::vector<LayoutEntry>& VideoLayoutEntries();
// Control id of the entry checked for (main mode, layout mode); 0 for none.
int CheckedLayoutEntry(int mainMode, int layoutMode);

}  // namespace kz::roomctl
