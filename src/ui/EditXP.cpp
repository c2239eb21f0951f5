/*
 * Lets the standard line edit paint its text first, then draws the frame, the prompt and an inner
 * outline on top. Copy-only mode combines Qt's read-only state with a key filter, so both keyboard
 * and other input are covered.
 */
#include "ui/EditXP.h"

#include <QKeyEvent>
#include <QPainter>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "ui/KZEditEx.h"
#include "ui/SysColors.h"

using namespace kz::ui;

namespace {
// Width of the edit's border, outside its text area.
constexpr int kBorder = 2;
}  // namespace

CEditXP::CEditXP(QWidget* parent, int nID) : QLineEdit(parent), m_nID(nID) {
  setFrame(false);
  setTextMargins(kBorder, kBorder, kBorder, kBorder);
  setFont(g_fontDefault);
}

CEditXP::~CEditXP() = default;

void CEditXP::SetPromptText(const QString& text) {
  // A prompt can therefore be replaced but not removed.
  if (text.isEmpty()) return;
  m_bPrompt = true;
  m_strPrompt = text;
  update();
}

CEditXP* CEditXP::SetCopyOnly(bool bCopyOnly) {
  m_bCopyOnly = bCopyOnly;
  // Read-only refuses paste from the context menu, the selection and drops.
  setReadOnly(bCopyOnly);
  return this;
}

CEditXP* CEditXP::SetBorderColor(COLORREF clr) {
  m_clrBorder = clr;
  update();
  return this;
}

void CEditXP::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  QPainter p(this);
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, so it is shrunk to
  // stay visible.
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  // Because 0 selects the system colour, pure black cannot be asked for.
  const QColor border = m_clrBorder ? ColorFromRef(m_clrBorder) : SysQColor(COLOR_BTNSHADOW);
  p.setPen(border);
  p.setBrush(Qt::NoBrush);
  p.drawRect(outer);
  if (!m_bPrompt) return;
  const QRect client = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
  if (text().isEmpty()) {
    const double s = g_fExchangePW;
    QFont font = g_fontDefault;
    font.setFamily(QString::fromUtf8(SONG_FONT_FACE));
    p.setFont(font);
    p.setPen(QColor(153, 153, 153));
    // At scale 1 an edit 200 wide has a client width of 196, and the prompt box starts at x = 4
    // and is 196 wide.
    const QRectF layout(client.left() + 2 * s, client.top() + 2 * s, client.width() + 2 - 2 * s, 20 * s);
    const QString elided =
        p.fontMetrics().elidedText(m_strPrompt, Qt::ElideRight, static_cast<int>(layout.width()));
    p.drawText(layout, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
  }
  // Reached only when a prompt was set, but then drawn whether or not the edit holds text.
  p.setPen(isEnabled() ? SysQColor(COLOR_WINDOW) : SysQColor(COLOR_BTNFACE));
  p.drawRect(client.adjusted(-1, -1, 0, 0));
}

void CEditXP::keyPressEvent(QKeyEvent* e) {
  if (m_bCopyOnly && !CopyOnlyAllowsKey(e->key(), e->modifiers())) {
    // Accepting a refused key also keeps Qt from offering it to the parent widget.
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void CEditXP::enterEvent(QEnterEvent* e) {
  QLineEdit::enterEvent(e);
  m_bHover = true;
  update();
}

void CEditXP::leaveEvent(QEvent* e) {
  QLineEdit::leaveEvent(e);
  m_bHover = false;
  update();
}
