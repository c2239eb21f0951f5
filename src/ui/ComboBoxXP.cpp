/*
 * Draws a combo box with its own border and drop-down button over Qt's painting, and limits its
 * keys, wheel and list height. The combo and its optional edit part report the pointer to one
 * shared tracker; its state, the enabled state and the dropped flag become button flags, from
 * which CDrawButton picks the colours at each paint. The hot fills are derived from the system
 * highlight colour by way of hue, luminance and saturation. showPopup sets the dropped flag and
 * fits the list to whole rows, and hidePopup clears the flag.
 */
#include "ui/ComboBoxXP.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <algorithm>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/SysColors.h"

using namespace kz::ui;

// Packs hue, luminance and saturation into bytes 0, 1 and 2, each scaled to 0..255 and cut to a
// whole number. Pure red gives hue 360, stored as 255, luminance 127 and saturation 255.
DWORD ColorToHls(COLORREF clr) {
  const double r = GetRValue(clr), g = GetGValue(clr), b = GetBValue(clr);
  const double mn = std::min({r, g, b});
  const double mx = std::max({r, g, b});
  const double l = (mx + mn) / 510.0;
  double h = 0, s = 0;
  if (mx != mn) {
    const double d = mx - mn;
    s = l <= 0.5 ? d / (mx + mn) : d / (510.0 - mx - mn);
    const double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    if (b == mx)
      h = (gc + 4 - rc) * 60;
    else if (g == mx)
      h = (rc + 2 - bc) * 60;
    else
      h = (bc + 6 - gc) * 60;
    // Red shades leaning to green pass the full circle: (255, 128, 0) comes out near 390 and
    // becomes 30.
    if (h > 360) h -= 360;
  }
  const DWORD hb = static_cast<DWORD>(h * 255 / 360) & 0xFF;
  const DWORD lb = static_cast<DWORD>(l * 255) & 0xFF;
  const DWORD sb = static_cast<DWORD>(s * 255) & 0xFF;
  return hb | (lb << 8) | (sb << 16);
}

// One correction by 360 is enough, because HlsToColor passes hues from -120 to 480 only. The
// result rises from m1 to m2 over 60 degrees, holds m2 up to 180 and falls back to m1 by 240.
BYTE HueToRgb(double m1, double m2, double h) {
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  double v;
  if (h < 60)
    v = m1 + (m2 - m1) * h / 60;
  else if (h < 180)
    v = m2;
  else if (h < 240)
    v = m1 + (m2 - m1) * (240 - h) / 60;
  else
    v = m1;
  return static_cast<BYTE>(v * 255);
}

COLORREF HlsToColor(DWORD hls) {
  const int hb = hls & 0xFF, lb = (hls >> 8) & 0xFF, sb = (hls >> 16) & 0xFF;
  const double s = sb / 255.0;
  // Without saturation the hue has no meaning, and the luminance is the grey value itself.
  if (s == 0) return RGB(lb, lb, lb);
  const double l = lb / 255.0;
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const double m1 = 2 * l - m2;
  const double h = hb * 360.0 / 255;
  return RGB(HueToRgb(m1, m2, h + 120), HueToRgb(m1, m2, h), HueToRgb(m1, m2, h - 120));
}

// Both changes are percentages from -100 to 100. A positive one covers that share of the way to
// 255, a negative one shrinks the value toward 0: luminance 100 becomes 177 with 50 and 50 with
// -50. Beyond that range a value can leave its byte and spill into the next one when packed.
COLORREF AdjustColorHls(COLORREF clr, int nLum, int nSat) {
  const DWORD hls = ColorToHls(clr);
  int h = hls & 0xFF, l = (hls >> 8) & 0xFF, s = (hls >> 16) & 0xFF;
  if (nLum > 0)
    l = l + (255 - l) * nLum / 100;
  else if (nLum < 0)
    l = l * (nLum + 100) / 100;
  if (nSat > 0)
    s = s + (255 - s) * nSat / 100;
  else if (nSat < 0)
    s = s * (nSat + 100) / 100;
  return HlsToColor(static_cast<DWORD>(h | (l << 8) | (s << 16)));
}

// Returns true only on the step from outside to inside. Later entries just move the tracking to
// the widget that reported last, which is how the pointer passes between combo and edit without a
// repaint.
bool CMouseTracker::OnMouseEnter(const QWidget* hTrack) {
  if (!hTrack) hTrack = m_bound;
  if (!m_bInside) {
    m_bInside = true;
    Apply();
    m_tracked = hTrack;
    return true;
  }
  if (hTrack != m_tracked) m_tracked = hTrack;
  return false;
}

bool CMouseTracker::OnMouseLeave(const QWidget* hCur) {
  if (!hCur) hCur = m_bound;
  // Only the widget that reported last can end the hot state; a leave from the other one is
  // ignored.
  if (hCur != m_tracked || !m_bInside) return false;
  m_bInside = false;
  Apply();
  return true;
}

void CMouseTracker::Apply() {
  if (m_bRepaint && m_bound) m_bound->update();
}

DrawButtonLook CDrawButton::LookFor(WORD flags) {
  const bool disabled = flags & DBF_DISABLED;
  const bool hot = (flags & DBF_HOT) == DBF_HOT;
  const bool dropped = (flags & DBF_PRESSED) == DBF_PRESSED;
  const COLORREF highlight = GetSysColorRef(COLOR_HIGHLIGHT);
  DrawButtonLook look;
  // Disabled wins over hot here, and the pressed fill needs the pointer inside: an open list with
  // the pointer elsewhere keeps the grey fill.
  if (disabled || !hot) {
    look.pen = GetSysColorRef(COLOR_BTNSHADOW);
    look.fill = RGB(215, 215, 215);
  } else {
    look.pen = highlight;
    look.fill = dropped ? AdjustColorHls(highlight, 50, -50) : AdjustColorHls(highlight, 70, -57);
  }
  // For the arrow the order differs: dropped comes first, even before disabled.
  if (dropped)
    look.arrow = RGB(240, 240, 240);
  else if (disabled)
    look.arrow = GetSysColorRef(COLOR_GRAYTEXT);
  else if (hot)
    look.arrow = RGB(0, 0, 0);  // on the hot fill
  else
    look.arrow = GetSysColorRef(COLOR_BTNTEXT);
  return look;
}

// Builds a triangle pointing down, from its tip upward, each line one pixel wider on both sides.
// At scale 1 there are 5 lines; a 17 by 21 rectangle at the origin puts the tip at (8, 12) and the
// top line from 4 to 12 at y 8.
std::vector<CDrawButton::ArrowLine> CDrawButton::ArrowLines(const QRect& rc, double scale) {
  std::vector<ArrowLine> lines;
  const int count = static_cast<int>(4 * scale + 1);
  const int cx = (rc.left() + rc.left() + rc.width()) / 2;
  const int cy = (rc.top() + rc.top() + rc.height()) / 2 + 2;
  for (int i = 0; i < count; ++i) lines.push_back({cx - i, cx + i, cy - i});
  return lines;
}

void CDrawButton::Draw(QPainter& p, WORD flags) {
  if (flags == 0) flags = m_wFlags;
  const DrawButtonLook look = LookFor(flags);
  p.setPen(ColorFromRef(look.pen));
  p.setBrush(ColorFromRef(look.fill));
  // A one pixel pen draws the right and bottom edges one pixel outside the given size, hence the
  // smaller rectangle.
  p.drawRect(m_rect.adjusted(0, 0, -1, -1));
  p.setPen(ColorFromRef(look.arrow));
  for (const ArrowLine& l : ArrowLines(m_rect, g_fExchangePW)) p.drawLine(l.x0, l.y, l.x1, l.y);
}

void CComboEditXP::enterEvent(QEnterEvent* e) {
  QLineEdit::enterEvent(e);
  if (m_pTracker) m_pTracker->OnMouseEnter(this);
}

void CComboEditXP::leaveEvent(QEvent* e) {
  QLineEdit::leaveEvent(e);
  if (m_pTracker) m_pTracker->OnMouseLeave(this);
}

// Lets through moving by one row, choosing and closing. Letters, Home or Page Down are held back,
// so typing cannot jump to another entry.
bool ComboListOnlyAllowsKey(int qtKey) {
  return qtKey == Qt::Key_Up || qtKey == Qt::Key_Down || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter ||
         qtKey == Qt::Key_Escape;
}

CComboBoxXP::CComboBoxXP(QWidget* parent, bool editable) : QComboBox(parent) {
  setFont(g_fontDefault);
  // Moves without a pressed button must arrive, since mouseMoveEvent restores the hot state.
  setMouseTracking(true);
  m_tracker.Bind(this, true);
  if (editable) {
    m_edit = new CComboEditXP(this);
    m_edit->m_pTracker = &m_tracker;
    m_edit->setFrame(false);
    setLineEdit(m_edit);
  }
  // The open list's view takes the key presses itself, so the list-only rule has to be applied
  // there too. A view set later would need this filter again.
  view()->installEventFilter(this);
}

CComboBoxXP::~CComboBoxXP() = default;

CComboBoxXP* CComboBoxXP::SetBorderColor(COLORREF clr) {
  m_clrBorder = clr;
  update();
  return this;
}

void CComboBoxXP::SetListOnly(bool bSetColour, COLORREF clr) {
  m_bListOnly = true;
  if (bSetColour) m_clrListBack = clr;
  update();
}

QRect CComboBoxXP::ButtonRect() const {
  const int w = static_cast<int>(SM_CXHTHUMB_PX * g_fExchangePW);
  return QRect(width() - w, 0, w, height());
}

WORD CComboBoxXP::ButtonFlags() const {
  WORD flags = DBF_DOWNARROW;
  if (!isEnabled()) flags |= DBF_DISABLED;
  if (m_tracker.IsInside()) flags |= DBF_HOT;
  if (m_bDropped) flags |= DBF_PRESSED;
  return flags;
}

void CComboBoxXP::paintEvent(QPaintEvent* e) {
  // Qt's own painting comes first, as the button, the two frames and the list-only text are laid
  // over it.
  QComboBox::paintEvent(e);
  QPainter p(this);
  m_button.m_rect = ButtonRect();
  m_button.Draw(p, ButtonFlags());

  QRect rc = rect();
  p.setBrush(Qt::NoBrush);
  p.setPen(ColorFromRef(m_clrBorder));
  p.drawRect(rc.adjusted(0, 0, -1, -1));
  p.setPen(isEnabled() ? SysQColor(COLOR_WINDOW) : SysQColor(COLOR_BTNFACE));
  QRect inner = rc.adjusted(1, 1, -1, -1);
  inner.setRight(inner.right() - m_button.m_rect.width());
  p.drawRect(inner.adjusted(0, 0, -1, -1));
  p.drawLine(inner.right(), inner.top(), inner.right(), inner.bottom());

  // The filled area covers the text Qt has drawn, so the current text is drawn again on the chosen
  // background.
  if (m_bListOnly && !m_edit) {
    const QRect text = inner.adjusted(1, 1, -1, -1);
    p.fillRect(text, ColorFromRef(m_clrListBack));
    p.setFont(font());
    p.setPen(isEnabled() ? SysQColor(COLOR_BTNTEXT) : SysQColor(COLOR_GRAYTEXT));
    p.drawText(text.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               currentText());
  }
}

void CComboBoxXP::keyPressEvent(QKeyEvent* e) {
  if (m_bListOnly && !ComboListOnlyAllowsKey(e->key())) {
    // Accepting the key keeps it from going on to the parent widget.
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
  // The combo keeps Enter: it does not reach the dialog's default button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) e->accept();
}

bool CComboBoxXP::eventFilter(QObject* watched, QEvent* e) {
  if (m_bListOnly && watched == view() && e->type() == QEvent::KeyPress &&
      !ComboListOnlyAllowsKey(static_cast<QKeyEvent*>(e)->key()))
    return true;
  return QComboBox::eventFilter(watched, e);
}

void CComboBoxXP::wheelEvent(QWheelEvent* e) {
  // On a closed combo the wheel would change the selection unnoticed; accepted here, it does not
  // scroll the parent either.
  if (m_bNoWheelClosed && !m_bDropped) {
    e->accept();
    return;
  }
  QComboBox::wheelEvent(e);
}

void CComboBoxXP::enterEvent(QEnterEvent* e) {
  QComboBox::enterEvent(e);
  m_tracker.OnMouseEnter();
}

// Coming back from the edit part to the button keeps the hot state.
void CComboBoxXP::mouseMoveEvent(QMouseEvent* e) {
  QComboBox::mouseMoveEvent(e);
  m_tracker.OnMouseEnter();
}

void CComboBoxXP::leaveEvent(QEvent* e) {
  QComboBox::leaveEvent(e);
  m_tracker.OnMouseLeave();
}

void CComboBoxXP::showPopup() {
  m_bDropped = true;
  update();
  // The list part is 100 pixels high at most, as the window size fixes it.
  // The rows that fit are given to the list before it is laid out, so that it
  // scrolls to the others: cut afterwards, the rows below would be out of
  // reach of the mouse (the chat's fourth recipient seemed missing).
  const int limit = std::max(static_cast<int>(100 * g_fExchangePW) - height(), view()->sizeHintForRow(0) + 2);
  // At scale 1, a combo 20 high leaves a limit of 80, and rows of 18 give 78 / 18 = 4. An empty
  // list has no row height and keeps its setting.
  if (const int row = view()->sizeHintForRow(0); row > 0) setMaxVisibleItems(std::max(1, (limit - 2) / row));
  QComboBox::showPopup();
  // A popup-style list scrolls only while the pointer rests on its edge, which
  // nobody finds: a scroll bar shows that there is more.
  view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Whole rows only: a list cut through a row shows half a name at its foot,
  // and after a step of the wheel at its top.
  view()->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // A view that sits in the combo's own window is left out, as the resizing would hit that window.
  if (QWidget* popup = view()->window(); popup && popup != window()) {
    const int row = view()->sizeHintForRow(0);
    // What lies around the rows (frame, and the scroll arrows when not every
    // row fits) is known once the list has its height: settle in two rounds.
    for (int round = 0; row > 0 && round < 2; ++round) {
      if (popup->layout() != nullptr) popup->layout()->activate();
      const int frame = popup->height() - view()->viewport()->height();
      // With a frame of 6, a limit of 80 and rows of 18, 4 rows fit and the popup becomes 78 high.
      // The inner max keeps the upper bound from falling below 1 for an empty list, which clamp
      // requires.
      const int rows = std::clamp((limit - frame) / row, 1, std::max(1, count()));
      popup->resize(popup->width(), rows * row + frame);
    }
    if (popup->layout() != nullptr) popup->layout()->activate();
    if (row <= 0 && popup->height() > limit) popup->resize(popup->width(), limit);
  }
}

void CComboBoxXP::hidePopup() {
  QComboBox::hidePopup();
  m_bDropped = false;
  update();
}

void CComboBoxXP::ClearEditSelection() {
  // A selection in the focused edit belongs to the user and survives a resize or move.
  if (m_edit && !m_edit->hasFocus()) m_edit->deselect();
}

void CComboBoxXP::resizeEvent(QResizeEvent* e) {
  QComboBox::resizeEvent(e);
  ClearEditSelection();
}

void CComboBoxXP::moveEvent(QMoveEvent* e) {
  QComboBox::moveEvent(e);
  ClearEditSelection();
}
