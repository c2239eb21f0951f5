/*
 * Computes chat sizes and positions as plain numbers from widths, heights and a scale s, without
 * touching a widget. A message's text is first broken into lines, the resulting height feeds the
 * bubble measurement, and the balloon rectangle is later derived from the bubble's height and
 * balloon width. These steps share constants: the one-line height S(72, s) is both a size and the
 * mark by which BalloonRect recognises a one-line bubble. The remaining functions clamp the canvas
 * position in its frame and place the panel's controls.
 */
#include "chat_share/ChatGeometry.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>
#include <algorithm>

namespace kz::chat {
namespace {
// Cuts the fraction off, so S(23, 1.25) is 28, not 29. Merging two scaled terms into one can
// therefore shift a result by a pixel.
int S(double v, double s) {
  return static_cast<int>(v * s);
}
}  // namespace

// At scale 1 this gives 320 - 24 - 2 - 24 - 24 = 246.
int BubbleWidth(double s) {
  // The literal 24 in the middle is not scaled.
  return S(320, s) - S(24, s) - 2 - 24 - S(24, s);
}

BubbleSize MeasureNotice(int w, double m, double s) {
  const int a = w - 10 - S(23, s);
  if (a <= 0) return {S(36, s), std::max(0, w)};
  if (m <= a) return {S(36, s), static_cast<int>(m) + S(23, s) + 5};
  // With w = 246 and s = 1, a is 213; a text 500 wide gives k = 2 and a height of 36 + 2 * 18 =
  // 72.
  const int k = static_cast<int>(m / a);
  return {S(36, s) + k * S(18, s), a};
}

int MessageTextWidth(int w, double s) {
  return w - S(60, s) - S(23, s);
}

int MessageTextTop(double s) {
  // The header band, the balloon's top edge and a small gap.
  return S(36, s) + 5 + S(3, s);
}

int MessageTextBottomMargin(double s) {
  // The balloon's bottom corners.
  return S(8, s);
}

BubbleSize MeasureMessage(int w, double m, int textHeight, int lineHeight, double s) {
  const int a = MessageTextWidth(w, s);
  if (a <= 0) return {S(72, s), std::max(0, w)};
  if (textHeight <= lineHeight) return {S(72, s), static_cast<int>(std::min<double>(m, a)) + S(23, s) + 5};
  // The height of the one-line bubble marks it; a wrapped one is never that tall.
  const int h = MessageTextTop(s) + textHeight + MessageTextBottomMargin(s);
  // At scale 1 two lines of 14 give 44 + 28 + 8 = 80. Two lines of 10 would give exactly 72 and be
  // drawn as a one-line balloon, so the minimum lifts them to 73.
  return {std::max(S(72, s) + 1, h), a};
}

WrappedText WrapMessageText(const QString& text, const QFont& font, int width) {
  WrappedText out;
  const QFontMetricsF fm(font);
  QString body = text;
  // The text's own breaks (the chat folds pasted "\r\n" to a blank; other
  // clients may still send them) each end a line.
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // QTextLayout breaks lines at the Unicode line separator, not at "\n". The swap is one character
  // for one, and the layout is built from body, so its offsets fit body.mid below.
  body.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(body, font);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, y));
    QString piece = body.mid(line.textStart(), line.textLength());
    // Blanks at the break are dropped before measuring, so they don't count towards widest.
    while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
      piece.chop(1);
    out.lines << piece;
    out.tops << qRound(y);
    out.widest = std::max(out.widest, fm.horizontalAdvance(piece));
    if (out.lineHeight == 0) out.lineHeight = qCeil(line.height());
    // y keeps its fraction and only the stored tops are rounded, so rounding errors don't add up
    // over many lines.
    y += line.height();
  }
  layout.endLayout();
  if (out.lines.isEmpty()) {
    out.lines << QString();
    out.tops << 0;
    out.lineHeight = qCeil(fm.height());
    y = fm.height();
  }
  out.height = qCeil(y);
  return out;
}

QString CutHeader(const QString& header) {
  if (header.size() <= 15) return header;
  return header.left(10) + QStringLiteral("...") + header.right(5);
}

QRect BalloonRect(BubbleKind kind, int W, int H, int b, double s) {
  if (kind == BubbleKind::Notice) {
    const int top = S(9, s);
    const int left = (W - b) / 2;
    // A QRect built from two points includes both corners, hence the - 1 on the right and bottom
    // edges.
    return QRect(QPoint(left, top), QPoint(left + b - 1, H - S(2, s) - 1));
  }
  const int top = S(36, s);
  const bool oneLine = H == S(72, s);
  const int bottom = oneLine ? S(72, s) : H;
  int left = 0;
  int right = 0;
  if (oneLine) {
    left = kind == BubbleKind::Own ? W - b : 0;
    right = kind == BubbleKind::Own ? W : b;
  } else {
    left = kind == BubbleKind::Own ? S(60, s) : 0;
    right = kind == BubbleKind::Own ? W : W - S(60, s);
  }
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int ScrollStepTop(int top, int h, int F, bool up, double s) {
  if (h <= F) return top;
  const int d = S(36, s);
  if (up) {
    // With h = 500, F = 300 and s = 1, going up from -50 gives -14, then 0. Going down from -180
    // would reach -216 and leave a gap, so it stops at -200.
    if (top == 0) return top;
    return top + d < 0 ? top + d : 0;
  }
  if (top + h == F) return top;
  return (top - d) + h < F ? F - h : top - d;
}

int ThumbTop(int position, int h, int F) {
  int top = std::min(0, -position);
  if (top + h < F) top = F - h;
  return top;
}

int NewestTop(int h, int F) {
  return h > F ? F - h : 0;
}

ChatLayout ComputeChatLayout(int W, int H, double s) {
  ChatLayout l;
  l.inputHeight = static_cast<int>(0.2 * H);
  const int B = l.inputHeight;
  const int m = s > 1.2 ? S(24, s) - S(15, s) : S(24, s);
  l.frame = QRect(static_cast<int>(m * s), 0, W - S(24, s), H - B - S(40, s));
  l.bandTop = H - B - S(40, s);
  const int y = H - B - S(31, s);
  // Centres the row: for W = 320 and s = 1, x0 is 20, the target box starts at 20, the clap button
  // at 211 and the send button at 242.
  const int x0 = (W - S(271, s) - S(8, s)) / 2;
  l.target = QRect(x0, y, S(187, s), S(22, s));
  l.clap = QRect(x0 + S(187, s) + S(4, s), y, S(26, s), S(22, s));
  l.send = QRect(W - x0 - S(58, s), y, S(58, s), S(22, s) + 5);
  l.input = QRect(S(4, s), H - B, W - S(12, s), B);
  return l;
}

}  // namespace kz::chat
