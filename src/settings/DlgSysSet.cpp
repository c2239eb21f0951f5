/*
 * Frames the settings page with a title band, navigation buttons and, on older systems, a skinned
 * scroll bar. Highlight and scroll position are kept together from both sides: a click scrolls the
 * page and then selects the button, while scrolling makes the page send WM_SYSSET_NAVSYNC, which
 * ends in SelectNav. OnInitDialog leaves the page hidden, and ShowDlg reveals it by reloading its
 * values.
 */
#include "settings/DlgSysSet.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "settings/DlgSysSetChild.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsModels.h"
#include "ui/KzPngButton.h"
#include "ui/SkinScrollBar.h"
#include "ui/SkinScrollModel.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace kz::settings;

namespace {
// A COLORREF keeps red in its lowest byte, whereas QColor's integer form expects blue there, so
// the parts are passed one by one.
QColor Colour(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
// Version code of the systems that draw the page's bar themselves.
constexpr int kOldSystem = 61;
}  // namespace

CDlgSysSet::CDlgSysSet(QWidget* parent, CSettingsHost* host) : CDlgCommon(parent), m_host(host) {
  m_bSwallowKeys = 1;
  kz::wnd::MakeFrameless(this, false, true);
  m_title = new CTransparentStatic(this, IDC_TITLE);
  m_close = new CKzPngButton(this, IDC_CLOSE);
  m_skinBar = new CSkinScrollBar(Qt::Vertical, this);
  kz::ui::SetControlId(m_skinBar, IDC_SCROLL);
  for (size_t i = 0; i < m_nav.size(); ++i) {
    m_nav[i] = new CKzPngButton(this, kNavSections[i].control);
    const int index = static_cast<int>(i);
    connect(m_nav[i], &QAbstractButton::clicked, this, [this, index] { OnNavClick(index); });
  }
  connect(m_close, &QAbstractButton::clicked, this, [this] { hide(); });
  m_page = new CDlgSysSetChild(this, host);
  // The bar just reports what the user did; the page works out the new position and sets the bar
  // to it.
  connect(m_skinBar, &CSkinScrollBar::scrolled, this, [this](int code, int pos) { m_page->OnVScroll(code, pos); });
  OnMessage(WM_SYSSET_NAVSYNC, [this](WPARAM w, LPARAM) -> LRESULT {
    SelectNav(static_cast<int>(w));
    return 1;
  });
}

// An index outside 0 to 5 gives null, which OnNavClick relies on as its range check.
CKzPngButton* CDlgSysSet::NavButton(int index) const {
  return index >= 0 && index < 6 ? m_nav[static_cast<size_t>(index)] : nullptr;
}

BOOL CDlgSysSet::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  const int w = Px(680), h = Px(500), band = g_SkinStyle.nTitleBandHeight;
  resize(w, h);
  setFixedSize(w, h);
  m_title->SetAlignLeft()->SetTextColor(RGB(255, 255, 255))->SetLineAlignment(1);
  m_close->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160), nullptr,
                     nullptr, nullptr, nullptr);
  m_close->SetBkColor(g_SkinStyle.clrTitleBand);
  const QImage* normal = g_ConfigManger.LoadPNG(742);
  const QImage* hover = g_ConfigManger.LoadPNG(740);
  const QImage* checked = g_ConfigManger.LoadPNG(744);
  for (CKzPngButton* b : m_nav) {
    b->SetImages(normal, hover, hover, normal, checked, checked, checked);
    b->SetDrawText(1)->SetTextColors(0x666666, 0x666666, RGB(51, 133, 237), 0x666666);
  }
  // m_nNavIndex already starts at 0, so SelectNav(0) would return at once; the first button is
  // therefore checked directly.
  m_nav[0]->SetChecked(1);
  ReloadTexts();
  m_title->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_close->MoveWindow(Px(655), Px(7), Px(16), Px(16));
  for (size_t i = 0; i < m_nav.size(); ++i)
    m_nav[i]->MoveWindow(Px(1), Px(32 + 44 * static_cast<int>(i)), Px(114), Px(44));

  // The skinned bar takes 18 units from the page: 134 is 115 for the navigation column, 18 for the
  // bar and 1 for the border. Without it the page loses just 116.
  const bool old = g_ConfigManger.m_nOSVersion <= kOldSystem;
  if (old) {
    // The bar is given the picture's address, so the picture lives in a member instead of a local
    // variable.
    m_barBitmap = g_ConfigManger.LoadBitmap(96);
    m_skinBar->SetBitmap(&m_barBitmap);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // Range and page size must match the m_max and m_page that the page sets in Build, or thumb
    // and content would disagree.
    si.nMax = Px(kPageHeight);
    si.nPage = static_cast<UINT>(Px(kPagePage));
    si.nPos = 0;
    m_skinBar->SetScrollInfo(&si, TRUE);
    m_skinBar->setGeometry(w - Px(18), band, Px(18), h - Px(1) - band);
    m_skinBar->show();
    m_page->setGeometry(Px(115), band, w - Px(134), h - Px(1) - band);
    m_page->SetDialogParam(m_skinBar);
    m_page->ShowOwnScrollBar(false);
  } else {
    m_skinBar->hide();
    m_page->setGeometry(Px(115), band, w - Px(116), h - Px(1) - band);
    m_page->ShowOwnScrollBar(true);
  }
  // ReloadValues shows the page again, once its controls hold current settings.
  m_page->hide();
  return TRUE;
}

void CDlgSysSet::ShowDlg() {
  ShowWindow(SW_SHOW);
  m_page->ReloadValues();
  // Without a main window the primary screen is used; with no screen at all the window stays where
  // it is.
  QWidget* main = m_host->mainWindow ? m_host->mainWindow() : nullptr;
  QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  raise();
  activateWindow();
  LOG_INFO("settings window shown");
}

void CDlgSysSet::ReloadTexts() {
  m_title->SetWindowText(GetLangText(775));
  for (size_t i = 0; i < m_nav.size(); ++i) m_nav[i]->SetText(GetLangText(kNavSections[i].text));
  m_page->ReloadTexts();
}

// ScrollTo sends no navigation message, so the button is selected here. A click on the current
// section does nothing.
void CDlgSysSet::OnNavClick(int index) {
  CKzPngButton* b = NavButton(index);
  if (b == nullptr || index == m_nNavIndex || b->GetChecked()) return;
  m_page->ScrollTo(Px(kNavSections[static_cast<size_t>(index)].position));
  SelectNav(index);
  LOG_INFO("settings section %d", index);
}

// An index outside 0 to 5 is remembered but leaves the highlight as it was.
void CDlgSysSet::SelectNav(int index) {
  if (index == m_nNavIndex) return;
  m_nNavIndex = index;
  if (index < 0 || index > 5) return;
  for (int i = 0; i < 6; ++i) m_nav[static_cast<size_t>(i)]->SetChecked(i == index ? 1 : 0);
}

void CDlgSysSet::OnEraseBkgnd(QPainter& p) {
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), Qt::white);
  const int band = g_SkinStyle.nTitleBandHeight;
  p.fillRect(QRect(0, 0, width(), band), Colour(g_SkinStyle.clrTitleBand));
  p.fillRect(QRect(0, band, m_nav[1]->width(), height() - band), QColor(238, 243, 250));
  p.setRenderHint(QPainter::Antialiasing);
  // Half-pixel coordinates put the thin line on pixel centres: at a width of 680 the sides lie at
  // 0.5 and 679.5, inside the window.
  p.setPen(QPen(g_clrDlgBorder, 0.5));
  p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}
