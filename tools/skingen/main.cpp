// Skin generator: renders the numbered interface pictures from the skin source
// rows (resources/skin/*.skin, format in resources/skin/README.md) and writes a
// contact sheet of all of them.
//
//   skingen --out DIR [--sheet FILE] SOURCE.skin...
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

// Turns text rows into picture files in two passes. The first pass parses each source line into a
// Row holding a list of Op values and rejects numbers claimed twice. The second pass renders each
// Row once per state into one strip, saves it, and saves a 1.6 times larger rendering under the
// next number where the row asks for it. Colours, points and glyph names stay plain text until the
// drawing step, so mistakes in them surface there, with the source position kept in the Row.
// Problems in either pass are thrown by Fail and end in the handler in main.
constexpr double kLargeScale = 1.6;

// Built on the first call and shared afterwards. The entry "none" is fully transparent, which
// SetPenBrush treats as no border, and "text" is the fallback colour for lines, glyphs and
// captions.
const QHash<QString, QColor>& Palette() {
  static const QHash<QString, QColor> palette = {
      {"accent", QColor("#3385ED")},     {"accentHover", QColor("#4F97F0")},
      {"accentDown", QColor("#236FD0")}, {"accentLight", QColor("#E6F0FD")},
      {"surface", QColor("#FFFFFF")},    {"panel", QColor("#F4F6F9")},
      {"bar", QColor("#DDDDDD")},        {"dark", QColor("#333333")},
      {"border", QColor("#C9D0DA")},     {"text", QColor("#333333")},
      {"textMuted", QColor("#8A94A6")},  {"disabled", QColor("#C3C9D2")},
      {"white", QColor("#FFFFFF")},      {"danger", QColor("#E5484D")},
      {"success", QColor("#2FA56A")},    {"warning", QColor("#F0A020")},
      {"none", QColor(Qt::transparent)},
  };
  return palette;
}

// One drawing step of a row. The lists in opts hold one value or one per state, which ParseRow
// enforces. Lists inside args, such as the colours of bg or the names of glyph, are still joined
// by '/' here and are split in Draw.
struct Op {
  QString name;
  QStringList args;                  // positional words (box, points, glyph name, text)
  QHash<QString, QStringList> opts;  // option -> per-state values
  QSet<QString> flags;
};

// Decides ground and file format: Bmp is drawn on white and saved without alpha, Png and Cursor
// are drawn on a transparent ground and saved as PNG, and Cursor also carries its hot spot as a
// text entry.
enum class Kind { Png, Bmp, Cursor };

// One source line. The cell is the size of a single state, so 24x24 with 3h makes a picture of
// 72x24. The ops are painted in list order, later ones over earlier ones.
struct Row {
  int number = 0;
  Kind kind = Kind::Png;
  // In unscaled cell units; Render multiplies it by the scale.
  QPointF hotSpot;
  QSizeF cell;
  int states = 1;
  bool vertical = false;
  // A large row also occupies number + 1, both as a file name and in the check for duplicates.
  bool large = false;
  QList<Op> ops;
  QString where;  // file:line
};

// Not derived from std::exception, so it needs a handler of its own, as main has.
struct GenError {
  QString text;
};

// Declared noreturn because ParseColor and the glyph branch of Draw rely on control not coming
// back.
[[noreturn]] void Fail(const QString& where, const QString& what) {
  throw GenError{where + ": " + what};
}

// Splits at sep outside double quotes.
QStringList SplitOutsideQuotes(const QString& s, QChar sep, bool skipEmpty) {
  // The quotes stay in the pieces, since Words and the text operation still need them. A quote
  // cannot be escaped, and an unclosed one makes the rest of the line a single piece.
  QStringList out;
  QString cur;
  bool quoted = false;
  for (QChar c : s) {
    if (c == u'"') quoted = !quoted;
    if (c == sep && !quoted) {
      // Blank pieces are dropped on request, so a trailing ';' in a row adds no empty operation.
      // Kept pieces are not trimmed.
      if (!skipEmpty || !cur.trimmed().isEmpty()) out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!skipEmpty || !cur.trimmed().isEmpty()) out << cur;
  return out;
}

// Splits at white space outside double quotes and keeps the quotes: text "A B" size=12 gives the
// three words text, "A B" and size=12.
QStringList Words(const QString& s) {
  QStringList out;
  QString cur;
  bool quoted = false;
  bool hasWord = false;
  for (QChar c : s) {
    if (c == u'"') {
      quoted = !quoted;
      cur += c;
      hasWord = true;
    } else if (c.isSpace() && !quoted) {
      if (hasWord) out << cur;
      cur.clear();
      hasWord = false;
    } else {
      cur += c;
      hasWord = true;
    }
  }
  if (hasWord) out << cur;
  return out;
}

// Sorts the words after the name into options, flags and positional arguments. Whether the
// arguments suit the operation is checked in Draw.
Op ParseOp(const QString& text, const QString& where) {
  const QStringList words = Words(text.trimmed());
  if (words.isEmpty()) Fail(where, "empty drawing operation");
  Op op;
  op.name = words.first();
  static const QSet<QString> known = {"bg", "rect", "ellipse", "line", "poly", "glyph", "text"};
  if (!known.contains(op.name)) Fail(where, "unknown operation '" + op.name + "'");
  for (int i = 1; i < words.size(); ++i) {
    const QString& w = words[i];
    const int eq = w.indexOf(u'=');
    // A quoted word stays an argument even if it contains '=', so a caption such as "a=b" is not
    // taken for an option. By contrast fill=accent/accentDown is stored under fill as two values.
    // A repeated option replaces the earlier one.
    if (eq > 0 && !w.startsWith(u'"')) {
      op.opts.insert(w.left(eq), w.mid(eq + 1).split(u'/'));
    } else if (w == "bold") {
      // The one bare word that is a flag. Other bare words count as positional and so shift the
      // indexes that Draw reads.
      op.flags.insert(w);
    } else {
      op.args << w;
    }
  }
  return op;
}

Row ParseRow(const QString& line, const QString& where) {
  // The first bar ends the fields, so further bars may appear in quoted captions.
  const int bar = line.indexOf(u'|');
  if (bar < 0) Fail(where, "missing '|' between the fields and the drawing");
  const QStringList f = line.left(bar).simplified().split(u' ');
  if (f.size() != 5) Fail(where, "expected: number kind size states large |");
  Row row;
  row.where = where;
  bool ok = false;
  row.number = f[0].toInt(&ok);
  // The upper limit leaves room for a large variant: 0xFFFE + 1 still fits in 16 bits.
  if (!ok || row.number <= 0 || row.number > 0xFFFE) Fail(where, "bad image number '" + f[0] + "'");
  if (f[1] == "png") {
    row.kind = Kind::Png;
  } else if (f[1] == "bmp") {
    row.kind = Kind::Bmp;
  } else if (f[1].startsWith("cursor@")) {
    row.kind = Kind::Cursor;
    // Skips the seven characters of "cursor@".
    const QStringList hs = f[1].mid(7).split(u',');
    if (hs.size() != 2) Fail(where, "cursor needs a hot spot: cursor@X,Y");
    row.hotSpot = QPointF(hs[0].toDouble(), hs[1].toDouble());
  } else {
    Fail(where, "unknown kind '" + f[1] + "'");
  }
  static const QRegularExpression sizeRe("^(\\d+)x(\\d+)$");
  const auto sm = sizeRe.match(f[2]);
  if (!sm.hasMatch()) Fail(where, "bad size '" + f[2] + "' (WxH)");
  row.cell = QSizeF(sm.captured(1).toInt(), sm.captured(2).toInt());
  // A size such as 0x16 passes the pattern and is stopped here; Render later divides by these
  // dimensions.
  if (row.cell.isEmpty()) Fail(where, "empty size");
  static const QRegularExpression statesRe("^(\\d+)([hv]?)$");
  const auto st = statesRe.match(f[3]);
  if (!st.hasMatch() || st.captured(1).toInt() < 1 || st.captured(1).toInt() > 16)
    Fail(where, "bad states '" + f[3] + "' (1, Nh or Nv)");
  row.states = st.captured(1).toInt();
  // Without a suffix the states lie side by side, so 3 means the same as 3h.
  row.vertical = st.captured(2) == "v";
  if (f[4] != "L" && f[4] != "-") Fail(where, "large must be L or -");
  row.large = f[4] == "L";
  for (const QString& part : SplitOutsideQuotes(line.mid(bar + 1), u';', true))
    row.ops << ParseOp(part, where);
  // Every per-state list must have one entry or one per state.
  for (const Op& op : row.ops) {
    for (auto it = op.opts.cbegin(); it != op.opts.cend(); ++it) {
      // With 3 states, fill=accent passes and serves all three, while fill=accent/danger is
      // refused because the third state would have no value.
      if (it.value().size() != 1 && it.value().size() != row.states)
        Fail(where, QString("option %1 has %2 values for %3 states")
                        .arg(it.key())
                        .arg(it.value().size())
                        .arg(row.states));
    }
  }
  return row;
}

// Returns an empty string for a missing option and also for a state beyond the list. The latter
// can happen with the '/' lists in arguments, which ParseRow does not count; their users then fail
// the row.
QString PerState(const QStringList& values, int state) {
  if (values.isEmpty()) return QString();
  return values.size() == 1 ? values.first() : values.value(state);
}

// Palette names come first, then #RRGGBB or #AARRGGBB. The length test keeps out the other forms
// QColor would accept, such as #RGB.
QColor ParseColor(const QString& text, const QString& where) {
  if (Palette().contains(text)) return Palette().value(text);
  if (text.startsWith(u'#') && (text.size() == 7 || text.size() == 9)) {
    const QColor c(text);
    if (c.isValid()) return c;
  }
  Fail(where, "bad colour '" + text + "'");
}

// Holds what is shared by all rows: the icon font's family and the table from icon name to code
// point. Both are loaded once in the constructor, which needs a running QGuiApplication for the
// font database. Render is const, so the same row can be drawn again at other scales.
class Renderer {
 public:
  Renderer() {
    // Tries the known install places in turn and stops at the first font that loads.
    for (const char* path : {"/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
                             "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf"}) {
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      if (id >= 0) {
        m_iconFamily = QFontDatabase::applicationFontFamilies(id).value(0);
        break;
      }
    }
    QFile css(QStringLiteral("/usr/share/fonts-font-awesome/css/font-awesome.css"));
    if (css.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(css.readAll());
      // Matches one style rule with all its selectors, since several icon names may share a code:
      // .fa-a:before, .fa-b:before { content: "\f000" } enters both fa-a and fa-b with 0xF000.
      static const QRegularExpression block(
          "((?:\\.fa-[a-z0-9-]+:before,?\\s*)+)\\{\\s*content:\\s*\"\\\\([0-9a-f]+)\"");
      static const QRegularExpression name("\\.fa-([a-z0-9-]+):before");
      for (auto it = block.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const char32_t code = m.captured(2).toUInt(nullptr, 16);
        for (auto n = name.globalMatch(m.captured(1)); n.hasNext();)
          m_icons.insert("fa-" + n.next().captured(1), code);
      }
    }
  }

  // Needs both the font and the name table. main just warns when this is false, because rows
  // without fa- glyphs can be drawn regardless.
  bool HasIcons() const { return !m_iconFamily.isEmpty() && !m_icons.isEmpty(); }

  QImage Render(const Row& row, double scale) const {
    // Rounds the single cell and multiplies afterwards, so every state starts on a whole pixel. A
    // 21 wide cell at 1.6 is 33.6, rounded to 34, and three states take 102 pixels; rounding the
    // whole strip would give 101.
    const QSize cell(qRound(row.cell.width() * scale), qRound(row.cell.height() * scale));
    const QSize total = row.vertical ? QSize(cell.width(), cell.height() * row.states)
                                     : QSize(cell.width() * row.states, cell.height());
    QImage image(total, QImage::Format_ARGB32_Premultiplied);
    image.fill(row.kind == Kind::Bmp ? Qt::white : Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int s = 0; s < row.states; ++s) {
      p.save();
      const QPoint origin = row.vertical ? QPoint(0, s * cell.height()) : QPoint(s * cell.width(), 0);
      // The clip is set before the translation because origin is in image coordinates. It keeps
      // one state from painting into its neighbour, and restore() removes it for the next.
      p.setClipRect(QRect(origin, cell));
      p.translate(origin);
      // Uses the rounded cell instead of the nominal scale, 34 / 21 in the example above, so that
      // a shape covering the cell reaches its edges exactly. Operations keep working in unscaled
      // units.
      p.scale(double(cell.width()) / row.cell.width(), double(cell.height()) / row.cell.height());
      for (const Op& op : row.ops) Draw(p, row, op, s);
      p.restore();
    }
    p.end();
    if (row.kind == Kind::Cursor)
      image.setText(
          "HotSpot",
          QString("%1,%2").arg(qRound(row.hotSpot.x() * scale)).arg(qRound(row.hotSpot.y() * scale)));
    return image;
  }

 private:
  // Reads X,Y,width,height. A missing argument or one without exactly four parts gives nullopt,
  // and the callers then use the whole cell.
  static std::optional<QRectF> Box(const Row& row, const Op& op, int argIndex) {
    const QString a = op.args.value(argIndex);
    const QStringList parts = a.split(u',');
    if (parts.size() == 4) {
      return QRectF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble());
    }
    Q_UNUSED(row);
    return std::nullopt;
  }

  // Falls back to def when the option is absent or its entry for this state is empty.
  static double Num(const Op& op, const QString& key, int state, double def) {
    const QString v = PerState(op.opts.value(key), state);
    return v.isEmpty() ? def : v.toDouble();
  }

  // An empty entry means no colour for that state: fill=accent//danger leaves the middle one of
  // three states unfilled.
  static std::optional<QColor> Col(const Row& row, const Op& op, const QString& key, int state) {
    const QString v = PerState(op.opts.value(key), state);
    if (v.isEmpty()) return std::nullopt;
    return ParseColor(v, row.where);
  }

  void SetPenBrush(QPainter& p, const Row& row, const Op& op, int s) const {
    const auto fill = Col(row, op, "fill", s);
    const auto border = Col(row, op, "border", s);
    p.setBrush(fill ? QBrush(*fill) : Qt::NoBrush);
    // A transparent border gets no pen at all, so Draw does not shrink the shape for a stroke
    // nobody sees.
    if (border && border->alpha() > 0) {
      QPen pen(*border, Num(op, "bw", s, 1));
      pen.setJoinStyle(Qt::RoundJoin);
      p.setPen(pen);
    } else {
      p.setPen(Qt::NoPen);
    }
  }

  // Paints one operation for one state, in unscaled cell coordinates with the cell's corner at
  // 0,0. The names must match the list in ParseOp: one added there without a branch here would
  // draw nothing.
  void Draw(QPainter& p, const Row& row, const Op& op, int s) const {
    const QRectF cellRect(QPointF(0, 0), row.cell);
    if (op.name == "bg") {
      p.fillRect(cellRect, ParseColor(PerState(op.args.mid(0, 1).value(0).split(u'/'), s), row.where));
      return;
    }
    if (op.name == "rect" || op.name == "ellipse") {
      QRectF r = Box(row, op, 0).value_or(cellRect);
      const double inset = Num(op, "inset", s, 0);
      r.adjust(inset, inset, -inset, -inset);
      SetPenBrush(p, row, op, s);
      // Keep a border crisp: stroke on the half pixel inside the box.
      if (p.pen().style() != Qt::NoPen) {
        // A 24x24 cell with inset=2 gives a box from 2 to 22. With a border of width 1 it shrinks
        // by 0.5 per side to 2.5 to 21.5, so the stroke's outer edge falls on 2 and 22.
        const double hw = p.pen().widthF() / 2;
        r.adjust(hw, hw, -hw, -hw);
      }
      if (op.name == "ellipse") {
        p.drawEllipse(r);
      } else {
        const double radius = Num(op, "r", s, 0);
        p.drawRoundedRect(r, radius, radius);
      }
      return;
    }
    if (op.name == "line") {
      const QStringList c = op.args.value(0).split(u',');
      if (c.size() != 4) Fail(row.where, "line needs X1,Y1,X2,Y2");
      QPen pen(Col(row, op, "color", s).value_or(Palette().value("text")), Num(op, "w", s, 1));
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(QPointF(c[0].toDouble(), c[1].toDouble()), QPointF(c[2].toDouble(), c[3].toDouble()));
      return;
    }
    if (op.name == "poly") {
      QPolygonF poly;
      for (const QString& pt : op.args) {
        const QStringList c = pt.split(u',');
        if (c.size() != 2) Fail(row.where, "poly point '" + pt + "' is not X,Y");
        poly << QPointF(c[0].toDouble(), c[1].toDouble());
      }
      if (poly.size() < 3) Fail(row.where, "poly needs at least 3 points");
      SetPenBrush(p, row, op, s);
      p.drawPolygon(poly);
      return;
    }
    if (op.name == "glyph") {
      const QString name = PerState(op.args.value(0).split(u'/'), s);
      const QRectF box = Box(row, op, 1).value_or(cellRect);
      QFont font;
      QString glyph;
      if (name.startsWith("fa-")) {
        if (!m_icons.contains(name)) Fail(row.where, "unknown Font Awesome icon '" + name + "'");
        font = QFont(m_iconFamily);
        const char32_t code = m_icons.value(name);
        // Goes through UCS-4 because a code point above 0xFFFF takes two QChars.
        glyph = QString::fromUcs4(&code, 1);
      } else if (name.startsWith("U+")) {
        bool ok = false;
        const char32_t code = name.mid(2).toUInt(&ok, 16);
        if (!ok) Fail(row.where, "bad code point '" + name + "'");
        font = QFont("DejaVu Sans");
        glyph = QString::fromUcs4(&code, 1);
      } else {
        Fail(row.where, "glyph name must start with fa- or U+");
      }
      // Without a size the glyph gets 0.7 of the box height: 24 gives 16.8, rounded to 17. The
      // lower bound of 1 is there because Qt refuses pixel sizes of zero or less.
      font.setPixelSize(qMax(1, qRound(Num(op, "size", s, box.height() * 0.7))));
      font.setHintingPreference(QFont::PreferNoHinting);
      QPainterPath path;
      // Drawn as an outline, so it can be centred by its visible shape rather than by the font's
      // line metrics, which would leave many icons off centre.
      path.addText(0, 0, font, glyph);
      const QRectF b = path.boundingRect();
      path.translate(box.center() - b.center());
      p.setPen(Qt::NoPen);
      p.setBrush(Col(row, op, "color", s).value_or(Palette().value("text")));
      p.drawPath(path);
      return;
    }
    if (op.name == "text") {
      QString text = op.args.value(0);
      // Words left the quotes on, and they are stripped below. The length test refuses a lone
      // quote, which both starts and ends with one.
      if (!(text.startsWith(u'"') && text.endsWith(u'"') && text.size() >= 2))
        Fail(row.where, "text needs \"TEXT\"");
      text = text.mid(1, text.size() - 2);
      const QRectF box = Box(row, op, 1).value_or(cellRect);
      QFont font("WenQuanYi Micro Hei");
      font.setPixelSize(qMax(1, qRound(Num(op, "size", s, 12))));
      font.setBold(op.flags.contains("bold"));
      p.setFont(font);
      p.setPen(Col(row, op, "color", s).value_or(Palette().value("text")));
      const QString align = PerState(op.opts.value("align"), s);
      // Anything but left or right is centred, including a missing align.
      const Qt::Alignment h = align == "left"    ? Qt::AlignLeft
                              : align == "right" ? Qt::AlignRight
                                                 : Qt::AlignHCenter;
      p.drawText(box, h | Qt::AlignVCenter, text);
      return;
    }
  }

  QString m_iconFamily;
  QHash<QString, char32_t> m_icons;
};

// Returns false when writing fails; main turns that into an error naming the row.
bool Save(const QImage& image, const Row& row, const QString& path) {
  if (row.kind == Kind::Bmp) return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
  QImageWriter writer(path, "PNG");
  if (row.kind == Kind::Cursor) writer.setText("HotSpot", image.text("HotSpot"));
  return writer.write(image);
}

// Lays the pictures out in ascending number, the order of the map. Large variants get no tile of
// their own, just "+L" on the label.
QImage ContactSheet(const Renderer& renderer, const std::map<int, const Row*>& rows) {
  constexpr int kTile = 132;
  constexpr int kLabel = 18;
  constexpr int kColumns = 8;
  const int count = static_cast<int>(rows.size());
  // Rounds up: 17 pictures give (17 + 7) / 8 = 3 rows. With no pictures one empty row remains.
  const int rowsCount = qMax(1, (count + kColumns - 1) / kColumns);
  QImage sheet(kColumns * kTile, 40 + rowsCount * (kTile + kLabel), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor("#F4F6F9"));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("WenQuanYi Micro Hei");
  font.setPixelSize(16);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor("#333333"));
  p.drawText(QRect(12, 0, sheet.width(), 40), Qt::AlignVCenter,
             QString("Skin contact sheet: %1 images").arg(count));
  font.setPixelSize(11);
  font.setBold(false);
  p.setFont(font);
  int i = 0;
  for (const auto& [number, row] : rows) {
    // Needed for its size alone; the picture shown is rendered again below.
    const QImage image = renderer.Render(*row, 1.0);
    // Below a heading of 40 pixels. Picture 9, counted from 0, is in column 1 of row 1, so its
    // tile starts at 132 + 6 = 138 and 40 + 150 + 6 = 196.
    const QRect tile((i % kColumns) * kTile + 6, 40 + (i / kColumns) * (kTile + kLabel) + 6, kTile - 12,
                     kTile - 12);
    // Each picture on a light and on a dark ground, so that white glyphs and
    // light frames both show.
    const QRect halves[2] = {
        QRect(tile.left(), tile.top(), tile.width(), tile.height() / 2),
        QRect(tile.left(), tile.top() + tile.height() / 2, tile.width(), tile.height() - tile.height() / 2)};
    p.fillRect(halves[0], Qt::white);
    p.fillRect(halves[1], QColor("#3A3F47"));
    p.setPen(QColor("#DDE2E8"));
    p.drawRect(tile.adjusted(0, 0, -1, -1));
    // Drawn again at the size shown (at most 4x), so that the sheet shows the
    // shapes as the large variants draw them instead of blown-up pixels.
    const QSize room = halves[0].size() - QSize(8, 8);
    // Each half offers 112x52. A 24x24 picture is limited by height, 52 / 24 = 2.17, and a 72x24
    // strip by width, 112 / 72 = 1.56. Pictures larger than the room get a factor below 1 and
    // shrink.
    const double factor = qMin(4.0, qMin(room.width() / double(qMax(1, image.width())),
                                         room.height() / double(qMax(1, image.height()))));
    const QImage shown = renderer.Render(*row, factor);
    for (const QRect& half : halves)
      p.drawImage(half.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
    QString label = QString::number(number);
    if (row->kind == Kind::Bmp) label += " bmp";
    if (row->kind == Kind::Cursor) label += " cur";
    if (row->large) label += " +L";
    p.setPen(QColor("#8A94A6"));
    p.drawText(QRect(tile.left(), tile.bottom() + 2, tile.width(), kLabel), Qt::AlignHCenter | Qt::AlignTop,
               label);
    ++i;
  }
  return sheet;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a row or file fails and 0 on success.
int main(int argc, char** argv) {
  // Must precede the QGuiApplication, which picks its platform plugin on construction. Offscreen
  // lets the tool run without a display; a value already set is respected.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"out", "Folder for the numbered pictures.", "dir"});
  parser.addOption({"sheet", "Contact sheet PNG to write.", "file"});
  parser.addPositionalArgument("sources", "Skin source files (*.skin).");
  parser.process(app);
  const QString outDir = parser.value("out");
  if (outDir.isEmpty() || parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "usage: skingen --out DIR [--sheet FILE] SOURCE.skin...\n");
    return 2;
  }
  try {
    std::vector<Row> rows;
    for (const QString& source : parser.positionalArguments()) {
      QFile file(source);
      if (!file.open(QIODevice::ReadOnly)) Fail(source, "cannot be read");
      const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
      for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        // Positions are counted from 1, as editors do.
        rows.push_back(ParseRow(line, QString("%1:%2").arg(QFileInfo(source).fileName()).arg(i + 1)));
      }
    }
    // One owner per number, large variants included.
    std::map<int, QString> owner;
    for (const Row& row : rows) {
      // A large row claims two numbers: row 100 with L owns 100 and 101, so a separate row 101 is
      // refused. The -1 stands for no second number and is skipped.
      for (int n : {row.number, row.large ? row.number + 1 : -1}) {
        if (n < 0) continue;
        const auto it = owner.find(n);
        if (it != owner.end())
          Fail(row.where, QString("image %1 is already used at %2").arg(n).arg(it->second));
        owner[n] = row.where;
      }
    }
    Renderer renderer;
    if (!renderer.HasIcons()) std::fprintf(stderr, "skingen: Font Awesome not found; fa- glyphs will fail\n");
    QDir dir(outDir);
    if (!dir.mkpath(".")) Fail(outDir, "cannot be created");
    // Clears every PNG and BMP in the folder, so numbers dropped from the sources leave no old
    // picture behind; the folder should hold nothing else of those types. It runs after parsing
    // and the duplicate check, so errors found there leave the folder untouched. The sheet is
    // written later and may lie in the same folder.
    for (const QString& stale : dir.entryList({"*.png", "*.bmp"}, QDir::Files)) dir.remove(stale);

    // Points into rows, which must not grow from here on, as a reallocation would leave the
    // pointers dangling.
    std::map<int, const Row*> byNumber;
    for (const Row& row : rows) {
      const QString suffix = row.kind == Kind::Bmp ? ".bmp" : ".png";
      const QImage normal = renderer.Render(row, 1.0);
      if (!Save(normal, row, dir.filePath(QString::number(row.number) + suffix)))
        Fail(row.where, "cannot write image");
      // Rendered anew from the shapes instead of enlarging the normal picture, so edges stay
      // sharp. Row 100 ends up as 100.png and 101.png.
      if (row.large && !Save(renderer.Render(row, kLargeScale), row,
                             dir.filePath(QString::number(row.number + 1) + suffix)))
        Fail(row.where, "cannot write large image");
      byNumber[row.number] = &row;
    }
    const QString sheet = parser.value("sheet");
    if (!sheet.isEmpty() && !ContactSheet(renderer, byNumber).save(sheet, "PNG")) Fail(sheet, "cannot write");
    // Counts rows; large variants are not added.
    std::printf("skingen: %d images\n", static_cast<int>(rows.size()));
  } catch (const GenError& e) {
    std::fprintf(stderr, "skingen: %s\n", e.text.toUtf8().constData());
    return 1;
  }
  return 0;
}
