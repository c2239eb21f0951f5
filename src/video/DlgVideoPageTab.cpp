/*
 * Builds and drives the paging strip. The constructor creates the controls, OnInitDialog labels
 * and places them, and button clicks go through OnCommand by control id. Layout buttons post menu
 * commands to the site, while page turns go to m_paging, which holds the current page and the
 * count; ShowPage then copies the page into the read-only field. UpdatePageCount follows the
 * site's monitoring state: it shows the strip when monitoring is on, and hides it and stops the
 * automatic turn when it is off. The timer started by SetAutoPage arrives in OnTimer, which
 * advances m_paging.
 */
#include "video/DlgVideoPageTab.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

namespace {

// Scales a design length and cuts off the fraction: at a factor of 1.25, 5 becomes 6.
int S(int v) {
  return static_cast<int>(v * g_fExchangePW);
}

struct LayoutButton {
  int ctrlId;
  UINT text;
  UINT command;
  int mode;
  UINT normal, pressed, hover, marked;
};
// The order must match m_layoutButtons, because both are walked with one index, and it also sets
// the left-to-right position. OnCommand finds an entry by ctrlId, posts its command and marks the
// button by its mode.
constexpr LayoutButton kLayoutButtons[4] = {
    {1318, 1138, 32855, 1, 520, 524, 522, 526},
    {1319, 682, 32857, 3, 532, 536, 534, 538},
    {1320, 703, 32858, 4, 544, 548, 546, 550},
    {1321, 706, 32859, 5, 556, 560, 558, 562},
};
constexpr UINT ID_VIDEO_AUTOPAGE_SET = 32788;

// A skin colour of 0 counts as unset, so pure black cannot be chosen and gives the light grey
// instead.
COLORREF LightBk() {
  return g_SkinStyle.clrLightBk != 0 ? g_SkinStyle.clrLightBk : RGB(221, 221, 221);
}

const QImage* Img(UINT id) {
  return g_ConfigManger.LoadScaledPNG(id);
}

}  // namespace

CDlgVideoPageTab::CDlgVideoPageTab(QWidget* parent, kz::video::IVideoPagingSite* site)
    : kz::CDialogBase(parent), m_pSite(site), m_paging(site) {
  setWindowFlags(Qt::Widget);
  for (size_t i = 0; i < m_layoutButtons.size(); ++i) {
    const LayoutButton& b = kLayoutButtons[i];
    auto* btn = new CKzPngButton(this, b.ctrlId);
    // The table has one marked picture per button, so the pressed and hover pictures are passed a
    // second time for the last two slots. The automatic button below has separate pictures there.
    btn->SetImages(Img(b.normal), Img(b.pressed), Img(b.hover), nullptr, Img(b.marked), Img(b.pressed), Img(b.hover));
    m_layoutButtons[i] = btn;
  }
  m_pAuto = new CKzPngButton(this, 1253);
  m_pAuto->SetImages(Img(568), Img(572), Img(570), nullptr, Img(574), Img(1026), Img(1024));
  m_pPrev = new CKzPngButton(this, 1251);
  m_pPrev->SetImages(Img(246), Img(250), Img(248), nullptr, nullptr, nullptr, nullptr);
  m_pNext = new CKzPngButton(this, 1322);
  m_pNext->SetImages(Img(252), Img(256), Img(254), nullptr, nullptr, nullptr, nullptr);
  for (CKzPngButton* btn : {m_layoutButtons[0], m_layoutButtons[1], m_layoutButtons[2], m_layoutButtons[3], m_pAuto}) {
    btn->SetTextStyle(1, 0);
    btn->SetTextColors(RGB(0, 0, 0), RGB(51, 133, 237), RGB(51, 133, 237), RGB(155, 155, 155));
  }
  for (CKzPngButton* btn : {m_pPrev, m_pNext})
    btn->SetTextColors(RGB(0, 0, 0), RGB(100, 100, 100), RGB(51, 133, 237), RGB(155, 155, 155));
  for (CKzPngButton* btn : {m_layoutButtons[0], m_layoutButtons[1], m_layoutButtons[2], m_layoutButtons[3], m_pAuto,
                            m_pPrev, m_pNext}) {
    btn->SetBtnFont(g_fontDefault);
    btn->SetBkColor(LightBk());
    btn->setFocusPolicy(Qt::NoFocus);
    const int id = kz::ui::GetControlId(btn);
    // The id is captured by value, so a click takes the same path as a direct call of OnCommand.
    connect(btn, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  m_pPage = new QLineEdit(this);
  m_pPage->setReadOnly(true);
  m_pPage->setFont(g_fontDefault);
  m_pPage->setAlignment(Qt::AlignCenter);
  m_pPage->setFocusPolicy(Qt::NoFocus);
  m_pCount = new CTransparentStatic(this, 1323);
  m_pCount->SetAlignLeft();
  m_pCount->SetLineAlignment(1);
  // The child controls must exist by now, because OnInitDialog runs ReloadTexts and Layout, which
  // use them without null checks.
  Create(parent);
  // Shown by UpdatePageCount once monitoring is on.
  hide();
}

CDlgVideoPageTab::~CDlgVideoPageTab() {
  KillTimer(kz::video::TIMER_VIDEOPAGE_AUTO);
}

BOOL CDlgVideoPageTab::OnInitDialog() {
  kz::CDialogBase::OnInitDialog();
  ReloadTexts();
  Layout();
  return TRUE;
}

void CDlgVideoPageTab::Layout() {
  // A step of 90 with a width of 80 leaves gaps of 10. At a factor of 1 the buttons start at 5,
  // 95, 185 and 275, and the automatic button at 365 continues the row.
  for (size_t i = 0; i < m_layoutButtons.size(); ++i)
    m_layoutButtons[i]->setGeometry(S(5 + 90 * static_cast<int>(i)), S(5), S(80), S(30));
  m_pAuto->setGeometry(S(365), S(5), S(80), S(30));
  m_pPrev->setGeometry(S(467), S(11), S(15), S(18));
  m_pPage->setGeometry(S(492), S(11), S(30), S(18));
  m_pCount->setGeometry(S(525), S(11), S(30), S(18));
  m_pNext->setGeometry(S(565), S(11), S(15), S(18));
}

void CDlgVideoPageTab::ReloadTexts() {
  const bool english = g_ConfigManger.GetLanguage() == LANGUAGE_ENGLISH;
  for (size_t i = 0; i < m_layoutButtons.size(); ++i) {
    const bool sixteen = kLayoutButtons[i].ctrlId == 1321;
    if (english)
      m_layoutButtons[i]->SetTextOffset(S(sixteen ? 22 : 25), S(2));
    else
      m_layoutButtons[i]->SetTextOffset(S(32), S(2));
    m_layoutButtons[i]->SetText(GetLangText(kLayoutButtons[i].text));
  }
  m_pAuto->SetTextOffset(S(22), S(2));
  // Depends on the current state, so a language change keeps the right caption; SetAutoPage uses
  // the same pair of texts.
  m_pAuto->SetText(GetLangText(m_bAutoPage ? 2644 : 1417));
  m_pPrev->SetText(GetLangText(1606));
  m_pPrev->SetDrawText(0);
  m_pNext->SetText(GetLangText(1609));
  m_pNext->SetDrawText(0);
}

CKzPngButton* CDlgVideoPageTab::Button(int ctrlId) const {
  for (CKzPngButton* b : {m_layoutButtons[0], m_layoutButtons[1], m_layoutButtons[2], m_layoutButtons[3], m_pAuto,
                          m_pPrev, m_pNext})
    if (kz::ui::GetControlId(b) == ctrlId) return b;
  return nullptr;
}

QString CDlgVideoPageTab::PageText() const {
  return m_pPage->text();
}

QString CDlgVideoPageTab::CountText() const {
  return m_pCount->GetWindowText();
}

// Works from the current setting on each call, but a timer already running keeps its period until
// SetAutoPage starts it again.
int CDlgVideoPageTab::AutoPeriodMs() const {
  return m_bAutoPage ? kz::video::AutoPagePeriodMs(g_AppInfo.bWatchAutoTime) : 0;
}

void CDlgVideoPageTab::UpdatePageCount() {
  if (m_pSite == nullptr || !m_pSite->IsMonitoring()) {
    hide();
    SetAutoPage(0);
    return;
  }
  // Mode 4 is marked only when the strip goes from hidden to shown, so later calls keep the user's
  // choice. isHidden looks at this widget's own state; isVisible would also be false under a
  // hidden parent and would reset the mark.
  if (isHidden()) {
    SelectLayoutButton(4);
    show();
    LOG_DEBUG("video page tab shown");
  }
  m_paging.UpdatePageCount();
  m_pCount->SetWindowText(QStringLiteral("/%1").arg(m_paging.GetPageCount()));
  // Monitoring starts on its first page.
  if (m_paging.GetCurPage() < 1 && m_paging.GetPageCount() >= 1) m_paging.SetCurPage(1);
  ShowPage();
}

void CDlgVideoPageTab::SetCurPage(int page) {
  m_paging.SetCurPage(page);
  ShowPage();
}

// Reads the page back from m_paging, so the field shows what the pager holds rather than what a
// caller asked for.
void CDlgVideoPageTab::ShowPage() {
  m_pPage->setText(QString::number(m_paging.GetCurPage()));
}

void CDlgVideoPageTab::SetAutoPage(int on) {
  m_bAutoPage = on ? 1 : 0;
  // Stopping first means that a repeated call with a nonzero value starts a full new period.
  // m_bAutoPage has to be set before this point, since AutoPeriodMs returns 0 while it is off.
  KillTimer(kz::video::TIMER_VIDEOPAGE_AUTO);
  m_pAuto->SetText(GetLangText(m_bAutoPage ? 2644 : 1417));
  m_pAuto->SetChecked(m_bAutoPage);
  if (m_bAutoPage) SetTimer(kz::video::TIMER_VIDEOPAGE_AUTO, static_cast<UINT>(AutoPeriodMs()));
}

void CDlgVideoPageTab::SelectLayoutButton(int mode) {
  for (size_t i = 0; i < m_layoutButtons.size(); ++i)
    m_layoutButtons[i]->SetChecked(kLayoutButtons[i].mode == mode ? 1 : 0);
}

void CDlgVideoPageTab::OnCommand(int ctrlId) {
  for (const LayoutButton& b : kLayoutButtons) {
    if (b.ctrlId != ctrlId) continue;
    if (m_pSite != nullptr) m_pSite->PostCommand(b.command);
    SelectLayoutButton(b.mode);
    return;
  }
  switch (ctrlId) {
    case 1253:
      // Pressing the button while the turn is off does not start it: it posts the settings
      // command, and the turn begins when SetAutoPage is called with a nonzero value.
      if (m_bAutoPage)
        SetAutoPage(0);
      else if (m_pSite != nullptr)
        m_pSite->PostCommand(ID_VIDEO_AUTOPAGE_SET);
      break;
    case 1251:
      if (m_paging.Previous()) ShowPage();
      break;
    case 1322:
      if (m_paging.Next()) ShowPage();
      break;
    default:
      break;
  }
}

void CDlgVideoPageTab::OnTimer(UINT id) {
  if (id != kz::video::TIMER_VIDEOPAGE_AUTO) return;
  m_paging.Tick();
  ShowPage();
  LOG_DEBUG("automatic page turn: page %d of %d", m_paging.GetCurPage(), m_paging.GetPageCount());
}

// Qt reports the main key as Key_Return and the keypad one as Key_Enter, so both are tested.
bool CDlgVideoPageTab::PreTranslateKey(QKeyEvent* e) {
  // Neither Escape nor Return closes the strip.
  return e->type() == QEvent::KeyPress && (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return ||
                                           e->key() == Qt::Key_Enter);
}

void CDlgVideoPageTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorFromRef(LightBk()));
}
