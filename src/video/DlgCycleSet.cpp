/*
 * Holds the two dialogs of video polling, one for the period and one for the channels that take
 * part, and the factory that makes them by command number. Each is created on its first showing
 * and reused, so ShowForMode and ShowFilter refill it from current data every time. On OK a dialog
 * hides itself and then hands its values to the settings or to the polling cycle, which is fetched
 * through a function at that moment and may be null. The settings dialog then posts the command
 * that starts polling or page turning.
 */
#include "video/DlgCycleSet.h"

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "components/cs/CsRecords.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "ui/ComboBoxXP.h"
#include "ui/ControlStateRules.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "video/VideoCycle.h"

using kz::video::CYCLE_SET_POLLING;

namespace {
int Px(double v) { return kz::ui::ScalePx(v, g_fExchangePW); }
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
constexpr COLORREF CLR_BLACK = RGB(0, 0, 0);
constexpr COLORREF CLR_CANCEL = RGB(136, 136, 136);

void SetButtonImages(CKzPngButton* b, int normal, int hover) {
  b->SetImages(g_ConfigManger.LoadPNG(normal), g_ConfigManger.LoadPNG(hover), g_ConfigManger.LoadPNG(hover), nullptr,
               nullptr, nullptr, nullptr);
}

void CentreOnParent(QWidget* w) {
  const QWidget* parent = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr;
  if (parent == nullptr) return;
  // A top-level dialog is placed in screen coordinates.
  const QRect area = w->isWindow() ? parent->frameGeometry() : parent->rect();
  // For a parent at (100, 100) of 800 by 600 the centre is (499, 399); a dialog of 300 by 150 has
  // its own at (149, 74), so it goes to (350, 325).
  w->move(area.center() - w->rect().center());
}
}  // namespace

// =============================================================================
// Settings
// =============================================================================

CDlgCycleSet::CDlgCycleSet(std::function<kz::video::CVideoCycle*()> cycle, kz::video::PostCommandFn post,
                           std::function<bool()> hasController, QWidget* parent)
    : CDlgCommon(parent), m_cycle(std::move(cycle)), m_post(std::move(post)), m_hasController(std::move(hasController)) {
  m_bSwallowKeys = 1;
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblInterval = new CTransparentStatic(this, IDC_INTERVAL_LABEL);
  m_cmbInterval = new CComboBoxXP(this);
  m_lblCount = new CTransparentStatic(this, IDC_COUNT_LABEL);
  m_cmbCount = new CComboBoxXP(this);
  m_btnFilter = new CKzPngButton(this, IDC_FILTER);
  m_btnOk = new CKzPngButton(this, IDOK);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  connect(m_btnFilter, &QAbstractButton::clicked, this, [this] { OnFilter(); });
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
}

// Does the setup that is the same in both modes. The interval list stays empty here, because its
// entries differ by mode and ShowForMode fills it.
BOOL CDlgCycleSet::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  setWindowTitle(QStringLiteral("轮循设置"));
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblInterval->SetTextColor(CLR_BLACK)->SetLineAlignment(1);
  m_lblCount->SetTextColor(CLR_BLACK)->SetLineAlignment(1);
  for (CComboBoxXP* c : {m_cmbInterval, m_cmbCount}) {
    c->SetListOnly(false, 0);
    c->SetBorderColor(g_clrLine);
  }
  m_cmbInterval->setFont(g_fontDefault);
  m_cmbCount->addItems(kz::video::CycleCountItems());
  // Hidden, yet still in use: ShowForMode selects the stored count in the box and OnOK reads it
  // back, so a polling save keeps the count as it was.
  m_lblCount->hide();
  m_cmbCount->hide();
  SetButtonImages(m_btnClose, 162, 160);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  for (CKzPngButton* b : {m_btnOk, m_btnFilter}) {
    SetButtonImages(b, 178, 176);
    b->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  }
  LayoutControls();
  ReloadTexts();
  return TRUE;
}

void CDlgCycleSet::LayoutControls() {
  resize(Px(300), Px(150));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_btnClose->MoveWindow(Px(274), Px(7), Px(16), Px(16));
  m_lblInterval->setGeometry(Px(20), Px(54), Px(90), Px(24));
  m_cmbInterval->setGeometry(Px(115), Px(52), Px(160), Px(26));
  // This row overlaps the interval box, which spans 52 to 78 before scaling; that does not show as
  // long as the count controls stay hidden.
  m_lblCount->setGeometry(Px(1), Px(70), Px(109), Px(24));
  m_cmbCount->setGeometry(Px(115), Px(70), Px(160), Px(24));
  m_btnOk->MoveWindow(Px(155), Px(106), Px(120), Px(24));
  m_btnFilter->MoveWindow(Px(35), Px(106), Px(70), Px(24));
}

void CDlgCycleSet::ReloadTexts() {
  // Title and OK text depend on the mode, so ShowForMode calls this again after changing m_nMode.
  if (m_nMode == CYCLE_SET_POLLING) {
    m_lblTitle->SetWindowText(GetLangText(3055));
    m_btnOk->SetText(GetLangText(2923));
  } else {
    m_lblTitle->SetWindowText(GetLangText(1417) + GetLangText(913));
    m_btnOk->SetText(GetLangText(2641) + GetLangText(1417));
  }
  m_lblInterval->SetWindowText(GetLangText(787));
  m_lblCount->SetWindowText(GetLangText(3058));
  m_btnFilter->SetText(GetLangText(2776));
}

void CDlgCycleSet::ShowForMode(int mode) {
  if (!IsCreated()) Create(parentWidget());
  m_nMode = mode;
  const bool polling = mode == CYCLE_SET_POLLING;
  m_btnFilter->setVisible(polling);
  ReloadTexts();
  // The entries of the previous showing must go before the new ones are added.
  m_cmbInterval->clear();
  m_cmbInterval->addItems(kz::video::CycleIntervalItems(mode));
  // Each mode has its own stored period: a polling value of 20 selects entry 1, and a page-turn
  // value of 0 also selects entry 1, which is 15s there.
  m_cmbInterval->setCurrentIndex(
      kz::video::CycleIntervalIndex(mode, polling ? g_AppInfo.nCycleInterval : g_AppInfo.bWatchAutoTime));
  // A stored count outside 1 to 17 gives -1, so nothing is selected; OnOK then passes -1 on and
  // the stored count is not touched.
  if (polling) m_cmbCount->setCurrentIndex(kz::video::CycleCountIndex(g_AppInfo.nCycleCount));
  resize(Px(300), Px(150));
  CentreOnParent(this);
  ShowWindow(SW_SHOW);
}

void CDlgCycleSet::OnOK() {
  hide();
  kz::video::CycleChoice choice;
  choice.mode = m_nMode;
  choice.intervalIndex = m_cmbInterval->currentIndex();
  choice.countIndex = m_nMode == CYCLE_SET_POLLING ? m_cmbCount->currentIndex() : -1;
  // Saved before the command is posted, so that the new values are in g_AppInfo by the time it is
  // handled.
  const int periodMs = kz::video::SaveCycleChoice(choice, g_ConfigManger.GetClientIniPath());
  // Only a polling save with an interval chosen gives a period above 0; page-turn mode leaves the
  // cycle's interval alone.
  if (periodMs > 0 && m_cycle) {
    if (kz::video::CVideoCycle* cycle = m_cycle()) cycle->SetCycleInterval(periodMs);
  }
  if (m_post)
    m_post(m_nMode == CYCLE_SET_POLLING ? kz::video::ID_VIDEO_CYCLE_START : kz::video::ID_VIDEO_AUTOPAGE_START);
}

void CDlgCycleSet::OnFilter() {
  // The settings dialog stays open, and without a controller the click does nothing.
  if (m_post && m_hasController && m_hasController()) m_post(kz::video::ID_VIDEO_CYCLE_FILTER);
}

// =============================================================================
// Filter
// =============================================================================

std::vector<CycleFilterItem> CycleFilterRows(WORD userId, const QString& name, BYTE channelMask, BYTE channelCount,
                                             const std::function<bool(WORD)>& inFilter) {
  // One row for each channel whose bit is set, at most eight because the mask is one byte. User
  // 1000 with mask 5 and three channels gives 1000 as "name" and 1002 as "name-3": the media id is
  // the user id plus the channel index, while the caption counts channels from 1 and keeps the
  // gap.
  std::vector<CycleFilterItem> rows;
  for (int c = 0; c < channelCount && c < 8; ++c) {
    if (!(channelMask & (1 << c))) continue;
    const WORD id = static_cast<WORD>(userId + c);
    const QString caption = c == 0 ? name : QStringLiteral("%1-%2").arg(name).arg(c + 1);
    rows.push_back({id, caption, inFilter && inFilter(id)});
  }
  return rows;
}

CDlgCycleFilter::CDlgCycleFilter(XMainFrame* frame, std::function<kz::video::CVideoCycle*()> cycle,
                                 kz::views::SelectUserListFactory makeList, QWidget* parent)
    : CDlgCommon(parent), m_pFrame(frame), m_cycle(std::move(cycle)) {
  m_bSwallowKeys = 1;
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblPrompt = new CTransparentStatic(this, IDC_PROMPT);
  // No factory means no list, which is why the methods below test m_list before using it.
  if (makeList) m_list = makeList(this);
  m_btnSelectAll = new CKzPngButton(this, IDC_SELECT_ALL);
  m_lblSelectAll = new CTransparentStatic(this, IDC_SELECT_ALL_LABEL);
  m_btnOk = new CKzPngButton(this, IDC_OK);
  m_btnCancel = new CKzPngButton(this, IDC_CANCEL);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  connect(m_btnSelectAll, &QAbstractButton::clicked, this, [this] { OnSelectAll(); });
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
  // The list tells after each tick whether every entry is now ticked.
  OnMessage(WM_SELECTUSER_CHANGED, [this](WPARAM all, LPARAM) -> LRESULT {
    // Any non-zero value means true, so it is reduced to 0 or 1 before comparing. The images are
    // reloaded only when the state really changes.
    if ((all != 0 ? 1 : 0) != m_nSelectAll) {
      m_nSelectAll = all != 0 ? 1 : 0;
      ShowSelectAllState();
    }
    return 0;
  });
}

BOOL CDlgCycleFilter::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  setWindowTitle(QStringLiteral("轮循用户筛选"));
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblPrompt->SetAlignLeft()->SetTextColor(CLR_BLACK)->SetLineAlignment(1);
  m_lblSelectAll->SetAlignLeft()->SetTextColor(CLR_BLACK)->SetLineAlignment(1);
  if (m_list != nullptr) m_list->Widget()->setFont(g_fontDefault);
  SetButtonImages(m_btnClose, 162, 160);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  SetButtonImages(m_btnOk, 178, 176);
  m_btnOk->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  SetButtonImages(m_btnCancel, 650, 652);
  m_btnCancel->SetDrawText(1)->SetTextColors(CLR_CANCEL, CLR_CANCEL, CLR_CANCEL, CLR_CANCEL);
  LayoutControls();
  ReloadTexts();
  ShowSelectAllState();
  return TRUE;
}

void CDlgCycleFilter::LayoutControls() {
  resize(Px(330), Px(420));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_btnClose->MoveWindow(Px(302), Px(7), Px(16), Px(16));
  m_lblPrompt->setGeometry(Px(10), Px(40), Px(250), Px(20));
  if (m_list != nullptr) m_list->Widget()->setGeometry(Px(11), Px(66), Px(308), Px(293));
  m_btnSelectAll->MoveWindow(Px(23), Px(385), Px(12), Px(12));
  m_lblSelectAll->setGeometry(Px(38), Px(382), Px(70), Px(20));
  m_btnOk->MoveWindow(Px(143), Px(380), Px(55), Px(24));
  m_btnCancel->MoveWindow(Px(233), Px(380), Px(55), Px(24));
}

void CDlgCycleFilter::ReloadTexts() {
  m_lblTitle->SetWindowText(GetLangText(2776));
  m_lblPrompt->SetWindowText(GetLangText(2779));
  m_lblSelectAll->SetWindowText(GetLangText(2782));
  m_btnOk->SetText(GetLangText(4));
  m_btnCancel->SetText(GetLangText(7));
}

void CDlgCycleFilter::ShowSelectAllState() {
  // A push button acts as the check box here: its image shows the state, and hover and press use
  // the same one.
  SetButtonImages(m_btnSelectAll, m_nSelectAll ? 158 : 192, m_nSelectAll ? 158 : 192);
  m_btnSelectAll->update();
}

void CDlgCycleFilter::ShowFilter() {
  if (!IsCreated()) Create(parentWidget());
  // Comes before the redraw because it works out m_nSelectAll. Refilling at each showing also
  // drops ticks left from a cancelled visit.
  FillUsers();
  ShowSelectAllState();
  resize(Px(330), Px(420));
  CentreOnParent(this);
  ShowWindow(SW_SHOW);
}

void CDlgCycleFilter::FillUsers() {
  if (m_list != nullptr) m_list->RemoveAll();
  kz::video::CVideoCycle* cycle = m_cycle ? m_cycle() : nullptr;
  // Without a cycle no id counts as filtered, so the rows appear unticked.
  auto inFilter = [cycle](WORD id) { return cycle != nullptr && cycle->IsInFilter(id); };
  // Starts as "all ticked", and a single unticked row turns it to 0. Without a list it is 0 from
  // the start.
  int state = m_list != nullptr ? 1 : 0;
  auto add = [&](WORD userId, const QString& name, BYTE mask, BYTE count) {
    if (m_list == nullptr) return;
    for (const CycleFilterItem& row : CycleFilterRows(userId, name, mask, count, inFilter)) {
      m_list->AddUser(row.mediaId, row.caption, row.checked ? 1 : 0);
      if (!row.checked) state = 0;
    }
  };
  // When set, m_userSource replaces the conference's users and gets the same add function, so both
  // ways build their rows alike.
  if (m_userSource) {
    m_userSource(add);
  } else {
    XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
    // An empty conference would otherwise keep the starting 1 and show Select all ticked above an
    // empty list.
    if (conf == nullptr || conf->GetUserCount() < 1) state = 0;
    if (conf != nullptr) {
      conf->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
        if (u != nullptr) add(u->wUserID, QString::fromUtf16(u->szName), u->byChannelMask, u->byChannelCount);
        return true;
      });
    }
  }
  m_nSelectAll = state;
}

void CDlgCycleFilter::OnSelectAll() {
  // Stored before CheckAll, so a change message reporting this same state finds nothing to do.
  m_nSelectAll = m_nSelectAll ? 0 : 1;
  ShowSelectAllState();
  if (m_list != nullptr) m_list->CheckAll(m_nSelectAll);
}

void CDlgCycleFilter::OnOK() {
  hide();
  kz::video::CVideoCycle* cycle = m_cycle ? m_cycle() : nullptr;
  if (cycle == nullptr || m_list == nullptr) return;
  std::vector<WORD> ticked, unticked;
  // Only ids listed in the dialog are added or removed; a filter entry for a user not listed now
  // is left as it is.
  m_list->SplitIdsByCheck(&ticked, &unticked);
  for (WORD id : ticked) cycle->AddToFilter(id);
  for (WORD id : unticked) cycle->RemoveFromFilter(id);
  // The custom filter is on only while Select all is unticked. Otherwise it is turned off, though
  // the ticked ids were still added above.
  cycle->SetCustomFilter(m_nSelectAll == 0 ? 1 : 0);
}

namespace kz::video {

kz::views::ICommandDialog* CreateCycleCommandDialog(unsigned command, XMainFrame* frame, PostCommandFn post,
                                                    kz::views::SelectUserListFactory makeList,
                                                    QWidget* parent) {
  // Looks the cycle up at each call instead of keeping a pointer to it, so frame must outlive the
  // dialog. A cycle of another type comes back as null from the dynamic_cast.
  auto cycle = [frame]() -> CVideoCycle* {
    return frame != nullptr ? dynamic_cast<CVideoCycle*>(frame->GetVideoCycle()) : nullptr;
  };
  switch (command) {
    // Both commands open the same settings dialog; its mode is set not here but by ShowForMode.
    case 32785:
    case 32788:
      // A controller counts as present when the frame has a conference manager.
      return new CDlgCycleSet(cycle, std::move(post), [frame] { return frame != nullptr && frame->GetConfManager(); },
                              parent);
    case ID_VIDEO_CYCLE_FILTER:
      return new CDlgCycleFilter(frame, cycle, std::move(makeList), parent);
    default:
      return nullptr;
  }
}

}  // namespace kz::video
