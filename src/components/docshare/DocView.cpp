/*
 * Paints the shown view's current page with its annotations and turns mouse and tool input into
 * annotations and view state sent through the share. Draw fetches the view from m_share and stores
 * the page size in m_lastImageSize; PageRect turns that size, the zoom and the pan into the page's
 * place in the widget, and ToPage uses it to map a click back to page coordinates. A stroke grows
 * in m_drawing from press to release, while a text note lives in a child line edit until
 * CommitText sends it or DropText discards it. Sent annotations are drawn once the share returns
 * them with the view.
 */
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "components/docshare/DocShare.h"

namespace kzdoc {

namespace {

// Zoom levels 1..6 in percent; 0 is best fit.
constexpr int kZoomPercent[7] = {0, 25, 50, 75, 100, 125, 150};

// The index is clamped so that a bad value cannot read past the table: 9 gives entry 5, white.
QColor Colour(int index) {
  static const QColor colours[6] = {QColor(230, 30, 30), QColor(30, 90, 230), QColor(20, 170, 60),
                                    QColor(0, 190, 200), QColor(128, 128, 128), QColor(255, 255, 255)};
  return colours[std::clamp(index, 0, 5)];
}
// Widths and font sizes in page pixels (pages are about 1280 wide).
double PenWidth(int size) {
  static const double w[3] = {2.0, 4.0, 8.0};
  return w[std::clamp(size, 0, 2)];
}
// Draw uses this value twice, as the font's size and as the drop from the clicked point to the
// baseline.
int FontPixels(int size) {
  static const int f[3] = {18, 28, 42};
  return f[std::clamp(size, 0, 2)];
}

// Annotation points run from 0 to COORD_MAX on both axes whatever the page's size, so x =
// COORD_MAX lands on the right edge.
QPointF ToImage(const DocPoint& p, const QSizeF& s) {
  return {p.x * s.width() / COORD_MAX, p.y * s.height() / COORD_MAX};
}

// The two head strokes leave the tip at 2.6 radians, about 149 degrees, from the shaft's
// direction, so they point backwards. Their length grows with the pen: width 2 gives 20 pixels,
// width 8 gives 56.
void DrawArrow(QPainter& p, QPointF a, QPointF b, double w) {
  p.drawLine(a, b);
  const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
  const double len = 6 * w + 8;
  for (double d : {2.6, -2.6}) p.drawLine(b, b + QPointF(std::cos(angle + d) * len, std::sin(angle + d) * len));
}

// The text note's input: Escape gives it up.
class CNoteEdit : public QLineEdit {
 public:
  CNoteEdit(QWidget* parent, std::function<void()> cancel) : QLineEdit(parent), m_cancel(std::move(cancel)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      e->accept();
      // The callback discards this very edit while its key event is still being handled, so the
      // deletion behind it has to be deferred.
      if (m_cancel) m_cancel();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }

 private:
  std::function<void()> m_cancel;
};

}  // namespace

CDocView::CDocView(CDocShare* share, QWidget* parent) : QWidget(parent), m_share(share) {
  setObjectName(QStringLiteral("JVDocView"));
  setMouseTracking(false);
  // Qt does not clear the background for an opaque widget, so Draw must fill the whole area
  // itself, even when there is nothing to show.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDocView::MoveView(const RECT* rc) {
  if (!rc) return;
  // The note box stands where the page was: a view moved or resized (full
  // screen and back) would leave it over another place of the page.
  const QRect to(rc->left, rc->top, std::max(0, static_cast<int>(rc->right - rc->left)),
                 std::max(0, static_cast<int>(rc->bottom - rc->top)));
  if (to != geometry()) DropText();
  setGeometry(rc->left, rc->top, std::max(0, static_cast<int>(rc->right - rc->left)),
              std::max(0, static_cast<int>(rc->bottom - rc->top)));
  if (!isVisible() && parentWidget() && parentWidget()->isVisible()) show();
}

// This stops annotating only; the drag tool is handled before m_operable is tested and keeps
// working.
void CDocView::SetOperable(int operable) {
  m_operable = operable != 0;
  if (!m_operable) DropText();
}
// The argument is not kept: ToolCmd asks the share who leads at the moment it matters.
void CDocView::SetLeader(int) {
  update();
}
void CDocView::Reset() {
  m_drawing.clear();
  m_pan = {};
  update();
}

// Commands 0 to 5 and 8 choose the tool for later mouse input; 6 and 7 act at once and leave the
// tool as it is.
void CDocView::ToolCmd(WORD cmd, WORD a, WORD b) {
  switch (cmd) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
      // Another tool ends an unfinished note unsent (a style change of the
      // text tool keeps it).
      if (cmd != 4) DropText();
      m_tool = cmd;
      // Laser and eraser carry no style, so the last size and colour stay for the next drawing
      // tool.
      if (cmd != 0 && cmd != 5) {
        m_size = static_cast<BYTE>(std::min<WORD>(a, 2));
        m_colour = static_cast<BYTE>(std::min<WORD>(b, 5));
      }
      setCursor(cmd == 8 ? Qt::OpenHandCursor : cmd == 4 ? Qt::IBeamCursor : Qt::CrossCursor);
      break;
    case 6: {
      const BYTE level = static_cast<BYTE>(std::min<WORD>(a, 6));
      // The zoom applies here for everyone, but only the leader passes it on; -1 stands for the
      // page, which this command does not set.
      m_share->SetLocalZoom(level);
      m_pan = {};
      if (m_share->IsLeader()) m_share->SendState(-1, level);
      break;
    }
    case 7:
      if (m_share->IsLeader() && a >= 1) m_share->SendState(a, -1);
      break;
    default:
      break;
  }
  update();
}

// At best fit the percentage comes from the drawn width: a page 1280 wide drawn 960 wide reports
// 75. Without a known page size it reports 100.
int CDocView::GetZoomPercent() {
  const BYTE level = m_share->LocalZoom();
  if (level > 0) return kZoomPercent[level];
  const QRectF r = PageRect(m_lastImageSize);
  return m_lastImageSize.width() > 0 ? static_cast<int>(std::lround(100.0 * r.width() / m_lastImageSize.width())) : 100;
}

QRectF CDocView::PageRect(const QSize& image) const {
  const QSizeF area = size();
  if (image.isEmpty() || area.isEmpty()) return {};
  const BYTE level = m_share->LocalZoom();
  // Best fit takes the tighter axis: a 1280x720 page in a 1000x600 area gets 0.78125, is drawn
  // 1000x562.5 and starts 18.75 pixels down.
  double scale = std::min(area.width() / image.width(), area.height() / image.height());
  if (level > 0) scale = kZoomPercent[level] / 100.0;
  const QSizeF s(image.width() * scale, image.height() * scale);
  QPointF origin((area.width() - s.width()) / 2, (area.height() - s.height()) / 2);
  // An axis that fits stays centred and ignores the pan. A larger one follows it without opening a
  // gap at either edge: 1600 pixels in an area of 1000 allow -600 to 0.
  if (s.width() > area.width()) origin.setX(std::clamp(m_pan.x(), area.width() - s.width(), 0.0));
  if (s.height() > area.height()) origin.setY(std::clamp(m_pan.y(), area.height() - s.height(), 0.0));
  return {origin, s};
}

// Returns false and leaves out untouched when there is no page or the position lies beside it. The
// empty test also keeps the divisions below from dividing by zero.
bool CDocView::ToPage(const QPointF& pos, DocPoint& out) const {
  const QRectF r = PageRect(m_lastImageSize);
  if (r.isEmpty() || !r.contains(pos)) return false;
  out.x = static_cast<WORD>(std::clamp((pos.x() - r.left()) / r.width() * COORD_MAX, 0.0, double(COORD_MAX)));
  out.y = static_cast<WORD>(std::clamp((pos.y() - r.top()) / r.height() * COORD_MAX, 0.0, double(COORD_MAX)));
  return true;
}

void CDocView::resizeEvent(QResizeEvent*) {
  update();
}

void CDocView::ShownChanged() {
  // A note belongs to the view and page it was begun on. CommitText names neither in what it
  // sends, so the note must not outlive a page change.
  if (m_textEdit) {
    ViewState v;
    QImage page;
    Annotation laser;
    if (!m_share->Shown(v, page, laser) || v.id != m_textView || v.page != m_textPage) DropText();
  }
  update();
}

void CDocView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Draw(p, size());
}

QImage CDocView::Render(const QSize& s) {
  const QSize old = size();
  // PageRect measures the widget and not the painter's target, so the widget takes the wanted size
  // while the image is drawn and gets its own back afterwards.
  if (old != s) resize(s);
  QImage img(s, QImage::Format_RGB32);
  QPainter p(&img);
  Draw(p, s);
  p.end();
  if (old != s) resize(old);
  return img;
}

void CDocView::Draw(QPainter& p, const QSize& area) {
  p.fillRect(QRect(QPoint(), area), QColor(248, 248, 248));
  ViewState v;
  QImage page;
  Annotation laser;
  qint64 laserMs = 0;
  if (!m_share->Shown(v, page, laser, &laserMs)) return;
  // A zero document id means a whiteboard, which has a fixed size. A document page whose image is
  // absent keeps the last size and is drawn as a white sheet, so the layout does not jump.
  const QSize imageSize = IsZero(v.doc) ? CDocShare::WhiteboardSize() : (page.isNull() ? m_lastImageSize : page.size());
  m_lastImageSize = imageSize;
  const QRectF r = PageRect(imageSize);
  if (r.isEmpty()) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(r.adjusted(2, 2, 2, 2), QColor(210, 210, 210));
  if (page.isNull()) p.fillRect(r, Qt::white);
  else p.drawImage(r, page);
  // Annotations are kept in page coordinates and drawn in page pixels.
  p.save();
  p.translate(r.topLeft());
  // Scaling the painter scales pen widths and fonts too: a pen of 4 page pixels is 2 screen pixels
  // wide at 50 percent.
  const double scale = r.width() / imageSize.width();
  p.scale(scale, scale);
  const QSizeF ps(imageSize);
  auto draw = [&](const Annotation& a) {
    QPen pen(Colour(a.colour), PenWidth(a.size), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (a.points.empty()) return;
    switch (a.tool) {
      case 1: {
        QPainterPath path(ToImage(a.points[0], ps));
        for (std::size_t i = 1; i < a.points.size(); ++i) path.lineTo(ToImage(a.points[i], ps));
        // A path with a single point has no line to stroke, so a pencil click is drawn as a dot.
        if (a.points.size() == 1) p.drawPoint(ToImage(a.points[0], ps));
        else p.drawPath(path);
        break;
      }
      case 2:
        if (a.points.size() >= 2) DrawArrow(p, ToImage(a.points.front(), ps), ToImage(a.points.back(), ps), PenWidth(a.size));
        break;
      case 3:
        // A rectangle dragged up or to the left has negative width or height until it is
        // normalized.
        if (a.points.size() >= 2) p.drawRect(QRectF(ToImage(a.points.front(), ps), ToImage(a.points.back(), ps)).normalized());
        break;
      case 4: {
        QFont f = p.font();
        f.setPixelSize(FontPixels(a.size));
        p.setFont(f);
        // drawText places the baseline, so the font height is added to put the text below the
        // clicked point.
        p.drawText(ToImage(a.points[0], ps) + QPointF(0, FontPixels(a.size)), QString::fromUtf8(a.text.c_str()));
        break;
      }
      default:
        break;
    }
  };
  auto it = v.annots.find(v.page);
  if (it != v.annots.end())
    for (const Annotation& a : it->second) draw(a);
  // The unfinished stroke goes through the same routine as the stored ones, so it does not change
  // its look when it is sent.
  if (!m_drawing.empty()) {
    Annotation live;
    live.tool = static_cast<BYTE>(m_tool);
    live.size = m_size;
    live.colour = m_colour;
    live.points = m_drawing;
    draw(live);
  }
  // The laser spot counts for 3 seconds after laserMs, but the age is tested only while painting;
  // it disappears with the first repaint after that.
  if (laser.view == v.id && laser.page == v.page && !laser.points.empty() &&
      QDateTime::currentMSecsSinceEpoch() - laserMs < 3000) {
    const QPointF c = ToImage(laser.points.back(), ps);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0, 90));
    p.drawEllipse(c, 14, 14);
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(c, 6, 6);
  }
  p.restore();
}

void CDocView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_pressing = true;
  if (m_tool == 8) {
    m_panStart = e->position();
    // The drag starts from where the page really is. m_pan may lie beyond the limits PageRect
    // applies, and the page would then lag behind the mouse.
    m_panAtPress = PageRect(m_lastImageSize).topLeft();
    return;
  }
  if (!m_operable) return;
  DocPoint pt;
  if (!ToPage(e->position(), pt)) return;
  switch (m_tool) {
    case 0: {
      Annotation a;
      a.tool = 0;
      a.points = {pt};
      m_share->SendAnnot(a);
      break;
    }
    case 1:
    case 2:
    case 3:
      m_drawing = {pt};
      break;
    case 4: {
      // A click elsewhere sends the note already open. This must come before m_textAt changes,
      // since CommitText places the old note with it.
      CommitText();
      m_textAt = pt;
      {
        ViewState v;
        QImage page;
        Annotation laser;
        if (!m_share->Shown(v, page, laser)) return;
        m_textView = v.id;
        m_textPage = v.page;
      }
      auto* edit = new CNoteEdit(this, [this] { DropText(); });
      edit->setObjectName(QStringLiteral("10001"));  // the component's own text input
      edit->move(e->position().toPoint());
      edit->resize(200, 26);
      edit->show();
      // The keys go to the note at once, even while the tool's style pop-up
      // (another window) is the active one.
      edit->activateWindow();
      edit->setFocus();
      connect(edit, &QLineEdit::returnPressed, this, [this] { CommitText(); });
      m_textEdit = edit;
      break;
    }
    case 5: {
      // The topmost annotation near the point goes.
      ViewState v;
      QImage page;
      Annotation laser;
      if (!m_share->Shown(v, page, laser)) return;
      const auto& list = v.annots[v.page];
      const double tol = 150;  // page units
      // Later annotations are drawn over earlier ones, so the search runs backwards and stops at
      // the first hit. Only stored points are tested, not the lines between them: an arrow is hit
      // near its two ends, a rectangle near the two dragged corners.
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        bool hit = false;
        for (std::size_t i = 0; i < it->points.size() && !hit; ++i) {
          const auto& q = it->points[i];
          hit = std::abs(int(q.x) - pt.x) < tol && std::abs(int(q.y) - pt.y) < tol;
        }
        if (hit) {
          Annotation a;
          a.op = ANNOT_ERASE;
          a.tool = it->tool;
          a.id = it->id;
          m_share->SendAnnot(a);
          break;
        }
      }
      break;
    }
    default:
      break;
  }
  update();
}

void CDocView::mouseMoveEvent(QMouseEvent* e) {
  if (!m_pressing) return;
  if (m_tool == 8) {
    m_pan = m_panAtPress + (e->position() - m_panStart);
    update();
    return;
  }
  DocPoint pt;
  // Positions beside the page are skipped and do not end the stroke; it goes on when the mouse
  // returns.
  if (!m_operable || !ToPage(e->position(), pt)) return;
  if (m_tool == 0) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // At most one laser position per 40 ms goes out while moving, about 25 a second.
    if (now - m_lastLaserMs < 40) return;  // a pointer, not a stream
    m_lastLaserMs = now;
    Annotation a;
    a.tool = 0;
    a.points = {pt};
    m_share->SendAnnot(a);
    return;
  }
  if (m_drawing.empty()) return;
  if (m_tool == 1) {
    // A pencil stroke skips repeated points and stops growing at MAX_ANNOT_POINTS, the most that
    // WriteAnnot puts in a frame.
    if (m_drawing.size() < MAX_ANNOT_POINTS && !(m_drawing.back() == pt)) m_drawing.push_back(pt);
  } else {
    // Arrow and rectangle hold just the start and the current end, so each move replaces the
    // second point.
    if (m_drawing.size() == 1) m_drawing.push_back(pt);
    else m_drawing.back() = pt;
  }
  update();
}

void CDocView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  m_pressing = false;
  if (m_drawing.empty()) return;
  Annotation a;
  a.tool = static_cast<BYTE>(m_tool);
  a.size = m_size;
  a.colour = m_colour;
  a.points = std::move(m_drawing);
  // A moved-from vector has no promised content; clearing it makes the next emptiness test
  // reliable.
  m_drawing.clear();
  // A pencil click is sent as a dot, but an arrow or rectangle that never got a second point is
  // dropped.
  if (a.tool == 1 || a.points.size() >= 2) m_share->SendAnnot(a);
  update();
}

void CDocView::DropText() {
  if (!m_textEdit) return;
  QLineEdit* edit = m_textEdit;
  // The pointer is cleared first, so events set off by hiding the edit find no open note.
  m_textEdit = nullptr;
  edit->hide();
  edit->deleteLater();
  update();
}

void CDocView::CommitText() {
  if (!m_textEdit) return;
  const QString text = m_textEdit->text().trimmed();
  // This can run inside the edit's own returnPressed signal, so the edit is deleted later and not
  // here.
  m_textEdit->deleteLater();
  m_textEdit = nullptr;
  if (text.isEmpty()) return;
  Annotation a;
  a.tool = 4;
  // Size and colour are those of the moment of sending, so a style change made while typing
  // applies to the whole note.
  a.size = m_size;
  a.colour = m_colour;
  a.points = {m_textAt};
  // The limit counts UTF-8 bytes, not characters, so text outside ASCII reaches it sooner.
  const QByteArray utf8 = text.toUtf8().left(static_cast<int>(MAX_ANNOT_TEXT));
  a.text.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  m_share->SendAnnot(a);
}

}  // namespace kzdoc
