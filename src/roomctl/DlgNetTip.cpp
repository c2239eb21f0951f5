/*
 * Shows the network quality in a small white window with two switches and a way to the call
 * statistics. SetLevel keeps the last level, from which ReloadTexts rebuilds the line in a new
 * language and which OnDetails passes to the statistics window. The switches write straight into
 * g_AppInfo, which the rest of the program shares. Whenever the texts or the layout are set,
 * FitToPrompt adapts the height to the wrapped prompt.
 */
#include "roomctl/DlgNetTip.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/widgets/WndBase.h"
#include "roomctl/DlgCallStatistics.h"
#include "roomctl/FullScreenModels.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::roomctl;

CDlgNetTip::CDlgNetTip(QWidget* parent) : CDlgCommon(parent) {
  // Its height follows its text: the end-to-end roads know it by this X
  // window role, which users do not see.
  kz::wnd::SetWindowRole(this, "network-tip");
  m_bSwallowKeys = 1;
  SetMovable(false);
  // Gives the labels their common look; the two that may wrap get another line alignment
  // afterwards.
  auto label = [this](int id, COLORREF color) {
    auto* l = new CTransparentStatic(this, id);
    l->SetAlignLeft()->SetLineAlignment(1);
    l->SetTextColor(color);
    l->SetLabelFont(g_fontDefault);
    return l;
  };
  m_stcQuality = label(1016, RGB(64, 64, 64));
  m_stcSmartAdjust = label(1365, RGB(64, 64, 64));
  m_stcDesc = label(1082, RGB(64, 64, 64));
  m_stcDesc->SetLineAlignment(0);
  m_stcAutoPrompt = label(1366, RGB(51, 51, 51));
  // NeededHeight counts the lines from the top of this label, so the text must start there and not
  // be centred.
  m_stcAutoPrompt->SetLineAlignment(0);
  m_btnSmartAdjust = new CKzPngButton(this, 1251);
  m_btnSmartAdjust->LoadImages(1036, 1036, 1036, 0, 1034, 1034, 1034)->SetBkColor(RGB(255, 255, 255));
  m_btnSmartAdjust->SetChecked(0);
  m_btnAutoPrompt = new CKzPngButton(this, 1367);
  m_btnAutoPrompt->LoadImages(748, 748, 748, 0, 736, 736, 736)->SetBkColor(RGB(255, 255, 255));
  m_btnAutoPrompt->SetChecked(g_AppInfo.bNetAutoPrompt ? 1 : 0);
  m_btnClose = new CKzPngButton(this, 1029);
  m_btnClose->LoadImages(1038, 1038, 1038)->SetBkColor(RGB(255, 255, 255));
  m_btnDetails = new CKzPngButton(this, 1389);
  m_btnDetails->SetDrawText(1);
  m_btnDetails->SetTextColors(RGB(65, 105, 225), RGB(65, 105, 225), RGB(65, 105, 225), RGB(65, 105, 225));
  m_btnDetails->SetBkColor(RGB(255, 255, 255));
  m_btnDetails->SetBtnFont(g_fontDefault);
  // Closing only hides the window; the level and the switches are kept for the next showing.
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_btnSmartAdjust, &QAbstractButton::clicked, this, [this] { OnSmartAdjust(); });
  connect(m_btnAutoPrompt, &QAbstractButton::clicked, this, [this] { OnAutoPrompt(); });
  connect(m_btnDetails, &QAbstractButton::clicked, this, [this] { OnDetails(); });
  ReloadTexts();
}

BOOL CDlgNetTip::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  m_stcQuality->setGeometry(ScalePx(11), ScalePx(11), ScalePx(124), ScalePx(20));
  m_btnSmartAdjust->MoveWindow(ScalePx(11), ScalePx(34), ScalePx(30), ScalePx(16));
  m_stcSmartAdjust->setGeometry(ScalePx(45), ScalePx(33), ScalePx(179), ScalePx(20));
  m_stcDesc->setGeometry(ScalePx(11), ScalePx(58), ScalePx(196), ScalePx(36));
  m_btnAutoPrompt->MoveWindow(ScalePx(13), ScalePx(97), ScalePx(16), ScalePx(16));
  m_stcAutoPrompt->setGeometry(ScalePx(31), ScalePx(96), ScalePx(157), ScalePx(54));
  m_btnClose->MoveWindow(ScalePx(193), ScalePx(6), ScalePx(11), ScalePx(11));
  m_btnDetails->MoveWindow(ScalePx(120), ScalePx(9), ScalePx(60), ScalePx(20));
  resize(ScalePx(215), ScalePx(125));
  // The constructor already fitted the height through ReloadTexts, but before the label had its
  // final width, so the lines are counted again here.
  FitToPrompt();
  return TRUE;
}

int CDlgNetTip::NeededHeight() const {
  // The prompt wraps as its label paints it (two lines in English): the
  // window is tall enough that its last line stays clear of the frame.
  const QRect r = m_stcAutoPrompt->geometry();
  const QFontMetrics fm(m_stcAutoPrompt->Font());
  const auto lines =
      static_cast<int>(CTransparentStatic::FitLines(m_stcAutoPrompt->GetWindowText(), m_stcAutoPrompt->Font(),
                                                    r.width(), r.height())
                           .size());
  // The first line takes the font's height and each further one a line spacing. With the label at
  // 96 and both values 16, two lines end at 128 and need 134, while one line needs 118 and stays
  // at the minimum of 125. The max keeps an empty prompt from subtracting a line.
  const int textBottom = r.y() + fm.height() + std::max(0, lines - 1) * fm.lineSpacing();
  return std::max(ScalePx(125), textBottom + ScalePx(6));
}

void CDlgNetTip::FitToPrompt() {
  // Only the height changes, and a window that already fits is not resized.
  if (height() != NeededHeight()) resize(width(), NeededHeight());
}

// The ids are those given in the constructor; an unknown id yields null.
CKzPngButton* CDlgNetTip::Button(int id) const {
  switch (id) {
    case 1251:
      return m_btnSmartAdjust;
    case 1029:
      return m_btnClose;
    case 1389:
      return m_btnDetails;
    case 1367:
      return m_btnAutoPrompt;
    default:
      return nullptr;
  }
}

QString CDlgNetTip::LevelLine() const {
  return m_stcQuality->GetWindowText();
}

void CDlgNetTip::SetLevel(short level) {
  // Kept even while the window is hidden, so later calls work with the latest level.
  m_nQualityLevel = level;
  m_stcQuality->SetWindowText(
      QStringLiteral("%1:%2").arg(GetLangText(580), GetLangText(NetTipLevelText(level))));
}

void CDlgNetTip::ReloadTexts() {
  // Setting the same level again only rebuilds the line from the current language.
  SetLevel(m_nQualityLevel);
  m_stcSmartAdjust->SetWindowText(GetLangText(2680));
  m_stcDesc->SetWindowText(GetLangText(2677));
  m_stcAutoPrompt->SetWindowText(GetLangText(2539));
  m_btnDetails->SetText(GetLangText(5492));
  // Must follow the new prompt text, which may wrap into a different number of lines.
  FitToPrompt();
}

void CDlgNetTip::OnSmartAdjust() {
  // Flips the shared setting between 0 and 1. The callback, where one is set, is told the new
  // value after the button shows it.
  g_AppInfo.bSmartAdjust = g_AppInfo.bSmartAdjust ? 0 : 1;
  m_btnSmartAdjust->SetChecked(g_AppInfo.bSmartAdjust);
  if (m_suspendVideo) m_suspendVideo(g_AppInfo.bSmartAdjust != 0);
}

void CDlgNetTip::OnAutoPrompt() {
  // Only the shared setting and the box change; nobody is notified.
  g_AppInfo.bNetAutoPrompt = g_AppInfo.bNetAutoPrompt ? 0 : 1;
  m_btnAutoPrompt->SetChecked(g_AppInfo.bNetAutoPrompt);
}

void CDlgNetTip::OnDetails() {
  if (m_pStatisticsDlg == nullptr) return;
  // The level is handed over before the window is shown, so it opens with the same level as this
  // tip. Without a statistics window the click does nothing.
  m_pStatisticsDlg->SetQualityLevel(m_nQualityLevel);
  m_pStatisticsDlg->ShowStatistics();
}

void CDlgNetTip::OnEraseBkgnd(QPainter& p) {
  p.fillRect(rect(), Qt::white);
  p.setPen(QColor(221, 221, 221));
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size. At 215
  // wide the frame runs from 1 to 213, which leaves one white pixel on either side.
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

// Claims every key, so Esc does not close the tip and Space or Enter does not press its buttons.
bool CDlgNetTip::PreTranslateKey(QKeyEvent*) {
  return true;
}
