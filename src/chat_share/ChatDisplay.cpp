/*
 * Shows the chat as a column of message windows on a canvas that slides behind a frame. The frame
 * owns the canvas and the scroll bar; the canvas stacks its bubbles downwards, adds up their
 * heights in m_dwHeight and scrolls by taking a negative top. A bubble is measured when its text
 * is set, and painting reuses the stored size and line breaks, so the text has to be set before
 * the bubble is placed. Wheel steps go from bubble to canvas and bar actions from frame to canvas,
 * while reply clicks climb the other way through the onReply handlers.
 */
#include "chat_share/ChatDisplay.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "chat_share/ChatGeometry.h"
#include "platform/core/Log.h"
#include "ui/JVGdiBtn.h"
#include "ui/SkinScrollBar.h"
#include "ui/UiHost.h"

using kz::chat::BalloonRect;
using kz::chat::BubbleKind;

namespace {

constexpr QColor kBackground(243, 243, 243);
constexpr QColor kTextGrey(74, 74, 74);
constexpr QColor kLinkBlue(0, 0, 255);
constexpr UINT IDP_OWN_BALLOON = 148;
constexpr UINT IDP_OTHER_BALLOON = 150;
constexpr UINT IDB_CHAT_SCROLL = 96;
constexpr int IDS_PRIVATE_FROM = 2842;
constexpr int IDS_PRIVATE_TO = 2860;
constexpr int IDS_PRIVATE_I = 2863;

// Scales a design length and cuts off the fraction: S(11) at scale 1.25 is 13, not 14.
int S(double v) {
  return static_cast<int>(v * g_fExchangePW);
}

// Measuring and painting both take their font from here; with different fonts the stored line
// breaks would no longer fit the bubble.
QFont MessageFont() {
  return CDlgChatData::TextFont();
}

// Notice lines use the interface font at 11 pixels x scale.
QFont NoticeFont() {
  QFont f = g_fontDefault;
  // Qt refuses a pixel size of 0, which a very small scale would give.
  f.setPixelSize(std::max(1, S(11)));
  return f;
}

// Stretches one part of a balloon picture over the target. A missing picture or an empty target is
// skipped, so the middle part of a very narrow bubble simply drops out.
void Piece(QPainter& p, const QImage* img, int x, int y, int w, int h, QRect src) {
  if (img == nullptr || w <= 0 || h <= 0) return;
  p.drawImage(QRect(x, y, w, h), *img, src);
}

}  // namespace

// --- one message window ------------------------------------------------------------

QFont CDlgChatData::TextFont() {
  QFont f = g_pGdiFontDefault != nullptr ? *g_pGdiFontDefault : g_fontDefault;
  // Emoji arrive in messages from every kind of client; the interface faces
  // have none, so the colour emoji face comes after them. After the face that
  // is really used: the named one may be missing here, and the emoji face
  // would then be the first found and give its wide blanks to every line.
  f.setFamilies({QFontInfo(f).family(), QStringLiteral("Noto Color Emoji")});
  return f;
}

CDlgChatData::CDlgChatData(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background of such a widget, so paintEvent() has to fill the whole area
  // before it may return.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

// Returns the height the bubble needs; the caller does the placing. The notice flag is set before
// measuring, because it selects the font and the measuring rule.
int CDlgChatData::SetNotice(int width, const QString& text) {
  m_bNotice = 1;
  m_bOwn = 0;
  m_bPrivate = 0;
  m_strText = text;
  return MeasureHeight(width);
}

int CDlgChatData::SetMessage(int width, const QString& text, const QString& header, BYTE own, int senderId,
                             BYTE priv) {
  m_bNotice = 0;
  m_strText = text;
  m_strHeader = header;
  m_bOwn = own;
  m_nSenderId = senderId;
  m_bPrivate = priv;
  // Messages from others get a reply button, made once and kept if the message is set again.
  if (own == 0 && m_pReply == nullptr) {
    m_pReply = new CJVGdiBtn(this, IDC_CHAT_REPLY);
    m_pReply->setGeometry(0, 0, S(30), S(20));
    m_pReply->SetFontSize(S(12), S(12));
    m_pReply->SetTextAlign(0, 2);
    m_pReply->SetFocusBkColor(false, 0);
    m_pReply->SetBkColor(false, 0);
    m_pReply->SetTextColor(RGB(0, 0, 0), RGB(0, 0, 0));
    m_pReply->SetWindowText(header);
    connect(m_pReply, &QAbstractButton::clicked, this, [this] {
      m_pReply->Redraw();
      // The sender is read at the click, so the button follows a later SetMessage().
      if (onReply) onReply(m_nSenderId);
    });
  }
  const int h = MeasureHeight(width);
  // Replaces the full caption set above with the shortened one and sizes the button to it.
  if (m_pReply != nullptr) PlaceReply(kz::chat::CutHeader(m_strHeader), width);
  return h;
}

void CDlgChatData::PlaceReply(const QString& caption, int) {
  // The name sits on the bottom of the header band.
  const int n = static_cast<int>(QFontMetricsF(MessageFont()).horizontalAdvance(caption));
  // At scale 1 the button is 20 high and starts at 16, so it ends at 36, the lower edge of the
  // band DrawHeader() uses.
  m_pReply->setGeometry(0, S(36) - S(20), n + 5 + 20, S(20));
  m_pReply->SetWindowText(caption);
  m_pReply->show();
}

// Works out height and balloon width and, for a message, the line breaks. All of them are kept for
// DrawBubble(), so a change of text, width or scale calls for a new measurement.
int CDlgChatData::MeasureHeight(int width) {
  const double s = g_fExchangePW;
  const double oneLine = QFontMetricsF(m_bNotice ? NoticeFont() : MessageFont()).horizontalAdvance(m_strText);
  kz::chat::BubbleSize size;
  if (m_bNotice) {
    size = kz::chat::MeasureNotice(width, oneLine, s);
  } else {
    // The lines DrawBubble paints, broken once here.
    const int textWidth = std::max(1, kz::chat::MessageTextWidth(width, s));
    m_lines = kz::chat::WrapMessageText(m_strText, MessageFont(), textWidth);
    // With a single line, the width found while wrapping is passed, so the bubble is sized from
    // the line that is painted; otherwise the unwrapped width of the whole text is passed.
    size = kz::chat::MeasureMessage(width, m_lines.lines.size() == 1 ? m_lines.widest : oneLine,
                                    m_lines.Height(), m_lines.lineHeight, s);
  }
  m_wHeight = static_cast<WORD>(size.height);
  // A negative width would wrap round in the unsigned WORD, -1 becoming 65535.
  m_wBalloonWidth = static_cast<WORD>(std::max(0, size.balloonWidth));
  return size.height;
}

void CDlgChatData::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  // Without text neither header nor balloon is drawn, but the background is already filled.
  if (m_strText.isEmpty()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  if (!m_bNotice) DrawHeader(p);
  DrawBubble(p);
}

void CDlgChatData::DrawHeader(QPainter& p) {
  const QString header = kz::chat::CutHeader(m_strHeader);
  const QRect band(0, 0, width(), S(36));
  p.setFont(MessageFont());
  const QFontMetricsF fm(p.font());
  if (m_bOwn) {
    const QString prefix = GetLangText(IDS_PRIVATE_I) + " " + GetLangText(IDS_PRIVATE_TO) + " ";
    if (!header.contains(prefix)) {
      p.setPen(Qt::black);
      p.drawText(band, Qt::AlignRight | Qt::AlignBottom, header);
      return;
    }
    // Own private message: "I", "to" in blue, the target's name.
    const QString name = header.right(header.size() - prefix.size() + 1);
    QRectF r(band);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignRight | Qt::AlignBottom, name);
    // The three parts are drawn from right to left, each right-aligned; moving the right edge by
    // the width just drawn makes room for the next.
    r.setRight(r.right() - fm.horizontalAdvance(name));
    const QString to = " " + GetLangText(IDS_PRIVATE_TO);
    p.setPen(kLinkBlue);
    p.drawText(r, Qt::AlignRight | Qt::AlignBottom, to);
    r.setRight(r.right() - fm.horizontalAdvance(to));
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignRight | Qt::AlignBottom, GetLangText(IDS_PRIVATE_I));
    return;
  }
  if (!m_bPrivate) return;  // the reply button carries the name
  // The same font and shortened header as in PlaceReply(), so this is the width of the name on the
  // button.
  const int n = static_cast<int>(fm.horizontalAdvance(header));
  const QString to = GetLangText(IDS_PRIVATE_TO);
  const int toW = static_cast<int>(fm.horizontalAdvance(to)) + 5;
  p.setPen(kLinkBlue);
  p.drawText(QRect(n + 5, 0, toW, band.height()), Qt::AlignLeft | Qt::AlignBottom, to);
  p.setPen(Qt::black);
  // The width is held at 0 or more when the name already fills a narrow window.
  p.drawText(QRect(n + 5 + toW, 0, std::max(0, width() - n - 5 - toW), band.height()),
             Qt::AlignLeft | Qt::AlignBottom, GetLangText(IDS_PRIVATE_FROM));
}

// Builds the balloon from pieces of one picture: the corners keep their pixel width at every
// scale, and a strip two pixels wide is stretched between them. The text is then painted on top.
void CDlgChatData::DrawBubble(QPainter& p) {
  const double s = g_fExchangePW;
  const int W = width();
  const int H = m_wHeight;
  if (m_bNotice) {
    const QRect b = BalloonRect(BubbleKind::Notice, W, H, m_wBalloonWidth, s);
    const QImage* img = g_ConfigManger.LoadPNG(IDP_OTHER_BALLOON);
    const int t = b.top();
    const int h = H - S(11);
    // A notice has three full-height strips: a balloon 100 wide is made of 5 + 90 + 5.
    Piece(p, img, b.left(), t, 5, h, QRect(0, 0, 5, 30));
    Piece(p, img, b.left() + 5, t, m_wBalloonWidth - 10, h, QRect(3, 0, 2, 30));
    Piece(p, img, b.left() + m_wBalloonWidth - 5, t, 5, h, QRect(20, 0, 5, 30));
    p.setFont(NoticeFont());
    p.setPen(kTextGrey);
    // The text starts S(3) below the balloon's top when the height is exactly half of S(72), 36 at
    // scale 1, and S(5) below it otherwise.
    const int top = H == S(72) / 2 ? t + S(3) : t + S(5);
    const int bottom = H - S(2);
    p.drawText(QRect(b.left() + S(14), top, m_wBalloonWidth - S(23), bottom - t),
               Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, m_strText);
    return;
  }
  const QRect b = BalloonRect(m_bOwn ? BubbleKind::Own : BubbleKind::Other, W, H, m_wBalloonWidth, s);
  const QImage* img = g_ConfigManger.LoadPNG(m_bOwn ? IDP_OWN_BALLOON : IDP_OTHER_BALLOON);
  const int left = b.left();
  // QRect::right() is the last pixel inside, so 1 is added to get the edge: left 10 and width 100
  // give 109, then 110. The bottom is treated the same way.
  const int right = b.right() + 1;
  const int t = b.top();
  const int bottom = b.bottom() + 1;
  const int w = right - left;
  const int h = bottom - t;
  // The 20 pixel corner holds the tail, on the right for own messages and on the left for others.
  // Either way the row adds up: a width of 125 is 5 + 100 + 20.
  if (m_bOwn) {
    Piece(p, img, left, t, 5, 10, QRect(0, 0, 5, 10));
    Piece(p, img, left + 5, t, w - 25, 10, QRect(3, 0, 2, 10));
    Piece(p, img, right - 20, t, 20, 10, QRect(5, 0, 20, 10));
  } else {
    Piece(p, img, left, t, 20, 10, QRect(0, 0, 20, 10));
    Piece(p, img, left + 20, t, w - 25, 10, QRect(3, 0, 2, 10));
    Piece(p, img, right - 5, t, 5, 10, QRect(20, 0, 5, 10));
  }
  // The lower row starts where the body ends. With a height of 60 the top takes 10, the body 40
  // and this row 8, which leaves the last 2 as background.
  Piece(p, img, left, bottom - 10, 5, 8, QRect(0, 20, 5, 10));
  Piece(p, img, left + 5, bottom - 10, w - 25, 8, QRect(3, 20, 2, 10));
  Piece(p, img, right - 20, bottom - 10, 20, 8, QRect(5, 20, 20, 10));
  // The body between the corners; the column of the tail stays clear below it.
  const int tail = m_bOwn ? 4 : 3;
  Piece(p, img, m_bOwn ? left : left + tail, t + 10, w - tail, h - 20, QRect(3, 10, 2, 10));
  p.setFont(MessageFont());
  p.setPen(kTextGrey);
  // The bubble was measured for these lines: a one-line bubble centres its
  // line, a longer text starts at the top and fills the bubble to its margin.
  const bool oneLine = H == S(72);
  // The one-line case is an exact comparison with S(72), so the measuring code has to round as S()
  // does; a height one pixel off would be laid out as a longer text.
  const QRect at = oneLine ? QRect(left + S(14), t + 5, w - S(23), h - 5)
                           : QRect(left + S(14), kz::chat::MessageTextTop(s), w - S(23),
                                   H - kz::chat::MessageTextTop(s) - kz::chat::MessageTextBottomMargin(s));
  if (oneLine) {
    // value() gives an empty string when there are no lines, where an index would be out of range.
    p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, m_lines.lines.value(0));
    return;
  }
  // Lines go to the tops recorded while wrapping, counted from the top of the text area.
  for (int i = 0; i < m_lines.lines.size(); ++i)
    p.drawText(QRect(at.left(), at.top() + m_lines.tops.value(i), at.width(), m_lines.lineHeight),
               Qt::AlignLeft | Qt::AlignTop, m_lines.lines[i]);
}

void CDlgChatData::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  auto* canvas = qobject_cast<CDlgChatShow*>(parentWidget());
  // The size of the delta is ignored: any movement makes one step, and a positive delta goes up.
  if (canvas != nullptr && delta != 0) canvas->ScrollStep(delta > 0 ? 1 : 0);
  // Accepted in any case, so that Qt does not hand the event on to the parent widgets.
  e->accept();
}

void CDlgChatData::mousePressEvent(QMouseEvent* e) {
  // Takes the focus so that the wheel reaches the bubble.
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(e);
}

void CDlgChatData::keyPressEvent(QKeyEvent* e) {
  // Keys never press the reply button.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
      e->key() == Qt::Key_Space) {
    // An accepted key stops here; passed on, Escape could close an enclosing dialog and Return
    // press its default button.
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// --- the canvas ----------------------------------------------------------------------

CDlgChatShow::CDlgChatShow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CDlgChatShow::~CDlgChatShow() {
  // The bubbles are also Qt children of the canvas. Deleting one takes it off the child list, so
  // QWidget's destructor does not delete it again.
  for (CDlgChatData* b : m_bubbles) delete b;
  m_bubbles.clear();
  m_dwHeight = 0;
}

void CDlgChatShow::AddChatMsg(const QString& text) {
  auto* bubble = new CDlgChatData(this);
  const int h = bubble->SetNotice(kz::chat::BubbleWidth(g_fExchangePW), text);
  Append(bubble, h);
}

void CDlgChatShow::AddChatBubble(const QString& text, const QString& header, BYTE own, int senderId,
                                 BYTE priv) {
  auto* bubble = new CDlgChatData(this);
  bubble->onReply = [this](int id) {
    // The canvas's handler is looked up at the click, so it may be set after the bubble was added.
    if (onReply) onReply(id);
  };
  const int h = bubble->SetMessage(kz::chat::BubbleWidth(g_fExchangePW), text, header, own, senderId, priv);
  // The log gets the length and height, not the text.
  LOG_DEBUG("chat bubble of %d characters, %d high", static_cast<int>(text.size()), h);
  Append(bubble, h);
}

void CDlgChatShow::Append(CDlgChatData* bubble, int h) {
  // The new bubble starts at the old total and the total grows afterwards: after heights of 72 and
  // 100 the next one starts at 172.
  bubble->setGeometry(0, static_cast<int>(m_dwHeight), kz::chat::BubbleWidth(g_fExchangePW), h);
  bubble->show();
  m_bubbles.push_back(bubble);
  m_dwHeight += static_cast<DWORD>(h);
  // The newest line always shows, whatever was scrolled to.
  auto* frame = qobject_cast<CDlgChatFrame*>(parentWidget());
  if (frame == nullptr) return;
  const int F = frame->InnerHeight();
  // While everything fits, the canvas keeps the place LayoutCanvas() gave it and the bar is left
  // alone.
  if (static_cast<int>(m_dwHeight) <= F) return;
  // The canvas moves up by what does not fit: 500 of content in a frame of 300 gives a top of
  // -200.
  setGeometry(0, F - static_cast<int>(m_dwHeight), frame->width() - S(24), static_cast<int>(m_dwHeight));
  LOG_DEBUG("[%s:%d] <CDlgChatShow::AddChatMsg m_dwHeight:%d left:%d right:%d top:%d bottom:%d>",
            "DlgChatShow", __LINE__, static_cast<int>(m_dwHeight), x(), x() + width(), y(), y() + height());
  if (CSkinScrollBar* bar = frame->ScrollBar()) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = static_cast<int>(m_dwHeight);
    si.nPage = static_cast<UINT>(F);
    // The bar's position is the canvas's top with the sign changed, 200 in that example.
    // ScrollStep() keeps to the same rule.
    si.nPos = static_cast<int>(m_dwHeight) - F;
    bar->SetScrollInfo(&si);
    bar->show();
    bar->raise();
  }
}

// Moves the canvas one step, towards older messages when up is not 0, and then brings the bar into
// line.
void CDlgChatShow::ScrollStep(int up) {
  auto* frame = qobject_cast<CDlgChatFrame*>(parentWidget());
  if (frame == nullptr) return;
  const int F = frame->InnerHeight();
  const int h = static_cast<int>(m_dwHeight);
  const int top = kz::chat::ScrollStepTop(y(), h, F, up != 0, g_fExchangePW);
  // An unchanged top means there is nothing to move, so canvas and bar are left as they are.
  if (top == y()) return;
  setGeometry(x(), top, width(), h);
  if (frame->ScrollBar() != nullptr) frame->ScrollBar()->SetScrollPos(-top);
}

void CDlgChatShow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), kBackground);
}

void CDlgChatShow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// --- the frame -----------------------------------------------------------------------

CDlgChatFrame::CDlgChatFrame(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_pScroll = new CSkinScrollBar(Qt::Vertical, this);
  kz::ui::SetControlId(m_pScroll, 1249);
  m_bmpScroll = g_ConfigManger.LoadBitmap(IDB_CHAT_SCROLL);
  if (!m_bmpScroll.isNull()) m_pScroll->SetBitmap(&m_bmpScroll);
  connect(m_pScroll, &CSkinScrollBar::scrolled, this, [this](int code, int pos) { OnVScroll(code, pos); });
  m_pScroll->hide();
  // RenewCanvas() deletes m_pShow first, so the member has to be null by now. The bar is made
  // earlier so that this call can raise and lay it out.
  RenewCanvas();
}

CDlgChatFrame::~CDlgChatFrame() {
  // The canvas goes while the frame is still whole, since its reply handler points back to the
  // frame. The bar is left to Qt, which deletes child widgets.
  delete m_pShow;
  m_pShow = nullptr;
}

// Starts an empty chat: the old canvas is deleted with its bubbles, so pointers to it are no
// longer valid and callers have to use the returned one.
CDlgChatShow* CDlgChatFrame::RenewCanvas() {
  delete m_pShow;
  m_pShow = new CDlgChatShow(this);
  m_pShow->onReply = [this](int id) {
    if (onReply) onReply(id);
  };
  // A child added to a visible parent stays hidden until shown. It is also stacked on top, hence
  // the raising of the bar next.
  m_pShow->show();
  if (m_pScroll != nullptr) m_pScroll->raise();
  LayoutCanvas();
  return m_pShow;
}

// Places canvas and bar for the current size. Content taller than the frame is aligned to its
// lower edge, so a resize returns the view to the newest message.
void CDlgChatFrame::LayoutCanvas() {
  const int F = height();
  const int Wf = width();
  const double s = g_fExchangePW;
  if (m_pShow != nullptr) {
    const int h = static_cast<int>(m_pShow->m_dwHeight);
    // The width comes from the design size, not from the frame: 320 - 24 - 2 - 24 = 270 at scale
    // 1.
    const int w = S(320) - S(24) - 2 - S(24);
    if (h > F)
      m_pShow->setGeometry(0, F - h, w, h);
    else
      m_pShow->setGeometry(0, 0, w, F);
  }
  if (m_pScroll == nullptr) return;
  // At scale 1 the bar is 18 wide but starts 14 from the right edge, so its last 4 pixels are
  // clipped by the frame.
  m_pScroll->setGeometry(Wf - static_cast<int>(18 * s * 0.8), 0, S(18), F);
  const int h = m_pShow != nullptr ? static_cast<int>(m_pShow->m_dwHeight) : 0;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // A negative height would become a huge page size once converted to unsigned.
  si.nPage = static_cast<UINT>(std::max(0, F));
  if (h > F) {
    si.nMax = h;
    si.nPos = h - F;
    m_pScroll->SetScrollInfo(&si);
    m_pScroll->show();
    m_pScroll->raise();
  } else {
    // Range and page are both the frame height, which leaves nothing to scroll.
    si.nMax = F;
    si.nPos = 0;
    m_pScroll->SetScrollInfo(&si);
    m_pScroll->hide();
  }
}

void CDlgChatFrame::OnVScroll(int code, int pos) {
  // Content that fits is not moved, whatever the bar reports.
  if (m_pShow == nullptr || m_pShow->height() <= height()) return;
  switch (code) {
    case SB_LINEUP:
    // A page action moves by the same single step as a line action.
    case SB_PAGEUP:
      m_pShow->ScrollStep(1);
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      m_pShow->ScrollStep(0);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // Dragging sets the bar here, because this case bypasses ScrollStep(), which would otherwise
      // do it.
      m_pScroll->SetScrollPos(pos);
      const int h = m_pShow->height();
      m_pShow->setGeometry(m_pShow->x(), kz::chat::ThumbTop(pos, h, height()), m_pShow->width(), h);
      break;
    }
    default:
      break;
  }
}

void CDlgChatFrame::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), kBackground);
}

void CDlgChatFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The bar's place and page size and the canvas's top all depend on the frame's height, so each
  // resize lays them out again.
  LayoutCanvas();
}

void CDlgChatFrame::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}
