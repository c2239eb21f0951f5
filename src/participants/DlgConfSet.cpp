/*
 * Runs a settings window that is created once and afterwards only hidden and shown again. Each
 * showing places the controls afresh and copies the state held by the main frame, the conference
 * manager and a few globals into them. Clicking a switch changes the screen alone. OnApply reads
 * the controls back through Shown, compares them with the state at that moment using
 * DiffConfSettings, and makes one call for each difference reported. Rows are looked up by control
 * id, so their order matters only where captions are assigned.
 */
#include "participants/DlgConfSet.h"

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "ui/ComboBoxXP.h"
#include "ui/ControlStateRules.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::participants;

namespace {
// Coordinates in this dialog are written for scale 1 and pass through here, so a raw number given
// to a geometry call would not follow g_fExchangePW.
int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
constexpr COLORREF CLR_LABEL = RGB(0x33, 0x33, 0x33);
constexpr COLORREF CLR_CANCEL = RGB(0x88, 0x88, 0x88);
// Rows in their order of declaration: id, label id.
constexpr int kRowIds[6][2] = {{1065, 1255}, {1066, 1256}, {1067, 1257}, {1068, 1258}, {1070, 1259}, {1069, 1260}};
}  // namespace

CDlgConfSet::CDlgConfSet(XMainFrame* frame, QWidget* parent) : CDlgCommon(parent), m_pFrame(frame) {
  m_bSwallowKeys = 1;
  m_lblTitle = new CTransparentStatic(this, 1064);
  m_lblMode = new CTransparentStatic(this, 1361);
  m_combo = new CComboBoxXP(this);
  for (int i = 0; i < 6; ++i) {
    m_rows[i].id = kRowIds[i][0];
    m_rows[i].check = new CKzPngButton(this, kRowIds[i][0]);
    m_rows[i].label = new CTransparentStatic(this, kRowIds[i][1]);
    CKzPngButton* b = m_rows[i].check;
    // Flips the picture state only; the meeting learns of it in OnApply, so hiding the window by
    // Cancel or the close button drops the change.
    connect(b, &QAbstractButton::clicked, this, [b] { b->SetChecked(!b->GetChecked()); });
  }
  m_btnClose = new CKzPngButton(this, 1029);
  m_btnApply = new CKzPngButton(this, IDC_APPLY);
  m_btnCancel = new CKzPngButton(this, IDCANCEL);
  connect(m_btnApply, &QAbstractButton::clicked, this, [this] { OnApply(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
}

// Returns nullptr for an id that is not in kRowIds. Layout, ShowSettings and Shown use the result
// without a check, so an id removed from the table has to go from those methods too.
CKzPngButton* CDlgConfSet::Switch(int id) const {
  for (const Row& r : m_rows)
    if (r.id == id) return r.check;
  return nullptr;
}

CTransparentStatic* CDlgConfSet::SwitchLabel(int id) const {
  for (const Row& r : m_rows)
    if (r.id == id) return r.label;
  return nullptr;
}

BOOL CDlgConfSet::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblMode->SetTextColor(CLR_LABEL)->SetLineAlignment(1);
  m_combo->SetBorderColor(g_clrLine);
  m_combo->setFont(g_fontDefault);
  for (Row& r : m_rows) {
    r.label->SetAlignLeft()->SetTextColor(CLR_LABEL)->SetLineAlignment(1);
    const QImage* off = g_ConfigManger.LoadPNG(192);
    const QImage* on = g_ConfigManger.LoadPNG(158);
    r.check->SetImages(off, off, off, nullptr, on, on, on);
  }
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnApply->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnApply->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  m_btnCancel->SetImages(g_ConfigManger.LoadPNG(650), g_ConfigManger.LoadPNG(652), g_ConfigManger.LoadPNG(652),
                         nullptr, nullptr, nullptr, nullptr);
  m_btnCancel->SetDrawText(1)->SetTextColors(CLR_CANCEL, CLR_CANCEL, CLR_CANCEL, CLR_CANCEL);
  ReloadTexts();
  Layout();
  return TRUE;
}

void CDlgConfSet::ReloadTexts() {
  setWindowTitle(GetLangText(2929));
  m_lblTitle->SetWindowText(GetLangText(2929));
  // Matched to the rows by index, in kRowIds order: texts[2] goes to row 1067 and texts[4] to row
  // 1070. The sixth row, IDC_HIDDEN_ROW, gets no caption because Layout hides it.
  const UINT texts[5] = {LANG_ID(3049), LANG_ID(730), LANG_ID(1237), LANG_ID(2659), LANG_ID(1246)};
  for (int i = 0; i < 5; ++i) m_rows[i].label->SetWindowText(GetLangText(texts[i]));
  m_btnApply->SetText(GetLangText(10));
  m_btnCancel->SetText(GetLangText(7));
  m_lblMode->SetWindowText(GetLangText(823));
  m_combo->clear();
  // An entry's position is the mode value that Shown reports and OnApply sends, 0 for the first
  // and 1 for the second, so the two must keep this order.
  m_combo->addItem(GetLangText(2818));
  m_combo->addItem(GetLangText(2815));
  m_combo->setCurrentIndex(-1);  // until the next showing
}

void CDlgConfSet::Layout() {
  resize(Px(308), Px(322));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_btnClose->MoveWindow(Px(281), Px(7), Px(16), Px(16));
  m_lblMode->setGeometry(Px(5), Px(50), Px(75), Px(20));
  m_combo->setGeometry(Px(90), Px(47), Px(100), Px(22));
  m_btnApply->MoveWindow(Px(164), Px(266), Px(55), Px(24));
  m_btnCancel->MoveWindow(Px(232), Px(266), Px(55), Px(24));
  // When g_bServerRecord is set the recording row is hidden and the rows below close the gap by 25
  // units: private chat moves from 124 to 99, public chat from 160 to 135.
  const int f = g_bServerRecord ? 25 : 0;
  struct Place {
    int id, y, width;
  };
  const Place places[] = {{IDC_RECORD, 86, 129},
                          {IDC_PRIVATE_CHAT, 124 - f, 129},
                          {IDC_PUBLIC_CHAT, 160 - f, 189},
                          {IDC_LOCK, 198 - f, 129},
                          {IDC_INTERJECT, 236 - f, 129}};
  for (const Place& p : places) {
    Switch(p.id)->MoveWindow(Px(30), Px(p.y), Px(12), Px(12));
    SwitchLabel(p.id)->setGeometry(Px(50), Px(p.y - 2), Px(p.width), Px(20));
  }
  Switch(IDC_RECORD)->setVisible(!g_bServerRecord);
  SwitchLabel(IDC_RECORD)->setVisible(!g_bServerRecord);
  Switch(IDC_HIDDEN_ROW)->hide();
  SwitchLabel(IDC_HIDDEN_ROW)->hide();
}

// Creation comes first because the controls get their pictures and texts there, and Layout comes
// before centring because it sets the window size. Layout runs at every showing, so a changed
// g_bServerRecord or scale is picked up.
void CDlgConfSet::ShowSettings() {
  if (!IsCreated()) Create(parentWidget());
  Layout();
  CenterOnOwner();
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  const ST_ROOM_CONFIG* cfg = m_pFrame != nullptr ? m_pFrame->GetRoomConfig() : nullptr;
  // Without a room configuration both flag bytes count as 0, which leaves the recording and the
  // two chat switches greyed.
  const BYTE share = cfg != nullptr ? cfg->byShareFlags : 0;
  const BYTE record = cfg != nullptr ? cfg->byRecordFlags : 0;
  auto setRow = [this](int id, bool checked, bool enabled) {
    Switch(id)->SetChecked(checked ? 1 : 0);
    Switch(id)->Enable(enabled);
    SwitchLabel(id)->setEnabled(enabled);
  };
  // The value comes from the frame, but whether it may be changed comes from bit 0x02 of the
  // room's record flags. Flags of 0x03 enable both this switch and public chat; 0x02 enables this
  // one alone.
  setRow(IDC_RECORD, m_pFrame != nullptr && m_pFrame->IsRecordAllowed(), (record & 0x02) != 0);
  setRow(IDC_LOCK, m_pFrame != nullptr && m_pFrame->IsConfLocked() != 0, true);
  setRow(IDC_INTERJECT, conf != nullptr && conf->IsInterjectAllowed(), true);
  const bool privateDefault = (share & 0x80) != 0;
  // The room's own bit decides both things: if 0x80 is missing, the switch is shown off and greyed
  // even when the conference manager reports private chat as allowed.
  setRow(IDC_PRIVATE_CHAT, conf != nullptr && conf->IsPrivateChatAllowed() && privateDefault, privateDefault);
  const bool publicDefault = (record & 0x01) != 0;
  setRow(IDC_PUBLIC_CHAT, conf != nullptr && conf->IsPublicChatAllowed() && publicDefault, publicDefault);
  m_combo->setCurrentIndex(g_nConfMode != 0 ? 1 : 0);
  ShowWindow(SW_SHOW);
}

// Reads the switches whether or not they are enabled or visible. The mode is -1 while the combo
// has no selection, as after ReloadTexts.
ConfSettings CDlgConfSet::Shown() const {
  ConfSettings s;
  s.record = Switch(IDC_RECORD)->GetChecked() != 0;
  s.locked = Switch(IDC_LOCK)->GetChecked() != 0;
  s.interject = Switch(IDC_INTERJECT)->GetChecked() != 0;
  s.privateChat = Switch(IDC_PRIVATE_CHAT)->GetChecked() != 0;
  s.publicChat = Switch(IDC_PUBLIC_CHAT)->GetChecked() != 0;
  s.mode = m_combo->currentIndex();
  return s;
}

// Hides first, so the window closes on Apply even when one of the checks below ends the method
// with nothing sent.
void CDlgConfSet::OnApply() {
  hide();
  if (m_pFrame == nullptr) return;
  XConfManager* conf = m_pFrame->GetConfManager();
  if (conf == nullptr) return;
  // The role may have changed while the window was open.
  if (!m_pFrame->IsLeaderOrAdmin()) {
    LOG_INFO("meeting settings not sent: no longer chairman or presenter");
    return;
  }
  // Taken from the meeting now and not remembered from ShowSettings, so the comparison also sees
  // what changed while the window was open.
  ConfSettings current;
  current.record = m_pFrame->IsRecordAllowed();
  current.locked = (m_pFrame->IsConfLocked() & 0xFF) != 0;
  current.interject = conf->IsInterjectAllowed();
  current.privateChat = conf->IsPrivateChatAllowed();
  current.publicChat = conf->IsPublicChatAllowed();
  current.mode = g_nConfMode != 0 ? 1 : 0;
  const ConfSettings shown = Shown();
  const ConfSettingsChange c = DiffConfSettings(shown, current, g_bServerRecord != 0);
  if (c.record) m_pFrame->SetRecordAllowed(shown.record ? 1 : 0);
  if (c.lock) conf->LockConf(shown.locked ? 1 : 0);
  if (c.interject) conf->SetInterjectAllowed(shown.interject ? 1 : 0);
  // Both chat switches travel in a single value, so a change to either one sends the pair.
  if (c.chat) conf->SetChatRight(c.chatRight);
  if (c.mode) {
    conf->SetConfMode(static_cast<BYTE>(shown.mode));
    // Stored at once, so the next showing and the next comparison already start from the new mode.
    g_nConfMode = static_cast<BYTE>(shown.mode);
  }
}
