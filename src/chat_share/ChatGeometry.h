// Sizes and places of the chat display without widgets: bubble width and
// height from a measured one-line width, the header cut, the balloon
// rectangles, the canvas scroll steps and the chat panel's layout.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kz::chat {

// Width of every bubble window, from the panel's standard width of 320s.
int BubbleWidth(double s);

struct BubbleSize {
  int height = 0;
  int balloonWidth = 0;  // width on one line; the available width when wrapped
};
// oneLine: the text's width measured on one line.
BubbleSize MeasureNotice(int bubbleWidth, double oneLine, double s);
// The width a message's text wraps at once it needs more than one line.
int MessageTextWidth(int bubbleWidth, double s);
// textHeight: the text wrapped at MessageTextWidth as it is painted
// (WrapMessageText's lines); lineHeight: one line of it.
// One line keeps the one-line bubble; more lines get exactly their height.
BubbleSize MeasureMessage(int bubbleWidth, double oneLine, int textHeight, int lineHeight, double s);
// A message's text broken into the lines its bubble paints, at most width
// pixels each: between words, inside a word only where the word alone is
// wider than width; Chinese between any two characters (the Unicode line
// breaking rules); the text's own line breaks kept. Measured once per bubble
// and painted line by line, so the bubble's height and what it paints agree.
struct WrappedText {
  QStringList lines;   // without the blanks a line was broken at
  QList<int> tops;     // each line's top, as Qt lays the lines out
  int lineHeight = 0;  // one line's height
  int height = 0;      // all of them
  double widest = 0;   // the widest line's advance
  int Height() const { return height; }
};
WrappedText WrapMessageText(const QString& text, const QFont& font, int width);

// Where the wrapped text starts below the bubble's top, and the room kept
// under its last line.
int MessageTextTop(double s);
int MessageTextBottomMargin(double s);

// Headers longer than 15 characters: the first 10, "...", the last 5.
QString CutHeader(const QString& header);

enum class BubbleKind { Notice, Own, Other };
// The balloon's rectangle inside a bubble of width W and height H.
QRect BalloonRect(BubbleKind kind, int W, int H, int balloonWidth, double s);

// Canvas position inside a frame of inner height F for a content height h:
// the top after one step up or down (step 36s), never past the first or the
// last line; unchanged when the content fits.
int ScrollStepTop(int top, int contentHeight, int frameHeight, bool up, double s);
// The top for a thumb position, kept so that the bottom never lies above F.
int ThumbTop(int position, int contentHeight, int frameHeight);
// The top that shows the newest line (content taller than the frame), else 0.
int NewestTop(int contentHeight, int frameHeight);

// The chat panel's controls for an inner size W x H.
struct ChatLayout {
  int inputHeight = 0;
  QRect frame, target, clap, send, input;
  int bandTop = 0;  // the tool band runs from bandTop to the input
};
ChatLayout ComputeChatLayout(int W, int H, double s);

}  // namespace kz::chat
