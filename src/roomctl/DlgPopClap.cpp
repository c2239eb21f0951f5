/*
 * Lets an administrator start and stop four room sounds from a check-item pop-up and plays sounds
 * started by others. A click goes through OnCommand to Play or StopSound, and the host reaches the
 * same two through the interface methods. The send flag separates the cases: with true the room is
 * told, with false the sound changes here alone. Both record the current sound in g_AppInfo, and a
 * 500 ms timer reads it there to end the sound when its time is over.
 */
#include "roomctl/DlgPopClap.h"

#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/core/Tick.h"
#include "roomctl/FullScreenModels.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/ButtonCheck.h"

using namespace kz::roomctl;

CDlgPopClap::CDlgPopClap(QWidget* parent, CRoomCtlHost* host) : CEntryPopup(parent), m_host(host) {
  for (const MeetSound& m : MeetSounds()) AddItem(m.ctrlId, GetLangText(m.caption));
  SetBkImage(144, false);
  Create(parent);
  ShowDlg(SW_HIDE);
}

CDlgPopClap::~CDlgPopClap() {
  KillTimer(TIMER_MEETSOUND);
  m_player.Stop();
}

BOOL CDlgPopClap::OnInitDialog() {
  SetAutoHide(true);
  CKZDialogEx::OnInitDialog();
  resize(ScalePx(142), ScalePx(171));
  DrawLayered(true, 255);
  return TRUE;
}

// Rows are 38 units apart, so the fourth starts at 13 + 3 * 38 = 127 and ends at 147 of the 171
// high pop-up.
void CDlgPopClap::LayoutItems() {
  for (size_t i = 0; i < m_items.size(); ++i)
    m_items[i]->setGeometry(ScalePx(18), ScalePx(13) + ScalePx(38) * static_cast<int>(i),
                            width() - ScalePx(18) - ScalePx(13), ScalePx(20));
}

void CDlgPopClap::ReloadTexts() {
  for (const MeetSound& m : MeetSounds())
    if (CButtonCheck* b = Item(m.ctrlId)) b->SetWindowText(GetLangText(m.caption));
  DrawLayered(true, 255);
}

// The rectangle is in screen coordinates. For a button at x = 100 that is 40 wide, the left edge
// is 100 + 20 - 71 = 49 when unscaled, which centres the pop-up with its bottom on the button's
// top.
void CDlgPopClap::ShowAbove(const QRect& button) {
  const int w = ScalePx(142), h = ScalePx(171);
  const int left = button.x() + button.width() / 2 - w / 2;
  MoveWindow(left, button.y() - h, w, h);
  ShowDlg(SW_SHOW);
  SetTopMost(true);
}

bool CDlgPopClap::CanStartSounds() {
  return Ask(m_host->meetingSoundsAllowed) && Ask(m_host->isAdmin);
}

int CDlgPopClap::SoundState() {
  return g_AppInfo.wMeetSoundState;
}

QString CDlgPopClap::WavPath(int state) const {
  switch (state) {
    case 1:
      return g_AppInfo.strStartConfWav;
    case 2:
      return g_AppInfo.strMusicMidWav;
    case 3:
      return g_AppInfo.strClappingWav;
    case 4:
      return g_AppInfo.strCheersWav;
    default:
      return QString();
  }
}

// An unknown state returns before anything changes. The log array has four entries indexed by
// state - 1, so states in the sound table must stay within 1 to 4.
void CDlgPopClap::Play(int state, bool send) {
  const MeetSound* m = MeetSoundByState(state);
  if (m == nullptr) return;
  static const char* const kLog[] = {"播放会议广播", "播放中场音乐", "播放鼓掌", "播放喝彩"};
  LOG_DEBUG("%s send=%d", kLog[state - 1], send ? 1 : 0);
  // One item at most ends up checked, so a new sound also clears the mark of the one before it.
  for (CButtonCheck* b : m_items) {
    b->SetCheck(b->GetItemValue() == m->ctrlId ? 1 : 0);
    b->m_bChanged = 1;
  }
  // A missing file still checks the item, writes the notice and tells the room.
  m_player.Play(WavPath(state), Ask(m_host->audioControl));
  if (m_host->chatNotice) m_host->chatNotice(GetLangText(m->notice));
  // State and start time are written before the timer starts, because OnSoundTick decides from
  // these two alone.
  g_AppInfo.wMeetSoundState = static_cast<WORD>(m->state);
  g_AppInfo.dwMeetSoundStart = ::GetTickCount();
  SetTimer(TIMER_MEETSOUND, 500);
  if (send && m_host->sendMeetingSound) {
    // The host gets a pointer to a local byte, valid just for the duration of the call.
    const BYTE wire = static_cast<BYTE>(m->wire);
    m_host->sendMeetingSound(&wire, 1);
  }
  DrawLayered(false, 255);
}

// The timer is not killed here: state 0 makes the next tick kill it and return. The room learns of
// a stop as a message of length 0 with a null pointer.
void CDlgPopClap::StopSound(bool send) {
  m_player.Stop();
  g_AppInfo.wMeetSoundState = 0;
  if (send && m_host->sendMeetingSound) m_host->sendMeetingSound(nullptr, 0);
  for (CButtonCheck* b : m_items) {
    b->SetCheck(0);
    b->m_bChanged = 1;
  }
  DrawLayered(false, 255);
}

void CDlgPopClap::OnCommand(int ctrlId) {
  // Only an administrator starts or stops the room's sounds.
  if (!m_host->isAdmin || !m_host->isAdmin()) return;
  CButtonCheck* b = Item(ctrlId);
  if (b == nullptr) return;
  // Broadcast and interval music work as toggles, where a checked item stops. Applause and cheer
  // start again from the beginning on each click.
  switch (ctrlId) {
    case 1251:
      b->GetCheck() ? StopSound(true) : PlayBroadcast(true);
      break;
    case 1252:
      b->GetCheck() ? StopSound(true) : PlayIntervalMusic(true);
      break;
    case 1253:
      PlayApplause(true);
      break;
    case 1254:
      PlayCheer(true);
      break;
    default:
      break;
  }
}

// Works as a one-shot timer that is armed again while the sound lasts, so the stop can come about
// half a second after the sound's end.
void CDlgPopClap::OnSoundTick() {
  KillTimer(TIMER_MEETSOUND);
  if (g_AppInfo.wMeetSoundState == 0) return;
  if (!MeetSoundEnded(g_AppInfo.wMeetSoundState, g_AppInfo.dwMeetSoundStart, ::GetTickCount()))
    SetTimer(TIMER_MEETSOUND, 500);
  else
    StopSound(false);  // every receiver ends the same sound by its own timer
}

void CDlgPopClap::OnTimer(UINT id) {
  if (id == TIMER_MEETSOUND) OnSoundTick();
  CKZDialogEx::OnTimer(id);
}

void CDlgPopClap::DrawItems(bool bAll) {
  const QImage* idle = g_ConfigManger.LoadPNG(152);
  const QImage* playing = g_ConfigManger.LoadPNG(154);
  PaintItems(bAll, [&](QPainter& p, CButtonCheck& b, const QRect& r) {
    const QImage* icon = b.GetCheck() ? playing : idle;
    const int side = ScalePx(20);
    // QRect::right() is the last pixel inside, hence the + 1. For an item from x = 18 and 111
    // wide, right() is 128 and the icon covers 109 to 128.
    if (icon != nullptr) p.drawImage(QRect(r.right() + 1 - side, r.top(), side, side), *icon);
    p.setPen(b.GetCheck() ? QColor(51, 133, 237) : QColor(118, 118, 118));
    // The caption keeps clear of the icon at the item's right end.
    const QRect text = r.adjusted(0, 0, -side - 2, 0);
    p.setFont(FitTextFont(p.font(), b.text(), text.width()));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, b.text());
  });
}
