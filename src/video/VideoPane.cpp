#include "video/VideoPane.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "components/media/VideoSurface.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"
#include "platform/x11/WindowPainter.h"
#include "platform/x11/WindowShape.h"

// What the converting thread and the GUI thread share; the renderer finds it
// under the tile's handle.
struct CVideoPane::Target final : kz::media::IDirectVideoTarget {
  std::mutex lock;
  unsigned long window = 0;
  bool eligible = false;       // the tile shows a running video
  bool shown = false;          // the pane is mapped: pictures go to it
  bool failed = false;         // the server would not take our pictures: never again
  bool showRequested = false;  // a show message is on its way
  bool drawn = false;          // a picture was put since the pane was shown
  std::string display;         // the GUI's, for a connection of the pane's own
  HWND32 tile = 0;
  UINT showMsg = 0;
  std::unique_ptr<kz::x11::WindowPainter> painter;
  std::vector<Piece> overlays;

  bool Draw(QSize size, bool highlight, const std::function<bool(QImage&)>& fill) override {
    std::lock_guard guard(lock);
    if (failed || !eligible) return false;
    if (!shown || window == 0) {
      // The GUI thread maps the pane; until then the tile paints.
      if (!showRequested) {
        showRequested = true;
        kz::PostMessage(tile, showMsg);
      }
      return false;
    }
    if (!painter) painter = std::make_unique<kz::x11::WindowPainter>(window, display);
    QImage* picture = painter->IsOpen() ? painter->Picture(size) : nullptr;
    if (picture == nullptr) return Fail();
    if (!fill(*picture)) return false;
    if (!overlays.empty() || highlight) {
      QPainter p(picture);
      for (const Piece& piece : overlays) p.drawImage(piece.at, piece.image);
      if (highlight) PaintVideoHighlight(p, picture->rect());
    }
    if (!painter->Put()) return Fail();
    drawn = true;
    return true;
  }

  // Under the lock: the tile paints from now on; its GUI thread hides the pane.
  bool Fail() {
    LOG_INFO("video pane of tile 0x%x: drawn by the tile from now on", tile);
    failed = true;
    painter.reset();
    kz::PostMessage(tile, showMsg);
    return false;
  }

  // Under the lock, GUI thread: the last picture again (the pane was exposed).
  void PutAgain() {
    if (shown && drawn && painter && !painter->Put()) Fail();
  }
};

void PaintVideoHighlight(QPainter& p, const QRect& video) {
  p.setPen(QPen(QColor(0x33, 0x85, 0xED), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(video.adjusted(1, 1, -1, -1));
}

bool CVideoPane::Supported() {
  // KZ_VIDEO_PANE=0: every tile paints its pictures itself (measurements
  // and checks of that way).
  static const bool off = qEnvironmentVariable("KZ_VIDEO_PANE") == QLatin1String("0");
  return !off && QGuiApplication::platformName() == QLatin1String("xcb");
}

CVideoPane::CVideoPane(QWidget* tile, HWND32 tileHandle, UINT showMsg, std::function<void()> repaint,
                       std::function<void(QPainter&)> paintOver)
    : QWidget(tile),
      m_tile(tile),
      m_tileHandle(tileHandle),
      m_repaint(std::move(repaint)),
      m_paintOver(std::move(paintOver)),
      m_target(std::make_shared<Target>()) {
  // A window of its own, under the tile's, without making the tile or its
  // siblings windows too.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  {
    std::lock_guard guard(m_target->lock);
    m_target->tile = tileHandle;
    m_target->showMsg = showMsg;
  }
  TakeWindow();
  kz::media::RegisterDirectVideoTarget(tileHandle, m_target);
}

void CVideoPane::TakeWindow() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  const unsigned long id = x11 != nullptr ? static_cast<unsigned long>(internalWinId()) : 0;
  {
    std::lock_guard guard(m_target->lock);
    if (m_target->window == id) return;
  }
  // The pointer goes through to the window under the pane. (This also sends
  // the window's creation to the server before the renderer's connection
  // asks about it.)
  if (id != 0) kz::x11::SetWindowShape(x11->display(), id, kz::x11::ShapeKind::Input, {});
  if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
  const std::string display = x11 != nullptr ? kz::x11::DisplayNameOf(x11->display()) : std::string();
  std::lock_guard guard(m_target->lock);
  m_target->window = id;
  m_target->display = display;
  m_target->painter.reset();
  m_target->failed = false;
  m_target->drawn = false;
}

bool CVideoPane::event(QEvent* e) {
  // The toolkit makes the pane's X11 window anew when the tile becomes a
  // window of its own or goes back.
  if (e->type() == QEvent::WinIdChange) TakeWindow();
  const bool done = QWidget::event(e);
  // Moved by the server's report of a place the tile has left since: back
  // where the tile wants it (only on a difference, so no report answers
  // another).
  if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && e->spontaneous() && !m_area.isEmpty() &&
      geometry() != m_area)
    PlaceWindow();
  return done;
}

CVideoPane::~CVideoPane() {
  if (m_filtering && qApp != nullptr) qApp->removeEventFilter(this);
  kz::media::UnregisterDirectVideoTarget(m_tileHandle);
  // A put in progress ends before the lock is had; none comes after it.
  std::lock_guard guard(m_target->lock);
  m_target->window = 0;
  m_target->eligible = false;
  m_target->painter.reset();
}

void CVideoPane::PlaceWindow() {
  // The toolkit places the pane's window when the pane moves in the tile,
  // not when the tile (a widget without a window of its own) or one of its
  // parents moves: the window would stay where the tile was.
  QWindow* handle = windowHandle();
  QWidget* native = nativeParentWidget();
  if (handle == nullptr || native == nullptr || isWindow()) return;
  // The server's report of an earlier placement, arriving after the tile
  // moved on, moves the pane in the tile by as much (the toolkit takes the
  // window's old place for the pane's new one): the pane's place is where
  // the tile wants it, never where a report puts it.
  if (!m_area.isEmpty() && geometry() != m_area) setGeometry(m_area);
  const QRect at(mapTo(native, QPoint(0, 0)), size());
  // What the toolkit reports may be an earlier place than the one asked for
  // last: compared with both, the last request is always the right one.
  if (handle->geometry() != at || m_placed != at) handle->setGeometry(at);
  m_placed = at;
}

void CVideoPane::SetEligible(bool eligible, const QRect& area) {
  {
    std::lock_guard guard(m_target->lock);
    // Pictures are made at the tile's size in its own pixels: a scaled
    // screen keeps the toolkit's painting.
    m_target->eligible = eligible && !area.isEmpty() && devicePixelRatioF() == 1.0;
    if (!m_target->eligible) m_target->showRequested = false;
    eligible = m_target->eligible && !m_target->failed;
  }
  // A pane that goes leaves the screen before it moves: the server moves a
  // mapped window's pixels with it, and those of a pane are what the screen
  // showed there last (a picture, a box just closed over it), which nobody
  // paints over at the new place until the meeting window paints again (at
  // the end of a meeting: never, and they stayed over its title band).
  if (!eligible) HidePane();
  m_area = area;
  const bool moved = geometry() != area;
  if (moved) setGeometry(area);
  PlaceWindow();
  if (eligible && moved && isVisible()) {
    ScheduleOverlays();
    m_repaint();
  }
}

void CVideoPane::OnShowMessage() {
  bool show, hide;
  {
    std::lock_guard guard(m_target->lock);
    // A request that the tile has overtaken (it stopped showing that video
    // meanwhile) shows nothing.
    show = m_target->showRequested && m_target->eligible && !m_target->failed;
    hide = m_target->failed || !m_target->eligible;
    m_target->showRequested = false;
  }
  if (show)
    ShowPane();
  else if (hide)
    HidePane();
}

void CVideoPane::ShowPane() {
  if (!m_filtering) {
    qApp->installEventFilter(this);
    m_filtering = true;
  }
  // Its window is made now (again after the tile became a window of its own
  // or went back into the main window).
  winId();
  TakeWindow();
  if (isHidden()) {
    RebuildOverlays();
    show();
  }
  PlaceWindow();
  {
    std::lock_guard guard(m_target->lock);
    m_target->shown = true;
    m_target->drawn = false;
  }
  m_repaint();
}

void CVideoPane::HidePane() {
  if (m_filtering) {
    qApp->removeEventFilter(this);
    m_filtering = false;
  }
  {
    std::lock_guard guard(m_target->lock);
    m_target->showRequested = false;
    if (!m_target->shown && isHidden()) return;
    m_target->shown = false;
    m_target->drawn = false;
  }
  hide();
  // The tile paints the picture again itself.
  m_repaint();
}

void CVideoPane::paintEvent(QPaintEvent* /*e*/) {
  std::lock_guard guard(m_target->lock);
  m_target->PutAgain();
}

namespace {
// What the toolkit can paint of w, in its window's coordinates: its rectangle
// cut by each parent's (a child of a bar sized to nothing paints nothing).
QRect ShownArea(const QWidget* w) {
  const QWidget* top = w->window();
  QRect area(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget())
    area &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
  return area;
}
}  // namespace

bool CVideoPane::Covers(QWidget* w) const {
  if (w == nullptr || w == this || w == m_tile || !w->isVisible() || w->window() != window()) return false;
  if (w->isAncestorOf(m_tile) || isAncestorOf(w)) return false;
  const QRect pane(mapTo(window(), QPoint(0, 0)), size());
  if (!pane.intersects(ShownArea(w))) return false;
  if (m_tile->isAncestorOf(w)) return true;  // the tile's own overlays
  // Otherwise above when its branch comes later than the tile's under their
  // nearest common parent (later children are painted over earlier ones).
  const QWidget* a = w;
  while (a->parentWidget() != nullptr && !a->parentWidget()->isAncestorOf(m_tile)) a = a->parentWidget();
  const QWidget* common = a->parentWidget();
  if (common == nullptr) return false;
  const QWidget* b = m_tile;
  while (b->parentWidget() != common) b = b->parentWidget();
  const QObjectList& kids = common->children();
  return kids.indexOf(const_cast<QWidget*>(a)) > kids.indexOf(const_cast<QWidget*>(b));
}

bool CVideoPane::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::PlatformSurface && watched == windowHandle() &&
      static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
    // No put may reach the window once the toolkit destroys it (the tile
    // going back into the main window); a new one is taken when it comes.
    std::lock_guard guard(m_target->lock);
    m_target->window = 0;
    m_target->painter.reset();
    m_target->drawn = false;
    return false;
  }
  if (m_rebuilding || !watched->isWidgetType()) return false;
  switch (e->type()) {
    case QEvent::Paint:
      if (Covers(static_cast<QWidget*>(watched))) ScheduleOverlays();
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange: {
      // What covers the pane now or covered it at the last drawing, and the
      // tile or a parent of it moving (the pane moves with them).
      auto* w = static_cast<QWidget*>(watched);
      const bool carries = w == m_tile || w->isAncestorOf(m_tile);
      if (carries && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) PlaceWindow();
      if (w != this && (m_covering.contains(w) || carries || Covers(w))) ScheduleOverlays();
      break;
    }
    default:
      break;
  }
  return false;
}

void CVideoPane::ScheduleOverlays() {
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_rebuildQueued = false;
    if (!isVisible()) return;
    RebuildOverlays();
    m_repaint();
  });
}

namespace {

// The parts of an overlay image that are not clear, as pieces to draw at at:
// bands of 16 rows, each cut where 16 or more clear columns lie between
// drawn ones, each piece cropped to its drawn rows. A frame line around the
// whole pane so costs its lines, not the pane's area, at every picture.
void CutPieces(const QImage& image, QPoint at, std::vector<CVideoPane::Piece>& pieces) {
  constexpr int kBand = 16, kGap = 16;
  const int w = image.width();
  std::vector<char> used(static_cast<std::size_t>(w));
  for (int top = 0; top < image.height(); top += kBand) {
    const int bottom = std::min(top + kBand, image.height());
    std::fill(used.begin(), used.end(), 0);
    for (int y = top; y < bottom; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < w; ++x)
        if (qAlpha(line[x]) != 0) used[static_cast<std::size_t>(x)] = 1;
    }
    for (int x = 0; x < w;) {
      if (!used[static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      const int first = x;
      int last = x;
      for (; x < w && x - last < kGap; ++x)
        if (used[static_cast<std::size_t>(x)]) last = x;
      int from = bottom, to = top - 1;
      for (int y = top; y < bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int cx = first; cx <= last; ++cx) {
          if (qAlpha(line[cx]) == 0) continue;
          from = std::min(from, y);
          to = y;
          break;
        }
      }
      const QRect part(first, from, last - first + 1, to - from + 1);
      pieces.push_back({at + part.topLeft(), image.copy(part)});
    }
  }
}

}  // namespace

void CVideoPane::RebuildOverlays() {
  m_rebuilding = true;
  std::vector<Piece> pieces;
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  const QRect pane(origin, size());
  // The tile's own lines over the video.
  if (m_paintOver) {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.translate(-pos());
      m_paintOver(p);
      p.end();
      CutPieces(image, QPoint(0, 0), pieces);
    }
  }
  // Each widget over it: the topmost covering widget of each branch, drawn
  // with its children.
  const QList<QWidget*> all = window()->findChildren<QWidget*>();
  m_covering.clear();
  for (QWidget* w : all) {
    if (!Covers(w)) continue;
    m_covering.insert(w);
    if (Covers(w->parentWidget())) continue;
    const QRect area = ShownArea(w).intersected(pane);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) continue;
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(area.translated(-w->mapTo(window(), QPoint(0, 0)))),
              QWidget::DrawChildren);
    CutPieces(image, area.topLeft() - origin, pieces);
  }
  m_rebuilding = false;
  std::lock_guard guard(m_target->lock);
  m_target->overlays = std::move(pieces);
}
