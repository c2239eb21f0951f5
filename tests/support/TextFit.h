// Finds texts a window does not show whole or shows in the wrong language.
// Every visible widget of the window is painted on its own into a paint
// device that records each run of text (its string, font and box) and the
// clip in force. A run is reported when it reaches past what the widget can
// show (its rectangle within its parents, narrowed by the painter's clip),
// when it was elided, when a widget stacked above covers it, or when its
// script belongs to another language than the one shown: Han characters in
// English, an English-only text in Chinese, characters only one of the two
// Chinese wordings of the table uses in the other one.
#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Common/LangText.h"

namespace kztest {

struct DrawnRun {
  QString text;
  QRectF box;      // widget coordinates
  QRectF visible;  // what the widget can show of it
};

class RunRecorder : public QPaintEngine {
 public:
  RunRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QFontMetricsF m(item.font());
    // Ink of the glyphs, not the line box: accents and descenders of a
    // tightly placed label stay inside, so only a real cut counts.
    QRectF ink = m.tightBoundingRect(item.text());
    if (ink.isEmpty()) return;
    ink.translate(p);
    // The advance without trailing blanks: a wrapped line ends in one.
    QString shown = item.text();
    while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
    ink.setRight(std::max(ink.right(), p.x() + m.horizontalAdvance(shown)));
    QPainter* painter = this->painter();
    const QTransform t = painter->deviceTransform();
    QRectF visible = area;
    if (painter->hasClipping()) visible &= t.mapRect(painter->clipBoundingRect());
    runs.push_back({item.text(), t.mapRect(ink), visible});
  }

  QRectF area;
  std::vector<DrawnRun> runs;
};

class RunDevice : public QPaintDevice {
 public:
  explicit RunDevice(QSize size) : m_size(size) {}
  QPaintEngine* paintEngine() const override { return &m_engine; }
  RunRecorder& Engine() { return m_engine; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return m_size.width();
      case PdmHeight:
        return m_size.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  QSize m_size;
  mutable RunRecorder m_engine;
};

// Characters and texts that mark each language, taken from the table.
class LanguageMarks {
 public:
  explicit LanguageMarks(const CLangTable& table) {
    QSet<QChar> used[3];
    for (const CLangTable::Row& row : table.Rows()) {
      for (int l = 0; l < 3; ++l)
        for (QChar c : row.texts[l]) used[l].insert(c);
      const QString en = row.texts[1].trimmed();
      if (en != row.texts[0].trimmed() && en != row.texts[2].trimmed()) m_english.insert(en);
    }
    for (const CLangTable::Row& row : table.Rows()) {
      m_chinese.insert(row.texts[0].trimmed());
      m_chinese.insert(row.texts[2].trimmed());
      for (const QString& t : row.texts)
        if (t.contains(QChar(0x2026))) m_withEllipsis << t;
    }
    for (QChar c : used[0])
      if (IsHan(c) && !used[2].contains(c)) m_only[0].insert(c);
    for (QChar c : used[2])
      if (IsHan(c) && !used[0].contains(c)) m_only[2].insert(c);
  }

  static bool IsHan(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFF5E);
  }

  // Whether text is (part of) a table text that has an ellipsis of its own.
  bool InTable(const QString& text) const {
    for (const QString& t : m_withEllipsis)
      if (t.contains(text)) return true;
    return false;
  }

  // Why a text does not belong to language (0 zh-CN, 1 en, 2 zh-TW); empty
  // when it may.
  QString Foreign(const QString& text, int language) const {
    if (language == 1) {
      for (QChar c : text)
        if (IsHan(c)) return QStringLiteral("Chinese in English");
      return QString();
    }
    const QString t = text.trimmed();
    if (m_english.contains(t) && !m_chinese.contains(t)) return QStringLiteral("English text in Chinese");
    for (QChar c : text)
      if (m_only[2 - language].contains(c))
        return language == 0 ? QStringLiteral("Traditional character in Simplified Chinese")
                             : QStringLiteral("Simplified character in Traditional Chinese");
    return QString();
  }

 private:
  QSet<QString> m_english, m_chinese;
  QStringList m_withEllipsis;
  QSet<QChar> m_only[3];
};

inline QString WidgetName(const QWidget* w) {
  auto one = [](const QWidget* x) {
    QString name = QString::fromLatin1(x->metaObject()->className());
    if (!x->objectName().isEmpty()) name += QLatin1Char('#') + x->objectName();
    return name;
  };
  const QWidget* parent = w->parentWidget();
  return parent != nullptr && !w->isWindow() ? one(w) + QStringLiteral(" in ") + one(parent) : one(w);
}

// Whether w paints anything inside r (w's coordinates): a widget that only
// reserves room there, as a button grown for its hover frame, covers nothing.
inline bool PaintsInside(QWidget* w, const QRect& r) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const QRect area = r & image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qAlpha(image.pixel(x, y)) > 64) return true;  // not the faint edge of anti-aliased ink
  return false;
}

// What of w lies inside its parents up to window. A parent that scrolls a
// larger child (a page, a list) does not count: what it hides is scrolled
// away, not cut.
inline QRect ShownPart(QWidget* w, QWidget* window) {
  QRect shown = w->rect();
  for (QWidget* p = w; p != window; p = p->parentWidget()) {
    QWidget* parent = p->parentWidget();
    if (!parent->rect().isEmpty() && (p->height() > parent->height() || p->width() > parent->width()))
      return w->rect();
    shown &= parent->rect().translated(-w->mapTo(parent, QPoint()));
  }
  return shown;
}

// Problems of the texts window shows now, one line each.
inline QStringList TextProblems(QWidget* window, int language, const LanguageMarks& marks) {
  // Anti-aliased ink may reach a fraction of a pixel further.
  constexpr qreal kSlack = 1.0;
  QStringList out;
  // Painting order: a widget after another in this walk is drawn above it.
  std::vector<QWidget*> order;
  std::function<void(QWidget*)> walk = [&](QWidget* w) {
    order.push_back(w);
    for (QObject* o : w->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      if (c != nullptr && !c->isWindow() && c->isVisibleTo(window)) walk(c);
    }
  };
  walk(window);
  for (size_t i = 0; i < order.size(); ++i) {
    QWidget* w = order[i];
    if (w->width() <= 0 || w->height() <= 0) continue;
    const QRect shown = ShownPart(w, window);
    if (shown.isEmpty()) continue;
    RunDevice device(w->size());
    device.Engine().area = shown;
    w->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    // An edit scrolls what the user typed; only its prompt must fit.
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    for (const DrawnRun& run : device.Engine().runs) {
      const QString where = QStringLiteral("%1 \"%2\"").arg(WidgetName(w), run.text);
      const QString why = marks.Foreign(run.text, language);
      if (!why.isEmpty()) out << where + ": " + why;
      if (run.text.contains(QChar(0x2026)) && !marks.InTable(run.text)) out << where + ": elided";
      if (edit != nullptr && !edit->text().isEmpty()) continue;
      const QRectF& v = run.visible;
      if (run.box.left() < v.left() - kSlack || run.box.right() > v.right() + kSlack ||
          run.box.top() < v.top() - kSlack || run.box.bottom() > v.bottom() + kSlack) {
        out << where + QStringLiteral(": cut, text %1,%2 %3x%4 in %5,%6 %7x%8")
                           .arg(run.box.x())
                           .arg(run.box.y())
                           .arg(run.box.width())
                           .arg(run.box.height())
                           .arg(v.x())
                           .arg(v.y())
                           .arg(v.width())
                           .arg(v.height());
        continue;
      }
      // Widgets painted later, other than w's own children, that paint over the run.
      const QRect inWindow =
          run.box.translated(w->mapTo(window, QPoint())).toAlignedRect().adjusted(1, 1, -1, -1);
      for (size_t j = i + 1; j < order.size(); ++j) {
        QWidget* above = order[j];
        if (w->isAncestorOf(above)) continue;
        // Only what its parents let show of it.
        const QRect r = ShownPart(above, window).translated(above->mapTo(window, QPoint()));
        const QRect overlap = r & inWindow;
        if (!overlap.isEmpty() && PaintsInside(above, overlap.translated(-above->mapTo(window, QPoint())))) {
          out << where + QStringLiteral(": covered by %1 at %2,%3 %4x%5")
                             .arg(WidgetName(above))
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height());
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace kztest
