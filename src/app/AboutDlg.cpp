/*
 * Builds a small dialog with a title, a version line, an OK button and a close button. The
 * constructor creates the controls and connects their clicks; OnInitDialog then sets texts, images
 * and positions. Language texts, images, client version and scale factor come from globals, so
 * these must be loaded before the dialog is initialised.
 */
#include "app/AboutDlg.h"

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

namespace {
int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CDlgCommon(parent) {
  m_lblTitle = new CTransparentStatic(this, 1027);
  m_lblVersion = new CTransparentStatic(this, 1028);
  m_btnOk = new CKzPngButton(this, IDOK);
  m_btnClose = new CKzPngButton(this, 1029);
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

BOOL CAboutDlg::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  setWindowTitle(GetLangText(1));
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblTitle->SetWindowText(GetLangText(1));
  m_lblVersion->SetAlignCenter()->SetLineAlignment(1);
  m_lblVersion->SetWindowText(QString::fromUtf16(g_AppInfo.szClientVersion));
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnOk->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                     nullptr, nullptr, nullptr, nullptr);
  m_btnOk->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  m_btnOk->SetText(GetLangText(4));
  // Positions are written for a 300 by 140 dialog and scaled one by one through Px. The version
  // line has equal margins, 12 on the left and 300 - (12 + 276) = 12 on the right, so a change of
  // width must adjust both.
  resize(Px(300), Px(140));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(230), Px(21));
  m_btnClose->MoveWindow(Px(276), Px(9), Px(16), Px(15));
  m_lblVersion->setGeometry(Px(12), Px(50), Px(276), Px(24));
  m_btnOk->MoveWindow(Px(122), Px(100), Px(55), Px(24));
  return TRUE;
}
