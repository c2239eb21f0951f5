/*
 * Dials one IPv4 address at a time into the meeting and keeps the dialled addresses in a list that
 * is also the working copy of the history file. The call button works as a switch: m_bCalling
 * decides whether a click starts a call or hangs up. A started call is watched by a one-second
 * timer until the participant appears or the polls run out, and each way out goes through EndCall,
 * which frees the dialog for the next address. Row 0 of the list is a heading row made of ordinary
 * text, so records start at row 1, newest first.
 */
#include "participants/DlgCallH323.h"

#include <QDateTime>
#include <QMenu>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/Ipv4Address.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "participants/ChairBox.h"
#include "participants/ChairRules.h"
#include "platform/core/Log.h"
#include "ui/ControlStateRules.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/ListCtrlCl.h"
#include "ui/TransparentStatic.h"
#include "ui/WQMenu.h"

using namespace kz::participants;

namespace {
int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
constexpr COLORREF CLR_HIDE = RGB(0x88, 0x88, 0x88);
}  // namespace

// Only the child controls and signals are set up here; images, texts and geometry follow in
// OnInitDialog, when the window is created.
CDlgCallH323::CDlgCallH323(XMainFrame* frame, QWidget* parent) : CDlgCommon(parent), m_pFrame(frame) {
  m_bSwallowKeys = 1;
  m_lblTitle = new CTransparentStatic(this, 1016);
  m_btnClose = new CKzPngButton(this, 1029);
  m_btnMin = new CKzPngButton(this, 1039);
  m_edit = new CEditXP(this, 1228);
  m_btnCall = new CKzPngButton(this, 1229);
  m_btnHide = new CKzPngButton(this, 1230);
  m_list = new CListCtrlCl(this);
  m_strHistory = g_ConfigManger.GetDataSaveDir() + QStringLiteral("H323Record.ini");
  connect(m_btnCall, &QAbstractButton::clicked, this, [this] { OnCall(); });
  // Closing only hides the window: the call state and the list stay as they are for the next show.
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_btnHide, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_list, &CListCtrlCl::ItemClicked, this, [this](int row) { OnListClick(row); });
  connect(m_list, &CListCtrlCl::ItemRightClicked, this, [this](int row, const QPoint& at) {
    if (row <= 0 || m_pMenu == nullptr || m_pMenu->GetSafeHmenu() == nullptr) return;
    // The row is selected before the menu opens because OnDeleteRecord takes the first selected
    // item, not the row that was clicked.
    m_list->SetItemSelected(row, true);
    m_pMenu->GetSafeHmenu()->popup(at);  // no nested loop: the choice comes back as a signal
  });
}

CDlgCallH323::~CDlgCallH323() {
  // The menu is created without a parent, so no Qt object tree deletes it.
  delete m_pMenu;
}

void CDlgCallH323::SetHistoryPath(const QString& path) {
  m_strHistory = path;
  // Before creation only the path is stored, and OnInitDialog loads from it. Afterwards the old
  // records are removed down to the heading row, or the new file's rows would be added to them.
  if (IsCreated()) {
    while (m_list->GetItemCount() > 1) m_list->DeleteItem(1);
    LoadHistory();
  }
}

QString CDlgCallH323::CallCaption() const {
  return m_strCaption;
}

BOOL CDlgCallH323::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  const QImage* minImg = g_fExchangePW > 1.1 ? g_ConfigManger.LoadScaledPNG(172) : g_ConfigManger.LoadPNG(172);
  m_btnMin->SetImages(minImg, g_ConfigManger.LoadPNG(170), g_ConfigManger.LoadPNG(170), nullptr, nullptr, nullptr,
                      nullptr);
  m_btnMin->hide();
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_edit->SetBorderColor(g_clrLine);
  m_edit->setFont(g_fontDefault);
  m_btnCall->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                       nullptr, nullptr, nullptr, nullptr);
  m_btnCall->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  m_btnHide->SetImages(g_ConfigManger.LoadPNG(650), g_ConfigManger.LoadPNG(652), g_ConfigManger.LoadPNG(652),
                       nullptr, nullptr, nullptr, nullptr);
  m_btnHide->SetDrawText(1)->SetTextColors(CLR_HIDE, CLR_HIDE, CLR_HIDE, CLR_HIDE);
  m_list->setFont(g_fontDefault);
  m_list->SetRowHeight(Px(20));
  m_list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list->InsertColumn(0, GetLangText(655), LVCFMT_CENTER, Px(128));
  m_list->InsertColumn(1, GetLangText(2743), LVCFMT_CENTER, Px(160));
  m_list->InsertColumn(2, GetLangText(661), LVCFMT_CENTER, Px(183));
  m_list->SetHeaderBKColor(255, 255, 255, 0);
  m_list->SetHeaderFontSize(Px(13), 0);
  m_list->SetBkColor(CLR_WHITE);
  // Must come before LoadHistory, which inserts its first record at row 1.
  InsertHeaderRow();
  BuildMenu();
  ReloadTexts();
  resize(Px(542), Px(531));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_btnClose->MoveWindow(Px(518), Px(7), Px(16), Px(16));
  m_btnMin->MoveWindow(Px(483), Px(7), Px(16), Px(16));
  m_edit->setGeometry(Px(37), Px(60), Px(274), Px(31));
  m_btnCall->MoveWindow(Px(355), Px(64), Px(60), Px(24));
  m_btnHide->MoveWindow(Px(430), Px(64), Px(60), Px(24));
  m_list->setGeometry(Px(37), Px(117), Px(471), Px(382));
  LoadHistory();
  return TRUE;
}

void CDlgCallH323::InsertHeaderRow() {
  m_list->InsertItem(0, GetLangText(2740));
  m_list->SetItemText(0, 1, GetLangText(2743));
  m_list->SetItemText(0, 2, GetLangText(1000));
}

void CDlgCallH323::BuildMenu() {
  // The menu is rebuilt as a whole to take the texts of the current language; the first time the
  // pointer is null and the delete does nothing.
  delete m_pMenu;
  m_pMenu = new WQMenu();
  m_pMenu->CreatePopupMenu();
  m_pMenu->AppendMenu(MF_STRING, ID_DELETE_RECORD, GetLangText(2755));
  m_pMenu->AppendMenu(MF_STRING, ID_CLEAR_RECORDS, GetLangText(2758));
  if (QMenu* menu = m_pMenu->GetSafeHmenu()) {
    connect(menu, &QMenu::triggered, this, [this, menu](QAction* a) {
      // The signal delivers an action, not a command id, so the action's position in the menu is
      // used to look the id up.
      const UINT id = m_pMenu->GetMenuItemID(static_cast<int>(menu->actions().indexOf(a)));
      if (id == ID_DELETE_RECORD) OnDeleteRecord();
      if (id == ID_CLEAR_RECORDS) OnClearRecords();
    });
  }
}

void CDlgCallH323::ReloadTexts() {
  setWindowTitle(GetLangText(2752));
  m_lblTitle->SetWindowText(GetLangText(2752));
  // The caption follows the call's state, also after a language change.
  m_strCaption = GetLangText(m_bCalling ? LANG_ID(2764) : LANG_ID(2761));
  m_btnCall->SetText(m_strCaption);
  m_btnHide->SetText(GetLangText(16));
  if (IsCreated()) {
    BuildMenu();
    m_list->DeleteItem(0);
    InsertHeaderRow();
  }
}

void CDlgCallH323::ShowOnMainMonitor() {
  if (!IsCreated()) Create(parentWidget());
  ShowWindow(SW_SHOW);
  SetTopMost(true);
  RECT work{};
  const QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  // The monitor is chosen by the parent's window, or by the dialog's own geometry when it has no
  // parent. For an area of 1920 by 1040 at the origin and a dialog of 542 by 531, the centres
  // (959, 519) and (270, 265) put the corner at (689, 254).
  CConfigManger::GetMonitorRect(main != nullptr ? main->geometry() : geometry(), &work, true);
  const QRect area(work.left, work.top, work.right - work.left, work.bottom - work.top);
  move(area.center() - rect().center());
}

void CDlgCallH323::LoadHistory() {
  const auto records = LoadH323History(m_strHistory);
  int row = 1;
  for (const H323Record& r : records) {
    m_list->InsertItem(row, r.address);
    m_list->SetItemText(row, 1, r.time);
    // The file holds no call state, so each loaded record gets the same text that a hang-up
    // leaves.
    m_list->SetItemText(row, 2, GetLangText(2764));
    ++row;
  }
}

// Rebuilds the whole file from the list, starting at row 1 to leave the heading out. A failed
// write is only logged; the list keeps its rows.
void CDlgCallH323::SaveHistory() {
  std::vector<H323Record> records;
  for (int i = 1; i < m_list->GetItemCount(); ++i)
    records.push_back({m_list->GetItemText(i, 0), m_list->GetItemText(i, 1)});
  if (!SaveH323History(m_strHistory, records)) LOG_WARN("h323: the call history could not be written");
}

void CDlgCallH323::OnCall() {
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  if (m_bCalling) {
    if (m_strAddress.isEmpty()) return;
    // 0 asks for the hang-up and 1, further down, for the call. The dialog returns to idle at
    // once, without waiting for the participant to leave.
    if (conf != nullptr) conf->CallH323(m_strAddress, 0);
    EndCall(LANG_ID(2764));
    return;
  }
  const QString address = m_edit->text();
  if (address.isEmpty()) return;
  if (!kz::IsStrictIPv4(address.toStdString())) {
    OpenChairBox(window(), GetLangText(1), GetLangText(2773), 0);
    return;
  }
  // The role is checked again as the request leaves; the service checks it too.
  if (m_pFrame == nullptr || !m_pFrame->IsAdmin()) {
    LOG_INFO("h323: call not sent: the local user is no administrator");
    return;
  }
  m_strAddress = address;
  if (conf != nullptr) conf->CallH323(address, 1);
  // The new record goes to row 1, which is where EndCall later writes the outcome.
  m_list->InsertItem(1, address);
  m_list->SetItemText(1, 1, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  m_list->SetItemText(1, 2, GetLangText(2770));
  // A full list has 22 items, the heading and 21 records. One more makes 23, and the item at index
  // 22, the oldest record, is dropped before the list is saved.
  if (m_list->GetItemCount() > H323_HISTORY_ROWS + 1) m_list->DeleteItem(H323_HISTORY_ROWS + 1);
  // The field now shows a status text instead of a bare address, so hang-up and polling use
  // m_strAddress.
  m_edit->setText(GetLangText(2767) + address);
  m_edit->setEnabled(false);
  m_strCaption = GetLangText(2764);
  m_btnCall->SetText(m_strCaption);
  m_bCalling = true;
  m_nPollCount = 0;
  SetTimer(TIMER_H323_POLL, 1000);
  SaveHistory();
}

// Puts the controls back to idle and sends nothing itself; a caller that wants a hang-up request
// sends it first.
void CDlgCallH323::EndCall(UINT stateText) {
  KillTimer(TIMER_H323_POLL);
  m_strCaption = GetLangText(2761);
  m_btnCall->SetText(m_strCaption);
  m_edit->clear();
  m_edit->setEnabled(true);
  m_bCalling = false;
  // The history may have been cleared during the call, leaving only the heading row.
  if (m_list->GetItemCount() > 1) m_list->SetItemText(1, 2, GetLangText(stateText));
}

void CDlgCallH323::OnTimer(UINT id) {
  if (id != TIMER_H323_POLL) return;
  // The participant is looked for before the poll is counted, so one who appears by the twentieth
  // tick still counts as connected.
  if (m_pFrame != nullptr && m_pFrame->FindUserByName(m_strAddress)) {
    EndCall(LANG_ID(2746));
    return;
  }
  // No answer in time: the call ends here without a hang-up request.
  if (++m_nPollCount >= H323_POLL_LIMIT) EndCall(LANG_ID(2749));
}

void CDlgCallH323::OnListClick(int row) {
  // During a call the field shows the call's status, which a click must not overwrite.
  if (m_bCalling) return;
  // A negative row means the click hit no item; the selected item is used then, and with none
  // selected the field is emptied. The heading row leaves the field unchanged.
  const int sel = row >= 0 ? row : m_list->GetFirstSelectedItem();
  if (sel < 0) {
    m_edit->clear();
    return;
  }
  if (sel != 0) m_edit->setText(m_list->GetItemText(sel, 0));
}

void CDlgCallH323::OnDeleteRecord() {
  const int sel = m_list->GetFirstSelectedItem();
  if (sel <= 0) return;
  m_list->DeleteItem(sel);
  SaveHistory();
}

// Row 1 is deleted until only the heading is left; saving then writes an empty history.
void CDlgCallH323::OnClearRecords() {
  while (m_list->GetItemCount() > 1) m_list->DeleteItem(1);
  SaveHistory();
}

void CDlgCallH323::OnEraseBkgnd(QPainter& p) {
  CDlgCommon::OnEraseBkgnd(p);
  p.setPen(QColor(229, 229, 229));
  // The frame lies just outside the list. At scale 1 the list covers columns 37 to 507; a width of
  // 471 + 2 - 1 = 472 makes drawRect cover 36 to 508.
  p.drawRect(Px(36), Px(116), m_list->width() + Px(2) - 1, m_list->height() + Px(2) - 1);
}
