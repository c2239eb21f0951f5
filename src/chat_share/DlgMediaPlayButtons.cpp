// The media window's own buttons, notice and track bar. The player bar
// (CDlgMediaControl) does what a user needs; these stay for the commands that
// reach them and are hidden or lie below the picture.
#include "Common/ConfigManger.h"
#include "chat_share/DlgMediaPlay.h"
#include "ui/BitSlider.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"
#include "ui/XEBmpButton.h"

using namespace kz::share;

namespace {

constexpr int ID_MEDIA_VOLUME = 1103;      // no action
constexpr int ID_MEDIA_FULLSCREEN = 1101;  // no action, hidden from the start
constexpr int ID_MEDIA_NOTICE = 1082;
constexpr int ID_MEDIA_TRACKBAR = 1102;

struct LegacyButton {
  int id;
  UINT tip;  // 0: none
};
constexpr LegacyButton kLegacyButtons[] = {
    {ID_MEDIA_PLAY, 1996},   {ID_MEDIA_PAUSE, 1993},   {ID_MEDIA_OPEN, 2011},  {ID_MEDIA_QUALITY, 2014},
    {ID_MEDIA_VOLUME, 2563}, {ID_MEDIA_FULLSCREEN, 0}, {ID_MEDIA_CLOSE, 2689}, {ID_MEDIA_OPEN_LARGE, 0},
};

}  // namespace

CXEBmpButton* CDlgMediaPlay::LegacyButton(int id) const {
  auto it = m_legacy.find(id);
  return it == m_legacy.end() ? nullptr : it->second;
}

void CDlgMediaPlay::CreateLegacyControls() {
  for (const auto& b : kLegacyButtons) {
    auto* button = new CXEBmpButton(0, this);
    kz::ui::SetControlId(button, b.id);
    m_legacy[b.id] = button;
    const int id = b.id;
    if (id != ID_MEDIA_VOLUME && id != ID_MEDIA_FULLSCREEN)
      connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(static_cast<UINT>(id)); });
  }
  // The close button is the one that can stand over the picture: it shows
  // what it does rather than being an invisible spot that ends the share.
  LegacyButton(ID_MEDIA_CLOSE)
      ->SetDrawText(1)
      ->SetTextColors(RGB(140, 140, 140), RGB(51, 133, 237), RGB(51, 133, 237), RGB(140, 140, 140))
      ->setText(QStringLiteral("\u00D7"));
  LegacyButton(ID_MEDIA_FULLSCREEN)->hide();
  m_notice = new CTransparentStatic(this, ID_MEDIA_NOTICE);
  m_notice->SetAlignCenter()->SetTextColor(RGB(0, 0, 0));
  m_notice->SetFontSizeAdd(5);
  m_notice->hide();
  m_track = new CBitSlider(this);
  kz::ui::SetControlId(m_track, ID_MEDIA_TRACKBAR);
  m_track->hide();
  // The hidden track bar moves nothing.
  OnMessage(WM_SLIDER_CHANGED, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  ReloadLegacyTexts();
}

void CDlgMediaPlay::ReloadLegacyTexts() {
  for (const auto& b : kLegacyButtons)
    if (CXEBmpButton* button = LegacyButton(b.id))
      button->setToolTip(b.tip != 0 ? GetLangText(b.tip) : QString());
  if (m_notice) m_notice->SetWindowText(GetLangText(1060));
}

void CDlgMediaPlay::LayoutLegacyControls(bool leader) {
  if (m_legacy.empty()) return;
  if (!leader) {
    for (auto& [id, button] : m_legacy) button->hide();
    m_notice->hide();
    m_track->hide();
    return;
  }
  // Unscaled pixels, as the window was first laid out.
  const int w = width(), h = height();
  CXEBmpButton* large = LegacyButton(ID_MEDIA_OPEN_LARGE);
  large->hide();
  m_notice->hide();
  large->setGeometry((w - 197) / 2, (h - 132) / 2 - 25, 197, 132);
  m_notice->setGeometry((w - 197) / 2, (h - 132) / 2 + 112, 197, 25);
  LegacyButton(ID_MEDIA_CLOSE)->setGeometry(w - 24, 3, 22, 21);
  const int below = h + 4;
  LegacyButton(ID_MEDIA_OPEN)->setGeometry(2, below, 22, 21);
  LegacyButton(ID_MEDIA_QUALITY)->setGeometry(25, below, 22, 21);
  LegacyButton(ID_MEDIA_PLAY)->setGeometry(50, below, 22, 21);
  LegacyButton(ID_MEDIA_PAUSE)->setGeometry(50, below, 22, 21);
  LegacyButton(ID_MEDIA_VOLUME)->setGeometry(75, below, 22, 21);
  LegacyButton(ID_MEDIA_FULLSCREEN)->setGeometry(w - 47, below, 22, 21);
}
