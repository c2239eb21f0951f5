/*
 * Lets an administrator write, publish and cancel the room's notice. A press of the button runs
 * through the checks in OnPublish to ApplyNotice, which hands the text to the host. The room's
 * answer comes back through ApplyNotice with fromRoom set, and only then do the edit and the
 * button switch over. The edit's copy-only state is the one record that a notice is running, and
 * an empty text stands for cancelling in both directions.
 */
#include "roomctl/DlgHouselamp.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "platform/core/Log.h"
#include "roomctl/NoticeEdit.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::roomctl;

CDlgHouselamp::CDlgHouselamp(QWidget* parent, CRoomCtlHost* host) : CDlgCommon(parent), m_host(host) {
  m_bSwallowKeys = 1;
  m_lblTitle = new CTransparentStatic(this, 1016);
  m_lblTitle->SetAlignLeft()->SetLineAlignment(1);
  m_lblTitle->SetTextColor(RGB(255, 255, 255));
  m_btnClose = new CKzPngButton(this, 1029);
  m_btnClose->LoadImages(162, 162, 160);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_edit = new CNoticeEdit(this, kNoticeMaxChars);
  m_edit->SetBorderColor(RGB(255, 255, 255));
  m_edit->setFont(g_fontDefault);
  m_lblCounter = new CTransparentStatic(this, 1046);
  QFont cf = g_fontDefault;
  cf.setPixelSize(14);
  m_lblCounter->SetLabelFont(cf);
  m_lblCounter->SetLineAlignment(1);
  m_lblCounter->SetTextColor(RGB(153, 153, 153));
  m_btnPublish = new CKzPngButton(this, 1045);
  m_btnPublish->LoadImages(178, 178, 176);
  m_btnPublish->SetDrawText(1);
  m_btnPublish->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { ShowDialog(SW_HIDE); });
  connect(m_btnPublish, &QAbstractButton::clicked, this, [this] { OnPublish(); });
  connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { UpdateCounter(); });
  ReloadTexts();
  // textChanged fires only on a change, so the counter of the still empty edit is filled in by
  // hand.
  UpdateCounter();
}

BOOL CDlgHouselamp::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  resize(ScalePx(380), ScalePx(294));
  CenterOnOwner();
  m_lblTitle->setGeometry(ScalePx(12), ScalePx(8), ScalePx(230), ScalePx(17));
  m_btnClose->MoveWindow(ScalePx(351), ScalePx(7), ScalePx(16), ScalePx(16));
  m_edit->setGeometry(ScalePx(20), ScalePx(50), ScalePx(340), ScalePx(155));
  // The right edge lies at 260 + 96 = 356 before scaling, the same edge that UpdateCounter keeps.
  m_lblCounter->setGeometry(ScalePx(260), ScalePx(205), ScalePx(100) - ScalePx(4), ScalePx(25));
  m_btnPublish->MoveWindow(ScalePx(300), ScalePx(240), ScalePx(60), ScalePx(24));
  return TRUE;
}

void CDlgHouselamp::ReloadTexts() {
  m_lblTitle->SetWindowText(GetLangText(940));
  // The caption follows the running state, so a change of language does not turn a cancel button
  // back into a publish button.
  m_btnPublish->SetText(GetLangText(m_edit->IsCopyOnly() ? 3028 : 3025));
  m_edit->SetPromptText(GetLangText(3031));
}

QString CDlgHouselamp::CounterText() const {
  return m_lblCounter->GetWindowText();
}

bool CDlgHouselamp::IsNoticeRunning() const {
  return m_edit->IsCopyOnly();
}

void CDlgHouselamp::UpdateCounter() {
  m_lblCounter->SetWindowText(NoticeCounter(static_cast<int>(m_edit->text().size())));
  // Right-aligned counter inside its box.
  const int tw = m_lblCounter->GetTextWidth();
  // The label is made as wide as its text and ends at a fixed edge: at scale 1 a text 30 pixels
  // wide starts at 326 and ends at 356.
  m_lblCounter->setGeometry(ScalePx(360) - tw - ScalePx(4), ScalePx(205), tw, ScalePx(25));
}

void CDlgHouselamp::ShowDialog(int nCmdShow) {
  m_btnPublish->setFocus();
  // The window is created at the first real showing; hiding a dialog that was never shown does not
  // create it.
  if (nCmdShow != SW_HIDE && !IsCreated()) Create(parentWidget());
  ShowWindow(nCmdShow);
}

bool CDlgHouselamp::IsCursorInEdit() {
  return isVisible() && ScreenRectOf(m_edit).contains(QCursor::pos());
}

void CDlgHouselamp::OnPublish() {
  if (!Ask(m_host ? m_host->isAdmin : nullptr)) return;
  // The one button does both jobs: while a notice runs, a press sends an empty text, which cancels
  // it.
  if (m_edit->IsCopyOnly()) {
    ApplyNotice(QString(), false);
    return;
  }
  // The limit is applied again here and counts UTF-16 units, so a character outside the basic
  // plane takes two.
  m_strNotice = m_edit->text().left(kNoticeMaxChars);
  if (m_strNotice.isEmpty()) {
    ShowMessageBox(GetLangText(1), GetLangText(3109), 0, nullptr);
    return;
  }
  // The room keeps the notice in GBK: a character it cannot hold would show
  // as '?' to everybody, so the administrator is told instead.
  if (!FitsGBK(m_strNotice)) {
    ShowMessageBox(GetLangText(1), GetLangText(5681), 0, nullptr);
    return;
  }
  ApplyNotice(m_strNotice, false);
}

// A local call leaves the edit and the caption alone and only passes the text to the host. A text
// from the room sets the edit to copy-only, while an empty one makes it writable again and keeps
// what it holds.
void CDlgHouselamp::ApplyNotice(const QString& text, bool fromRoom) {
  if (fromRoom && text.isEmpty()) {
    m_edit->SetCopyOnly(false);
    m_btnPublish->SetText(GetLangText(3025));
  } else if (fromRoom) {
    LOG_DEBUG("notice from the room: [%s]", text.toUtf8().constData());
    m_btnPublish->SetText(GetLangText(3028));
    m_edit->SetCopyOnly(true);
    m_strNotice = text;
    m_edit->setText(text);
    UpdateCounter();
    m_btnPublish->setFocus();
    // A notice arriving from the room closes the dialog if it is open.
    if (isVisible()) ShowDialog(SW_HIDE);
  }
  m_btnPublish->Refresh();
  if (m_host == nullptr) return;
  // A local notice reaches the room only while my role allows it.
  if (!fromRoom) {
    // Asked again here because ApplyNotice is public and can be reached without the check in
    // OnPublish.
    if (!Ask(m_host->isAdmin)) return;
    if (m_host->setBulletin) m_host->setBulletin(text);
  }
  if (m_host->setBulletinText) m_host->setBulletinText(text);
}

// Returning true stops the key here. Only presses are examined; other key events pass on.
bool CDlgHouselamp::PreTranslateKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int k = event->key();
  // Enter goes to the edit as a new line and never presses a button; Esc does
  // not close the dialog; Space presses no button (a blank typed into the
  // edit never comes here: it is the edit's).
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return focusWidget() != m_edit;
  return k == Qt::Key_Space || k == Qt::Key_Escape;
}

void CDlgHouselamp::OnEraseBkgnd(QPainter& p) {
  CDlgCommon::OnEraseBkgnd(p);
  if (m_edit == nullptr) return;
  p.setPen(ColorFromRef(g_clrLine));
  // One frame encloses the edit and the counter strip below it: the edit ends at 50 + 155 = 205,
  // and the strip adds 25.
  const QRect r = m_edit->geometry().adjusted(-1, -1, 0, ScalePx(25));
  p.drawRect(r);
}
