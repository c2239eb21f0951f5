/*
 * Moves a small tab and the full-screen bar above it between a folded and an expanded position. An
 * icon click jumps straight to OnExpand or OnCollapse. The mouse route goes through timers: the
 * hot-zone test starts a slide down, the fold test a slide up, and each slide tick applies one
 * precomputed step to both windows. A finished slide posts the matching command, so both routes
 * end in the same two methods, which set the final places. m_nState picks the icon drawn, while
 * m_bDown blocks a new slide down until OnCollapse clears it.
 */
#include "platform/widgets/Compositing.h"
#include "roomctl/DlgExpand.h"

#include <QCursor>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "roomctl/DlgFullDockX.h"
#include "roomctl/DlgPopMenus.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/ButtonCheck.h"
#include "ui/ControlStateRules.h"
#include "ui/UiMessages.h"

using namespace kz::roomctl;

CDlgExpand::CDlgExpand(QWidget* parent, CRoomCtlHost* host, CDlgFullDockX* bar)
    : CKZDialogEx(parent), m_host(host), m_pBar(bar) {
  m_btnExpand = new CButtonCheck(this, IDC_EXPAND);
  m_btnCollapse = new CButtonCheck(this, IDC_COLLAPSE);
  // Starting captions only: DrawItems replaces the current icon's text with the one for the
  // language in use.
  m_btnExpand->setText(QStringLiteral("展开图标"));
  m_btnCollapse->setText(QStringLiteral("收起图标"));
  connect(m_btnExpand, &QAbstractButton::clicked, this, [this] { OnExpand(); });
  connect(m_btnCollapse, &QAbstractButton::clicked, this, [this] { OnCollapse(); });
  // Receives the command that SlideStepOnce posts when a slide has run out; other ids are ignored.
  OnMessage(kCommandMessage, [this](WPARAM w, LPARAM) -> LRESULT {
    const int id = LOWORD(static_cast<std::uintptr_t>(w));
    if (id == IDC_EXPAND) OnExpand();
    if (id == IDC_COLLAPSE) OnCollapse();
    return 0;
  });
  SetBkImage(1102, false);
  if (m_pBar != nullptr) m_pBar->SetPullTab(this);
  // The sharer's control, not part of the desktop he shares.
  kz::wnd::KeepOutOfScreenGrabs(this);
}

CDlgExpand::~CDlgExpand() {
  QuitThread();
  // Clears the bar's pointer only if it still names this tab, so a tab registered later stays
  // registered.
  if (m_pBar != nullptr && m_pBar->PullTab() == this) m_pBar->SetPullTab(nullptr);
}

BOOL CDlgExpand::OnInitDialog() {
  CKZDialogEx::OnInitDialog();
  // Both icons share one rectangle, since only one of them is shown at a time.
  const QRect icon((ScalePx(kTabWidth) - ScalePx(44)) / 2, ScalePx(7), ScalePx(44), ScalePx(28));
  m_btnExpand->setGeometry(icon);
  m_btnCollapse->setGeometry(icon);
  m_btnExpand->show();
  m_btnCollapse->hide();
  SetTopMost(true);
  resize(ScalePx(kTabWidth), ScalePx(kTabHeight));
  DrawLayered(true, 255);
  return TRUE;
}

CButtonCheck* CDlgExpand::Icon(int ctrlId) const {
  return ctrlId == IDC_EXPAND ? m_btnExpand : (ctrlId == IDC_COLLAPSE ? m_btnCollapse : nullptr);
}

QRect CDlgExpand::CollapseIconScreenRect() const {
  return ScreenRectOf(m_btnCollapse);
}

QRect CDlgExpand::WorkArea() const {
  return m_host->workArea ? m_host->workArea() : WorkAreaOf(this);
}

void CDlgExpand::DrawItems(bool) {
  if (m_memImage.isNull()) return;
  CButtonCheck* b = m_nState == 1 ? m_btnExpand : m_btnCollapse;
  const UINT id = m_nState == 1 ? 1098 : 1100;
  b->setText(GetLangText(m_nState == 1 ? 3283 : 3286));
  const QImage* base = g_ConfigManger.LoadPNG(id);
  const QImage* img = g_ConfigManger.LoadScaledPNG(id);
  if (base == nullptr || img == nullptr) return;
  QPainter p(&m_memImage);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The unscaled image sets the size, at half its pixels times the scale: 88 pixels wide at scale
  // 1 gives 44. Fractions are cut off.
  const int w = static_cast<int>(base->width() / 2.0 * kz::ui::SafeScale(g_fExchangePW)),
            h = static_cast<int>(base->height() / 2.0 * kz::ui::SafeScale(g_fExchangePW));
  const QRect r = b->geometry();
  p.drawImage(QRect(r.x() + (r.width() - w) / 2, ScalePx(5), w, h), *img);
}

void CDlgExpand::ShowIfFullScreen(int showCmd) {
  const bool show = showCmd == SW_SHOW || showCmd == SW_SHOWNOACTIVATE;
  // Only showing is conditional; a hide request passes in every state.
  if (show && (m_pBar == nullptr || !m_pBar->InFullScreenState())) return;
  ShowDlg(showCmd);
}

void CDlgExpand::showEvent(QShowEvent* e) {
  CKZDialogEx::showEvent(e);
  // The bar hides this tab too when the full-screen state ends.
  if (m_pBar != nullptr) m_pBar->WatchFullScreenEnd();
}

void CDlgExpand::OnExpand() {
  m_bDown = 1;
  // Set before the redraw, because DrawItems chooses icon and caption by it.
  m_nState = 2;
  const QRect r = PullTabRect(WorkArea(), true, g_fExchangePW);
  MoveWindow(r.x(), r.y(), r.width(), r.height());
  DrawLayered(true, 255);
  m_btnExpand->hide();
  m_btnCollapse->show();
  if (m_pBar != nullptr) {
    if (Ask(m_host->screenStatus) == 1)
      m_pBar->ShowDockBarAlways();
    else
      m_pBar->ShowDockBar();
    m_pBar->RefreshState();
  }
  // FoldTest leaves this timer running while the mouse is on the bar or a pop-up is open, so the
  // test repeats until the bar may fold.
  SetTimer(TIMER_EXPAND_FOLD, 10000);
  // The bar and its tab come and go under the mouse: the keys stay where the
  // user types (a text note, the chat).
  if (m_pBar != nullptr && m_pBar->InFullScreenState()) m_pBar->ShowDlg(SW_SHOWNOACTIVATE);
}

void CDlgExpand::OnCollapse() {
  m_nState = 1;
  const QRect r = PullTabRect(WorkArea(), false, g_fExchangePW);
  MoveWindow(r.x(), r.y(), r.width(), r.height());
  DrawLayered(true, 255);
  m_btnCollapse->hide();
  m_btnExpand->show();
  if (m_pBar != nullptr) m_pBar->ShowDlg(SW_HIDE);
  // From here HotZoneTest can open the bar again; it needs this flag cleared and the bar hidden.
  m_bDown = 0;
  ShowIfFullScreen(SW_SHOWNOACTIVATE);
}

void CDlgExpand::ShowPullTab() {
  m_bDown = 1;
  if (!Ask(m_host->isMainMinimized)) {
    if (m_pBar != nullptr) {
      m_pBar->ShowDockBar();
      m_pBar->RefreshState();
    }
    m_btnExpand->hide();
    m_btnCollapse->show();
    const QRect r = PullTabRect(WorkArea(), true, g_fExchangePW);
    MoveWindow(r.x(), r.y(), r.width(), r.height());
    ShowIfFullScreen(SW_SHOWNOACTIVATE);
    // Folds sooner than after OnExpand: the first test comes after 2 seconds, not 10.
    SetTimer(TIMER_EXPAND_FOLD, 2000);
    m_nState = 2;
    SetTimer(TIMER_EXPAND_HOTZONE, 1000);
    DrawLayered(true, 255);
  } else if (Ask(m_host->screenStatus) != 1) {
    ShowIfFullScreen(SW_HIDE);
  }
}

void CDlgExpand::HotZoneTest() {
  if (m_bDown || (m_pBar != nullptr && m_pBar->isVisible())) return;
  if (InPullHotZone(QCursor::pos(), WorkArea(), g_fExchangePW)) StartSlideDown();
}

void CDlgExpand::StartSlideDown() {
  KillTimer(TIMER_EXPAND_FOLD);
  if (m_pBar == nullptr || m_pBar->isVisible() || !isVisible() || m_bDown) return;
  // Set when the slide starts, not when it ends, so the next hot-zone tick cannot start it again.
  m_bDown = 1;
  m_steps = SlideDownSteps(WorkArea(), g_fExchangePW);
  m_nStep = 0;
  m_slide = Slide::Down;
  SetTimer(TIMER_EXPAND_SLIDE, 5);
}

void CDlgExpand::FoldTest() {
  if (m_pBar == nullptr) return;
  for (CKZDialogEx* pop : {static_cast<CKZDialogEx*>(m_pBar->PopMore()), static_cast<CKZDialogEx*>(m_pBar->PopShare())})
    if (pop != nullptr && pop->isVisible()) return;
  QRect bar = m_pBar->frameGeometry();
  // Stretches the area up to screen row 0, so a mouse above the bar still counts as on it: a bar
  // at rows 10 to 59 is tested as 0 to 59.
  bar.setTop(0);
  if (bar.contains(QCursor::pos())) return;
  KillTimer(TIMER_EXPAND_FOLD);
  StartSlideUp();
}

void CDlgExpand::StartSlideUp() {
  // A slide up with the bar already hidden does nothing.
  if (m_pBar == nullptr || !m_pBar->isVisible() || m_slide != Slide::None) return;
  m_steps = SlideUpSteps(WorkArea(), g_fExchangePW);
  m_nStep = 0;
  m_slide = Slide::Up;
  SetTimer(TIMER_EXPAND_SLIDE, 7);
}

void CDlgExpand::SlideStepOnce() {
  if (m_slide == Slide::None || m_pBar == nullptr) return;
  // The end is noticed one tick after the last step: with 3 steps, ticks 1 to 3 move the windows
  // and tick 4 finishes. An empty list finishes on the first tick.
  if (m_nStep >= m_steps.size()) {
    const bool down = m_slide == Slide::Down;
    KillTimer(TIMER_EXPAND_SLIDE);
    m_slide = Slide::None;
    // Posted rather than called, so the command runs after this timer handler has returned and
    // with the slide already marked as over.
    PostMessage(kCommandMessage, down ? IDC_EXPAND : IDC_COLLAPSE, 0);
    return;
  }
  const kz::roomctl::SlideStep st = m_steps[m_nStep++];
  move(x(), st.tabTop);
  m_pBar->move(m_pBar->x(), st.barTop);
  // The bar is shown only after its first move, so it appears at the slide's start and not at its
  // old place.
  if (m_slide == Slide::Down && !m_pBar->isVisible()) m_pBar->ShowIfFullScreen(SW_SHOWNOACTIVATE);
}

void CDlgExpand::QuitThread() {
  KillTimer(TIMER_EXPAND_SLIDE);
  // The windows stay where the last step left them; the next slide replaces the step list and
  // restarts the index.
  m_slide = Slide::None;
}

void CDlgExpand::OnTimer(UINT id) {
  switch (id) {
    case TIMER_EXPAND_FOLD:
      FoldTest();
      break;
    case TIMER_EXPAND_HOTZONE:
      HotZoneTest();
      break;
    case TIMER_EXPAND_SLIDE:
      SlideStepOnce();
      break;
    default:
      break;
  }
  CKZDialogEx::OnTimer(id);
}
