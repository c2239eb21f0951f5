/*
 * Decides what the room controls show and where, mostly in functions that turn rights, states and
 * rectangles into captions, flags and geometry without touching a window. Three classes keep state
 * between calls: the clock remembers the minute last shown, CAudioState caches what the audio
 * control last reported and returns the differences, and CLocalRecord guards start and stop of a
 * recording around its hooks. Callers pass in tick counts and act on the returned values, so a
 * change here takes effect only when they ask again.
 */
#include "roomctl/RoomCtlModels.h"

#include <algorithm>

#include "Common/LangText.h"
#include "components/media/AudioControl.h"

namespace kz::roomctl {

QString FormatRoomTitle(const QString& product, const QString& room, int roomId) {
  return QStringLiteral("%1-%2(ID:%3)").arg(product, room).arg(roomId);
}

void CMeetingClock::Start(DWORD nowTick) {
  m_dwStart = nowTick;
  m_bRunning = true;
}

QString CMeetingClock::Format(DWORD elapsedMs) {
  // Hours are not wrapped at 24 and take more than two digits when needed: 3,725,000 ms gives 1 h
  // and 2 min, shown as "-01:02".
  const DWORD hours = elapsedMs / 3600000u;
  const DWORD minutes = (elapsedMs / 60000u) % 60u;
  return QStringLiteral("-%1:%2").arg(hours, 2, 10, QChar('0')).arg(minutes, 2, 10, QChar('0'));
}

DWORD CMeetingClock::NextTickIn(DWORD nowTick) const {
  // Lies between 1 and 60000. At 10 s elapsed it is 50000 and the wait 49000; at 59 s it is 1000
  // and the wait 1001, which ends just inside the new minute.
  const DWORD toMinute = 60000u - (nowTick - m_dwStart) % 60000u;
  // A second before the minute (a long wait may end half a second or 5 %
  // off, never as much as a second), then just past it.
  constexpr DWORD kLeadMs = 1000u;
  return toMinute > 2 * kLeadMs ? toMinute - kLeadMs : toMinute + 1u;
}

bool CMeetingClock::Tick(DWORD nowTick, QString* text) {
  if (!m_bRunning) return false;
  // Unsigned subtraction stays right when the tick count wraps past zero during the meeting.
  const DWORD elapsed = nowTick - m_dwStart;
  const int hours = static_cast<int>(elapsed / 3600000u);
  const int minutes = static_cast<int>((elapsed / 60000u) % 60u);
  // A new clock starts with 0 and 0 as last shown, so Tick gives no text during the first minute.
  if (hours == m_nLastHours && minutes == m_nLastMinutes) return false;
  m_nLastHours = hours;
  m_nLastMinutes = minutes;
  if (text != nullptr) *text = Format(elapsed);
  return true;
}

UINT RecordEntryText(bool serverRecord, int recordState) {
  // Any running recording takes this caption, whichever side records; the mode matters only while
  // idle.
  if (recordState != 0) return LANG_ID(889);
  return serverRecord ? UINT{LANG_ID(2932)} : UINT{LANG_ID(886)};
}

bool RecordEntryEnabled(const RightsState& r) {
  // State 2 keeps the entry usable after the recording right is withdrawn, so a running local
  // recording can still be stopped. It does not help when the server records.
  return r.admin || (!r.serverRecord && (r.recordAllowed || r.recordState == 2));
}

// Gives eight entries, or nine with H.323. The list's height follows from this count through the
// rows argument of ManageListRect.
std::vector<ManageEntry> BuildManageEntries(const RightsState& r) {
  const bool a = r.admin;
  std::vector<ManageEntry> out;
  out.push_back(a ? ManageEntry{ID_GIVEUP_CHAIRMAN, LANG_ID(1051), true}
                  : ManageEntry{ID_APPLY_CHAIRMAN, LANG_ID(736), true});
  out.push_back({ID_ONLINE_RECORD, RecordEntryText(r.serverRecord, r.recordState),
                 a || (!r.serverRecord && r.recordAllowed)});
  out.push_back({ID_BULLETIN, LANG_ID(940), a});
  out.push_back({ID_CONF_ROLLCALL, LANG_ID(2371), a});
  out.push_back({ID_CONF_SETTING, LANG_ID(2929), a});
  out.push_back({ID_STOP_ALL_SPEAKING, LANG_ID(1078), a || r.leader});
  if (r.h323) out.push_back({ID_H323_CALL, LANG_ID(2737), a});
  out.push_back({ID_VOICE_GROUP, LANG_ID(2536), a});
  out.push_back({ID_DISMISS_CONF, LANG_ID(1042), a});
  return out;
}

// Tests the rights again when an entry is chosen, because they may have changed since the list was
// built. A new entry needs a case here too, or the default refuses it.
bool ManageEntryAllowed(int id, const RightsState& r) {
  switch (id) {
    case ID_APPLY_CHAIRMAN:
      return !r.admin;
    case ID_GIVEUP_CHAIRMAN:
      return r.admin;
    case ID_ONLINE_RECORD:
      return RecordEntryEnabled(r);
    case ID_STOP_ALL_SPEAKING:
      return r.admin || r.leader;
    case ID_H323_CALL:
      return r.admin && r.h323;
    case ID_BULLETIN:
    case ID_CONF_ROLLCALL:
    case ID_CONF_SETTING:
    case ID_VOICE_GROUP:
    case ID_DISMISS_CONF:
      return r.admin;
    default:
      return false;
  }
}

MonitorButton RightsMonitorButton(const RightsState& r, bool checkedNow) {
  // Someone who is both leader and administrator gets the unchecked look even if checkedNow is
  // set.
  if (r.leader && r.admin) return {LANG_ID(2878), false, r.admin};
  if (checkedNow) return {LANG_ID(2881), true, r.admin};
  return {LANG_ID(2878), false, r.admin};
}

int Scaled(double v, double scale) {
  // The fraction is dropped, not rounded: 45 at scale 1.25 is 56.25 and becomes 56. A scale of
  // zero or less counts as 1.
  return static_cast<int>(v * (scale > 0 ? scale : 1.0));
}

QRect ManageListRect(const QRect& button, const QRect& workArea, int rows, bool english, double scale) {
  const int w = Scaled(english ? 160 : 139, scale);
  // The first row takes 45 and each further one 38, so nine rows give 349 at scale 1; zero rows
  // are sized as one.
  const int h = Scaled(45 + 38 * (std::max(rows, 1) - 1), scale);
  // Computed from x and width because QRect::right() is one pixel less.
  const int btnRight = button.x() + button.width();
  const int btnBottom = button.y() + button.height();
  int left = btnRight - w;
  int top = btnBottom;
  if (top + h >= workArea.y() + workArea.height()) top -= h;
  // With the work area at 0, a button at x 90 and 40 wide gives 130 - 139 = -9, so the list starts
  // at 130 instead.
  if (left <= workArea.x()) left = btnRight;
  return {left, top, w, h};
}

QRect ShareListRect(const QRect& button, const QRect& workArea, int rows, bool english, double scale) {
  const int w = Scaled(english ? 169 : 139, scale);
  const int h = Scaled((std::max(rows, 1) - 1) * 38 + 45, scale);
  int left = button.x();
  if (left <= workArea.x()) left += w;
  return {left, button.y() - h, w, h};
}

QRect LayoutPopupRect(const QRect& button, bool english, double scale) {
  const int w = Scaled(english ? 130 : 109, scale);
  const int centre = button.x() + button.width() / 2;
  // The left edge is worked out from 109 in both languages, so it does not move with the wider
  // English box.
  return {centre - Scaled(109, scale) / 2, button.y() + button.height() + Scaled(4, scale), w,
          Scaled(165, scale)};
}

QRect LayoutSubRect(const QRect& popup, double scale) {
  return {popup.x() + popup.width() + Scaled(2, scale), popup.y() + Scaled(8, scale), Scaled(109, scale),
          Scaled(230, scale)};
}

QRect BullBoardRect(const QRect& mainWindow, int barWidth, int barHeight, bool barVisible, double scale) {
  if (barHeight <= 10 || !barVisible) return {0, -600, 0, 0};
  return {mainWindow.x() + barWidth / 3, mainWindow.y() + Scaled(4, scale), barWidth / 3, Scaled(22, scale)};
}

// At scale 1 the frame runs from 153 to 20 pixels above the button and the slider from 148 to 38,
// inside it. The 20 pixels left open are the gap that InVolumeZone covers.
VolumeRects VolumePopRects(const QRect& button, double scale) {
  const int c = button.x() + button.width() / 2;
  VolumeRects r;
  r.slider = QRect(c - Scaled(10, scale), button.y() - Scaled(148, scale), Scaled(20, scale), Scaled(110, scale));
  r.frame = QRect(c - Scaled(27, scale), button.y() - Scaled(153, scale), Scaled(54, scale), Scaled(133, scale));
  return r;
}

bool InVolumeZone(const QPoint& cursor, const QRect& button, const QRect& frame) {
  if (button.contains(cursor) || frame.contains(cursor)) return true;
  const int gapTop = frame.y() + frame.height();
  const QRect gap(frame.x(), gapTop, frame.width(), button.y() - gapTop);
  // There is a gap only when the frame ends above the button's top.
  return gap.height() > 0 && gap.contains(cursor);
}

int BullScrollStep(double scale) {
  return Scaled(4, scale);
}

int BullScrollNext(int left, int width, int clientRight, int step) {
  const int next = left - step;
  // With width 300 and step 4, a left edge of -294 moves to -298 with 2 pixels still visible; the
  // next step would give -302, so the text restarts at clientRight.
  if (next + width <= 0) return clientRight;
  return next;
}

QString NoticeCounter(int length) {
  return QStringLiteral("%1/%2").arg(length).arg(kNoticeMaxChars);
}

QString SysMsgHeader(const QString& label, const QString& time) {
  return QStringLiteral("%1: (%2)").arg(label, time);
}

// --- audio ----------------------------------------------------------------------

int CAudioState::Get(int id) {
  // Stays 0 without a control. Neither Get nor Set takes the lock; their callers here already hold
  // it.
  int v = 0;
  if (m_pControl != nullptr) m_pControl->GetParam(id, &v);
  return v;
}

void CAudioState::Set(int id, int value) {
  if (m_pControl != nullptr) m_pControl->SetParam(id, &value);
}

// Takes over the control's volumes and lifts any mute it finds on either side. The cached mute is
// cleared along with it, so the next Poll does not report that as a change. A null control leaves
// the cached values as they were.
void CAudioState::Bind(IAudioControl* control) {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  m_pControl = control;
  if (control == nullptr) return;
  m_nMicVolume = Get(AUDIO_PARAM_CAPTURE_VOLUME);
  m_nSpeakerVolume = Get(AUDIO_PARAM_PLAY_VOLUME);
  m_bSpeakerMute = Get(AUDIO_PARAM_PLAY_MUTE);
  if (m_bSpeakerMute != 0) {
    m_bSpeakerMute = 0;
    Set(AUDIO_PARAM_PLAY_MUTE, 0);
  }
  m_bMicMute = Get(AUDIO_PARAM_CAPTURE_MUTE);
  if (m_bMicMute != 0) {
    m_bMicMute = 0;
    Set(AUDIO_PARAM_CAPTURE_MUTE, 0);
  }
}

// Compares fresh readings with the cache, updates it and flags what differs, so a change is
// reported once. Without a control the levels and volumes count as 0, while the mute states keep
// their last value.
CAudioState::Changes CAudioState::Poll() {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  Changes c;
  int micVol = 0, micLevel = 0, spkVol = 0, spkLevel = 0, spkMute = 0, micMute = 0;
  if (m_pControl != nullptr) {
    micVol = Get(AUDIO_PARAM_CAPTURE_VOLUME);
    micLevel = Get(AUDIO_PARAM_CAPTURE_LEVEL);
    spkVol = Get(AUDIO_PARAM_PLAY_VOLUME);
    spkLevel = Get(AUDIO_PARAM_PLAY_LEVEL);
    spkMute = Get(AUDIO_PARAM_PLAY_MUTE);
    micMute = Get(AUDIO_PARAM_CAPTURE_MUTE);
    if (spkMute != m_bSpeakerMute) {
      m_bSpeakerMute = spkMute;
      c.speakerMute = true;
    }
    if (micMute != m_bMicMute) {
      m_bMicMute = micMute;
      c.micMute = true;
    }
  }
  m_nMicLevel = micLevel;
  m_nSpeakerLevel = spkLevel;
  // A sounding side steps through frames 0, 1, 2 and back to 0, so its flag is set at each poll;
  // silence returns it to 0.
  const int micFrame = NextFrame(m_nMicMeterFrame, micLevel);
  const int spkFrame = NextFrame(m_nSpeakerMeterFrame, spkLevel);
  if (spkFrame != m_nSpeakerMeterFrame) {
    m_nSpeakerMeterFrame = spkFrame;
    c.speakerFrame = true;
  }
  if (micFrame != m_nMicMeterFrame) {
    m_nMicMeterFrame = micFrame;
    c.micFrame = true;
  }
  // While the pop-up is open its slider leads. The cache is left alone too, so a difference that
  // remains is reported by the first poll after closing.
  if (!m_bSpeakerPopShown && spkVol != m_nSpeakerVolume) {
    m_nSpeakerVolume = spkVol;
    c.speakerVolume = true;
  }
  if (!m_bMicPopShown && micVol != m_nMicVolume) {
    m_nMicVolume = micVol;
    c.micVolume = true;
  }
  return c;
}

void CAudioState::WatchChanges(HWND32 hwnd) {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  if (m_pControl != nullptr) m_pControl->SetStateWindow(hwnd);
}

int CAudioState::ToggleMicMute() {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  // The cache changes at once, so Poll stays quiet if the control agrees and reports the old state
  // back if it does not.
  m_bMicMute = m_bMicMute ? 0 : 1;
  Set(AUDIO_PARAM_CAPTURE_MUTE, m_bMicMute);
  return m_bMicMute;
}

int CAudioState::ToggleSpeakerMute() {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  m_bSpeakerMute = m_bSpeakerMute ? 0 : 1;
  Set(AUDIO_PARAM_PLAY_MUTE, m_bSpeakerMute);
  return m_bSpeakerMute;
}

bool CAudioState::OnVolumeChanged(int which, int fromTop) {
  // The slider counts downwards: 0 is volume 100 and 30 is volume 70. A value equal to the cached
  // one is not written again.
  const int volume = 100 - fromTop;
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  if (which == VOLUME_SPEAKER && volume != m_nSpeakerVolume) {
    Set(AUDIO_PARAM_PLAY_VOLUME, volume);
    m_nSpeakerVolume = volume;
    return true;
  }
  if (which == VOLUME_MIC && volume != m_nMicVolume) {
    Set(AUDIO_PARAM_CAPTURE_VOLUME, volume);
    m_nMicVolume = volume;
    return true;
  }
  return false;
}

// Refreshes the cache as well, so the poll does not report the same change later. Any value other
// than VOLUME_SPEAKER means the microphone.
int CAudioState::ReadVolume(int which) {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  if (which == VOLUME_SPEAKER) {
    if (m_pControl != nullptr) m_nSpeakerVolume = Get(AUDIO_PARAM_PLAY_VOLUME);
    return m_nSpeakerVolume;
  }
  if (m_pControl != nullptr) m_nMicVolume = Get(AUDIO_PARAM_CAPTURE_VOLUME);
  return m_nMicVolume;
}

void CAudioState::SetPopShown(int which, bool shown) {
  std::lock_guard<std::recursive_mutex> lock(m_csAudio);
  (which == VOLUME_SPEAKER ? m_bSpeakerPopShown : m_bMicPopShown) = shown;
}

UINT MicMeterImage(int frame) {
  static const UINT kImages[3] = {674, 978, 980};
  // A frame outside 0 to 2 falls back to the first image.
  return kImages[frame >= 0 && frame < 3 ? frame : 0];
}

UINT SpeakerMeterImage(int frame) {
  static const UINT kImages[3] = {712, 982, 984};
  return kImages[frame >= 0 && frame < 3 ? frame : 0];
}

// --- meeting buttons -----------------------------------------------------------------

SpeakLook SpeakButtonLook(BYTE speakState) {
  if (speakState == 2) return {true, LANG_ID(2359), false, 6};
  // State 1 checks the button but keeps the start images; only state 2 switches them.
  if (speakState == 1) return {false, LANG_ID(874), true, 4};
  return {false, LANG_ID(871), false, 5};
}

// The order of the tests is the priority: speaking hides the other two conditions, and a missing
// permission hides the talk indicator.
UINT InterjectTipText(BYTE speakState, bool interjectAllowed, bool talkIndicator) {
  if (speakState == 2) return LANG_ID(3223);
  if (!interjectAllowed) return LANG_ID(3256);
  if (talkIndicator) return LANG_ID(2914);
  return LANG_ID(2911);
}

LeadLook LeadButtonLook(BYTE leadState, bool admin) {
  switch (leadState) {
    case 0:
      return {true, admin ? UINT{LANG_ID(2890)} : UINT{LANG_ID(2893)}, false};
    case 1:
      return {true, LANG_ID(883), false};
    case 2:
      return {true, LANG_ID(2896), true};
    default:
      // For an unknown state the caller must leave the button as it is; the other two values carry
      // no meaning.
      return {false, 0, false};
  }
}

RemoteLook RemoteAssistLook(int controlState) {
  // The images are in the order normal, pressed, hover, so the numbers do not simply ascend.
  if (controlState == 1) return {true, LANG_ID(2074), 680, 684, 682};
  if (controlState == 2) return {true, LANG_ID(427), 686, 690, 688};
  return {false, 0, 0, 0, 0};
}

UINT NetSignalImage(int level) {
  if (level == 0) return 1028;
  if (level == 1) return 1030;
  // Any level other than 0 and 1 shows the good image.
  return 1032;
}

const std::vector<ShareEntry>& ShareEntries() {
  static const std::vector<ShareEntry> kEntries = {
      {32833, LANG_ID(2899), false}, {32834, LANG_ID(2902), true}, {32835, LANG_ID(1408), true},
      {32837, LANG_ID(2905), true},  {32863, LANG_ID(2908), true},
  };
  return kEntries;
}

bool ShouldAutoNetTip(int level, bool smartAdjust, bool autoPrompt, DWORD nowTick, DWORD lastTipTick) {
  // The difference is unsigned, so the 90 s hold across a wrap: last 4294960000 and now 82704 are
  // 90000 apart.
  return !smartAdjust && autoPrompt && level == 0 && static_cast<DWORD>(nowTick - lastTipTick) >= 90000u;
}

// --- local recording -------------------------------------------------------------------

int CLocalRecord::Start() {
  // An absent ensureFolder hook counts as success, whereas an absent start hook gives 0 and so a
  // failed start.
  if (m_hooks.ensureFolder && !m_hooks.ensureFolder()) {
    if (m_hooks.folderFailed) m_hooks.folderFailed();
    return 0;
  }
  // Set before the start hook runs, so code called from it already sees a recording; taken back if
  // the hook returns 0.
  m_bLocalRecording = 1;
  const int result = m_hooks.start ? m_hooks.start() : 0;
  if (result != 0) {
    if (m_hooks.showIndicator) m_hooks.showIndicator(true);
    return result;
  }
  m_bLocalRecording = 0;
  return 0;
}

void CLocalRecord::Stop() {
  // Keeps a stop hook that leads back here from stopping twice. Whether a recording runs is not
  // tested; StopIfRunning does that.
  if (m_bStoppingRecord) return;
  m_bStoppingRecord = 1;
  if (m_hooks.stop) m_hooks.stop();
  m_bLocalRecording = 0;
  m_bStoppingRecord = 0;
  if (m_hooks.showIndicator) m_hooks.showIndicator(false);
}

void CLocalRecord::StopIfRunning() {
  if (m_bLocalRecording) Stop();
}

void CLocalRecord::Suspend() {
  if (!m_bLocalRecording) return;
  // Marked only when a recording was running, so Resume does not start one the user never had.
  m_bResumeRecord = 1;
  Stop();
}

void CLocalRecord::Resume() {
  if (!m_bResumeRecord) return;
  Start();
  // Cleared whether or not Start succeeded, so there is one attempt for each Suspend.
  m_bResumeRecord = 0;
}

void CLocalRecord::CheckRight(bool admin, bool recordAllowed) {
  // Either right is enough to go on. A recording ended here is not marked for resuming.
  if (!admin && !recordAllowed && m_bLocalRecording) Stop();
}

// --- layout pop-ups ----------------------------------------------------------------------

const std::vector<LayoutEntry>& VideoLayoutEntries() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<LayoutEntry> kEntries = {
      {1316, LANG_ID(1159), 32853, 8}, {1318, LANG_ID(1138), 32855, 1}, {1315, LANG_ID(2404), 32856, 2},
      {1319, LANG_ID(682), 32857, 3},  {1320, LANG_ID(703), 32858, 4},  {1321, LANG_ID(706), 32859, 5},
  };
  return kEntries;
}

int CheckedLayoutEntry(int mainMode, int layoutMode) {
  // Outside main mode 0 no entry is checked.
  if (mainMode != 0) return 0;
  switch (layoutMode) {
    case 1:
      return 1318;
    case 2:
      return 1315;
    case 3:
      return 1319;
    case 4:
      return 1320;
    case 5:
      return 1321;
    default:
      // Mode 8 and any mode without a case check the table's first entry. The ids repeat those in
      // VideoLayoutEntries, so both must change together.
      return 1316;
  }
}

}  // namespace kz::roomctl
