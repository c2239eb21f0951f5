/*
 * Draws the picture that the screen-share object hands over and turns local input into control
 * events for it. A paint first reports the scroll offsets to m_share, which can answer through
 * PresentScreen, and then draws whatever picture is stored. Bar actions, resizes and new picture
 * sizes all work on one set of offsets and page sizes, which Geometry() packs for the model's
 * functions. Mouse and key handlers check m_bControlEnabled and meet in SendEvent, which hands the
 * bytes to m_share.
 */
#include "chat_share/DlgRemoteScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstring>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace kz::chatshare;
using namespace kz::screenshare;

namespace {
// Scales a layout length by g_fExchangePW and cuts off the fraction: at a factor of 1.25, S(33) is
// 41.
int S(double v) {
  return static_cast<int>(v * g_fExchangePW);
}
// Has to equal the 16 that ScrollBarsFor takes off the page height, or the last picture rows would
// not line up with the bar.
constexpr int kBarSize = 16;
}  // namespace

CDlgScreenPlay::CDlgScreenPlay(QWidget* parent) : QWidget(parent) {
  m_byDisplayMode = g_AppInfo.bAutoScreen;
  // Without tracking Qt reports moves only while a button is held, and the remote pointer would
  // stand still between clicks.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  m_hBar = new QScrollBar(Qt::Horizontal, this);
  m_vBar = new QScrollBar(Qt::Vertical, this);
  m_hBar->hide();
  m_vBar->hide();
  m_lblNotice = new CTransparentStatic(this, IDC_NOTICE);
  m_lblNotice->SetAlignCenter()->SetLineAlignment(1);
  m_lblNotice->SetTextColor(RGB(0x66, 0x66, 0x66));
  m_lblNotice->SetFontSizeAdd(3);
  m_btnBack = new CKzPngButton(this, IDC_BACK);
  m_btnBack->LoadImages(450, 450, 454);
  m_btnBack->SetDrawText(1);
  m_btnBack->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  m_lblNotice->hide();
  m_btnBack->hide();
  connect(m_btnBack, &QAbstractButton::clicked, this, [this] { OnBackToShare(); });
  // The bars report what the scroll codes would: steps, pages and the thumb.
  auto wire = [this](QScrollBar* bar, bool horizontal) {
    // Qt emits actionTriggered after moving the slider position but before changing the value. The
    // handler can therefore read the wanted thumb position and still replace it with the clamped
    // offset.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, horizontal](int action) {
      int code = SB_ENDSCROLL;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
          code = SB_LINEUP;
          break;
        case QAbstractSlider::SliderSingleStepAdd:
          code = SB_LINEDOWN;
          break;
        case QAbstractSlider::SliderPageStepSub:
          code = SB_PAGEUP;
          break;
        case QAbstractSlider::SliderPageStepAdd:
          code = SB_PAGEDOWN;
          break;
        case QAbstractSlider::SliderMove:
          code = SB_THUMBTRACK;
          break;
        // Jumps to either end keep SB_ENDSCROLL, whose step is 0, so the bar is put back where it
        // was.
        default:
          break;
      }
      OnScrollCode(horizontal, code, bar->sliderPosition());
      // The bar shows what the viewer decided, not its own step.
      UpdateScrollBars();
    });
  };
  wire(m_hBar, true);
  wire(m_vBar, false);
  OnMessage(WM_SCREEN_PICTURE_SIZE, [this](WPARAM w, LPARAM l) -> LRESULT {
    return OnInitScrollbars(static_cast<int>(w), static_cast<int>(l));
  });
  // The surface is registered as a raw pointer under this handle; the destructor has to take it
  // out under the same handle.
  RegisterScreenViewSurface(GetSafeHwnd(), this);
  ReloadTexts();
}

CDlgScreenPlay::~CDlgScreenPlay() {
  // The viewer may be destroyed while it still has the focus and so the filter. qApp is null once
  // the application object is gone.
  if (qApp != nullptr) qApp->removeEventFilter(this);
  UnregisterScreenViewSurface(GetSafeHwnd());
}

int CDlgScreenPlay::GetWindowTag() const {
  return kz::ui::GetWindowTag(this);
}

void CDlgScreenPlay::ReloadTexts() {
  m_lblNotice->SetWindowText(GetLangText(2314));
  m_btnBack->SetText(GetLangText(2323));
}

// Built anew on each call, so a caller that changes the size, mode or offsets must do so before
// asking for it.
ScreenGeometry CDlgScreenPlay::Geometry() const {
  ScreenGeometry g;
  g.clientW = width();
  g.clientH = height();
  g.picW = m_nPicWidth;
  g.picH = m_nPicHeight;
  g.offsetX = m_nOffsetX;
  g.offsetY = m_nOffsetY;
  g.mode = m_byDisplayMode;
  return g;
}

// Runs the known picture size through OnInitScrollbars again, which also puts the scroll position
// back to the top left. Without a share object just the mode is stored.
void CDlgScreenPlay::SetDisplayMode(int mode) {
  m_byDisplayMode = static_cast<BYTE>(mode);
  if (m_share != nullptr) OnInitScrollbars(m_nPicWidth, m_nPicHeight);
}

// Starts the view afresh for a picture size. A size of 0 is accepted and leaves the viewer without
// a mappable picture; a negative one changes nothing.
LRESULT CDlgScreenPlay::OnInitScrollbars(int width, int height) {
  if (width < 0 || height < 0) return 0;
  m_hBar->hide();
  m_vBar->hide();
  m_nPicWidth = width;
  m_nPicHeight = height;
  // Geometry() reads the picture size just stored, so the two assignments must stay above this
  // call.
  const ScrollBars bars = ScrollBarsFor(Geometry());
  m_nPageWidth = bars.pageW;
  m_nPageHeight = bars.pageH;
  LOG_DEBUG("[%s:%d] <OnInitScrollbars nWidth=%d nHeight=%d rcClient.Height=%d>", __FILE__, __LINE__, width,
            height, this->height());
  m_nOffsetX = m_nOffsetY = 0;
  if (m_share != nullptr) m_share->SetDisplayMode(m_byDisplayMode);
  // Fit and stretch show the whole picture, so the bars hidden above stay hidden and the offsets
  // stay 0.
  if (m_byDisplayMode != 1) {
    update();
    return 1;
  }
  // Visibility is set before UpdateScrollBars because its LayoutControls call shortens the bars
  // when both are visible.
  m_vBar->setVisible(bars.vertical);
  m_hBar->setVisible(bars.horizontal);
  UpdateScrollBars();
  update();
  return 1;
}

// Copies the offsets into the bars. setValue does not emit actionTriggered, so the handler wired
// in the constructor is not entered again from here.
void CDlgScreenPlay::UpdateScrollBars() {
  m_bSyncingBars = true;
  // The range comes before the value, since Qt bounds a value to the current range. A picture 1920
  // wide with a page of 1000 gives 0 to 920.
  m_hBar->setRange(0, std::max(0, m_nPicWidth - m_nPageWidth));
  m_hBar->setPageStep(std::max(1, m_nPageWidth));
  m_hBar->setValue(m_nOffsetX);
  m_vBar->setRange(0, std::max(0, m_nPicHeight - m_nPageHeight));
  m_vBar->setPageStep(std::max(1, m_nPageHeight));
  m_vBar->setValue(m_nOffsetY);
  m_bSyncingBars = false;
  LayoutControls();
}

// Turns a bar code into a relative step: a thumb at 300 with the offset at 250 scrolls by 50.
void CDlgScreenPlay::OnScrollCode(bool horizontal, int code, int thumbPos) {
  const int step = ScrollStep(code, thumbPos, horizontal ? m_nOffsetX : m_nOffsetY);
  if (horizontal)
    ScrollBy(step, 0);
  else
    ScrollBy(0, step);
}

bool CDlgScreenPlay::ScrollBy(int dx, int dy) {
  // ClampScroll shortens dx and dy in place, so the additions below cannot leave the range.
  if (!ClampScroll(Geometry(), m_nPageWidth, m_nPageHeight, &dx, &dy)) return false;
  m_nOffsetX += dx;
  m_nOffsetY += dy;
  UpdateScrollBars();
  // Paints at once instead of queueing, so the picture follows a dragged thumb; the paint also
  // reports the new offsets to m_share.
  repaint();
  return true;
}

// Outside full view with status 2, the notice and the back button take the picture's place. In the
// other cases the picture returns, scrolled to its origin by OnInitScrollbars.
void CDlgScreenPlay::HandleFullDlg(BOOL full) {
  LOG_DEBUG("[%s:%d] <CDlgScreenPlay::HandleFullDlg start>", __FILE__, __LINE__);
  m_bFullView = full ? 1 : 0;
  if (m_share != nullptr) m_share->SetViewState(m_nOffsetX, m_nOffsetY, m_bFullView);
  const int status = m_screenStatus ? m_screenStatus() : 0;
  if (!full && status == 2) {
    m_lblNotice->show();
    m_btnBack->show();
    m_hBar->hide();
    m_vBar->hide();
  } else {
    m_lblNotice->hide();
    m_btnBack->hide();
    OnInitScrollbars(m_nPicWidth, m_nPicHeight);
  }
  // Painted at once while visible; a hidden viewer is not waited for.
  if (isVisible() && !rect().isEmpty()) repaint();
  LOG_DEBUG("[%s:%d] <CDlgScreenPlay::HandleFullDlg end>", __FILE__, __LINE__);
}

// Only passes the wish on; the notice and button stay until HandleFullDlg is called.
void CDlgScreenPlay::OnBackToShare() {
  if (m_setFull) m_setFull(TRUE);
}

void CDlgScreenPlay::OnOK() {
  if (!m_bControlEnabled) return;
  setFocus();
  // 13 is the virtual key of Return; just its release is sent from here.
  KeyEvent(kz::screenshare::kMsgKeyUp, 13);
}

void CDlgScreenPlay::PresentScreen(const QImage& picture, const QRect& source, const QRect& target) {
  m_picture = picture;
  m_source = source;
  m_target = target;
  // Called from the paint handler too (through SetViewState): no repaint loop.
  if (!m_bPainting) update();
}

void CDlgScreenPlay::paintEvent(QPaintEvent*) {
  m_bPainting = true;
  // m_bPainting spans this call so that a PresentScreen made inside it stores its picture without
  // asking for another paint. The drawing below then already uses that picture.
  if (m_share != nullptr) {
    LOG_DEBUG("[%s:%d] <执行CDlgScreenPlay::onpaint>", __FILE__, __LINE__);
    m_share->SetViewState(m_nOffsetX, m_nOffsetY, m_bFullView);
  }
  m_bPainting = false;
  QPainter p(this);
  // Clears the margins that the target rectangle leaves free.
  p.fillRect(rect(), Qt::white);
  if (!m_picture.isNull() && !m_target.isEmpty() && !m_lblNotice->isVisible()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(m_target, m_picture, m_source);
  }
}

// Unlike OnInitScrollbars this keeps the scroll position as far as the new size allows.
void CDlgScreenPlay::resizeEvent(QResizeEvent*) {
  LayoutControls();
  if (m_byDisplayMode == 1 && m_nPicWidth > 0) {
    const ScrollBars bars = ScrollBarsFor(Geometry());
    m_nPageWidth = bars.pageW;
    m_nPageHeight = bars.pageH;
    m_hBar->setVisible(bars.horizontal && !m_lblNotice->isVisible());
    m_vBar->setVisible(bars.vertical && !m_lblNotice->isVisible());
    // A zero step still gets clamped, which pulls an offset back into range. With a picture 1920
    // wide at offset 920, widening the page from 1000 to 1200 makes dx -200 and the offset 720.
    int dx = 0, dy = 0;
    ClampScroll(Geometry(), m_nPageWidth, m_nPageHeight, &dx, &dy);
    m_nOffsetX += dx;
    m_nOffsetY += dy;
    UpdateScrollBars();
  }
}

void CDlgScreenPlay::LayoutControls() {
  const int w = width(), h = height();
  const int lw = S(290), lh = S(33);
  // The notice (33) and the button (30) form one centred block of 63. At scale 1 and a height of
  // 463 the notice starts at 200 and the button at 233.
  const int top = (h - S(63)) / 2;
  m_lblNotice->setGeometry((w - lw) / 2, top, lw, lh);
  const int bw = S(108), bh = S(30);
  m_btnBack->MoveWindow((w - bw) / 2, top + S(33), bw, bh);
  // With both bars up each ends one bar width early, leaving the corner free.
  const bool both = m_hBar->isVisible() && m_vBar->isVisible();
  m_hBar->setGeometry(0, h - kBarSize, both ? w - kBarSize : w, kBarSize);
  m_vBar->setGeometry(w - kBarSize, 0, kBarSize, both ? h - kBarSize : h);
}

// ---------------------------------------------------------------------------
// Input forwarding
// ---------------------------------------------------------------------------

void CDlgScreenPlay::SendEvent(BYTE kind, WORD msg, int param1, int param2, bool setParam2) {
  // Keys and the wheel pass setParam2 as false: their param2 is ignored and the stored value goes
  // out again.
  if (setParam2) m_nEventParam2 = param2;
  ST_REMOTE_CTRL_EVENT e{kCtrlEventType, kind, msg, param1, m_nEventParam2};
  BYTE buffer[13] = {};
  // The event is copied as raw bytes, so its layout is the wire format; a changed field changes
  // what the receiver reads.
  std::memcpy(buffer, &e, sizeof e);
  if (m_share != nullptr) m_share->SendControlEvent(buffer, sizeof e);
  // A key or wheel event between two mouse moves on the same pixel makes the second move count as
  // new, because the remembered message differs.
  m_repeat.NoteMessage(msg);
}

void CDlgScreenPlay::MouseEvent(WORD msg, QPoint client) {
  // Checked before the repeat filter, so events dropped for lack of control do not alter what the
  // filter remembers.
  if (!m_bControlEnabled) return;
  int x = 0, y = 0;
  if (!ClientToPicture(Geometry(), client.x(), client.y(), &x, &y)) return;
  if (!m_repeat.Pass(x, y, msg)) return;
  SendEvent(kCtrlKindMouse, msg, x, y, true);
}

void CDlgScreenPlay::mouseMoveEvent(QMouseEvent* e) {
  MouseEvent(kMsgMouseMove, e->position().toPoint());
}

void CDlgScreenPlay::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    setFocus();
    MouseEvent(kMsgLButtonDown, e->position().toPoint());
  } else if (e->button() == Qt::RightButton) {
    MouseEvent(kMsgRButtonDown, e->position().toPoint());
  }
}

void CDlgScreenPlay::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) MouseEvent(kMsgLButtonUp, e->position().toPoint());
  if (e->button() == Qt::RightButton) MouseEvent(kMsgRButtonUp, e->position().toPoint());
}

// Does not call the base handler, which would run mousePressEvent and send a plain press instead.
void CDlgScreenPlay::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    setFocus();
    MouseEvent(kMsgLButtonDblClk, e->position().toPoint());
  } else if (e->button() == Qt::RightButton) {
    MouseEvent(kMsgRButtonDblClk, e->position().toPoint());
  }
}

void CDlgScreenPlay::wheelEvent(QWheelEvent* e) {
  // Accepted even without control, so the wheel does not go on to scroll a parent widget.
  e->accept();
  if (!m_bControlEnabled) return;
  // Every wheel step goes, repeated or not.
  SendEvent(kCtrlKindMouse, kMsgMouseWheel, e->angleDelta().y() > 0 ? 1 : 0, 0, false);
}

// The modifier and key handlers end here; vk 0 means that QtKeyToVirtualKey knows no code for the
// key.
void CDlgScreenPlay::KeyEvent(WORD msg, int vk) {
  // Keys go to the shared screen only while control is granted.
  if (!m_bControlEnabled || vk == 0) return;
  SendEvent(kCtrlKindKey, msg, vk, 0, false);
}

void CDlgScreenPlay::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (!e->isAutoRepeat() || m_bControlEnabled)
    KeyEvent(kMsgKeyDown, QtKeyToVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier));
}

void CDlgScreenPlay::keyReleaseEvent(QKeyEvent* e) {
  e->accept();
  // A held key can produce repeated releases as well as presses. Dropping the repeated releases
  // leaves the remote side one key-up, while repeated presses still pass.
  if (!e->isAutoRepeat())
    KeyEvent(kMsgKeyUp, QtKeyToVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier));
}

// The program's key hooks (the meeting window swallows Return, Space and
// Ctrl combinations; dialogs swallow more) run as application filters before
// the focus widget sees a key. While the viewer has the focus it is the first
// application filter and takes its own keys there, so every key reaches the
// shared screen.
void CDlgScreenPlay::focusInEvent(QFocusEvent* e) {
  if (qApp != nullptr) qApp->installEventFilter(this);  // moves it to the front
  QWidget::focusInEvent(e);
}

void CDlgScreenPlay::focusOutEvent(QFocusEvent* e) {
  if (qApp != nullptr) qApp->removeEventFilter(this);
  QWidget::focusOutEvent(e);
}

bool CDlgScreenPlay::eventFilter(QObject* watched, QEvent* e) {
  // An application filter sees the events of all objects; those for others must go on untouched.
  if (watched != this) return false;
  switch (e->type()) {
    case QEvent::KeyPress:
      keyPressEvent(static_cast<QKeyEvent*>(e));
      // Returning true ends delivery, so later filters do not see the key and event() does not
      // send it a second time.
      return true;
    case QEvent::KeyRelease:
      keyReleaseEvent(static_cast<QKeyEvent*>(e));
      return true;
    default:
      return false;
  }
}

bool CDlgScreenPlay::event(QEvent* e) {
  // Tab and the shortcuts would otherwise move focus or trigger the window's
  // actions: the viewer takes every key while it has the focus.
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as an ordinary press instead of running a
    // shortcut.
    e->accept();
    return true;
  }
  // Calling the handler directly skips the Tab handling in QWidget::event, which would move the
  // focus.
  if (e->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(e));
    return true;
  }
  return QWidget::event(e);
}
