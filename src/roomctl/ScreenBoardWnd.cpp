#include "roomctl/ScreenBoardWnd.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/core/Log.h"
#include "platform/widgets/Compositing.h"

namespace {

// The component carries its own captions; the bar passes the language index.
const char16_t* const kCaptions[3][CScreenBoardWnd::TOOL_COUNT] = {
    {u"清除", u"控制条", u"结束共享", u"关闭画板"},
    {u"Clear", u"Toolbar", u"Stop sharing", u"Close board"},
    {u"清除", u"控制條", u"結束共享", u"關閉畫板"},
};

int Px(int px, float scale) {
  return static_cast<int>(px * (scale > 0 ? scale : 1.0f));
}

}  // namespace

CScreenBoardWnd::CScreenBoardWnd(int language, float scale, std::function<void(signed char)> command)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                           Qt::X11BypassWindowManagerHint),
      m_command(std::move(command)),
      m_scale(scale) {
  setWindowTitle(QStringLiteral("画板"));
  // Decided once, before the native window exists: an alpha visual only where
  // something blends it.
  if (kz::wnd::CompositorRunning()) {
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
  }
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  m_tools = new QWidget(this);
  m_tools->setAutoFillBackground(true);
  m_tools->setCursor(Qt::ArrowCursor);
  auto* row = new QHBoxLayout(m_tools);
  row->setContentsMargins(Px(6, scale), Px(6, scale), Px(6, scale), Px(6, scale));
  row->setSpacing(Px(6, scale));
  const int lang = language >= 0 && language < 3 ? language : 0;
  for (int i = 0; i < TOOL_COUNT; ++i) {
    m_btn[i] = new QPushButton(QString::fromUtf16(kCaptions[lang][i]), m_tools);
    m_btn[i]->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_btn[i]);
  }
  connect(m_btn[TOOL_CLEAR], &QPushButton::clicked, this, [this] { Clear(); });
  // The bar folds away or comes back; the board remembers which it asked last.
  connect(m_btn[TOOL_BAR], &QPushButton::clicked, this, [this] {
    m_bBarFolded = !m_bBarFolded;
    m_command(m_bBarFolded ? 2 : 1);
  });
  connect(m_btn[TOOL_STOP], &QPushButton::clicked, this, [this] { m_command(3); });
  // Closed through the bar's own share button, so its caption follows.
  connect(m_btn[TOOL_CLOSE], &QPushButton::clicked, this, [this] { m_command(4); });
}

QPushButton* CScreenBoardWnd::Tool(int index) const {
  return index >= 0 && index < TOOL_COUNT ? m_btn[index] : nullptr;
}

void CScreenBoardWnd::Open(const QRect& area, const QRect (&controls)[5]) {
  m_ink = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
  m_ink.fill(Qt::transparent);
  m_still = QPixmap();
  m_bDrawing = false;
  m_bBarFolded = false;
  if (!testAttribute(Qt::WA_TranslucentBackground)) {
    // Taken before the board is on the screen, so it is not in the picture.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect s = screen->geometry();
      m_still = screen->grabWindow(0, area.x() - s.x(), area.y() - s.y(), area.width(), area.height());
      m_still.setDevicePixelRatio(1.0);
    }
  }
  setGeometry(area);
  LayoutTools();
  SetControls(controls);
  show();
  raise();
  activateWindow();
  LOG_INFO("screen board open over %d,%d %dx%d%s", area.x(), area.y(), area.width(), area.height(),
           m_still.isNull() ? "" : " on a still picture");
}

void CScreenBoardWnd::Close() {
  if (isVisible()) LOG_INFO("screen board closed");
  hide();
  m_bDrawing = false;
  m_ink = QImage();
  m_still = QPixmap();
}

void CScreenBoardWnd::SetControls(const QRect (&controls)[5]) {
  QRegion holes;
  for (int i = 1; i <= 4; ++i) {
    m_controls[i] = controls[i].translated(-pos());
    holes += m_controls[i];
  }
  holes &= rect();
  if (!OverLiveScreen() || holes.isEmpty())
    clearMask();
  else
    setMask(QRegion(rect()) - holes);
}

void CScreenBoardWnd::Clear() {
  if (!m_ink.isNull()) m_ink.fill(Qt::transparent);
  update();
}

void CScreenBoardWnd::LayoutTools() {
  m_tools->adjustSize();
  const QSize s = m_tools->sizeHint();
  const int margin = Px(16, m_scale);
  m_tools->setGeometry(width() - s.width() - margin, height() - s.height() - margin, s.width(), s.height());
}

void CScreenBoardWnd::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect r = e->rect();
  if (!m_still.isNull()) {
    p.drawPixmap(r, m_still, r);
  } else {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (!m_ink.isNull()) p.drawImage(r, m_ink, r);
}

void CScreenBoardWnd::DrawTo(const QPoint& to) {
  if (m_ink.isNull()) return;
  const int w = Px(4, m_scale);
  QPainter p(&m_ink);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(PenColour(), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A click leaves a dot.
  if (to == m_last)
    p.drawPoint(to);
  else
    p.drawLine(m_last, to);
  update(QRect(m_last, to).normalized().adjusted(-w, -w, w, w));
  m_last = to;
}

void CScreenBoardWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Over the still picture the bar's controls answer through the board: exit,
  // share, collapse, expand.
  static const signed char kControlCommand[5] = {0, 3, 4, 2, 1};
  for (int i = 1; i <= 4; ++i) {
    if (m_controls[i].contains(e->position().toPoint())) {
      m_command(kControlCommand[i]);
      return;
    }
  }
  m_bDrawing = true;
  m_last = e->position().toPoint();
  DrawTo(m_last);
}

void CScreenBoardWnd::mouseMoveEvent(QMouseEvent* e) {
  if (m_bDrawing) DrawTo(e->position().toPoint());
}

void CScreenBoardWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_bDrawing) return;
  DrawTo(e->position().toPoint());
  m_bDrawing = false;
}

void CScreenBoardWnd::keyPressEvent(QKeyEvent* e) {
  // Esc puts the board away as its close tool does.
  if (e->key() == Qt::Key_Escape) {
    m_command(4);
    return;
  }
  QWidget::keyPressEvent(e);
}
