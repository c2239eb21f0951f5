/*
 * Lets the user pick the desktop or one window and starts or switches the share with that choice.
 * ShowDlg starts a listing on a second thread; its answer returns as a message and fills the rows,
 * which run in step with the records in m_list. Clicks change the radios, the records' ticks and
 * m_pSelWindow. OnBtnOK asks first if a share is running, then ContinueOK passes the choice on.
 * The dialog reaches its surroundings through optional m_host callbacks, each tested before its
 * call.
 */
#include "chat_share/DlgShareSet.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <cstring>
#include <system_error>
#include <thread>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::screenshare;

namespace {
// Layout lengths lose their fraction: at a factor of 1.5, S(17) is 25.
int S(double v) {
  return static_cast<int>(v * g_fExchangePW);
}
constexpr int kPopOk = 0;
constexpr int kPopOkCancel = 1;
// The window listing's answer: wParam its turn, the windows as payload.
constexpr UINT kWindowsListedMsg = WM_USER + 0x160;
}  // namespace

CDlgScreenShareSet::CDlgScreenShareSet(QWidget* owner, CShareSetHost host)
    : CDlgCommon(owner), m_host(std::move(host)) {
  // Owned by the meeting window (the dialog base makes it that window's
  // dialog): the window list leaves owned windows out, so the set-up is not
  // offered in its own list.
  m_bSwallowKeys = 1;
  OnMessage(kWindowsListedMsg, [this](WPARAM turn, LPARAM, std::any& payload) -> LRESULT {
    // An answer from an earlier listing is dropped. m_bListing stays set then, because the newer
    // listing is still on its way.
    if (static_cast<unsigned>(turn) != m_listTurn) return 0;
    m_bListing = false;
    // The pointer form of any_cast gives null for a payload of another type instead of throwing.
    if (auto* all = std::any_cast<std::vector<X11WindowInfo>>(&payload)) FillWindowList(*all);
    return 0;
  });
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblTitle->SetAlignLeft()->SetLineAlignment(1);
  m_lblTitle->SetTextColor(RGB(255, 255, 255));
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  m_btnClose->LoadImages(162, 162, 160);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  // These buttons are not grouped, so OnShareDesktop and OnShareProgram each set both of them.
  auto radio = [this](int id) {
    auto* b = new CKzPngButton(this, id);
    b->LoadImages(194, 194, 194, 194, 182, 182, 182);
    return b;
  };
  m_radDesktop = radio(IDC_DESKTOP);
  m_radProgram = radio(IDC_PROGRAM);
  auto label = [this](int id, COLORREF color) {
    auto* l = new CTransparentStatic(this, id);
    l->SetAlignLeft()->SetLineAlignment(1);
    l->SetTextColor(color);
    return l;
  };
  m_lblDesktop = label(IDC_DESKTOP_LABEL, RGB(0, 0, 0));
  m_lblProgram = label(IDC_PROGRAM_LABEL, RGB(0, 0, 0));
  m_lblListHint = label(IDC_LIST_HINT, RGB(0x99, 0x99, 0x99));
  m_lblDynamic = label(IDC_DYNAMIC_LABEL, RGB(0, 0, 0));
  m_lblDynamicHint = label(IDC_DYNAMIC_HINT, RGB(0x99, 0x99, 0x99));
  m_lblDynamicHint->SetLineAlignment(0);
  m_lstWindows = new QListWidget(this);
  m_lstWindows->setFont(g_fontDefault);
  m_lstWindows->setObjectName(QStringLiteral("windowList"));
  m_chkDynamic = new CKzPngButton(this, IDC_DYNAMIC);
  m_chkDynamic->LoadImages(192, 192, 192, 192, 158, 158, 158);
  m_btnOk = new CKzPngButton(this, IDC_OK);
  m_btnOk->LoadImages(178, 178, 176);
  m_btnOk->SetDrawText(1);
  m_btnOk->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  m_radDesktop->SetChecked(1);
  // Closing only hides the dialog, so the share mode is still there for the next ShowDlg.
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_radDesktop, &QAbstractButton::clicked, this, [this] { OnShareDesktop(); });
  connect(m_radProgram, &QAbstractButton::clicked, this, [this] { OnShareProgram(); });
  connect(m_chkDynamic, &QAbstractButton::clicked, this, [this] { OnDynamicDemo(); });
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnBtnOK(); });
  connect(m_lstWindows, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { OnWindowListSelChange(m_lstWindows->row(item)); });
  ReloadTexts();
}

CDlgScreenShareSet::~CDlgScreenShareSet() { ClearWindowList(); }

BOOL CDlgScreenShareSet::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  PlaceOnOwner();
  LayoutControls();
  return TRUE;
}

// Also called by ShowDlg, so each showing uses the current scale and the owner's current position.
void CDlgScreenShareSet::PlaceOnOwner() {
  resize(S(386), S(468));
  CenterOnOwner();
}

// Positions are design units inside the 386 by 468 area set in PlaceOnOwner; a change there needs
// a matching one here.
void CDlgScreenShareSet::LayoutControls() {
  m_lblTitle->setGeometry(S(12), S(7), S(220), S(17));
  m_btnClose->MoveWindow(S(348), S(7), S(16), S(16));
  m_radDesktop->MoveWindow(S(30), S(60), S(12), S(12));
  m_lblDesktop->setGeometry(S(50), S(56), S(106), S(20));
  m_radProgram->MoveWindow(S(30), S(99), S(12), S(12));
  m_lblProgram->setGeometry(S(50), S(95), S(196), S(20));
  m_lstWindows->setGeometry(S(30), S(130), S(326), S(200));
  m_lblListHint->setGeometry(S(30), S(335), S(336), S(18));
  m_chkDynamic->MoveWindow(S(30), S(368), S(12), S(12));
  m_lblDynamic->setGeometry(S(50), S(364), S(156), S(20));
  m_lblDynamicHint->setGeometry(S(50), S(384), S(306), S(36));
  m_btnOk->MoveWindow(S(282), S(418), S(74), S(24));
}

void CDlgScreenShareSet::ReloadTexts() {
  m_lblTitle->SetWindowText(GetLangText(2275));
  m_lblProgram->SetWindowText(GetLangText(2284));
  m_lblDesktop->SetWindowText(GetLangText(2278));
  m_lblListHint->SetWindowText(GetLangText(3022));
  m_lblDynamic->SetWindowText(GetLangText(2287));
  m_lblDynamicHint->SetWindowText(GetLangText(2599));
  m_btnOk->SetText(GetLangText(1054));
}

// OK stays usable while one mode is allowed, even if the other is the one checked. ContinueOK
// therefore tests the checked radio again.
void CDlgScreenShareSet::EnableShareModes(bool desktop, bool program) {
  m_radDesktop->Enable(desktop);
  m_radProgram->Enable(program);
  m_btnOk->Enable(desktop || program);
}

void CDlgScreenShareSet::ShowDlg() {
  // The dialog is created on first use; later calls only place, show and refill it.
  if (!IsCreated()) Create(parentWidget());
  PlaceOnOwner();
  show();
  raise();
  // Refilling drops the earlier window choice, so a kept program mode still needs a new tick
  // before OK.
  RefillWindowList();
  m_radDesktop->SetChecked(m_nShareMode == kShareModeDesktop ? 1 : 0);
  m_radProgram->SetChecked(m_nShareMode == kShareModeDesktop ? 0 : 1);
  // Restores the last confirmed value; a tick changed without OK is lost here.
  m_chkDynamic->SetChecked(m_bDynamicDemo);
}

// ---------------------------------------------------------------------------
// The window list
// ---------------------------------------------------------------------------

void CDlgScreenShareSet::ClearWindowList() {
  // Rows, records and selection must go together: m_pSelWindow points into m_list and would dangle
  // if it outlived the records.
  if (m_lstWindows != nullptr) m_lstWindows->clear();
  m_list.clear();
  m_pSelWindow = nullptr;
}

void CDlgScreenShareSet::RefillWindowList() {
  ClearWindowList();
  auto enumerate = m_host.enumerate ? m_host.enumerate : std::function(EnumerateX11Windows);
  // Each request gets a new number. If the dialog is reopened while turn 3 is still listing, turn
  // 4 becomes current and the answer of 3 is ignored.
  const unsigned turn = ++m_listTurn;
  m_bListing = true;
  // The answer goes by the dialog's handle, which is dropped once it is gone.
  const HWND32 self = GetSafeHwnd();
  try {
    // The thread owns copies of all it uses and touches no member, so it may outlive the dialog.
    std::thread([enumerate = std::move(enumerate), self, turn] {
      kz::PostMessage(self, kWindowsListedMsg, turn, 0, enumerate());
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be started, so no answer will come; the list stays empty.
    m_bListing = false;
  }
}

// Runs in the message handler, not in the listing thread, and so may touch widgets. It clears
// again because rows and records must be built from the same listing.
void CDlgScreenShareSet::FillWindowList(const std::vector<X11WindowInfo>& all) {
  ClearWindowList();
  const HWND32 main = m_host.mainWindow ? m_host.mainWindow() : 0;
  for (const X11WindowInfo& w : FilterShareWindows(all, main)) {
    auto rec = std::make_unique<ST_SHARE_WINDOW>();
    rec->dwProcessId = w.processId;
    rec->hTargetWnd = w.window;
    // Cut to 509 UTF-16 units to fit the record. The copy below adds no terminator, so szTitle
    // must start out zeroed for fromUtf16 to find its end.
    const QString title = w.title.left(509);
    std::memcpy(rec->szTitle, title.utf16(), static_cast<size_t>(title.size()) * sizeof(char16_t));
    auto* item = new QListWidgetItem(QString::fromUtf16(rec->szTitle), m_lstWindows);
    // ItemIsUserCheckable is left out, so a click on the box does not toggle it by itself; ticks
    // change through SyncListChecks.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    LOG_DEBUG("share set-up row %d: window 0x%x of process %u", m_lstWindows->count() - 1, w.window,
              w.processId);
    // The list holds pointers, so a record keeps its address when the vector grows and
    // m_pSelWindow can point at it.
    m_list.push_back(std::move(rec));
  }
  LOG_DEBUG("share set-up list filled: %d windows", m_lstWindows->count());
}

// The records hold the true state and the rows only mirror it, so change bChecked first and then
// call this.
void CDlgScreenShareSet::SyncListChecks() {
  for (int i = 0; i < m_lstWindows->count() && i < static_cast<int>(m_list.size()); ++i)
    m_lstWindows->item(i)->setCheckState(m_list[static_cast<size_t>(i)]->bChecked ? Qt::Checked : Qt::Unchecked);
}

// Null for keep unticks every record; the rows are brought into line in either case.
void CDlgScreenShareSet::UncheckOtherWindows(const ST_SHARE_WINDOW* keep) {
  for (auto& rec : m_list) {
    if (rec.get() != keep) rec->bChecked = 0;
  }
  SyncListChecks();
}

// Going back to the desktop forgets the ticked window. Both the radio and the mode are tested, so
// a checked radio with another mode still goes through.
void CDlgScreenShareSet::OnShareDesktop() {
  if (m_radDesktop->GetChecked() && m_nShareMode == kShareModeDesktop) return;
  m_radDesktop->SetChecked(1);
  m_radProgram->SetChecked(0);
  UncheckOtherWindows(nullptr);
  m_pSelWindow = nullptr;
  m_nShareMode = kShareModeDesktop;
}

// Leaves the ticks alone, because OnWindowListSelChange calls it right after ticking a row.
void CDlgScreenShareSet::OnShareProgram() {
  if (m_radProgram->GetChecked()) return;
  m_radProgram->SetChecked(1);
  m_radDesktop->SetChecked(0);
  m_nShareMode = kShareModeProgram;
}

// Changes the button only; m_bDynamicDemo takes the value over in ContinueOK.
void CDlgScreenShareSet::OnDynamicDemo() { m_chkDynamic->SetChecked(m_chkDynamic->GetChecked() ? 0 : 1); }

void CDlgScreenShareSet::OnWindowListSelChange(int index) {
  if (index < 0 || index >= static_cast<int>(m_list.size())) return;
  ST_SHARE_WINDOW* rec = m_list[static_cast<size_t>(index)].get();
  // A click on a ticked row unticks it and leaves program mode on without a choice, which
  // ContinueOK answers with a message.
  if (rec->bChecked) {
    rec->bChecked = 0;
    if (m_pSelWindow == rec) m_pSelWindow = nullptr;
    SyncListChecks();
    return;
  }
  // Set before UncheckOtherWindows, whose sync then shows this tick together with the cleared
  // ones.
  rec->bChecked = 1;
  m_pSelWindow = rec;
  UncheckOtherWindows(rec);
  OnShareProgram();
}

// ---------------------------------------------------------------------------
// OK
// ---------------------------------------------------------------------------

void CDlgScreenShareSet::OnBtnOK() {
  // Without a status source the share counts as not running, and without popMsg a running one is
  // switched unasked.
  const int status = m_host.screenStatus ? m_host.screenStatus() : 0;
  if (status == 1 && m_host.popMsg) {
    // Switching a running share is asked first; the answer continues here.
    QPointer<CDlgScreenShareSet> self(this);
    // The answer can arrive after this method has returned, hence the guarded pointer: once the
    // dialog is deleted, self is null and nothing runs.
    m_host.popMsg(GetLangText(5432), kPopOkCancel, [self](int answer) {
      if (self && answer == IDOK) self->ContinueOK();
    });
    return;
  }
  ContinueOK();
}

void CDlgScreenShareSet::ContinueOK() {
  // Read again rather than passed in, since the share may have ended while the question was open.
  const int status = m_host.screenStatus ? m_host.screenStatus() : 0;
  if (m_host.hideMediaControl) m_host.hideMediaControl();
  m_bShareSelf = 0;
  if (m_radDesktop->GetChecked()) {
    if (!m_radDesktop->isEnabled()) return;  // the room does not allow it
    m_nShareMode = kShareModeDesktop;
    if (m_host.hideBarsForScreenShare) m_host.hideBarsForScreenShare();
    if (kz::views::IJVScreenBoard* board = m_host.screenBoard ? m_host.screenBoard() : nullptr)
      board->SetTarget(0, m_host.nearestMonitor ? m_host.nearestMonitor() : 0);
  } else {
    if (!m_radProgram->isEnabled()) return;
    const HWND32 main = m_host.mainWindow ? m_host.mainWindow() : 0;
    // The early returns in this branch leave the dialog open, so the user can still tick a window.
    if (m_pSelWindow != nullptr && m_pSelWindow->bChecked) {
      // The own main window is known by its handle, not by a title anybody could copy.
      if (main != 0 && m_pSelWindow->hTargetWnd == main) {
        m_bShareSelf = 1;
        if (status == 1) return;
      }
    } else {
      if (m_host.popMsg) m_host.popMsg(GetLangText(2332), kPopOk, nullptr);
      return;
    }
    // Sharing the own main window keeps its bars in place.
    if (!m_bShareSelf && m_host.hideBarsForScreenShare) m_host.hideBarsForScreenShare();
    m_nShareMode = kShareModeProgram;
  }
  m_bDynamicDemo = m_chkDynamic->GetChecked();
  // The dynamic option doubles the rate passed to SetShareMode from 5 to 10.
  m_nFrameRate = m_bDynamicDemo ? 10 : 5;
  // Without a share object the choice is still stored and the dialog closes, but nothing is sent.
  if (IJVScreenShare* share = m_host.shareApi ? m_host.shareApi() : nullptr) {
    const int switchNow = status == 1 ? 1 : 0;
    const int monitor = m_host.nearestMonitor ? m_host.nearestMonitor() : 0;
    // Mode, rate and monitor go first, then the windows, and StartSend last, so sending begins
    // with a complete choice.
    share->SetShareMode(m_nShareMode, m_nShareOption, m_nFrameRate, monitor, switchNow);
    if (m_nShareMode == kShareModeProgram && m_pSelWindow != nullptr && m_pSelWindow->bChecked) {
      share->AddShareWindow(m_pSelWindow->dwProcessId, m_pSelWindow->hTargetWnd);
      if (kz::views::IJVScreenBoard* board = m_host.screenBoard ? m_host.screenBoard() : nullptr)
        board->SetTarget(m_pSelWindow->hTargetWnd, monitor);
      const HWND32 main = m_host.mainWindow ? m_host.mainWindow() : 0;
      // The program's own main window is added beside the chosen one. When it is itself the choice
      // it was added above, and the test avoids a second entry.
      if (!m_bShareSelf && main != 0) share->AddShareWindow(static_cast<DWORD>(QCoreApplication::applicationPid()), main);
    }
    // A running share learns of the change through switchNow and gets no second StartSend.
    if (!switchNow) {
      share->StartSend(0);
    } else {
      if (m_bShareSelf) {
        if (m_host.showMainWindow) m_host.showMainWindow();
      } else if (m_host.hideMainWindowAndOverlays) {
        m_host.hideMainWindowAndOverlays();
      }
      if (m_host.refreshFullDock) m_host.refreshFullDock();
    }
  }
  // Only a desktop share hides the user list, and only if the host reports it visible.
  if (m_nShareMode == kShareModeDesktop && m_host.isUserListVisible && m_host.isUserListVisible() &&
      m_host.hideUserList)
    m_host.hideUserList();
  hide();
}
