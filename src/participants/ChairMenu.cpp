// The active side of the participant tree: clicks and right clicks on rows,
// the chairman's menu, the view and broadcast lists, the tip, and the floating
// video tile. Every request re-checks the local role as it leaves; the service
// refuses a request of somebody who is not entitled to it all the same.
#include <QScreen>
#include <QWindow>
#include <set>
#include <string>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "participants/ChairBox.h"
#include "participants/ChairRules.h"
#include "participants/MyTreeCtrl.h"
#include "participants/TreePaintRules.h"
#include "platform/core/Log.h"
#include "platform/core/Tick.h"
#include "platform/widgets/WndBase.h"
#include "ui/DlgPopSwitch.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"
#include "views/AppShellViews.h"
#include "views/SettingsViews.h"
#include "views/VideoViews.h"

using namespace kz::participants;

// Tick of the last tip shown by any participant tree.
DWORD g_dwTreeTipTick = 0;

namespace {
// Timer ids handled in OnChairTimer. Clicks start them with a delay of 100, so a list or tip opens
// from the timer and not inside the click handler.
constexpr UINT TIMER_TREE_BROADCASTLIST = 104;
constexpr UINT TIMER_TREE_VIEWLIST = 105;
constexpr UINT TIMER_TREE_UNUSED = 106;
constexpr UINT TIMER_TREE_TIP = 107;
constexpr UINT kCommandMessage = 0x0111;  // WM_COMMAND

// A factor that is zero or negative counts as 1.0, so pop-ups cannot shrink to nothing.
double Scale() {
  return g_fExchangePW > 0 ? g_fExchangePW : 1.0;
}
// Truncates instead of rounding: S(250) at a scale of 1.25 gives 312, not 313.
int S(double v) {
  return static_cast<int>(v * Scale());
}
bool English() {
  return g_ConfigManger.GetLanguage() == 1;
}
}  // namespace

// --- pop-ups ---------------------------------------------------------------------------

void CMyTreeCtrl::CreatePopups() {
  // The menu is the first pop-up stored, so testing it alone keeps a second call from building the
  // set again and registering the handlers twice.
  if (m_pMenu != nullptr) return;
  // Each carries an X window role, unseen by users, by which the end-to-end
  // roads tell these same-sized lists apart.
  auto make = [this](int mode, int image, const char* role) {
    auto* pop = new CDlgPopSwitch(this);
    kz::wnd::SetWindowRole(pop, role);
    // Top-most: the panel floats top-most over the full view, and a pop-up
    // of its rows must open whole above it.
    pop->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Modes 1 and 2 are the same numbers by which OnPopSwitchSelect tells the view list from the
    // broadcast list.
    pop->SetListMode(mode)->SetNotifyWnd(this);
    pop->SetBkImage(image, false);
    pop->Create(this);
    pop->ShowPop(SW_HIDE);
    return pop;
  };
  m_pMenu = make(3, 502, "chairman-menu");
  m_pViewList = make(1, 502, "view-list");
  m_pBroadcastList = make(2, 502, "broadcast-list");
  m_pTip = make(1, 500, "participant-tip");
  m_pTip->SetAutoHide();
  // Until now a right click opens no chairman's menu.
  LOG_DEBUG("participant tree %d pop-ups created", kz::ui::GetControlId(this));
  // The command id sits in the low word of the first parameter, so the rest is cut off before
  // dispatch.
  OnMessage(kCommandMessage, [this](WPARAM w, LPARAM) -> LRESULT {
    OnChairCommand(LOWORD(static_cast<std::uintptr_t>(w)));
    return 0;
  });
  OnMessage(WM_POPSWITCH_SELECT, [this](WPARAM w, LPARAM l) -> LRESULT {
    OnPopSwitchSelect(w, l);
    return 1;
  });
}

// The tip is left out here; OnChairTimer tests it separately before showing it.
bool CMyTreeCtrl::ChairPopupsExist() const {
  return m_pMenu != nullptr && m_pViewList != nullptr && m_pBroadcastList != nullptr;
}

// Works on all three pop-ups or on none, so it may be called before CreatePopups.
void CMyTreeCtrl::HideChairLists() {
  if (!ChairPopupsExist()) return;
  m_pViewList->ShowPop(SW_HIDE);
  m_pBroadcastList->ShowPop(SW_HIDE);
  m_pMenu->ShowPop(SW_HIDE);
}

void CMyTreeCtrl::HideHoverPopups() {
  HideChairLists();
}

QRect CMyTreeCtrl::MonitorWorkArea() const {
  RECT rc{};
  CConfigManger::GetMonitorRect(window()->geometry(), &rc, true);
  // RECT's right and bottom lie just outside the area while QRect's corner lies inside it. A right
  // edge of 1920 becomes 1919.
  return QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
}

// --- state of the video windows -------------------------------------------------------

WORD CMyTreeCtrl::FloatingMediaID() const {
  // Gives 0 when the main window or its extra tile is absent, so callers can treat 0 as no
  // floating video.
  kz::views::IMainWindowView* wnd = m_pMainFrame != nullptr ? m_pMainFrame->GetMainWindow() : nullptr;
  kz::views::IVideoTileView* tile = wnd != nullptr ? wnd->GetExtraVideo() : nullptr;
  return tile != nullptr ? tile->GetMediaID() : 0;
}

bool CMyTreeCtrl::IsShownInVideoWnd(WORD mediaId) const {
  // Without this, id 0 would match the 0 that FloatingMediaID returns for a missing tile and count
  // as shown.
  if (mediaId == 0) return false;
  if (FloatingMediaID() == mediaId) return true;
  kz::views::IMainWindowView* wnd = m_pMainFrame != nullptr ? m_pMainFrame->GetMainWindow() : nullptr;
  if (wnd == nullptr) return false;
  // An index of 0 is a hit too; a negative one means that the layout does not show this media.
  if (kz::views::ILayoutManagerView* layout = wnd->GetLayoutManager())
    if (layout->FindMediaIndexFrom(0, mediaId) >= 0) return true;
  return false;
}

int CMyTreeCtrl::GetBroadcastVideoCount() const {
  // Counts in the source model when this tree has one, otherwise in its own. The optional callback
  // supplies a number to add, or 0 when it is not set.
  const CUserTreeModel* m = m_model.GetSource() != nullptr ? m_model.GetSource() : &m_model;
  return m->GetBroadcastVideoCount(extraBroadcastCount ? extraBroadcastCount() : 0);
}

// --- clicks ------------------------------------------------------------------------------

void CMyTreeCtrl::OnClick(QPoint pt) {
  // Kept in global coordinates because the lists, the tip and DoRowAction use it later, after this
  // event is over.
  m_ptClick = viewport()->mapToGlobal(pt);
  HTREEITEM item = ItemAtRow(RowAt(pt));
  if (item != nullptr) {
    // A row that is neither a department nor a user has nothing to act on, and the open lists stay
    // as they are.
    if (!item->IsDept() && item->User() == nullptr) return;
    DoRowAction(0);
    return;
  }
  if (!ChairPopupsExist()) return;
  // A click on empty space closes the lists, unless the point lies inside a visible one, which
  // then handles its own clicks.
  for (CDlgPopSwitch* pop : {m_pMenu, m_pViewList, m_pBroadcastList})
    if (pop->isVisible() && pop->geometry().contains(m_ptClick)) return;
  HideChairLists();
}

// Acts on the row under the stored click point. Action 0 derives the part of the row from the
// horizontal position; another value forces that part, as the menu's broadcast entry does. The row
// is looked up again from m_ptClick, so that point must be set before the call.
void CMyTreeCtrl::DoRowAction(int action) {
  const QPoint pt = viewport()->mapFromGlobal(m_ptClick);
  HTREEITEM item = ItemAtRow(RowAt(pt));
  if (item == nullptr) return;
  // A department opens or closes whatever the controller.
  if (item->IsDept()) {
    // Departments in a result tree do not fold.
    if (m_model.GetTreeKind() == TREE_KIND_RESULT) return;
    EnsureVisible(RowAt(pt));
    m_model.Expand(item, !item->expanded);
    return;
  }
  if (m_pMainFrame == nullptr) return;
  const ST_TREE_USER_ITEM* u = item->User();
  if (u == nullptr) return;
  const bool chair = m_pMainFrame->IsLeader() || m_pMainFrame->IsAdmin();
  // The role goes into the hit test because the set of parts that can be hit depends on it.
  const int part = action != 0 ? action : HoverPartAt(pt.x(), GetRowWidth(), g_fExchangePW, chair);
  const bool own = u->wUserID == m_model.GetMyUserID();
  if (!chair) {
    m_wMenuUserID = u->wUserID;
    // Without the chairman's rights only the own row opens the own video.
    if (!own) return;
    // On the own row these two parts do nothing without the rights; a click elsewhere on it goes
    // on to open the video below.
    if (part == HOVER_VIDEO || part == HOVER_SPEAK) return;
  }
  if (chair && part == HOVER_SPEAK) {
    // The handler takes its target from m_wMenuUserID, not from a parameter, so the id has to be
    // stored first.
    m_wMenuUserID = u->wUserID;
    OnGrantSpeak();
    return;
  }
  if (chair && part == HOVER_PRESENTER) {
    m_wMenuUserID = u->wUserID;
    OnGrantLead();
    return;
  }
  if (chair && part == HOVER_VIDEO) {
    // With no video there is nothing to broadcast, and with one the channel is clear, so it is
    // toggled at once. Two or more need the list to choose from.
    if (u->byVideoCount == 0) return;
    if (u->byVideoCount == 1) {
      m_wMenuUserID = u->wUserID;
      OnBroadcastUserVideo(ID_CHAIR_BROADCAST_CH0);
      return;
    }
    // The user waits in m_wSelectedUser until the timer copies it to m_wMenuUserID, which the
    // chosen entry then acts on.
    m_wSelectedUser = u->wUserID;
    SetTimer(TIMER_TREE_BROADCASTLIST, 100);
    return;
  }
  if (g_AppInfo.bMeetMonitor) return;
  kz::views::IMainWindowView* wnd = m_pMainFrame->GetMainWindow();
  // Everything below needs the floating tile, so without one the click ends here and no tip
  // appears either.
  if (wnd == nullptr || wnd->GetExtraVideo() == nullptr) return;
  m_wSelectedUser = u->wUserID;
  if (u->byVideoCount == 0) {
    m_strTip = GetLangText(3148);
    SetTimer(TIMER_TREE_TIP, 100);
  } else if (u->byVideoCount == 1) {
    m_wMenuUserID = u->wUserID;
    // A media id is the user id plus the channel, so the bare user id names channel 0. For user
    // 16, channel 2 is media 18.
    ToggleUserVideo(u->wUserID);
    // Must follow the toggle: it positions the tile only if the tile holds a media id by then.
    PlaceFloatingVideo();
  } else {
    SetTimer(TIMER_TREE_VIEWLIST, 100);
  }
}

void CMyTreeCtrl::OnRClick(QPoint pt) {
  m_ptClick = viewport()->mapToGlobal(pt);
  if (!LocalLeaderOrAdmin()) return;
  HTREEITEM item = ItemAtRow(RowAt(pt));
  if (item == nullptr) return;
  if (item->User() != nullptr) m_wSelectedUser = item->User()->wUserID;
  // The broadcast list can be read after testing only the menu, since CreatePopups makes them
  // together. While that list is open, a right click selects the user but opens no menu.
  if (item->User() != nullptr && m_pMenu != nullptr && !m_pBroadcastList->isVisible()) {
    m_pMenu->SetHideOnDeactivate(false);
    ShowChairMenu(item, m_ptClick);
  }
}

// Collects the state of both users and of screen sharing, lets BuildChairMenu decide the entries,
// then fills and places the pop-up. It decides nothing about rights itself.
void CMyTreeCtrl::ShowChairMenu(HTREEITEM item, QPoint screenPt) {
  const ST_TREE_USER_ITEM* own =
      m_model.GetSource() != nullptr ? m_model.GetSource()->GetOwnRecord() : m_model.GetOwnRecord();
  // The own record may be missing from the model, so a lookup by the own id is tried next. If both
  // fail, ownFound stays false and the menu comes out empty.
  if (own == nullptr) own = m_model.FindUserItem(m_model.GetMyUserID());
  ChairMenuState s;
  s.ownFound = own != nullptr;
  if (own != nullptr) {
    s.ownRole = own->byRole;
    s.ownLeadState = own->byLeadState;
  }
  s.targetId = m_model.GetItemUserID(item);
  const ST_TREE_USER_ITEM* target = s.targetId != 0 ? m_model.FindUserItem(s.targetId) : nullptr;
  // Stored before the menu opens because every command chosen from it applies to this user.
  m_wMenuUserID = s.targetId;
  s.targetFound = target != nullptr;
  if (target != nullptr) {
    s.targetIsSelf = target->wUserID == m_model.GetMyUserID();
    s.targetLeadState = target->byLeadState;
    s.targetSpeakState = target->bySpeakState;
  }
  s.targetVideoShown = IsShownInVideoWnd(s.targetId);
  // Without the main frame the sharing fields keep their defaults, and the menu is still built
  // from the two user records.
  if (m_pMainFrame != nullptr) {
    s.screenStatus = m_pMainFrame->GetScreenStatus();
    // Clearing the low three bits turns a media id into its user id: 18 becomes 16, which can be
    // compared with targetId.
    s.sharerId = static_cast<WORD>(m_pMainFrame->GetScreenViewID() & ~7);
    s.remoteControlId = m_pMainFrame->GetRemoteControlID();
    s.controlState = m_pMainFrame->GetReControlStatus();
    s.ctrlStatus = m_pMainFrame->GetScreenCtrlState();
    s.ctrlRequestPending = m_pMainFrame->HasOwnControlRequest() != 0;
    s.screenAskPending = m_pMainFrame->IsAskingScreenControl();
    if (const ST_ROOM_CONFIG* cfg = m_pMainFrame->GetRoomConfig()) s.roomShareFlags = cfg->byShareFlags;
  }
  const std::vector<ChairMenuEntry> entries = BuildChairMenu(s);
  // No entries means that the menu is not offered; the pop-up is left untouched.
  if (entries.empty()) return;
  m_pMenu->RemoveAllItems();
  for (const ChairMenuEntry& e : entries) {
    // Each entry is added before it is enabled or checked, as both calls refer to it by id.
    m_pMenu->AddItem(e.id, GetLangText(e.text));
    m_pMenu->EnableItem(e.id, e.enabled);
    if (e.checked) m_pMenu->CheckItem(e.id, 1);
  }
  // The same count sets the height in ChairMenuRect, so the two must agree or rows would be cut
  // off or left blank.
  m_pMenu->SetRowCount(static_cast<int>(entries.size()));
  m_pMenu->UpdateItems();
  const QRect r =
      ChairMenuRect(screenPt, static_cast<int>(entries.size()), Scale(), English(), MonitorWorkArea());
  m_pMenu->setGeometry(r);
  m_pMenu->ShowPop(SW_SHOW);
  m_pMenu->raise();
  m_pMenu->Redraw(true);
}

// --- commands ------------------------------------------------------------------------------

void CMyTreeCtrl::OnChairCommand(UINT id) {
  // Eight consecutive ids stand for channels 0 to 7. They are taken as a range before the switch
  // because they share one handler, which works out the channel itself.
  if (id >= ID_CHAIR_BROADCAST_CH0 && id <= ID_CHAIR_BROADCAST_CH0 + 7) {
    OnBroadcastUserVideo(id);
    return;
  }
  switch (id) {
    case ID_CHAIR_REMOTE_PARAM:
      OnRemoteParam();
      break;
    case ID_CHAIR_GRANT_SPEAK:
      OnGrantSpeak();
      break;
    case ID_CHAIR_GRANT_LEAD:
      OnGrantLead();
      break;
    case ID_CHAIR_REMOTE_ASSIST:
      OnRemoteAssist();
      break;
    case ID_CHAIR_ASK_TO_LEAVE:
      OnAskToLeave();
      break;
    case ID_CHAIR_BROADCAST:
      OnBroadcastUserVideoCmd();
      break;
    default:
      break;
  }
}

void CMyTreeCtrl::OnPopSwitchSelect(WPARAM list, LPARAM entry) {
  if (list == 1) {
    // Entries count from 1, hence the minus 1: entry 3 of user 16 gives 16 + 3 - 1 = 18, channel
    // 2.
    ToggleUserVideo(static_cast<WORD>(m_wMenuUserID + entry - 1));
    PlaceFloatingVideo();
  } else if (list == 2) {
    // Entry 1 becomes 32819. OnBroadcastUserVideo subtracts ID_CHAIR_BROADCAST_CH0 to get the
    // channel, so this offset has to stay in step with that constant.
    OnBroadcastUserVideo(static_cast<UINT>(entry + 32818));
  }
}

void CMyTreeCtrl::OnGrantSpeak() {
  const ST_TREE_USER_ITEM* target = m_model.FindUserItem(m_wMenuUserID);
  if (target == nullptr) return;
  // The role may have changed while the menu was open, so it is asked again here. Nothing is sent
  // and the lists stay open.
  if (!LocalLeaderOrAdmin()) {
    LOG_INFO("floor change for user %u not sent: no longer chairman or presenter", m_wMenuUserID);
    return;
  }
  // The limit applies to the speakers of the source model when there is one, not just to those
  // this tree holds.
  const CUserTreeModel* dept = m_model.GetSource() != nullptr ? m_model.GetSource() : &m_model;
  const SpeakDecision d =
      DecideGrantSpeak(target->bySpeakState, target->byAudio, dept->GetSpeakerCount(), g_nMaxSpeakers);
  // A refusal is the only result in which DecideGrantSpeak leaves send unset, so past this check
  // the new state can go out directly.
  if (d.refusedAtLimit) {
    OpenChairBox(window(), GetLangText(1), FormatLangText(2245, {QString::number(g_nMaxSpeakers)}), 0);
    return;
  }
  if (m_pConfManager != nullptr) m_pConfManager->AwardSpeek(m_wMenuUserID, d.newState);
  HideChairLists();
}

void CMyTreeCtrl::OnGrantLead() {
  const ST_TREE_USER_ITEM* target = m_model.FindUserItem(m_wMenuUserID);
  if (target == nullptr) return;
  if (!LocalLeaderOrAdmin()) {
    LOG_INFO("presenter change for user %u not sent: no longer chairman or presenter", m_wMenuUserID);
    return;
  }
  // Giving up the own presenter role is a separate request without a user id; all other changes
  // name the target and the new value.
  const LeadDecision d = DecideGrantLead(m_wMenuUserID == m_model.GetMyUserID(), target->byLeadState);
  if (m_pConfManager != nullptr) {
    if (d.giveUpOwn)
      m_pConfManager->ApplyLead();
    else
      m_pConfManager->AwardLead(m_wMenuUserID, d.awardValue);
  }
  HideChairLists();
}

void CMyTreeCtrl::OnAskToLeave() {
  if (m_pConfManager != nullptr && m_wMenuUserID != 0) {
    // Copied because the answer arrives later, when m_wMenuUserID may already belong to another
    // row.
    const WORD user = m_wMenuUserID;
    // The tree can be destroyed while the box is open. The guarded pointer turns null then, and
    // the callback returns without touching it.
    QPointer<CMyTreeCtrl> self(this);
    OpenChairBox(window(), GetLangText(1321), GetLangText(3151), 1, [self, user](int answer) {
      if (!self || answer != IDOK || self->m_pConfManager == nullptr) return;
      // Asked again as the request leaves: the role may have changed meanwhile.
      if (!self->LocalAdmin()) {
        LOG_INFO("ask to leave for user %u not sent: no longer chairman", user);
        return;
      }
      CStringConvert conv;
      self->m_pConfManager->KickUser(user, 5, conv.CStringToGBK(GetLangText(1717)));
    });
  }
  HideChairLists();
}

void CMyTreeCtrl::OnRemoteParam() {
  if (m_pMainFrame != nullptr && m_wMenuUserID != 0) {
    kz::views::IMainWindowView* wnd = m_pMainFrame->GetMainWindow();
    if (!LocalLeaderOrAdmin()) {
      LOG_INFO("remote parameters of user %u not opened: no longer chairman or presenter", m_wMenuUserID);
    } else if (kz::views::IDeviceDialogView* dlg = wnd != nullptr ? wnd->GetDeviceDlg() : nullptr) {
      dlg->ShowForMedia(m_wMenuUserID);
    }
  }
  // Reached in all cases, so the lists close even when the dialog was not opened.
  HideChairLists();
}

void CMyTreeCtrl::OnRemoteAssist() {
  // Done first because several paths below return early, and the lists should be gone on each of
  // them.
  HideChairLists();
  if (m_pMainFrame == nullptr || m_model.FindUserItem(m_wMenuUserID) == nullptr) return;
  // The state is read anew rather than taken from the menu, since control may have been requested,
  // granted or ended while the menu was open.
  AssistState st;
  st.requestPending = m_pMainFrame->HasOwnControlRequest() != 0;
  st.controlState = m_pMainFrame->GetReControlStatus();
  st.screenStatus = m_pMainFrame->GetScreenStatus();
  // Compares user ids: a screen view id of 18 loses its channel bits and matches user 16. The test
  // for 0 keeps an empty target from matching when no screen is viewed.
  st.targetIsSharer = m_wMenuUserID != 0 && (m_pMainFrame->GetScreenViewID() & ~7) == m_wMenuUserID;
  st.screenAskPending = m_pMainFrame->IsAskingScreenControl();
  st.ctrlStatus = m_pMainFrame->GetScreenCtrlState();
  const AssistAction a = DecideRemoteAssist(st);
  if (a == AssistAction::RefuseWhileSharing) {
    OpenChairBox(this, GetLangText(1), GetLangText(2470), 1);
    return;
  }
  // A new request or ask is the chairman's; withdrawing or ending one of mine is always allowed.
  if ((a == AssistAction::Request || a == AssistAction::AskScreenControl) && !LocalAdmin()) {
    LOG_INFO("remote assistance for user %u not requested: no longer chairman", m_wMenuUserID);
    return;
  }
  // Control of a shared screen and control of the user's computer go out by different calls. The
  // default covers Request, Withdraw and EndControl, which send 1, 2 and 0; the refusal has
  // already returned above.
  switch (a) {
    case AssistAction::AskScreenControl:
    case AssistAction::WithdrawScreenAsk:
      m_pMainFrame->AskScreenControl(m_wMenuUserID, AssistRequestValue(a));
      break;
    case AssistAction::GiveUpScreenControl:
      m_pMainFrame->GiveUpSharedScreenControl();
      break;
    default:
      m_pMainFrame->RequestControl(m_wMenuUserID, AssistRequestValue(a));
      break;
  }
}

void CMyTreeCtrl::OnBroadcastUserVideo(UINT command) {
  // The first id of the range gives channel 0. A value outside 0 to 7 is turned down in
  // DecideBroadcast.
  const int channel = static_cast<int>(command) - ID_CHAIR_BROADCAST_CH0;
  const ST_TREE_USER_ITEM* target = m_model.FindUserItem(m_wMenuUserID);
  if (target == nullptr) return;
  if (m_pConfManager != nullptr) {
    if (!LocalLeaderOrAdmin()) {
      LOG_INFO("broadcast of user %u not sent: no longer chairman or presenter", m_wMenuUserID);
      return;
    }
    // The total of current broadcasts is passed in so that the limit can stop a new one; switching
    // a broadcast off is not limited.
    const BroadcastDecision d = DecideBroadcast(target->byVideoMask, target->byBroadcastMask, channel,
                                                GetBroadcastVideoCount(), g_AppInfo.byMaxRecvVideo);
    if (d.refusedAtLimit) {
      OpenChairBox(window(), GetLangText(1),
                   FormatLangText(2242, {QString::number(g_AppInfo.byMaxRecvVideo)}), 0);
      return;
    }
    // If the channel has no video, the decision is neither a refusal nor a send, and the lists
    // simply close.
    if (d.send) {
      const WORD media = static_cast<WORD>(m_wMenuUserID + channel);
      // A video about to be broadcast leaves the floating tile first. Toggling the media id that
      // the tile already holds closes it.
      if (FloatingMediaID() == media && d.on) ToggleUserVideo(media);
      m_pConfManager->BroadcastVideo(media, d.on);
    }
  }
  HideChairLists();
}

void CMyTreeCtrl::OnBroadcastUserVideoCmd() {
  // Runs the same path as a click on the row's video part, so one channel toggles at once and
  // several open the broadcast list.
  DoRowAction(HOVER_VIDEO);
  if (m_pViewList != nullptr) m_pViewList->ShowPop(SW_HIDE);
}

// --- floating video ------------------------------------------------------------------

void CMyTreeCtrl::ToggleUserVideo(WORD mediaId) {
  // Opens the media in the single floating tile, or closes it if it is there already. When it
  // cannot be opened, a tip gives the reason. The tip comes through the timer, like those of
  // DoRowAction.
  if (!ChairPopupsExist()) return;
  HideChairLists();
  const WORD floating = FloatingMediaID();
  if (mediaId == floating) {
    if (m_pConfManager != nullptr) m_pConfManager->ShowVideoInWnd(mediaId, 0, nullptr);
    return;
  }
  // There is one tile, so its old video goes first. This happens before the new one is checked, so
  // a request that ends in a tip still leaves the old video closed.
  if (floating != 0 && m_pConfManager != nullptr) m_pConfManager->ShowVideoInWnd(floating, 0, nullptr);
  const ST_TREE_USER_ITEM* u = m_model.FindUserItem(mediaId);
  if (u == nullptr) return;
  // The low three bits are the channel: media 18 gives channel 2 and bit 4.
  const BYTE bit = static_cast<BYTE>(1u << (mediaId & 7));
  // The tile's own media was dealt with above, so a hit here comes from the layout's windows.
  if (IsShownInVideoWnd(mediaId)) {
    m_strTip = GetLangText(3118);
    SetTimer(TIMER_TREE_TIP, 100);
    return;
  }
  if (u->byVideoMask & bit) {
    if (m_pConfManager != nullptr) {
      // The controller opens only a video marked as asked for.
      m_pConfManager->AddPendingVideo(mediaId);
      m_pConfManager->ShowVideoInWnd(mediaId, 1, nullptr);
    }
    return;
  }
  // One text is for a user without any video, the other for a user who has video but not on this
  // channel.
  m_strTip = GetLangText(u->byVideoMask == 0 ? LANG_ID(3148) : LANG_ID(3145));
  SetTimer(TIMER_TREE_TIP, 100);
}

// Puts the tile under the selected user's row, or above when the screen ends, and beside the panel
// when the panel is a window of its own. Call it after ToggleUserVideo.
void CMyTreeCtrl::PlaceFloatingVideo() {
  kz::views::IMainWindowView* wnd = m_pMainFrame != nullptr ? m_pMainFrame->GetMainWindow() : nullptr;
  kz::views::IVideoTileView* tile = wnd != nullptr ? wnd->GetExtraVideo() : nullptr;
  if (tile == nullptr || tile->GetMediaID() == 0) return;
  auto* w = dynamic_cast<QWidget*>(kz::FromHandle(tile->GetSafeHwnd()));
  if (w == nullptr) return;
  HTREEITEM item = m_model.FindUserAnywhere(m_wSelectedUser);
  const int row = item != nullptr ? m_model.RowOf(item) : -1;
  // Counted from the first visible row: with row 3, first row 1 and a height of 40, the row starts
  // at 80 in the viewport.
  QRect rowRect(0, (row - GetFirstVisibleRow()) * m_nItemHeight, viewport()->width(), m_nItemHeight);
  rowRect.moveTopLeft(viewport()->mapToGlobal(rowRect.topLeft()));
  // Moves the top edge alone, to where the next row begins, so the tile does not cover the user's
  // row.
  rowRect.setTop(rowRect.top() + m_nItemHeight);
  const int tw = S(250), th = S(150);
  QRect tileRect(rowRect.center().x() - tw / 2, rowRect.top(), tw, th);
  const QRect work = MonitorWorkArea();
  // Too low to fit: the tile moves up by three quarters of its width and takes that as its height.
  // A width of 250 gives 187 in place of 150.
  if (tileRect.bottom() >= work.bottom()) {
    tileRect.moveTop(tileRect.top() - tw * 3 / 4);
    tileRect.setHeight(tw * 3 / 4);
  }
  kz::views::IUserListView* panel = wnd->GetUserList();
  QWidget* panelWidget = dynamic_cast<QWidget*>(panel);
  // A panel floating as its own window would be covered by a centred tile, so the tile's right
  // edge goes just left of the panel's frame.
  if (panelWidget != nullptr && panelWidget->isWindow())
    tileRect.moveRight(panelWidget->frameGeometry().left() - 1);
  // In Qt, setParent with window flags makes the widget a top-level window and hides it, so the
  // geometry and show() have to follow.
  w->setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w->setGeometry(tileRect);
  w->show();
  w->raise();
  w->update();
}

// --- lists and tip ---------------------------------------------------------------------

void CMyTreeCtrl::ShowListAt(CDlgPopSwitch* list, int width, int height) {
  QRect r(0, 0, width, height);
  // Beside an open menu the list attaches to the menu's right edge; otherwise it opens to the left
  // of the click point.
  if (m_pMenu != nullptr && m_pMenu->isVisible()) {
    const QRect menu = m_pMenu->geometry();
    const int inMenu = m_ptClick.y() - menu.top();
    // Aligns the list's top to a menu row. A click 95 below the menu's top leaves 95 % 40 = 15, so
    // the list starts at 80. The lower bound of 1 prevents a division by zero at a tiny scale.
    r.moveTopLeft(QPoint(menu.right() + 1, m_ptClick.y() - static_cast<int>(inMenu % std::max(1, S(40)))));
  } else {
    r.moveTopRight(QPoint(m_ptClick.x() - 1, m_ptClick.y()));
    // When the list would pass the bottom of the work area, it opens upwards from the click point
    // instead.
    if (r.bottom() >= MonitorWorkArea().bottom()) r.moveTop(m_ptClick.y() - height);
  }
  list->setGeometry(r);
  list->ShowPop(SW_SHOW);
  list->raise();
  list->Redraw(true);
}

void CMyTreeCtrl::OnChairTimer(UINT id) {
  switch (id) {
    case TIMER_TREE_BROADCASTLIST: {
      // Each case stops its timer first, which makes it fire once per request.
      KillTimer(id);
      if (m_pBroadcastList == nullptr) return;
      m_wMenuUserID = m_wSelectedUser;
      const ST_TREE_USER_ITEM* u = m_wSelectedUser != 0 ? m_model.FindUserItem(m_wSelectedUser) : nullptr;
      // The user may have left between the click and the timer.
      if (u == nullptr) return;
      if (u->byVideoCount > 1) {
        m_pBroadcastList->RemoveAllItems();
        // Stops at eight because the video and broadcast masks have one bit per channel in a byte.
        for (int i = 0; i < u->byVideoCount && i < 8; ++i) {
          // A channel on air shows text 2788 with its number. The others use caption ids three
          // apart, so channel 2 gets 1330 + 6 = 1336.
          const QString caption = (u->byBroadcastMask & (1u << i))
                                      ? QStringLiteral("%1%2").arg(GetLangText(2788)).arg(i + 1)
                                      : GetLangText(static_cast<UINT>(LANG_ID(1330) + 3 * i));
          m_pBroadcastList->AddItem(i + 1, caption);
          // Channels without a video stay listed but cannot be chosen, so the entry numbers keep
          // matching the channels.
          m_pBroadcastList->EnableItem(i + 1, (u->byVideoMask & (1u << i)) != 0);
        }
        m_pBroadcastList->SetRowCount(u->byVideoCount);
        m_pBroadcastList->UpdateItems();
      }
      ShowListAt(m_pBroadcastList, S(English() ? 169 : 139), PopupHeight(u->byVideoCount, Scale()));
      return;
    }
    case TIMER_TREE_VIEWLIST: {
      KillTimer(id);
      if (m_pViewList == nullptr) return;
      m_wMenuUserID = m_wSelectedUser;
      const ST_TREE_USER_ITEM* u = m_wSelectedUser != 0 ? m_model.FindUserItem(m_wSelectedUser) : nullptr;
      if (u == nullptr) return;
      int entries = 0;
      if (u->byVideoCount > 1) {
        m_pViewList->RemoveAllItems();
        for (int i = 0; i < u->byVideoCount && i < 8; ++i) {
          // Channels already on air are left out, but the rest keep their numbers. With channel 1
          // broadcasting, channels 0 and 2 appear as entries 1 and 3, which OnPopSwitchSelect
          // still maps correctly.
          if (u->byBroadcastMask & (1u << i)) continue;
          m_pViewList->AddItem(i + 1, QStringLiteral("%1%2").arg(GetLangText(3154)).arg(i + 1));
          ++entries;
        }
        m_pViewList->SetRowCount(entries);
        m_pViewList->UpdateItems();
      }
      // All channels may be on air, or the user may have fewer than two by now. A tip then
      // replaces an empty list.
      if (entries == 0) {
        m_strTip = GetLangText(3118);
        SetTimer(TIMER_TREE_TIP, 100);
        return;
      }
      ShowListAt(m_pViewList, S(English() ? 320 : 109), PopupHeight(entries, Scale()));
      return;
    }
    case TIMER_TREE_UNUSED:
      KillTimer(id);
      return;
    case TIMER_TREE_TIP: {
      KillTimer(id);
      if (m_pTip == nullptr) return;
      // The previous target is saved before it is overwritten, because the throttle only holds
      // back a repeated tip for the same user.
      const WORD previous = m_wMenuUserID;
      m_wMenuUserID = m_wSelectedUser;
      const DWORD now = GetTickCount();
      if (!TipAllowed(previous, m_wMenuUserID, g_dwTreeTipTick, now)) return;
      // Set only when a tip is really shown, so suppressed requests do not prolong the pause.
      g_dwTreeTipTick = now;
      m_pTip->RemoveAllItems();
      m_pTip->AddItem(1, m_strTip);
      m_pTip->SetRowCount(1);
      m_pTip->UpdateItems();
      const int w = S(English() ? 200 : 160), h = S(45);
      QRect r(0, 0, w, h);
      r.moveTopRight(QPoint(m_ptClick.x() - 1, m_ptClick.y()));
      if (r.bottom() >= MonitorWorkArea().bottom()) r.moveTop(m_ptClick.y() - h);
      m_pTip->setGeometry(r);
      m_pTip->ShowPop(SW_SHOW);
      m_pTip->raise();
      m_pTip->Redraw(true);
      return;
    }
    default:
      return;
  }
}
