/*
 * Hovering over a video tile brings up its pop-up of two toggles, and clicks on them become
 * requests to the conference through IHoverPanelSite. AttachHoverPanel hangs a HoverDriver on the
 * tile, whose event filter makes the panel when first needed and passes each hover to
 * ShowHoverPanel. That function gives the panel its media id, tile rectangle and toggle states
 * before placing it, and the click handlers and the leave timer later work from those stored
 * values. When the mouse leaves the tile, a repeating timer compares the cursor with the stored
 * rectangle and hides the panel once it is outside.
 */
#include "video/DlgSpeek.h"

#include <QCursor>
#include <QEvent>
#include <QPointer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "components/cs/CsRecords.h"
#include "platform/core/Log.h"
#include "ui/ButtonCheck.h"
#include "video/DlgCameraCtrl.h"
#include "video/TileGeometry.h"

namespace {

// Scales a design length and drops the fraction: at scale 1.25 the panel height 37 gives 46.25 and
// so 46.
int S(int v) {
  return static_cast<int>(v * g_fExchangePW);
}

// A media id holds the user id in its upper 13 bits and the channel in the lower 3: 0x0013 is
// channel 3 of user 0x0010.
constexpr WORD kChannelMask = 0xFFF8;

}  // namespace

// Both toggles are made before Create because OnInitDialog and LayoutItems use them without a null
// check.
CDlgSpeek::CDlgSpeek(QWidget* parent, kz::video::IHoverPanelSite* site) : CKZDialogEx(parent), m_pSite(site) {
  m_pGrant = new CButtonCheck(this, 1056);
  m_pBroadcast = new CButtonCheck(this, 1240);
  for (CButtonCheck* b : {m_pGrant, m_pBroadcast}) {
    // Clicking a toggle must not take the keyboard focus.
    b->setFocusPolicy(Qt::NoFocus);
    b->show();
  }
  connect(m_pGrant, &QAbstractButton::clicked, this, [this] { OnGrantClicked(); });
  connect(m_pBroadcast, &QAbstractButton::clicked, this, [this] { OnBroadcastClicked(); });
  cursorPos = [] { return QCursor::pos(); };
  Create(parent);
  ShowDlg(SW_HIDE);
}

CDlgSpeek::~CDlgSpeek() {
  KillTimer(kz::video::TIMER_SPEEK_LEAVE);
}

BOOL CDlgSpeek::OnInitDialog() {
  CKZDialogEx::OnInitDialog();
  // Only the size matters here; ShowHoverPanel moves the panel to its tile before showing it.
  setGeometry(0, 0, S(kz::video::kSpeekPanelW), S(kz::video::kSpeekPanelH));
  // The four pictures live in the image cache.
  for (UINT id : {198u, 202u, 200u, 204u}) g_ConfigManger.LoadScaledPNG(id);
  m_pGrant->SetCheck(0);
  m_pBroadcast->SetCheck(0);
  m_pGrant->SetWindowText(QString());
  m_pGrant->EnableWindow(TRUE);
  LayoutItems();
  DrawLayered(true, 255);
  return TRUE;
}

// At scale 1.25 each toggle is 45 wide and the gap is 5, so the second starts at 50 and ends at
// 95, the scaled panel width.
void CDlgSpeek::LayoutItems() {
  const int side = S(kz::video::kSpeekToggle);
  m_pGrant->setGeometry(0, 0, side, side);
  m_pBroadcast->setGeometry(side + S(4), 0, side, side);
}

void CDlgSpeek::resizeEvent(QResizeEvent* e) {
  CKZDialogEx::resizeEvent(e);
  if (IsCreated()) DrawLayered(true, 255);
}

// Paints a toggle only when everything is asked for or its own m_bChanged is set, then clears the
// flag so that the next partial draw skips it.
void CDlgSpeek::DrawItems(bool bAll) {
  if (bAll || m_pGrant->m_bChanged) {
    DrawChildImage(m_pGrant, g_ConfigManger.LoadScaledPNG(m_pGrant->GetCheck() ? 200 : 204),
                   &m_pGrant->m_bChanged, bAll);
    m_pGrant->m_bChanged = 0;
    ++m_nTogglePaints;
  }
  if (bAll || m_pBroadcast->m_bChanged) {
    DrawChildImage(m_pBroadcast, g_ConfigManger.LoadScaledPNG(m_pBroadcast->GetCheck() ? 198 : 202),
                   &m_pBroadcast->m_bChanged, bAll);
    m_pBroadcast->m_bChanged = 0;
    ++m_nTogglePaints;
  }
}

// Any non-zero state shows as checked, but the raw value is what gets compared, so going from 1 to
// 2 repaints the same picture.
void CDlgSpeek::SetSpeakCheck(BYTE state) {
  if (state == m_bySpeakState) return;
  m_bySpeakState = state;
  m_pGrant->SetCheck(state != 0 ? 1 : 0);
  // DrawItems would pass over the toggle in a partial draw without this flag.
  m_pGrant->m_bChanged = 1;
  DrawLayered(false, 255);
}

// Reduces the value to 0 or 1 first, so that it can be compared with the toggle's own check.
void CDlgSpeek::SetBroadcastCheck(BYTE on) {
  const BYTE value = on != 0 ? 1 : 0;
  if (m_pBroadcast->GetCheck() == value) return;
  m_pBroadcast->SetCheck(value);
  m_pBroadcast->m_bChanged = 1;
  DrawLayered(false, 255);
}

BOOL CDlgSpeek::IsSpeakChecked() const {
  return m_pGrant->GetCheck() != 0;
}

BOOL CDlgSpeek::IsBroadcastChecked() const {
  return m_pBroadcast->GetCheck() != 0;
}

// The timer is needed because moving from the tile onto the panel, a separate window, also counts
// as leaving the tile. Hiding at once would take the toggles away before they could be clicked.
void CDlgSpeek::StartLeaveWatch() {
  SetTimer(kz::video::TIMER_SPEEK_LEAVE, kz::video::kSpeekLeaveMs);
}

void CDlgSpeek::StopLeaveWatch() {
  KillTimer(kz::video::TIMER_SPEEK_LEAVE);
}

void CDlgSpeek::OnTimer(UINT id) {
  if (id != kz::video::TIMER_SPEEK_LEAVE) {
    CKZDialogEx::OnTimer(id);
    return;
  }
  const QPoint pt = cursorPos ? cursorPos() : QCursor::pos();
  const RECT& r = m_rcTile;
  // Right and bottom are exclusive: with left 100 and right 420, x = 419 keeps the panel and the
  // timer running, while 420 hides it.
  if (pt.x() >= r.left && pt.x() < r.right && pt.y() >= r.top && pt.y() < r.bottom) return;
  KillTimer(id);
  ShowDlg(SW_HIDE);
}

void CDlgSpeek::OnGrantClicked() {
  // The role may have gone while the panel was open.
  if (m_pSite == nullptr || m_wMediaID == 0 || !m_pSite->IsLeaderOrAdmin()) return;
  const WORD userId = m_wMediaID & kChannelMask;
  std::shared_ptr<ST_USER_ITEM_DEPT> user = m_pSite->GetUserItem(userId);
  if (!user) return;
  // State 2 is the right to speak; any other state is turned into 2 by the click, and 2 into 0.
  const BYTE state = user->bySpeakState == 2 ? 0 : 2;
  if (user->byAudioState == 0) return;  // no audio: nothing to grant
  // The limit applies to granting alone, so a speaker can still be revoked when all places are
  // taken.
  if (state == 2 && m_pSite->GetSpeakerCount() >= m_pSite->GetMaxSpeakers()) {
    m_pSite->ShowSpeakerLimit();
    return;
  }
  if (!m_pSite->HasConference()) return;
  LOG_DEBUG("hover panel: award speak user=%d state=%d", userId, state);
  m_pSite->AwardSpeak(userId, state);
  // The picture changes at once here, without waiting for the participant's record as the
  // broadcast toggle does.
  SetSpeakCheck(state);
}

// The action follows the participant's record, not the toggle's check. Stopping ignores the limit
// on received videos; starting needs a free place.
void CDlgSpeek::OnBroadcastClicked() {
  if (m_pSite == nullptr || m_wMediaID == 0 || !m_pSite->IsLeaderOrAdmin() || !m_pSite->HasConference())
    return;
  std::shared_ptr<ST_USER_ITEM_DEPT> user = m_pSite->GetUserItem(m_wMediaID & kChannelMask);
  if (!user) return;
  const int channel = m_wMediaID & 7;
  // Channel 3 is tested with bit 0x08; a channel the participant does not have cannot be
  // broadcast.
  if ((user->byChannelMask & (1 << channel)) == 0) return;
  if ((user->byBroadcastMask & (1 << channel)) != 0) {
    m_pSite->BroadcastVideo(m_wMediaID, 0);
  } else if (m_pSite->GetBroadcastVideoCount() < m_pSite->GetMaxRecvVideo()) {
    m_pSite->BroadcastVideo(m_wMediaID, 1);
  }
  // The toggle's picture follows when the participant's record changes.
}

namespace kz::video {

bool ShowHoverPanel(CDlgSpeek* panel, IHoverPanelSite* site, const RECT& tileScreen, WORD mediaId,
                    bool polling, bool padOpen) {
  if (panel == nullptr) return false;
  // A refusal also stops the timer and hides a panel left open from an earlier hover, for example
  // when the tile starts polling.
  if (site == nullptr || mediaId == 0 || polling || padOpen || !site->IsLeaderOrAdmin()) {
    panel->StopLeaveWatch();
    if (panel->isVisible()) panel->ShowDlg(SW_HIDE);
    return false;
  }
  panel->SetMediaID(mediaId);
  panel->SetTileRect(tileScreen);
  if (std::shared_ptr<ST_USER_ITEM_DEPT> user = site->GetUserItem(mediaId & kChannelMask)) {
    panel->SetSpeakCheck(user->bySpeakState == 2 ? 2 : 0);
    // For channel 3 and a broadcast mask of 0x08 the shift leaves 1, so the toggle is checked.
    panel->SetBroadcastCheck((user->byBroadcastMask >> (mediaId & 7)) & 1);
  }
  // The pointer is back on the tile, so a watch started by an earlier leave ends.
  panel->StopLeaveWatch();
  const RECT r = HoverPanelRect(tileScreen, g_fExchangePW, 10);
  panel->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Every mouse move over the tile comes through here; a visible panel is not shown again, and
  // showing does not activate it.
  if (!panel->isVisible()) panel->ShowDlg(SW_SHOWNOACTIVATE);
  return true;
}

namespace {

// Watches one tile's mouse: hover shows the panel, leaving starts its leave
// watch, hiding or deleting the tile hides or deletes it.
class HoverDriver : public QObject {
 public:
  HoverDriver(QWidget* tile, std::function<WORD()> mediaOf, std::function<bool()> pollingOf,
              IHoverPanelSite* site)
      : QObject(tile),
        m_tile(tile),
        m_mediaOf(std::move(mediaOf)),
        m_pollingOf(std::move(pollingOf)),
        m_site(site) {
    setObjectName(QStringLiteral("kzHoverDriver"));
    tile->setMouseTracking(true);
    tile->installEventFilter(this);
  }
  // The panel also has the tile as parent and may be destroyed first; the QPointer is then null
  // and the delete does nothing.
  ~HoverDriver() override { delete m_panel.data(); }
  CDlgSpeek* Panel() const { return m_panel.data(); }

  // Returns false throughout, so the tile still handles its own events.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != m_tile) return false;
    switch (e->type()) {
      case QEvent::Enter:
      case QEvent::MouseMove:
        Update();
        break;
      case QEvent::Leave:
        if (m_panel && m_panel->isVisible()) m_panel->StartLeaveWatch();
        break;
      case QEvent::Hide:
        if (m_panel) m_panel->ShowDlg(SW_HIDE);
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // The tile was laid out anew: the panel, a window of its own, would
        // stay where the tile was (over another tile or panel). The next
        // hover shows it at the new place.
        if (m_panel && m_panel->isVisible()) {
          m_panel->StopLeaveWatch();
          m_panel->ShowDlg(SW_HIDE);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Update() {
    // Without a fixed site the current one is looked up at each hover.
    IHoverPanelSite* site = m_site != nullptr ? m_site : CurrentControlSite();
    const WORD id = m_mediaOf ? m_mediaOf() : 0;
    const bool polling = m_pollingOf && m_pollingOf();
    const bool allowed =
        site != nullptr && id != 0 && !polling && FindCameraPad(m_tile) == nullptr && site->IsLeaderOrAdmin();
    // No panel is made for a tile that may not show one, but an existing panel goes on to
    // ShowHoverPanel, which hides it.
    if (!allowed && !m_panel) return;
    if (!m_panel) m_panel = new CDlgSpeek(m_tile, site);
    ShowHoverPanel(m_panel, site, kz::wnd::GetWindowRect(m_tile), id, polling,
                   FindCameraPad(m_tile) != nullptr);
  }

  QWidget* m_tile;
  std::function<WORD()> m_mediaOf;
  std::function<bool()> m_pollingOf;
  IHoverPanelSite* m_site;
  QPointer<CDlgSpeek> m_panel;
};

// The driver is recognised by its object name alone, so no other direct child of a tile may use
// that name, or the cast would be wrong.
HoverDriver* FindDriver(QWidget* tile) {
  QObject* d = tile != nullptr
                   ? tile->findChild<QObject*>(QStringLiteral("kzHoverDriver"), Qt::FindDirectChildrenOnly)
                   : nullptr;
  return static_cast<HoverDriver*>(d);
}

}  // namespace

void AttachHoverPanel(QWidget* tile, std::function<WORD()> mediaOf, std::function<bool()> pollingOf,
                      IHoverPanelSite* site) {
  if (tile == nullptr || FindDriver(tile) != nullptr) return;
  // The tile owns the driver as its QObject parent, so nobody else deletes it.
  new HoverDriver(tile, std::move(mediaOf), std::move(pollingOf), site);
}

CDlgSpeek* FindHoverPanel(QWidget* tile) {
  HoverDriver* d = FindDriver(tile);
  return d != nullptr ? d->Panel() : nullptr;
}

}  // namespace kz::video
