/*
 * Runs a password prompt. The constructor creates the controls and wires the buttons, OnInitDialog
 * gives them texts, pictures and places, and OnOK checks what was typed. A password that passes is
 * kept in m_strPassword and ends the dialog with IDOK; one that fails goes to Refuse, which opens
 * a message box over the prompt. While that box is up, m_refusal is set and the edit is disabled,
 * so OnOK can't run its checks again.
 */
#include "app/DlgChairPws.h"

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"
#include "ui/DlgPopMsg.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

namespace {

int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}

constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
constexpr COLORREF CLR_CANCEL_TEXT = RGB(0x88, 0x88, 0x88);

}  // namespace

CDlgChairPws::CDlgChairPws(const QString& prompt, const QString& title, QWidget* parent)
    : CDlgCommon(parent), m_strTitle(title), m_strPrompt(prompt) {
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblPrompt = new CTransparentStatic(this, IDC_PROMPT);
  m_edit = new CEditXP(this, IDC_PASSWORD);
  // Only the display is masked; text() still returns the characters as typed.
  m_edit->setEchoMode(QLineEdit::Password);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  m_btnOk = new CKzPngButton(this, IDC_OK);
  m_btnCancel = new CKzPngButton(this, IDC_CANCEL);
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

BOOL CDlgChairPws::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  setWindowTitle(m_strTitle);
  const bool english = g_ConfigManger.GetLanguage() == 1;
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblTitle->SetWindowText(m_strTitle);
  m_lblPrompt->SetAlignCenter()->SetLineAlignment(1);
  // A prompt that is blank after trimming leaves the label's text untouched.
  if (!m_strPrompt.trimmed().isEmpty()) m_lblPrompt->SetWindowText(m_strPrompt.trimmed());
  m_edit->setFont(g_fontDefault);
  m_edit->SetBorderColor(g_clrLine);
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnOk->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                     nullptr, nullptr, nullptr, nullptr);
  m_btnOk->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  m_btnOk->SetText(GetLangText(4));
  m_btnCancel->SetImages(g_ConfigManger.LoadPNG(652), g_ConfigManger.LoadPNG(652), g_ConfigManger.LoadPNG(652),
                         nullptr, nullptr, nullptr, nullptr);
  m_btnCancel->SetDrawText(1)->SetTextColors(CLR_CANCEL_TEXT, CLR_CANCEL_TEXT, CLR_CANCEL_TEXT, CLR_CANCEL_TEXT);
  m_btnCancel->SetText(GetLangText(7));

  resize(Px(332), Px(122));
  m_lblTitle->setGeometry(Px(7), Px(8), Px(175), Px(21));
  // In design units, language 1 has the label end at 4 + 125 = 129 with the edit at 130; otherwise
  // it ends at 4 + 120 = 124, where the edit starts. Change the two together.
  m_lblPrompt->setGeometry(Px(4), Px(51), Px(english ? 125 : 120), Px(21));
  m_edit->setGeometry(Px(english ? 130 : 124), Px(47), Px(150), Px(21));
  m_btnOk->MoveWindow(Px(176), Px(86), Px(55), Px(22));
  m_btnCancel->MoveWindow(Px(251), Px(86), Px(55), Px(22));
  m_btnClose->MoveWindow(Px(308), Px(9), Px(16), Px(15));
  m_edit->setFocus();
  return TRUE;
}

void CDlgChairPws::OnOK() {
  if (m_refusal != nullptr) return;  // a refusal is still on screen
  // Stored before the checks, so after a refusal the member holds the refused text until the next
  // try.
  m_strPassword = m_edit->text();
  if (m_strPassword.isEmpty()) {
    Refuse(LANG_ID(1753));
    return;
  }
  // size() counts UTF-16 units: 31 pass and 32 are refused, and a character outside the basic
  // plane counts as two.
  if (m_strPassword.size() > MAX_PASSWORD) {
    Refuse(LANG_ID(1756));
    return;
  }
  EndDialog(IDOK);
}

void CDlgChairPws::Refuse(UINT textId) {
  // Shown without a nested loop; the edit comes back when the box closes.
  m_edit->setEnabled(false);
  m_refusal = new CDlgPopMsg(GetLangText(1), GetLangText(textId), 0, 0, this, true);
  m_refusal->setAttribute(Qt::WA_DeleteOnClose);
  m_refusal->setWindowModality(Qt::WindowModal);
  // The box deletes itself once closed, so the pointer has to be cleared here; left set, it would
  // dangle and keep OnOK blocked.
  connect(m_refusal, &QDialog::finished, this, [this] {
    m_refusal = nullptr;
    m_edit->setEnabled(true);
    m_edit->setFocus();
  });
  m_refusal->open();
}
