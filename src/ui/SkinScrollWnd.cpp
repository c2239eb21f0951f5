#include "ui/SkinScrollWnd.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>

#include "Common/SkinStyle.h"
#include "platform/widgets/WndBase.h"

namespace {

constexpr const char* kFrameProperty = "kzSkinScrollWnd";

// Corner square between the two bars, cell column 8 of the skin: row 0 with
// the vertical bar on the right, row 1 with it on the left.
class SkinScrollCorner : public QWidget {
 public:
  SkinScrollCorner(const QImage* bmp, QWidget* parent) : QWidget(parent), m_bmp(bmp) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_bmp) return;
    const int c = m_bmp->width() / 9;
    const int row = layoutDirection() == Qt::RightToLeft ? 1 : 0;
    QPainter p(this);
    p.drawImage(rect(), *m_bmp, QRect(kSkinScrollCornerColumn * c, row * c, c, c));
  }

 private:
  const QImage* m_bmp;
};

}  // namespace

CSkinScrollWnd::CSkinScrollWnd() = default;

CSkinScrollWnd::~CSkinScrollWnd() {
  Unwrap();
}

BOOL CSkinScrollWnd::WrapWindow(QWidget* pWnd, const QImage* hBmp) {
  auto* area = qobject_cast<QAbstractScrollArea*>(pWnd);
  if (!area) return FALSE;
  m_hSkinBmp = hBmp;
  const SkinScrollCells cells = SkinScrollCellsFor(hBmp ? hBmp->width() : 0, hBmp ? hBmp->height() : 0);
  m_nBarThickness = static_cast<int>(cells.cellPixels * g_fExchangePW / cells.skinScale);
  m_pAdopted = area;

  // The area hands its current state to the new bars when it installs them.
  auto* horz = new CSkinScrollBar(Qt::Horizontal);
  auto* vert = new CSkinScrollBar(Qt::Vertical);
  horz->setProperty("kzControlId", SKINSCROLL_ID_HORZ);
  vert->setProperty("kzControlId", SKINSCROLL_ID_VERT);
  for (CSkinScrollBar* bar : {horz, vert}) {
    bar->SetReportToParent(false);
    bar->SetBitmap(hBmp);
    connect(bar, &CSkinScrollBar::scrolled, this,
            [this, bar](int code, int pos) { OnBarScroll(bar, code, pos); });
  }
  area->setHorizontalScrollBar(horz);
  area->setVerticalScrollBar(vert);
  m_barHorz = horz;
  m_barVert = vert;
  auto* corner = new SkinScrollCorner(hBmp, area);
  area->setCornerWidget(corner);
  m_wndCorner = corner;

  area->setProperty(kFrameProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  // Destroying the window takes the frame with it; the window is half gone by
  // then, so nothing of it is touched.
  connect(area, &QObject::destroyed, this, [this] {
    m_pAdopted = nullptr;
    delete this;
  });
  return TRUE;
}

void CSkinScrollWnd::Unwrap() {
  QAbstractScrollArea* area = m_pAdopted;
  m_pAdopted = nullptr;
  if (!area) return;
  disconnect(area, nullptr, this, nullptr);
  area->setProperty(kFrameProperty, QVariant());
  // Installing plain bars deletes the skinned ones.
  area->setHorizontalScrollBar(new QScrollBar(Qt::Horizontal));
  area->setVerticalScrollBar(new QScrollBar(Qt::Vertical));
  area->setCornerWidget(nullptr);
  delete m_wndCorner.data();
}

int CSkinScrollWnd::GetCornerSide() const {
  if (!m_pAdopted || !m_barHorz || !m_barVert) return 0;
  if (!m_barHorz->isVisibleTo(m_pAdopted) || !m_barVert->isVisibleTo(m_pAdopted)) return 0;
  return m_pAdopted->layoutDirection() == Qt::RightToLeft ? 1 : 2;
}

// The window scrolls itself by the bar's report, as it would for its own bar;
// the bar then shows the window's new state through the shared slider value.
void CSkinScrollWnd::OnBarScroll(CSkinScrollBar* bar, int code, int pos) {
  switch (code) {
    case SB_LINEUP:
      bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case SB_LINEDOWN:
      bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case SB_PAGEUP:
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case SB_PAGEDOWN:
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      bar->setValue(pos);
      break;
    default:
      break;
  }
}

CSkinScrollWnd* GetSkinScrollWnd(const QWidget* pWnd) {
  if (!pWnd) return nullptr;
  return qobject_cast<CSkinScrollWnd*>(pWnd->property(kFrameProperty).value<QObject*>());
}

CSkinScrollWnd* SkinScrollWindow(QWidget* pWnd, const QImage* hBmp) {
  if (!pWnd) return nullptr;
  if (CSkinScrollWnd* frame = GetSkinScrollWnd(pWnd)) return frame;
  auto* frame = new CSkinScrollWnd;
  if (!frame->WrapWindow(pWnd, hBmp)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void ShowSkinScrollWindow(QWidget* pWnd, int nCmdShow) {
  if (!GetSkinScrollWnd(pWnd)) return;
  kz::wnd::ShowWindow(pWnd, nCmdShow);
}

void MoveSkinScrollWindow(QWidget* pWnd, int x, int y, int cx, int cy) {
  if (!GetSkinScrollWnd(pWnd)) return;
  kz::wnd::MoveWindow(pWnd, x, y, cx, cy);
  pWnd->update();
}

BOOL UnskinScrollWindow(QWidget* pWnd) {
  if (CSkinScrollWnd* frame = GetSkinScrollWnd(pWnd)) delete frame;
  return TRUE;
}
