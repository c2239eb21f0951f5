/*
 * Collects three passwords, has CheckPasswordChange judge them, and either shows its refusal or
 * passes the converted strings to the conference manager and closes. While a refusal box is open,
 * m_refusal points to it and blocks a second OK. A refused entry leaves the fields as they are for
 * correction; an accepted one wipes the converted strings and empties the fields before the dialog
 * ends.
 */
#include "participants/DlgModUserPwd.h"

#include <QKeyEvent>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "conference/ConfManager.h"
#include "participants/ChairBox.h"
#include "participants/ChairRules.h"
#include "ui/ControlStateRules.h"
#include "ui/DlgPopMsg.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::participants;

namespace {
int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
constexpr COLORREF CLR_LABEL = RGB(102, 102, 102);
constexpr COLORREF CLR_CANCEL = RGB(136, 136, 136);
}  // namespace

CDlgModUserPwd::CDlgModUserPwd(XConfManager* conf, QWidget* parent) : CDlgCommon(parent), m_pConf(conf) {
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  m_lblOld = new CTransparentStatic(this, 1092);
  m_lblNew = new CTransparentStatic(this, 1093);
  m_lblRepeat = new CTransparentStatic(this, 1094);
  m_editOld = new CEditXP(this, IDC_OLD);
  m_editNew = new CEditXP(this, IDC_NEW);
  m_editRepeat = new CEditXP(this, IDC_REPEAT);
  m_btnOk = new CKzPngButton(this, IDOK);
  m_btnCancel = new CKzPngButton(this, IDCANCEL);
  // All three fields hide their text and share one length limit, set here before anything can be
  // typed.
  for (CEditXP* e : {m_editOld, m_editNew, m_editRepeat}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(PWD_EDIT_LIMIT);
  }
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

CDlgModUserPwd::~CDlgModUserPwd() = default;

BOOL CDlgModUserPwd::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  // Needed for the repeat label alone. In English it starts at 32 and is 78 wide, otherwise it
  // starts at 42 and is 68 wide; both end at 110, where the edit begins.
  const bool english = g_ConfigManger.GetLanguage() == 1;
  setWindowTitle(GetLangText(2056));
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblTitle->SetWindowText(GetLangText(2056));
  const UINT labels[3] = {LANG_ID(2059), LANG_ID(2062), LANG_ID(2065)};
  // Runs parallel to labels[], so the old, new and repeat captions depend on both arrays keeping
  // the same order.
  CTransparentStatic* lbl[3] = {m_lblOld, m_lblNew, m_lblRepeat};
  for (int i = 0; i < 3; ++i) {
    lbl[i]->SetTextColor(CLR_LABEL)->SetLineAlignment(1);
    lbl[i]->SetWindowText(GetLangText(labels[i]));
  }
  for (CEditXP* e : {m_editOld, m_editNew, m_editRepeat}) {
    e->setFont(g_fontDefault);
    e->SetBorderColor(g_clrLine);
  }
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnOk->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                     nullptr, nullptr, nullptr, nullptr);
  m_btnOk->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  m_btnOk->SetText(GetLangText(10));
  m_btnCancel->SetImages(g_ConfigManger.LoadPNG(650), g_ConfigManger.LoadPNG(652), g_ConfigManger.LoadPNG(652),
                         nullptr, nullptr, nullptr, nullptr);
  m_btnCancel->SetDrawText(1)->SetTextColors(CLR_CANCEL, CLR_CANCEL, CLR_CANCEL, CLR_CANCEL);
  m_btnCancel->SetText(GetLangText(7));

  resize(Px(304), Px(207));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_btnClose->MoveWindow(Px(275), Px(7), Px(16), Px(16));
  m_lblOld->setGeometry(Px(42), Px(62), Px(68), Px(17));
  m_lblNew->setGeometry(Px(42), Px(91), Px(68), Px(17));
  // The English label starts further left and, like the others, ends where
  // its edit begins: the edit would cover its colon.
  if (english)
    m_lblRepeat->setGeometry(Px(32), Px(120), Px(110) - Px(32), Px(17));
  else
    m_lblRepeat->setGeometry(Px(42), Px(120), Px(68), Px(17));
  m_editOld->setGeometry(Px(110), Px(60), Px(147), Px(23));
  m_editNew->setGeometry(Px(110), Px(89), Px(147), Px(23));
  m_editRepeat->setGeometry(Px(110), Px(118), Px(147), Px(23));
  m_btnOk->MoveWindow(Px(160), Px(160), Px(55), Px(24));
  m_btnCancel->MoveWindow(Px(228), Px(160), Px(55), Px(24));
  CenterOnOwner();
  m_editOld->setFocus();
  return TRUE;
}

// Returning true consumes the key before the focused button can act on it. Other keys, and Space
// in a password field, take the base class's route.
bool CDlgModUserPwd::PreTranslateKey(QKeyEvent* event) {
  // Space never presses OK.
  if (event->key() == Qt::Key_Space && m_btnOk->hasFocus()) return true;
  return CDlgCommon::PreTranslateKey(event);
}

void CDlgModUserPwd::OnOK() {
  if (m_refusal != nullptr) return;  // a refusal is still on screen
  // A refusal of 0 means the change is acceptable; any other value is the id of the text to show.
  // The variable is not const because its strings are overwritten further down.
  PasswordCheck check = CheckPasswordChange(m_editOld->text(), m_editNew->text(), m_editRepeat->text());
  if (check.refusal != 0) {
    // The callback resets m_refusal when the box is answered. Without that, the guard at the top
    // would turn away every later OK.
    m_refusal = OpenChairBox(this, GetLangText(1), GetLangText(check.refusal), 0, [this](int) {
      m_refusal = nullptr;
    });
    return;
  }
  // The pointers lead into check.gbk, which is filled with zeros right after the call, so they
  // must not be used once it has returned.
  if (m_pConf != nullptr) m_pConf->ModifyPassword(check.gbk[0].c_str(), check.gbk[1].c_str(), check.gbk[2].c_str());
  // The clear passwords do not outlive the request.
  for (auto& s : check.gbk) std::fill(s.begin(), s.end(), '\0');
  for (CEditXP* e : {m_editOld, m_editNew, m_editRepeat}) e->clear();
  EndDialog(IDOK);
}
