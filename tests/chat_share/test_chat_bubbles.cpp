// Message bubbles as they paint: a long or multi-line text gets a bubble of
// its lines' height, neither cut at the bottom nor with an empty band; lines
// break between words.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextOption>

#include "ChatTestSupport.h"
#include "Common/Fonts.h"
#include "chat_share/ChatDisplay.h"
#include "chat_share/ChatGeometry.h"

using namespace ctest;

namespace {

// Rows of the bubble below its header band that hold the text's dark grey.
std::pair<int, int> TextRows(const QImage& img, int from) {
  int first = -1, last = -1;
  for (int y = from; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() < 130 && c.green() < 130 && c.blue() < 130) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  return {first, last};
}

// The text painted alone at the bubble's text width, without any limit: the
// span of rows it covers.
int ReferenceSpan(const QString& text, int width) {
  const QFont f = CDlgChatData::TextFont();
  QImage img(width, 4000, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(f);
  p.setPen(QColor(74, 74, 74));
  QTextOption words(Qt::AlignLeft | Qt::AlignTop);
  words.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  p.drawText(QRectF(0, 0, width, 4000), text, words);
  p.end();
  const auto [first, last] = TextRows(img, 0);
  return last - first;
}

// The emoji face comes after the interface's own: letters and blanks keep
// the interface's widths (the emoji face's blanks are several times wider).
TEST_F(ChatTest, MessagesKeepTheInterfaceFaceForLettersAndBlanks) {
  const QFontMetricsF message(CDlgChatData::TextFont());
  const QFontMetricsF interface(g_pGdiFontDefault != nullptr ? *g_pGdiFontDefault : g_fontDefault);
  for (const QString& text :
       {QStringLiteral(" "), QStringLiteral("the quick brown fox"), QStringLiteral("会议")})
    EXPECT_DOUBLE_EQ(message.horizontalAdvance(text), interface.horizontalAdvance(text))
        << text.toStdString();
}

// Lines break between words, inside a word only when it alone is wider than
// the line, and between any two Chinese characters. The widths are the
// interface face's own, measured here.
TEST_F(ChatTest, MessageLinesBreakBetweenWords) {
  const QFont font = CDlgChatData::TextFont();
  const QFontMetricsF fm(font);
  auto wide = [&](const char* text) {
    return static_cast<int>(fm.horizontalAdvance(QString::fromUtf8(text))) + 1;
  };
  const struct {
    const char* name;
    const char* text;
    int width;
    QStringList lines;  // empty: only the rules below
  } cases[] = {
      {"a word that does not fit goes to the next line",
       "see you tomorrow",
       wide("see you tomor"),
       {"see you", "tomorrow"}},
      {"several lines of words",
       "we meet at the end of the day",
       wide("we meet at"),
       {"we meet at", "the end of", "the day"}},
      {"a short word at the end", "see you at the end", wide("see you at the e"), {"see you at the", "end"}},
      {"a word wider than the line alone is broken",
       "a xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       wide("xxxxxxxxxx"),
       {}},
      {"Chinese breaks between any characters",
       "今天下午三点开会讨论",
       wide("今天下午"),
       {"今天下午", "三点开会", "讨论"}},
      {"Chinese and English", "明天 tomorrow 见", wide("明天 tomor"), {"明天", "tomorrow", "见"}},
      {"the text's own line breaks", "one\ntwo words", wide("one two words"), {"one", "two words"}},
      {"everything on one line", "see you", wide("see you tomorrow"), {"see you"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = QString::fromUtf8(c.text);
    const kz::chat::WrappedText w = kz::chat::WrapMessageText(text, font, c.width);
    if (!c.lines.isEmpty()) {
      EXPECT_EQ(w.lines, c.lines);
    }
    // One top per line, one line's height apart.
    ASSERT_EQ(w.tops.size(), w.lines.size());
    for (int i = 1; i < w.tops.size(); ++i) EXPECT_NEAR(w.tops[i] - w.tops[i - 1], w.lineHeight, 1);
    EXPECT_NEAR(w.Height(), w.lines.size() * w.lineHeight, w.lines.size());
    QString joined;
    for (const QString& line : w.lines) {
      EXPECT_LE(fm.horizontalAdvance(line), c.width) << line.toStdString();
      EXPECT_FALSE(line.isEmpty());
      joined += line;
    }
    // Nothing lost but the blanks and breaks the lines were broken at.
    QString compact = text;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), compact);
    // A word is broken only where it alone is wider than the line.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("[ \n]")), Qt::SkipEmptyParts)) {
      if (fm.horizontalAdvance(word) > c.width || word.front().script() == QChar::Script_Han) continue;
      bool whole = false;
      for (const QString& line : w.lines) whole = whole || line.split(QLatin1Char(' ')).contains(word);
      EXPECT_TRUE(whole) << "broken: " << word.toStdString();
    }
  }
}

TEST_F(ChatTest, LongMessagesGetTheHeightOfTheirLines) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"long Chinese", QStringLiteral("这一条消息很长。").repeated(12)},
      {"long English words", QStringLiteral("Internationalisation considerations, ").repeated(6)},
      {"line breaks in a short text", QStringLiteral("one\ntwo\nthree\nfour")},
      {"one unbroken word", QStringLiteral("x").repeated(300)},
      {"emoji among the words", QString::fromUtf8("\xf0\x9f\x8e\x89 party ").repeated(15)},
  };
  for (double scale : {1.0, 1.5}) {
    g_fExchangePW = scale;
    const int s36 = static_cast<int>(36 * scale);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
      for (BYTE own : {BYTE(0), BYTE(1)}) {
        CDlgChatShow canvas(nullptr);
        canvas.AddChatBubble(c.text, QStringLiteral("alice"), own, 16, 0);
        CDlgChatData* bubble = canvas.Bubbles().back();
        const int H = bubble->BubbleHeight();
        ASSERT_GT(H, 2 * s36) << "wrapped texts are taller than a one-line bubble";
        const QImage img = bubble->grab().toImage();
        const auto [first, last] = TextRows(img, s36 + 2);
        ASSERT_GE(first, 0);
        const int line = QFontMetrics(g_fontDefault).height();
        // The text starts right below the balloon's top edge (the sender's
        // name above it keeps out of the balloon)...
        EXPECT_LT(first - s36, line) << "an empty band above the text";
        // ...all of it shows, no line cut off or elided...
        const int textWidth = kz::chat::MessageTextWidth(kz::chat::BubbleWidth(scale), scale);
        EXPECT_NEAR(last - first, ReferenceSpan(c.text, textWidth), 1) << "lines cut or elided";
        // ...and its last line ends just above the balloon's bottom edge.
        EXPECT_LT(H - last, line + static_cast<int>(8 * scale)) << "an empty band below the text";
      }
    }
  }
}

}  // namespace
