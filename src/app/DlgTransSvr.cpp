/*
 * Lists server records in a table and turns the user's reaction into an answer code plus a record
 * index. The child widgets exist from construction, but columns, pictures and positions are set in
 * OnInitDialog, so records given earlier are only stored and become rows there. Buttons, Enter and
 * Esc lead to Answer, which either ends the dialog or, with holding switched on, keeps it open
 * with its choices disabled. A hold lasts until EndHold runs, through new records, a close answer
 * or a direct call.
 */
#include "app/DlgTransSvr.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QScreen>
#include <QShowEvent>
#include <cstring>
#include <initializer_list>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "ui/KzPngButton.h"
#include "ui/ListCtrlCl.h"
#include "ui/StaticImage.h"
#include "ui/TransparentStatic.h"
#include "views/EntryViews.h"

namespace {
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
}  // namespace

CDlgTransSvr::CDlgTransSvr(QWidget* parent) : CDlgCommon(parent) {
  m_list = new CListCtrlCl(this);
  m_btnBack = new CKzPngButton(this, IDC_BACK);
  m_btnNext = new CKzPngButton(this, IDC_NEXT);
  m_logo = new CStaticImage(this);
  m_lblVersion = new CTransparentStatic(this, IDC_VERSION);
  m_btnMin = new CKzPngButton(this, IDC_BTN_MIN);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  connect(m_btnNext, &QAbstractButton::clicked, this, [this] {
    const int row = m_list->GetFirstSelectedItem();
    Answer(kz::views::ROUTE_NEXT, row >= 0 ? row : 0);
  });
  // The row is checked against the stored records: with three of them, only rows 0 to 2 are
  // accepted.
  connect(m_list, &CListCtrlCl::ItemDoubleClicked, this, [this](int row) {
    if (row >= 0 && row < static_cast<int>(m_items.size())) Answer(kz::views::ROUTE_NEXT, row);
  });
  connect(m_btnBack, &QAbstractButton::clicked, this, [this] { Answer(kz::views::ROUTE_BACK, -1); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { Answer(kz::views::ROUTE_CLOSE, -1); });
}

void CDlgTransSvr::SetItems(const ST_SERVER_ITEM* items, int count) {
  m_items.clear();
  // A null pointer or a count of zero or less leaves the list empty.
  if (items != nullptr && count > 0) m_items.assign(items, items + count);
  m_nAnswer = 0;
  m_nChosen = -1;
  // Done before the creation check, so a hold left from the last run never carries over into the
  // new one.
  EndHold();
  if (!IsCreated()) return;
  ApplyTexts();
  FillRows();
}

// Again at every run: the dialog is made once and the language may change in
// a meeting meanwhile.
void CDlgTransSvr::ApplyTexts() {
  setWindowTitle(GetLangText(1));
  m_lblVersion->SetWindowText(GetLangText(1) + QStringLiteral(" 1.2.1"));
  m_btnBack->SetText(GetLangText(670));
  m_btnNext->SetText(GetLangText(667));
  QStringList& headings = m_list->GetHeader().m_strHeadings;
  const UINT ids[] = {LANG_ID(37), LANG_ID(40), LANG_ID(88)};
  // Bounded by the headings that exist, so the columns must be inserted before this can name them.
  for (int i = 0; i < headings.size() && i < 3; ++i) headings[i] = GetLangText(ids[i]);
  m_list->GetHeader().viewport()->update();
}

BOOL CDlgTransSvr::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  resize(412, 299);
  m_logo->SetImage(g_ConfigManger.LoadPNG(222));
  m_logo->SetBkColor(g_SkinStyle.clrTitleBand);
  m_lblVersion->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  const QImage* minPicture = g_ConfigManger.LoadScaledPNG(172);
  m_btnMin->SetImages(minPicture, minPicture,
                      g_ConfigManger.LoadPNG(170), nullptr, nullptr, nullptr, nullptr);
  m_btnMin->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  for (CKzPngButton* b : {m_btnBack, m_btnNext}) {
    b->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176), nullptr,
                 nullptr, nullptr, nullptr);
    b->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  }

  m_list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // The widths add up to 193 + 87 + 87 = 367, just inside the list's width of 369.
  m_list->InsertColumn(0, QString(), LVCFMT_CENTER, 193);
  m_list->InsertColumn(1, QString(), LVCFMT_CENTER, 87);
  m_list->InsertColumn(2, QString(), LVCFMT_CENTER, 87);
  m_list->SetHeaderBKColor(255, 255, 255, 0);
  m_list->SetHeaderFontSize(13, 0);
  m_list->SetBkColor(RGB(255, 255, 255));

  m_logo->setGeometry(12, 7, 20, 18);
  m_lblVersion->setGeometry(39, 8, 276, 17);
  m_btnClose->MoveWindow(379, 7, 16, 16);
  m_btnMin->MoveWindow(351, 7, 16, 16);
  m_list->setGeometry(22, 51, 369, 193);
  m_btnBack->MoveWindow(256, 259, 60, 24);
  m_btnNext->MoveWindow(331, 259, 60, 24);
  ApplyTexts();
  FillRows();
  return TRUE;
}

void CDlgTransSvr::showEvent(QShowEvent* e) {
  CDlgCommon::showEvent(e);
  // Centred on the screen: the dialog has no parent.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void CDlgTransSvr::FillRows() {
  m_list->DeleteAllItems();
  for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
    const ST_SERVER_ITEM& item = m_items[static_cast<std::size_t>(i)];
    // The address may fill its whole array without a terminating zero; strnlen stops the read at
    // the array's end.
    const QString address =
        QString::fromLatin1(item.szCsAddress, static_cast<int>(strnlen(item.szCsAddress, sizeof(item.szCsAddress))));
    // Captions count from 1 while the reported index counts from 0: record 0 is shown with number
    // 1.
    m_list->InsertItem(i, QStringLiteral("%1 %2").arg(GetLangText(37)).arg(i + 1));
    m_list->SetItemText(i, 1, address);
    m_list->SetItemText(i, 2, QString::number(item.wCsPort));
  }
  // Preselected so that Next or Enter has a route without a click first.
  if (!m_items.empty()) m_list->SetItemSelected(0, true);
}

void CDlgTransSvr::OnCancel() {
  // Held, there is no way back: only the close ends the wait.
  if (m_bHeld) return;
  Answer(kz::views::ROUTE_BACK, -1);
}

void CDlgTransSvr::closeEvent(QCloseEvent* e) {
  if (!m_bHeld) {
    CDlgCommon::closeEvent(e);
    return;
  }
  // The window's close while the chosen route is tried: as the close button.
  e->ignore();
  // Answer lets ROUTE_CLOSE through a hold, so the dialog ends there although the event itself was
  // ignored.
  Answer(kz::views::ROUTE_CLOSE, -1);
}

void CDlgTransSvr::Answer(int answer, int chosen) {
  // Disabling the buttons does not cover Enter, which arrives through OnOK; a second choice during
  // a hold is dropped here.
  if (m_bHeld && answer != kz::views::ROUTE_CLOSE) return;
  m_nAnswer = answer;
  m_nChosen = chosen;
  if (answer == kz::views::ROUTE_NEXT && m_bHoldOnNext) {
    // Set before the signal goes out: a directly connected slot may call EndHold or SetItems, and
    // both undo the hold only if it is already in place.
    m_bHeld = true;
    SetChoicesEnabled(false);
    emit RouteChosen(chosen);
    return;
  }
  EndHold();
  // Back and close both give IDCANCEL; the caller tells them apart by GetAnswer.
  EndDialog(answer == kz::views::ROUTE_NEXT ? IDOK : IDCANCEL);
}

// Leaves the answer and the chosen index as they are, so both can still be read after the hold.
void CDlgTransSvr::EndHold() {
  if (!m_bHeld) return;
  m_bHeld = false;
  SetChoicesEnabled(true);
}

void CDlgTransSvr::SetChoicesEnabled(bool enabled) {
  m_list->setEnabled(enabled);
  // The close button is left out on purpose of the hold: it must keep working meanwhile.
  for (QWidget* w : std::initializer_list<QWidget*>{m_btnBack, m_btnNext}) {
    w->setEnabled(enabled);
    // The skinned buttons look the same disabled: dimmed, the user sees
    // that they wait.
    if (enabled) {
      // Qt deletes the installed effect when it is replaced by null, so the dimming needs no
      // cleanup of its own.
      w->setGraphicsEffect(nullptr);
    } else {
      auto* dim = new QGraphicsOpacityEffect(w);
      dim->setOpacity(0.45);
      w->setGraphicsEffect(dim);
    }
  }
}

void CDlgTransSvr::OnOK() {
  const int row = m_list->GetFirstSelectedItem();
  Answer(kz::views::ROUTE_NEXT, row >= 0 ? row : 0);
}
