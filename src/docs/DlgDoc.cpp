/*
 * Shows the page bar above the document view and keeps the floating tool column and page-turn
 * frame in step with the window. The page bar never turns pages itself: buttons and committed
 * edits go to the frame that DocHost supplies, and the shown number changes when SetPage is
 * called. Placement rules come from LayoutDoc and kzdocs::PlaceTools, fed with the window size,
 * the scale and the full-screen and presenter state. DocHost's callbacks may be unset or return
 * null, so they are tested before use.
 */
#include "docs/DlgDoc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "docs/DlgFrame.h"
#include "docs/DlgToolBox.h"
#include "docs/DocHost.h"
#include "platform/core/Log.h"

using namespace kzdocs;

namespace {
constexpr COLORREF kBarBack = RGB(248, 248, 248);
bool FullScreen() {
  return DocHost().fullScreen && DocHost().fullScreen();
}
}  // namespace

// ---------- CDlgDocControl ----------
CDlgDocControl::CDlgDocControl(QWidget* parent) : QWidget(parent) {
  m_prev = new CKzPngButton(this, 1259);
  m_next = new CKzPngButton(this, 1260);
  m_prev->LoadImages(340, 340, 342, 344)->SetBkColor(kBarBack);
  m_next->LoadImages(346, 346, 348, 350)->SetBkColor(kBarBack);
  m_edit = new CKZEditEx(this);
  m_edit->setObjectName(QStringLiteral("1312"));
  m_edit->SetTextColor(RGB(0, 0, 0), RGB(0, 0, 0))->SetBkColor(kBarBack, RGB(216, 216, 216));
  m_edit->SetFontSize(ScalePx(12));
  m_edit->setAlignment(Qt::AlignCenter);
  // Lets eventFilter see the field's keys and its loss of focus before the field does.
  m_edit->installEventFilter(this);
  m_pageLabel = new CTransparentStatic(this, 1346);
  m_pageLabel->SetAlignCenter()->SetLineAlignment(1);
  m_pageLabel->SetWindowText(QStringLiteral("1"));
  m_countLabel = new CTransparentStatic(this, 1345);
  m_countLabel->SetAlignLeft()->SetLineAlignment(1);
  m_countLabel->SetWindowText(QStringLiteral("/ 1"));
  m_edit->setText(QStringLiteral("1"));
  connect(m_prev, &QAbstractButton::clicked, this, [] {
    if (DocHost().docFrame)
      if (CDlgFrame* f = DocHost().docFrame()) f->TurnPage(1);
  });
  connect(m_next, &QAbstractButton::clicked, this, [] {
    if (DocHost().docFrame)
      if (CDlgFrame* f = DocHost().docFrame()) f->TurnPage(2);
  });
  // Starts with the plain page label; the editable field appears once SetOperable(true) is called.
  SetOperable(false);
}

// The edit and the page label share one place in the bar, so exactly one of them is made visible.
// An open document count of 0 then disables the buttons and the field whatever operable says; the
// count is read only here, so a change shows after the next call.
void CDlgDocControl::SetOperable(bool operable) {
  m_prev->Enable(operable);
  m_next->Enable(operable);
  m_edit->setReadOnly(!operable);
  m_edit->setVisible(operable);
  m_pageLabel->setVisible(!operable);
  if (g_nOpenDocCount == 0) {
    m_prev->Enable(FALSE);
    m_next->Enable(FALSE);
    m_edit->setEnabled(false);
  } else {
    m_edit->setEnabled(true);
  }
}

// Both fields get the number, because SetOperable may swap them later without setting their text.
void CDlgDocControl::SetPage(int n) {
  m_nPage = n;
  m_edit->setText(QString::number(n));
  m_pageLabel->SetWindowText(QString::number(n));
}

void CDlgDocControl::SetPageCount(int n) {
  if (n != m_nPageCount) LOG_DEBUG("page bar: %d pages", n);
  m_nPageCount = n;
  m_countLabel->SetWindowText(QStringLiteral("/ %1").arg(n));
}

// CheckBarEdit judges the typed text against the current page, the page count and the presenter
// state. On Refill the current page number is put back; otherwise target goes to the frame.
// m_nPage stays as it is here, so the bar follows when SetPage reports the new page.
void CDlgDocControl::OnEditCommit() {
  int target = 0;
  const bool presenter = IsLeaderOrAlone();
  if (CheckBarEdit(m_edit->text(), m_nPage, m_nPageCount, presenter, &target) == BarEdit::Refill) {
    m_edit->setText(QString::number(m_nPage));
    return;
  }
  if (DocHost().docFrame)
    if (CDlgFrame* f = DocHost().docFrame()) f->GoToPage(target);
}

bool CDlgDocControl::eventFilter(QObject* o, QEvent* e) {
  // Commits but does not return true, so the field still gets its own focus-out handling.
  if (o == m_edit && e->type() == QEvent::FocusOut) OnEditCommit();
  if (o == m_edit && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // Enter hands the focus to the parent, which commits the edit.
      if (parentWidget()) parentWidget()->setFocus();
      return true;
    }
    // Swallowed, so Escape does nothing in the page field.
    if (k->key() == Qt::Key_Escape) return true;
  }
  return QWidget::eventFilter(o, e);
}

void CDlgDocControl::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (parentWidget()) parentWidget()->setFocus();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

void CDlgDocControl::mousePressEvent(QMouseEvent* e) {
  // Clicking the bar beside the field takes the focus out of the field, which commits a typed
  // number.
  if (IsLeaderOrAlone()) setFocus();
  else if (parentWidget()) parentWidget()->setFocus();
  QWidget::mousePressEvent(e);
}

// The controls sit around the middle of the bar. If ScalePx leaves values unchanged and the width
// is 287, the previous button covers 89 to 99, the edit or page label 102 to 136, the count label
// 139 to 183, and the next button starts at 190.
void CDlgDocControl::resizeEvent(QResizeEvent*) {
  const int cx = width(), cy = height();
  const int b = ScalePx(11);
  const int x = (cx - ScalePx(87)) / 2 - b, y = (cy - b) / 2;
  m_prev->MoveWindow(x, y, b, b);
  m_next->MoveWindow(x + ScalePx(101), y, b, b);
  const int ey = (cy - ScalePx(17)) / 2;
  m_edit->setGeometry(cx / 2 - ScalePx(41), ey, ScalePx(35), ScalePx(17));
  // The labels are as high as their font's line, centred on the edit's middle.
  const int lh = std::max(ScalePx(17), QFontMetrics(g_fontDefault).height());
  const int ly = ey + (ScalePx(17) - lh) / 2;
  m_pageLabel->setGeometry(cx / 2 - ScalePx(41), ly, ScalePx(35), lh);
  m_countLabel->setGeometry(cx / 2 - ScalePx(4), ly, ScalePx(45), lh);
}

void CDlgDocControl::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor(248, 248, 248));
}

// ---------- CDlgDoc ----------
CDlgDoc::CDlgDoc(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CDlgDoc"));
  m_pControl = new CDlgDocControl(this);
}

CDlgDoc::~CDlgDoc() = default;

// The bar and view are placed only once a document view is set, but the tools are placed in either
// case, since their visibility also depends on this window.
void CDlgDoc::LayoutViews() {
  if (m_pDocView) {
    const DocLayout l = LayoutDoc(width(), height(), g_fExchangePW, FullScreen());
    m_pControl->setGeometry(l.pageBar);
    m_pDocView->MoveView(&l.view);
  }
  PlaceTools();
}

void CDlgDoc::PlaceTools() {
  CDlgToolBox* tools = DocHost().toolBox ? DocHost().toolBox() : nullptr;
  CDlgFrame* frame = DocHost().docFrame ? DocHost().docFrame() : nullptr;
  // The tool windows are positioned in screen coordinates, hence the mapping of the top left
  // corner.
  const QRect R(mapToGlobal(QPoint(0, 0)), size());
  const int workTop = DocHost().workAreaTop ? DocHost().workAreaTop() : -100000;
  // The namespace is needed: inside the class, plain PlaceTools would find the member function
  // instead.
  const ToolPlaces t = kzdocs::PlaceTools(R, width(), height(), g_fExchangePW, FullScreen(), isVisible(),
                                          IsLeaderOrAlone(), workTop);
  if (tools) {
    tools->SetDisplayMode(t.columnMode);
    tools->setGeometry(t.column);
    tools->ShowDlg(t.columnShown ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  if (frame) {
    frame->setGeometry(t.frame);
    frame->ShowDlg(t.frameShown ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
}

// Page keys of a participant who is neither presenter nor alone are dropped.
void CDlgDoc::OnPageKey(int key) {
  if (!IsLeaderOrAlone()) return;
  if (DocHost().docFrame)
    if (CDlgFrame* f = DocHost().docFrame()) f->OnPageKey(key);
}

void CDlgDoc::resizeEvent(QResizeEvent*) {
  LayoutViews();
  update();
}

void CDlgDoc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(248, 248, 248));
  p.fillRect(QRect(0, 0, 1, height()), ColorFromRef(g_SkinStyle.clrSeparator));
}

void CDlgDoc::showEvent(QShowEvent*) {
  PlaceTools();
}

// The tool column and frame do not vanish with this window by themselves, so they are hidden here;
// showEvent brings them back through PlaceTools.
void CDlgDoc::hideEvent(QHideEvent*) {
  if (DocHost().toolBox)
    if (CDlgToolBox* t = DocHost().toolBox()) t->ShowDlg(SW_HIDE);
  if (DocHost().docFrame)
    if (CDlgFrame* f = DocHost().docFrame()) f->ShowDlg(SW_HIDE);
}

// A read-only field does not count as typing, so the page field of someone who may not turn pages
// leaves the keys to the usual rules. The cast gives null when nothing, or something other than a
// line edit, has the focus.
bool CDlgDoc::IsTyping() const {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  return edit != nullptr && !edit->isReadOnly() && isAncestorOf(edit);
}

// Returns true when the key is used up here and false to let it take its normal way. Only Escape
// in the note field (object name 10001) and Space and Enter in a text field are taken.
bool CDlgDoc::PreTranslateKey(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress || !IsTyping()) return false;
  const int key = event->key();
  QWidget* focus = QApplication::focusWidget();
  if (key == Qt::Key_Escape && focus->objectName() == QStringLiteral("10001")) {
    // Escape gives the note up; it is the note's, not the meeting window's
    // (which would leave full screen with it).
    m_bNoteEscape = true;
    // event() is protected in QWidget but public in QObject; the cast permits the call, and being
    // virtual it still reaches the field's own version.
    static_cast<QObject*>(focus)->event(event);
    return true;
  }
  if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Space is used up as well, so it never gets into the page number.
  if (focus == m_pControl->Edit()) {
    // The page number: Enter commits it (the focus leaves the field).
    if (key != Qt::Key_Space) setFocus();
    return true;
  }
  // Handed to the field itself: the key goes no further, so the meeting
  // window's rules cannot take it on the way.
  static_cast<QObject*>(focus)->event(event);
  return true;
}

void CDlgDoc::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    QWidget* f = focusWidget();
    // Enter is passed on only while the note field is this window's focus widget.
    if (!f || f->objectName() != QStringLiteral("10001")) return;
  }
  QWidget::keyPressEvent(e);
}
