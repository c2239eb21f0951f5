/*
 * Draws a button from up to seven state pictures and runs its hover and tip behaviour. LoadImages
 * only notes skin ids; paintEvent turns the current state into a face, decodes that face's picture
 * through Image, shows the tip and hands the colour to DrawCaption. The enter, leave, press and
 * hide events keep the hover flag, the timer and the tip in step. Pictures and waiting ids share
 * one slot order, and the control id alters placement, repainting and the background fill.
 */
#include "ui/KzPngButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/ControlStateRules.h"
#include "ui/ParentNotify.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"
#include "ui/XETip.h"

namespace {

// Default hover time of the system's mouse tracking.
constexpr int HOVER_TIME_MS = 400;
// A button whose background colour is drawn fully transparent.
constexpr int ID_TRANSPARENT_BK = 1244;

bool IsPlainMoveId(int id) {
  switch (id) {
    case 1035:
    case 1036:
    case 1039:
    case 1040:
    case 1041:
    case 1043:
    case 1051:
    case 1251:
    case 1305:
      return true;
    default:
      return false;
  }
}

bool InvalidatesItself(int id) {
  switch (id) {
    case 1167:
    case 1169:
    case 1170:
    case 1171:
    case 1172:
    case 1173:
      return true;
    default:
      return false;
  }
}

QColor Opaque(COLORREF c) {
  return ColorFromRef(c);
}

}  // namespace

CKzPngButton::CKzPngButton(QWidget* parent, int nID)
    : QAbstractButton(parent),
      // The system's button-text, button-highlight and grey-text colours.
      m_clrTextNormal(RGB(0, 0, 0)),
      m_clrTextHover(RGB(255, 255, 255)),
      m_clrTextPressed(RGB(255, 255, 255)),
      m_clrTextDisabled(RGB(109, 109, 109)) {
  kz::ui::SetControlId(this, nID);
  m_hoverTimer.setSingleShot(true);
  m_hoverTimer.setInterval(HOVER_TIME_MS);
  connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnMouseHover(); });
}

CKzPngButton::~CKzPngButton() = default;

// paintEvent uses the numeric value of a PngImage as an index into this array, so the order here,
// in m_waitingIds and in that enum must stay the same.
std::array<const QImage**, 7> CKzPngButton::ImageSlots() {
  return {&m_pImgNormal,         &m_pImgPressed,      &m_pImgHover,   &m_pImgChecked,
          &m_pImgCheckedPressed, &m_pImgCheckedHover, &m_pImgDisabled};
}

CKzPngButton* CKzPngButton::LoadImages(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT checked,
                                       UINT checkedPressed, UINT checkedHover) {
  // The disabled id is the fourth argument but goes into the last slot, after the checked ones.
  const UINT ids[7] = {normal, pressed, hover, checked, checkedPressed, checkedHover, disabled};
  const auto images = ImageSlots();
  for (int i = 0; i < 7; ++i) {
    // A zero leaves both the picture and any waiting id of its slot alone: LoadImages(10, 0, 12)
    // touches slots 0 and 2 only.
    if (ids[i] == 0) continue;
    m_waitingIds[i] = ids[i];
    *images[i] = nullptr;
  }
  update();
  return this;
}

CKzPngButton* CKzPngButton::SetImages(const QImage* normal, const QImage* pressed, const QImage* hover,
                                      const QImage* disabled, const QImage* checked,
                                      const QImage* checkedPressed, const QImage* checkedHover) {
  m_pImgNormal = normal;
  m_pImgPressed = pressed;
  m_pImgHover = hover;
  m_pImgDisabled = disabled;
  m_pImgChecked = checked;
  m_pImgCheckedPressed = checkedPressed;
  m_pImgCheckedHover = checkedHover;
  // Drops ids still waiting from LoadImages, or a later paint would decode them over the caller's
  // pictures.
  std::fill(std::begin(m_waitingIds), std::end(m_waitingIds), 0);
  update();
  return this;
}

const QImage* CKzPngButton::Image(int slot) {
  const QImage** image = ImageSlots()[slot];
  if (m_waitingIds[slot] != 0) {
    *image = g_ConfigManger.LoadScaledPNG(m_waitingIds[slot]);
    // Cleared even when the load fails, so each id is tried once; the retry loop in paintEvent
    // relies on this to end.
    m_waitingIds[slot] = 0;
  }
  return *image;
}

void CKzPngButton::SetText(const QString& text) {
  setText(text);
  Refresh();
}

bool CKzPngButton::Enable(BOOL bEnable) {
  const bool wasDisabled = !isEnabled();
  setEnabled(bEnable != 0);
  Refresh();
  return wasDisabled;  // as the window's enable call: whether it was disabled before
}

CKzPngButton* CKzPngButton::SetDrawText(int bDrawText) {
  m_bDrawText = bDrawText;
  return this;
}

void CKzPngButton::SetTextStyle(int bDrawText, BYTE bCenter) {
  m_bDrawText = bDrawText;
  m_bTextCenter = bCenter;
}

// Like the font, rectangle and background setters, this stores without repainting; the change
// shows at the next paint.
CKzPngButton* CKzPngButton::SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                                          COLORREF disabled) {
  m_clrTextNormal = normal;
  m_clrTextHover = hover;
  m_clrTextPressed = pressed;
  m_clrTextDisabled = disabled;
  return this;
}

void CKzPngButton::SetFonts(const QFont& normal, const QFont& hover, const QFont& pressed,
                            const QFont& disabled) {
  m_fontNormal = normal;
  m_fontHover = hover;
  m_fontPressed = pressed;
  m_fontDisabled = disabled;
  m_bDefaultFont = 0;
}

void CKzPngButton::SetBtnFont(const QFont& font) {
  SetFonts(font, font, font, font);
}

void CKzPngButton::SetTextRect(const QRect& rc) {
  m_rcTextFixed = rc;
  m_bAutoTextRect = 0;
  m_bDrawText = 1;
}

// The y offset counts only while the text rectangle is automatic; with a fixed one DrawCaption
// uses just x.
void CKzPngButton::SetTextOffset(int x, int y) {
  m_nTextOffsetX = x;
  m_nTextOffsetY = y;
  m_bDrawText = 1;
}

void CKzPngButton::SetImageRect(const QRect& rc) {
  m_rcImage = rc;
  m_bAutoImageRect = 0;
}

CKzPngButton* CKzPngButton::SetBkColor(COLORREF clr) {
  m_clrBk = clr;
  return this;
}

CKzPngButton* CKzPngButton::SetWhiteBack(BYTE bWhite) {
  m_bWhiteBack = bWhite;
  return this;
}

void CKzPngButton::SetChecked(int bChecked) {
  if (bChecked == m_bChecked) return;
  m_bChecked = bChecked;
  Refresh();
}

CKzPngButton* CKzPngButton::SetTipText(const QString& text, BYTE /*flag*/) {
  if (!m_tip) {
    m_tip = std::make_unique<CXETip>();
    m_tip->Create();
  }
  m_bTipOn = 1;
  m_strTip = text;
  return this;
}

CKzPngButton* CKzPngButton::SetHoverNotify(int bNotify) {
  m_bHoverNotify = bNotify;
  return this;
}

// With a scale of 2, a button asked for at (100, 20, 80, 30) gets the window (90, 10, 100, 50),
// and paintEvent takes the margin of 10 off again.
void CKzPngButton::MoveWindow(int x, int y, int w, int h, BOOL /*bRepaint*/) {
  if (IsPlainMoveId(kz::ui::GetControlId(this))) {
    setGeometry(x, y, w, h);
    return;
  }
  m_bInflated = 1;
  // The same scale the painting insets itself by.
  const double s = kz::ui::SafeScale(g_fExchangePW);
  setGeometry(static_cast<int>(x - 5 * s), static_cast<int>(y - 5 * s), static_cast<int>(w + 10 * s),
              static_cast<int>(h + 10 * s));
}

// Uses the rectangle as the window's own geometry, without a margin; the inset flag stays as it
// was.
void CKzPngButton::MoveWindow(const QRect& rc) {
  setGeometry(rc);
}

// Going through the parent also redraws what lies behind the button, which matters where its
// picture is see-through.
void CKzPngButton::Refresh() {
  QWidget* parent = parentWidget();
  if (InvalidatesItself(kz::ui::GetControlId(this)) || !parent)
    update();
  else
    parent->update(geometry());
}

void CKzPngButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  QRect r = rect();
  if (m_bInflated) {
    const int m = kz::ui::ScalePx(5, g_fExchangePW);
    r.adjust(m, m, -m, -m);
  }
  // DrawCaption reads this for the automatic text rectangle, so it has to be set before the
  // caption is drawn.
  m_rcText = r;

  if (m_clrBk != KZ_CLR_NONE && kz::ui::GetControlId(this) != ID_TRANSPARENT_BK)
    p.fillRect(m_bInflated ? r : rect(), Opaque(m_clrBk));

  kz::ui::PngButtonInput in;
  in.pressed = isDown();
  in.disabled = !isEnabled();
  in.hover = m_bHover != 0;
  in.checked = m_bChecked != 0;
  in.tipOn = m_bTipOn != 0;
  // A picture waiting to be decoded counts as there; if it turns out
  // unreadable, the face is chosen again without it.
  const auto images = ImageSlots();
  kz::ui::PngButtonFace face;
  const QImage* img = nullptr;
  // Say the hover picture is chosen while its id waits and the load gives nothing: Image has
  // cleared the id, so the next pass sees no hover picture and another face is chosen. Each repeat
  // uses up one waiting id, so there are at most seven.
  for (;;) {
    for (int i = 0; i < 7; ++i)
      in.hasImage[i] = m_waitingIds[i] != 0 || (*images[i] && !(*images[i])->isNull());
    face = kz::ui::ChoosePngButtonFace(in);
    if (face.image == kz::ui::PngImage::None) break;
    const int slot = static_cast<int>(face.image);
    const bool waited = m_waitingIds[slot] != 0;
    img = Image(slot);
    if (!waited || (img && !img->isNull())) break;
    img = nullptr;
  }

  const COLORREF colors[4] = {m_clrTextNormal, m_clrTextHover, m_clrTextPressed, m_clrTextDisabled};
  const QFont* fonts[4] = {&m_fontNormal, &m_fontHover, &m_fontPressed, &m_fontDisabled};
  // Points at one of the button's own fonts, so it stays valid between paints.
  if (!m_bDefaultFont) m_pCurFont = fonts[static_cast<int>(face.font)];

  if (face.showTip && m_tip && !m_bTipDismissed) {
    const QPoint topRight = mapToGlobal(QPoint(width(), 0));
    m_tip->Show(topRight.x(), topRight.y() - 5, m_strTip);
  }

  if (img && !img->isNull()) {
    if (m_bAutoImageRect) {
      if (m_bWhiteBack) p.fillRect(r, Qt::white);
      p.drawImage(r, *img);
    } else {
      p.drawImage(m_rcImage, *img);
    }
  }
  DrawCaption(p, colors[static_cast<int>(face.color)]);
}

void CKzPngButton::DrawCaption(QPainter& p, COLORREF clr) {
  if (!m_bDrawText || text().isEmpty()) return;
  QRect rc;
  if (m_bAutoTextRect) {
    rc = m_rcText;
    // Only the left and top edges move, so centred text shifts by half the offset: in a width of
    // 100 an offset of 20 moves the middle from 50 to 60.
    rc.setLeft(rc.left() + m_nTextOffsetX);
    rc.setTop(rc.top() + m_nTextOffsetY);
  } else {
    rc = m_rcTextFixed;
    rc.setLeft(rc.left() + m_nTextOffsetX + kz::ui::ScalePx(8, g_fExchangePW));
    rc.setTop(rc.top() + kz::ui::ScalePx(1, g_fExchangePW));
  }
  const QFont font = (m_bDefaultFont || !m_pCurFont) ? g_fontDefault : *m_pCurFont;
  p.setFont(font);
  p.setPen(Opaque(clr));
  // An offset wider than the rectangle gives a negative width, which is raised to 0 here.
  const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, qMax(0, rc.width()));
  p.drawText(rc, Qt::AlignVCenter | (m_bTextCenter ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::TextSingleLine,
             shown);
}

void CKzPngButton::enterEvent(QEnterEvent* e) {
  if (!m_bHover) {
    m_bHover = 1;
    m_hoverTimer.start();
    Refresh();
  }
  QAbstractButton::enterEvent(e);
}

void CKzPngButton::OnMouseHover() {
  if (m_bHoverNotify && m_bHover)
    SendToParent(this, WM_BTN_HOVER, static_cast<WPARAM>(kz::ui::GetControlId(this)), 0);
}

void CKzPngButton::leaveEvent(QEvent* e) {
  m_bHover = 0;
  m_hoverTimer.stop();
  m_bTipDismissed = false;
  if (m_bTipOn && m_tip) m_tip->Hide();
  if (isVisible()) Refresh();
  QAbstractButton::leaveEvent(e);
}

void CKzPngButton::mousePressEvent(QMouseEvent* e) {
  if (m_tip) {
    // Set before the base handler runs, because that repaints the button as pressed and paintEvent
    // would show the tip again.
    m_bTipDismissed = true;
    m_tip->Hide();
  }
  QAbstractButton::mousePressEvent(e);
}

void CKzPngButton::hideEvent(QHideEvent* e) {
  // A hidden button gets no leave event; its tip goes with it.
  m_bHover = 0;
  m_hoverTimer.stop();
  if (m_tip) m_tip->Hide();
  QAbstractButton::hideEvent(e);
}
