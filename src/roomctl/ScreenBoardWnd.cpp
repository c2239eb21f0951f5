/*
 * Places the board's window, takes the pen and shows its strokes. The geometry functions and
 * CBoardShape work out rectangles and regions only; CScreenBoardWnd applies them to the real
 * window. The constructor settles one of three modes: a translucent window with an ink image, an
 * X11 window shaped to its strokes with a pointer catcher beneath, or a plain sheet with ink. In
 * each mode the pen runs through Press(), DrawTo() and Release(), fed by mouse events or by the
 * catcher. Open() starts every showing with a clean sheet, and SetControls() cuts the bar's
 * controls out of it.
 */
#include "roomctl/ScreenBoardWnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPushButton>
#include <QScreen>
#include <QTransform>
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/widgets/Compositing.h"
#include "platform/x11/WindowShape.h"
#include "roomctl/DlgExpand.h"
#include "roomctl/ScreenBoard.h"

namespace {

// The component carries its own captions; the bar passes the language index.
const char16_t* const kCaptions[3][CScreenBoardWnd::TOOL_COUNT] = {
    {u"清除", u"控制条", u"结束共享", u"关闭画板"},
    {u"Clear", u"Toolbar", u"Stop sharing", u"Close board"},
    {u"清除", u"控制條", u"結束共享", u"關閉畫板"},
};

// Fractions are cut off: 6 at scale 1.25 gives 7. A scale of zero or less counts as 1.
int Px(int px, float scale) {
  return static_cast<int>(px * (scale > 0 ? scale : 1.0f));
}

// The GUI's Xlib connection; null off X11.
Display* XDisplay() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->display() : nullptr;
}

// A region's rectangles in the X server's pixels (Qt's may be scaled).
std::vector<QRect> Rects(const QRegion& r, qreal ratio) {
  // At ratio 1 the rectangles go through unchanged; at ratio 2 a 10x10 rectangle at 5,5 becomes
  // 20x20 at 10,10.
  if (qFuzzyCompare(ratio, 1.0)) return std::vector<QRect>(r.begin(), r.end());
  const QRegion scaled = QTransform::fromScale(ratio, ratio).map(r);
  return std::vector<QRect>(scaled.begin(), scaled.end());
}

}  // namespace

// Example: a 100x50 target at 0,0 with 300x40 tools and margin 16 needs 332x72. Growing left and
// up puts the corner at -232,-22, and the last two moves bring it back to 0,0 on a screen that
// starts there.
QRect BoardArea(const QRect& target, const QSize& tools, int margin, const QRect& screen) {
  QRect r = screen.isEmpty() ? target : target & screen;
  // A target wholly off the screen is used whole; the moves below then bring it onto the screen.
  if (r.isEmpty()) r = target;
  const int needW = tools.width() + 2 * margin, needH = tools.height() + 2 * margin;
  // The strip sits in the lower right corner: grow to the left and upwards.
  if (r.width() < needW) r.setLeft(r.right() + 1 - needW);
  if (r.height() < needH) r.setTop(r.bottom() + 1 - needH);
  if (!screen.isEmpty()) {
    // Right and bottom are settled first, left and top last: on a screen smaller than the board
    // its upper left corner stays in view.
    if (r.right() > screen.right()) r.moveRight(screen.right());
    if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
  }
  return r;
}

BoardPlace PlaceBoard(const QRect& target, bool window, const QSize& tools, int margin, const QRect& screen) {
  // Puts the strip a margin away from the board's lower right corner. QRect::right() is the last
  // pixel inside, hence the + 1: with right() 1919, margin 16 and width 300 the strip starts at
  // 1604 and ends at 1903.
  auto corner = [&](const QRect& board) {
    return BoardPlace{board, QRect(QPoint(board.right() + 1 - margin - tools.width(),
                                          board.bottom() + 1 - margin - tools.height()),
                                   tools),
                      QRegion()};
  };
  QRect w = screen.isEmpty() ? target : target & screen;
  if (w.isEmpty()) w = target;
  // Inside the window's corner: its part under the board and the strip.
  auto inside = [&] {
    BoardPlace p = corner(BoardArea(target, tools, margin, screen));
    // A window share takes the pen only over its own part and the strip, even where BoardArea had
    // to grow the board beyond the window.
    p.reach = window ? (QRegion(w & p.board) | p.tools) : QRegion(p.board);
    return p;
  };
  if (!window || screen.isEmpty() || w.isEmpty()) return inside();
  // At least one pixel, so that the strip does not touch the window: margin 16 gives 5, margin 2
  // gives 1.
  const int gap = std::max(1, margin / 3);
  // Right-aligned with the window below and above it, bottom-aligned beside
  // it; slid along that side to stay on the screen.
  auto along = [](int at, int size, int lo, int hi) {
    // The inner max keeps the upper bound from falling below lo when the strip is longer than the
    // screen, as std::clamp needs ordered bounds.
    return std::clamp(at, lo, std::max(lo, hi + 1 - size));
  };
  const int x = along(w.right() + 1 - tools.width(), tools.width(), screen.left(), screen.right());
  const int y = along(w.bottom() + 1 - tools.height(), tools.height(), screen.top(), screen.bottom());
  // Tried in this order. Example: a window of 800x600 at 100,100 with 300x40 tools and gap 5 puts
  // the first strip at 600,705; if it fits, the board becomes 800x645 at 100,100.
  const QPoint places[] = {
      {x, w.bottom() + 1 + gap},
      {x, w.top() - gap - tools.height()},
      {w.right() + 1 + gap, y},
      {w.left() - gap - tools.width(), y},
  };
  for (const QPoint& at : places) {
    const QRect strip(at, tools);
    // The board is the bounding rectangle of window and strip, while the reach holds just those
    // two, so the space between them is not part of it.
    if (screen.contains(strip) && !strip.intersects(w)) return {w | strip, strip, QRegion(w) | strip};
  }
  return inside();
}

// Works in the board's own coordinates and clips everything to the area. The tools are added to
// the reach, so they can be pressed even when they lie outside the shared part.
void CBoardShape::Reset(const QSize& area, const QRect& tools, const QRegion& reach) {
  m_area = QRect(QPoint(0, 0), area);
  m_tools = tools & m_area;
  m_reach = (reach | m_tools) & m_area;
  Clear();
}

// Takes the holes out of the visible region at once; Input() subtracts them each time it is asked.
void CBoardShape::SetHoles(const QRegion& holes) {
  m_holes = holes & m_area;
  m_visible -= m_holes;
}

QRegion CBoardShape::AddSegment(const QPoint& from, const QPoint& to, int width) {
  const int w = width > 0 ? width : 1;
  QPainterPath outline;
  if (from == to) {
    // A press without movement has no line to stroke, so it becomes a disc: width 4 gives a radius
    // of 2.
    outline.addEllipse(QPointF(from), w / 2.0, w / 2.0);
  } else {
    QPainterPath line(from);
    line.lineTo(to);
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    outline = stroker.createStroke(line);
  }
  QRegion seg;
  // The outline may come as several polygons, which are joined into one region; winding fill keeps
  // parts where the outline overlaps itself filled.
  for (const QPolygonF& p : outline.toFillPolygons()) seg += QRegion(p.toPolygon(), Qt::WindingFill);
  // Ink in the holes, outside the reach or over what already shows is dropped. The result is empty
  // when the pen runs over its own stroke, and the caller then has nothing to send.
  const QRegion added = (seg & m_reach) - m_holes - m_visible;
  m_visible += added;
  return added;
}

void CBoardShape::Clear() {
  m_visible = QRegion(m_tools) - m_holes;
}

CScreenBoardWnd::CScreenBoardWnd(int language, float scale, std::function<void(signed char)> command)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::X11BypassWindowManagerHint),
      m_command(std::move(command)),
      m_scale(scale) {
  setWindowTitle(QStringLiteral("画板"));
  // Decided once, before the native window exists: an alpha visual only where
  // something blends it; elsewhere the window is cut to what it draws.
  if (kz::wnd::CompositorRunning()) {
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
  } else if (Display* d = XDisplay(); d != nullptr) {
    // From here on a non-null m_display marks the shaped mode; drawing, painting and ApplyShape()
    // all test it.
    if (kz::x11::HasShape(d)) {
      m_display = d;
      m_catcher = std::make_unique<kz::x11::PointerCatcher>(
          m_display, [this](kz::x11::PointerCatcher::Action a, QPoint at) {
            // The catcher's points are in the X server's pixels on the screen. At ratio 2 the
            // point 400,300 becomes 200,150, and with the board at 100,50 that is 100,100 on the
            // board.
            const QPoint local = at / devicePixelRatioF() - pos();
            if (a == kz::x11::PointerCatcher::PRESS)
              Press(local);
            else if (a == kz::x11::PointerCatcher::MOVE && m_bDrawing)
              DrawTo(local);
            else if (a == kz::x11::PointerCatcher::RELEASE)
              Release(local);
          });
    } else {
      LOG_WARN("screen board: the X server cannot shape windows; the board hides the screen");
    }
  }
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  m_tools = new QWidget(this);
  m_tools->setAutoFillBackground(true);
  m_tools->setCursor(Qt::ArrowCursor);
  auto* row = new QHBoxLayout(m_tools);
  row->setContentsMargins(Px(6, scale), Px(6, scale), Px(6, scale), Px(6, scale));
  row->setSpacing(Px(6, scale));
  // An index outside the table takes the first row of captions.
  const int lang = language >= 0 && language < 3 ? language : 0;
  for (int i = 0; i < TOOL_COUNT; ++i) {
    m_btn[i] = new QPushButton(QString::fromUtf16(kCaptions[lang][i]), m_tools);
    // A click on a tool leaves the keyboard focus with the board, so Esc still reaches
    // keyPressEvent().
    m_btn[i]->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_btn[i]);
  }
  connect(m_btn[TOOL_CLEAR], &QPushButton::clicked, this, [this] { Clear(); });
  // The bar folds away when down and comes back when folded.
  connect(m_btn[TOOL_BAR], &QPushButton::clicked, this, [this] {
    // Asked before the command goes out, since the command may change the answer. The flag is kept
    // for when no pull tab is visible.
    const bool fold = BarDown();
    m_bBarFolded = fold;
    m_command(fold ? CScreenBoard::CMD_COLLAPSE : CScreenBoard::CMD_EXPAND);
  });
  connect(m_btn[TOOL_STOP], &QPushButton::clicked, this, [this] { m_command(CScreenBoard::CMD_EXIT); });
  // Closed through the bar's own share button, so its caption follows.
  connect(m_btn[TOOL_CLOSE], &QPushButton::clicked, this, [this] { m_command(CScreenBoard::CMD_SHARE); });
}

// Defined here, where PointerCatcher is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CScreenBoardWnd::~CScreenBoardWnd() = default;

QPushButton* CScreenBoardWnd::Tool(int index) const {
  return index >= 0 && index < TOOL_COUNT ? m_btn[index] : nullptr;
}

// The first visible pull tab decides; without one, the last fold or unfold sent from this board
// does.
bool CScreenBoardWnd::BarDown() const {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* tab = qobject_cast<CDlgExpand*>(w);
    if (tab != nullptr && tab->isVisible()) return tab->IsDown();
  }
  return !m_bBarFolded;
}

void CScreenBoardWnd::Open(const QRect& target, const QRect (&controls)[5], bool window) {
  m_tools->adjustSize();
  // The target's centre chooses the screen; a centre that lies on none uses the primary one.
  const QScreen* screen = QGuiApplication::screenAt(target.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const BoardPlace place = PlaceBoard(target, window, m_tools->sizeHint(), Px(16, m_scale),
                                      screen != nullptr ? screen->geometry() : QRect());
  const QRect area = place.board;
  // A shaped window shows its strokes as its shape: only the other modes paint an ink layer.
  if (m_display == nullptr) {
    // A new image for each opening, as the size may differ and old strokes must not return.
    m_ink = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    m_ink.fill(Qt::transparent);
  }
  m_bDrawing = false;
  m_bBarFolded = false;
  setGeometry(area);
  // PlaceBoard() answers in screen coordinates, children need the board's own: a strip at 600,705
  // on a board at 100,100 goes to 500,605.
  LayoutTools(place.tools.translated(-area.topLeft()));
  // Needs the tools already laid out, as their geometry goes into the shape.
  m_shape.Reset(area.size(), m_tools->geometry(), place.reach.translated(-area.topLeft()));
  // Comes after setGeometry() and Reset(): it converts the controls with pos() and rect(), and the
  // holes are clipped to the area Reset() has set.
  SetControls(controls);
  show();
  raise();
  activateWindow();
  // Beneath the board, which takes the pen itself over its strokes and tools.
  if (m_catcher)
    m_catcher->Show(QRect(area.topLeft() * devicePixelRatioF(), area.size() * devicePixelRatioF()), winId(),
                    Rects(m_shape.Input(), devicePixelRatioF()));
  LOG_INFO("screen board open over %d,%d %dx%d%s", area.x(), area.y(), area.width(), area.height(),
           m_display != nullptr ? " cut to its strokes" : "");
  for (int i = 0; i < TOOL_COUNT; ++i) {
    const QRect r(m_btn[i]->mapToGlobal(QPoint()), m_btn[i]->size());
    LOG_DEBUG("screen board tool %d at %d,%d %dx%d", i, r.x(), r.y(), r.width(), r.height());
  }
}

// The catcher is a window of its own, so it is hidden separately or it would go on taking the
// pointer.
void CScreenBoardWnd::Close() {
  if (isVisible()) LOG_INFO("screen board closed");
  hide();
  if (m_catcher) m_catcher->Hide();
  m_bDrawing = false;
  // Frees the pixels; a null image also makes DrawTo(), Clear() and paintEvent() skip the ink
  // layer.
  m_ink = QImage();
}

void CScreenBoardWnd::SetControls(const QRect (&controls)[5]) {
  QRegion holes;
  // Turns screen rectangles into board coordinates. A control that was never registered is an
  // empty rectangle and cuts nothing.
  for (int i = 1; i <= 4; ++i) holes += controls[i].translated(-pos());
  holes &= rect();
  m_shape.SetHoles(holes);
  // Strokes need no part in this mask, as they are painted with alpha; it changes only with the
  // reach and the holes.
  if (Translucent()) {
    // The mask bounds the pointer too: outside it clicks reach what is below.
    if (m_shape.Input() == QRegion(rect()))
      clearMask();
    else
      setMask(m_shape.Input());
    return;
  }
  // The shaped window gets both regions anew. On the plain sheet this returns at once, having no
  // display.
  ApplyShape(nullptr);
  if (m_catcher && isVisible()) m_catcher->SetInput(Rects(m_shape.Input(), devicePixelRatioF()));
}

// With added, just the new rectangles of a stroke are joined to the visible shape, so a long
// drawing is not sent again at every movement. The input shape needs no change then, since strokes
// stay inside the reach. With null, both shapes are replaced.
void CScreenBoardWnd::ApplyShape(const QRegion* added) {
  if (m_display == nullptr) return;
  const WId id = winId();
  if (added != nullptr) {
    kz::x11::SetWindowShape(m_display, id, kz::x11::ShapeKind::Visible, Rects(*added, devicePixelRatioF()),
                            true);
    return;
  }
  kz::x11::SetWindowShape(m_display, id, kz::x11::ShapeKind::Visible,
                          Rects(m_shape.Visible(), devicePixelRatioF()));
  kz::x11::SetWindowShape(m_display, id, kz::x11::ShapeKind::Input,
                          Rects(m_shape.Input(), devicePixelRatioF()));
}

void CScreenBoardWnd::Clear() {
  // The shaped mode has no ink image; there the strokes vanish when the visible shape shrinks back
  // to the tools.
  if (!m_ink.isNull()) m_ink.fill(Qt::transparent);
  if (!Translucent()) {
    m_shape.Clear();
    ApplyShape(nullptr);
  }
  update();
}

void CScreenBoardWnd::LayoutTools(const QRect& tools) {
  m_tools->setGeometry(tools);
}

void CScreenBoardWnd::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect r = e->rect();
  if (m_display != nullptr) {
    // Only the strokes show of the shaped window: they are all pen.
    p.fillRect(r, PenColour());
    return;
  }
  if (Translucent()) {
    // Source mode overwrites the old pixels; blending a transparent colour over them would leave
    // them as they were. The ink is then blended normally.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    // Neither blended nor shaped: a plain sheet under the ink.
    p.fillRect(r, palette().window());
  }
  // The ink has the size of the board, so the same rectangle serves as source and destination and
  // only the exposed part is copied.
  if (!m_ink.isNull()) p.drawImage(r, m_ink, r);
}

// Draws from m_last to the new point, so Press() has to set m_last before the first call. Ink
// modes paint into the image; the shaped mode adds the segment to the window's shape instead.
void CScreenBoardWnd::DrawTo(const QPoint& to) {
  const int w = Px(4, m_scale);
  if (m_display == nullptr) {
    if (m_ink.isNull()) return;
    QPainter p(&m_ink);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PenColour(), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A click leaves a dot.
    if (to == m_last)
      p.drawPoint(to);
    else
      p.drawLine(m_last, to);
  }
  if (!Translucent()) {
    // The region is built with the same width as the pen, and only what is new goes to the X
    // server.
    const QRegion added = m_shape.AddSegment(m_last, to, w);
    if (!added.isEmpty()) ApplyShape(&added);
  }
  // The pen reaches half its width beyond the line; a whole width on each side also covers the
  // smoothed edge.
  update(QRect(m_last, to).normalized().adjusted(-w, -w, w, w));
  // Moved on last, since the segment and the repaint rectangle both need the old point.
  m_last = to;
}

// Starts a stroke whose first segment has no length, so a plain click already leaves its mark.
void CScreenBoardWnd::Press(const QPoint& at) {
  m_bDrawing = true;
  m_last = at;
  DrawTo(at);
}

// A release without a press on the board draws nothing, such as one that follows Close() in
// mid-stroke. Otherwise the last stretch is drawn before the stroke ends.
void CScreenBoardWnd::Release(const QPoint& at) {
  if (!m_bDrawing) return;
  DrawTo(at);
  m_bDrawing = false;
}

void CScreenBoardWnd::mousePressEvent(QMouseEvent* e) {
  // Event positions are already relative to the board, so they need none of the conversion the
  // catcher's points get.
  if (e->button() == Qt::LeftButton) Press(e->position().toPoint());
}

void CScreenBoardWnd::mouseMoveEvent(QMouseEvent* e) {
  if (m_bDrawing) DrawTo(e->position().toPoint());
}

void CScreenBoardWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) Release(e->position().toPoint());
}

void CScreenBoardWnd::keyPressEvent(QKeyEvent* e) {
  // Esc puts the board away as its close tool does.
  if (e->key() == Qt::Key_Escape) {
    m_command(CScreenBoard::CMD_SHARE);
    return;
  }
  // Other keys keep QWidget's usual handling.
  QWidget::keyPressEvent(e);
}
