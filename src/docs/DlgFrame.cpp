/*
 * Page changes made here run through the one PageState in the page tool, which decides whether a
 * page is accepted. The frame's arrows and keys end in its OnCommand and then in Turn, and a typed
 * number ends in GoToPage; both call SetPage for the local display and then SendPage for the
 * document manager. Pages told from outside enter through SetPageInfo, which updates the display
 * but sends nothing, so they are not echoed. Turning and typing are refused when a controller
 * exists and this user is not the leader.
 */
#include "docs/DlgFrame.h"

#include <QKeyEvent>
#include <QMoveEvent>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "docs/DlgDoc.h"
#include "docs/DocHost.h"
#include "docs/XDocManager.h"
#include "platform/core/Log.h"

using namespace kzdocs;

namespace {
void SendPage(int page) {
  if (XDocManager* m = DocManager()) m->SendToolCmd(7, static_cast<WORD>(page), 0);
}
CDlgDoc* DocWindow() {
  return DocHost().docDlg ? DocHost().docDlg() : nullptr;
}
}  // namespace

// ---------- CDlgDocTool ----------
CDlgDocTool::CDlgDocTool(QWidget* owner) : CKZDialogStand(owner) {
  m_edit = new CKZEditEx(this);
  m_edit->setObjectName(QStringLiteral("1271"));
  m_pageLabel = new CTransparentStatic(this, 1353);
  m_countLabel = new CTransparentStatic(this, 1352);
  // The filter is how the edit's loss of focus reaches OnEditCommit; without it a typed page would
  // not be applied.
  m_edit->installEventFilter(this);
}

BOOL CDlgDocTool::OnInitDialog() {
  CKZDialogStand::OnInitDialog();
  m_edit->SetTextColor(RGB(0, 0, 0), RGB(0, 0, 0))->SetBkColor(RGB(247, 247, 247), RGB(216, 216, 216));
  m_edit->setFont(g_fontDefault);
  m_edit->setAlignment(Qt::AlignCenter);
  m_countLabel->SetAlignLeft()->SetLineAlignment(1);
  m_pageLabel->SetAlignCenter()->SetLineAlignment(1);
  resize(ScalePx(135), ScalePx(30));
  Refresh();
  return TRUE;
}

void CDlgDocTool::LayoutChildren() {
  m_edit->setGeometry(ScalePx(36), ScalePx(5), ScalePx(28), ScalePx(18));
  // The labels are as high as their font's line (taller than the edit with
  // some fonts), centred on the edit's middle: "/ 2" is not cut at its foot.
  const int h = std::max(ScalePx(18), QFontMetrics(g_fontDefault).height());
  // Integer example at scale 1: a font line of 22 gives h = 22 and y = 5 + (18 - 22) / 2 = 3, so
  // the label reaches 2 pixels beyond the edit above and below.
  const int y = ScalePx(5) + (ScalePx(18) - h) / 2;
  m_pageLabel->setGeometry(ScalePx(30), y, ScalePx(34), h);
  m_countLabel->setGeometry(ScalePx(64), y, ScalePx(40), h);
}

void CDlgDocTool::Refresh() {
  // A number being typed is left alone while the edit has the focus; callers that must replace it
  // set the text themselves.
  if (!m_edit->hasFocus()) m_edit->setText(QString::number(m_state.page));
  m_pageLabel->SetWindowText(QString::number(m_state.page));
  m_countLabel->SetWindowText(m_state.countText);
}

// Zero means "not told" for either value. A new count is stored before the page, so PageState
// judges the page with that count already in place. An unchanged count skips the document window
// and the refresh.
void CDlgDocTool::SetPageInfo(int count, int page) {
  if (count != 0 && count != m_state.count) {
    m_state.SetPageInfo(count, 0);
    if (CDlgDoc* d = DocWindow()) d->SetPageCount(count);
    Refresh();
  }
  if (page != 0) SetPage(page);
}

void CDlgDocTool::ResetPages() {
  m_state = PageState{};
  if (CDlgDoc* d = DocWindow()) {
    d->SetPageCount(1);
    d->SetPage(1);
  }
  // Written directly because Refresh leaves a focused edit as it is, and a number from the closed
  // document must not stay there.
  m_edit->setText(QStringLiteral("1"));
  Refresh();
}

// Does nothing at all when the state refuses the page. It never sends: whoever starts a change
// locally calls SendPage afterwards.
void CDlgDocTool::SetPage(int n) {
  if (!m_state.SetPage(n)) return;
  if (CDlgDoc* d = DocWindow()) d->SetPage(n);
  m_edit->setText(QString::number(n));
  Refresh();
}

// Direction 0 is back and 1 is forward, as the frame passes them. An empty result from the state
// means there is no page to turn to, and nothing is sent.
void CDlgDocTool::Turn(int dir) {
  if (!IsLeaderOrAlone()) return;
  if (auto next = m_state.Turn(dir)) {
    SetPage(*next);
    SendPage(*next);
  }
}

void CDlgDocTool::GoToPage(int n) {
  if (HasController() && !DocHost().isLeader()) return;
  switch (m_state.GoTo(n)) {
    case PageState::Edit::Go:
      SetPage(n);
      SendPage(n);
      break;
    // The typed number is not accepted, so the edit gets the current page back.
    case PageState::Edit::Refill:
      m_edit->setText(QString::number(m_state.page));
      break;
    case PageState::Edit::Nothing:
      break;
  }
}

void CDlgDocTool::SetEditable(bool editable) {
  m_edit->setReadOnly(!editable);
  m_edit->setEnabled(editable);
  if (editable) {
    m_edit->SetTextColor(RGB(0, 0, 0), RGB(0, 0, 0))->SetBkColor(RGB(247, 247, 247), RGB(216, 216, 216));
  } else {
    m_edit->SetTextColor(RGB(202, 202, 202), RGB(202, 202, 202))->SetBkColor(RGB(247, 247, 247), RGB(247, 247, 247));
  }
  // The edit and the page label cover the same spot, so exactly one of them may be shown: the edit
  // for whoever may turn pages, the label for the others.
  m_edit->setVisible(editable);
  m_pageLabel->setVisible(!editable);
}

void CDlgDocTool::OnEditCommit() {
  if (HasController() && !DocHost().isLeader()) {
    // GoToPage would return silently here and leave the typed number standing, so the current page
    // is put back first.
    m_edit->setText(QString::number(m_state.page));
    return;
  }
  GoToPage(ParseInt(m_edit->text()));
}

bool CDlgDocTool::eventFilter(QObject* o, QEvent* e) {
  if (o == m_edit && e->type() == QEvent::FocusOut) OnEditCommit();
  return CKZDialogStand::eventFilter(o, e);
}

void CDlgDocTool::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter does not commit by itself. Moving the focus away raises FocusOut on the edit, and
    // eventFilter commits there, so the number is handled once.
    if (parentWidget()) parentWidget()->setFocus();
    else setFocus();
    return;
  }
  if (e->key() == Qt::Key_Space) return;
  CKZDialogStand::keyPressEvent(e);
}

// ---------- CDlgFrame ----------
CDlgFrame::CDlgFrame(QWidget* parent) : CKZDialogEx(parent) {
  m_prev = new CButtonCheck(this, 1251);
  m_next = new CButtonCheck(this, 1252);
  m_prev->SetHoverReport(1);
  m_next->SetHoverReport(1);
  connect(m_prev, &QAbstractButton::clicked, this, [this] { OnCommand(1251); });
  connect(m_next, &QAbstractButton::clicked, this, [this] { OnCommand(1252); });
  m_tool = new CDlgDocTool(this);
}

CDlgFrame::~CDlgFrame() {
  // A deleted widget takes itself off its Qt parent's child list, so the base destructor does not
  // free it again.
  delete m_tool;
}

BOOL CDlgFrame::OnInitDialog() {
  const UINT ids[4] = {340, 342, 346, 348};
  for (int i = 0; i < 4; ++i) m_img[i] = g_ConfigManger.LoadScaledPNG(ids[i]);
  CKZDialogEx::OnInitDialog();
  m_tool->Create(this);
  m_tool->hide();
  SetCompanion(m_tool);
  resize(ScalePx(135), ScalePx(30));
  LayoutChildren();
  Redraw(true);
  return TRUE;
}

void CDlgFrame::LayoutChildren() {
  const int W = width();
  if (W < 3) {
    m_prev->setGeometry(QRect());
    m_next->setGeometry(QRect());
    return;
  }
  // QRect built from two points includes its last pixel, hence the "- 1". At scale 1 and width 135
  // the buttons span 13 to 26 and 108 to 121: 14 pixels each, with equal margins.
  m_prev->setGeometry(QRect(QPoint(ScalePx(13), ScalePx(7)), QPoint(ScalePx(27) - 1, ScalePx(21) - 1)));
  m_next->setGeometry(QRect(QPoint(W - ScalePx(27), ScalePx(7)), QPoint(W - ScalePx(13) - 1, ScalePx(21) - 1)));
  // The tool takes the frame's own geometry, so it has to live in the same coordinate space as the
  // frame and not inside it.
  if (m_tool) m_tool->setGeometry(geometry());
}

void CDlgFrame::DrawChildren(bool bAll) {
  CButtonCheck* buttons[2] = {m_prev, m_next};
  for (int i = 0; i < 2; ++i) {
    if (!bAll && !buttons[i]->m_bChanged) continue;
    // The images lie in pairs, normal then hovered, one pair per button: a hovered "next" is 1 * 2
    // + 1 = 3, image 348.
    const QImage* img = m_img[i * 2 + (buttons[i]->IsHover() ? 1 : 0)];
    DrawChildImage(buttons[i], img, &buttons[i]->m_bChanged, bAll);
  }
}

void CDlgFrame::moveEvent(QMoveEvent* e) {
  CKZDialogEx::moveEvent(e);
  if (m_tool) m_tool->move(pos());
}

void CDlgFrame::mousePressEvent(QMouseEvent* e) {
  const int x = static_cast<int>(e->position().x());
  // This is the strip where the tool's LayoutChildren puts the edit (left 36, width 28), so a
  // click that lands on the frame there still starts typing a page.
  if (x > ScalePx(36) && x < ScalePx(64) && m_tool) m_tool->Edit()->setFocus();
  CKZDialogEx::mousePressEvent(e);
}

void CDlgFrame::OnCommand(int id) {
  if (!IsLeaderOrAlone()) return;
  m_tool->Turn(id == 1251 ? 0 : 1);
}

void CDlgFrame::TurnPage(int which) {
  if (which == 1) OnCommand(1251);
  else if (which == 2) OnCommand(1252);
}

// Keys share OnCommand with the arrows and so its leader check; other key values are ignored.
void CDlgFrame::OnPageKey(int key) {
  if (key == 0x21 || key == 0x25) OnCommand(1251);
  else if (key == 0x22 || key == 0x27) OnCommand(1252);
}

void CDlgFrame::GoToPage(int n) {
  m_tool->GoToPage(n);
}
void CDlgFrame::SetPageInfo(int count, int page) {
  // The component tells a view's pages after its tab; pages that come while
  // no document is open (a view shown just before the connection was lost and
  // every view closed) belong to none and would count an empty area's pages.
  if (g_nOpenDocCount == 0) {
    LOG_DEBUG("page count %d (page %d) ignored: no document is open", count, page);
    return;
  }
  m_tool->SetPageInfo(count, page);
}
void CDlgFrame::ResetPages() {
  m_tool->ResetPages();
}

void CDlgFrame::EnablePaging(bool enable) {
  // Marked before the redraw, because DrawChildren skips unmarked buttons when it is not told to
  // draw all.
  m_prev->m_bChanged = m_next->m_bChanged = 1;
  m_prev->EnableWindow(enable);
  m_next->EnableWindow(enable);
  m_tool->SetEditable(enable);
  Redraw(false);
}
