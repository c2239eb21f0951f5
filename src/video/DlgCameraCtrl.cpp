/*
 * Steers a camera from buttons laid over a video tile. The event filter sees presses and releases
 * on the buttons: Press sends the command at once and starts a timer, OnTimer repeats it, and
 * Release or EndHold stops the timer and sends the stop. These share m_nHeldCode, where a value
 * above 0 means a hold is running. ToggleCameraPad opens or closes a tile's pad, and a PadDock
 * keeps it in place when the tile is resized.
 */
#include "video/DlgCameraCtrl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "platform/core/Log.h"
#include "ui/KzPngButton.h"

namespace kz::video {

const std::array<CameraPadButton, 7>& CameraPadButtons() {
  // Strip order: up, down, left, right, zoom in, zoom out, close.
  static const std::array<CameraPadButton, 7> kButtons = {{
      {1061, "^", 3, 142, 140, 968},
      {1060, "V", 4, 122, 120, 970},
      {1057, "<", 1, 130, 128, 964},
      {1062, ">", 2, 138, 136, 966},
      {1064, "+", 5, 126, 124, 972},
      {1063, "-", 6, 134, 132, 974},
      {1029, "x", -1, 118, 116, 976},
  }};
  return kButtons;
}

RECT CameraPadRect(const RECT& c) {
  // Whole division: a tile 180 high gives a strip of 20, from 160 to 180, and a tile under 9 high
  // gives an empty one.
  const int h = (c.bottom - c.top) / 9;
  return RECT{c.left, c.bottom - h, c.right, c.bottom};
}

}  // namespace kz::video

using kz::video::CameraPadButtons;

CDlgCameraCtrl::CDlgCameraCtrl(QWidget* tile, kz::video::ICameraPadSite* site) : kz::CWndBase(tile), m_pSite(site) {
  m_pTile = tile;
  // Promises Qt that paintEvent covers the whole pad, so the full fill there must stay.
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const kz::video::CameraPadButton& b = CameraPadButtons()[i];
    auto* btn = new CKzPngButton(this, b.ctrlId);
    btn->SetImages(g_ConfigManger.LoadPNG(b.normal), g_ConfigManger.LoadPNG(b.pressed),
                   g_ConfigManger.LoadPNG(b.hover), nullptr, nullptr, nullptr, nullptr);
    btn->SetBkColor(RGB(97, 97, 97));
    btn->setText(QString::fromLatin1(b.caption));
    btn->setFocusPolicy(Qt::NoFocus);
    btn->installEventFilter(this);
    if (b.code < 0) {
      // onClose is looked up at the click, so it can be set after construction, as ToggleCameraPad
      // does.
      connect(btn, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose(this);
      });
    }
    m_buttons[i] = btn;
  }
  LayoutButtons();
}

CDlgCameraCtrl::~CDlgCameraCtrl() {
  EndHold();
}

void CDlgCameraCtrl::SetMediaID(WORD mediaId, QWidget* tile) {
  // A hold belongs to the camera it steers: that one stops before the id changes.
  if (mediaId != m_wMediaID) EndHold();
  m_wMediaID = mediaId;
  m_pTile = tile;
}

CKzPngButton* CDlgCameraCtrl::Button(int ctrlId) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (CameraPadButtons()[i].ctrlId == ctrlId) return m_buttons[i];
  return nullptr;
}

void CDlgCameraCtrl::Send(int code) {
  // Id 0 means no camera. The right to control is not tested here, so that EndHold can still send
  // the stop after the right is gone; the other callers test it first.
  if (m_pSite != nullptr && m_wMediaID != 0) m_pSite->SendCameraControl(m_wMediaID, code);
}

void CDlgCameraCtrl::Press(int code) {
  if (m_pSite == nullptr || m_wMediaID == 0 || !m_pSite->MayControlCamera(m_wMediaID)) return;
  // Stored before the timer starts, since OnTimer kills the timer when no code is held.
  m_nHeldCode = code;
  SetTimer(kz::video::TIMER_CAMERACTRL_REPEAT, kz::video::kCameraRepeatMs);
  Send(code);
}

void CDlgCameraCtrl::Release() {
  if (m_nHeldCode > 0) {
    EndHold();
    return;
  }
  KillTimer(kz::video::TIMER_CAMERACTRL_REPEAT);
  m_nHeldCode = -1;
  // A release without a hold still stops the camera, as far as the role allows.
  if (m_pSite != nullptr && m_wMediaID != 0 && m_pSite->MayControlCamera(m_wMediaID)) Send(kz::video::CAMERA_STOP);
}

void CDlgCameraCtrl::EndHold() {
  KillTimer(kz::video::TIMER_CAMERACTRL_REPEAT);
  // Read before the reset, so a second call finds no hold: hiding and then destroying a pad sends
  // one stop, not two.
  const bool held = m_nHeldCode > 0;
  m_nHeldCode = -1;
  // The stop follows every command sent, even after the role was lost: it only halts.
  if (held) Send(kz::video::CAMERA_STOP);
}

void CDlgCameraCtrl::OnTimer(UINT id) {
  if (id != kz::video::TIMER_CAMERACTRL_REPEAT) return;
  if (m_nHeldCode <= 0) {
    KillTimer(id);
    return;
  }
  // Rights are asked again at each tick, so a hold ends soon after they are lost and not only at
  // the release.
  if (m_pSite == nullptr || !m_pSite->MayControlCamera(m_wMediaID)) {
    LOG_DEBUG("camera pad: rights gone while held, stopping media=%d", m_wMediaID);
    EndHold();
    return;
  }
  Send(m_nHeldCode);
}

bool CDlgCameraCtrl::eventFilter(QObject* watched, QEvent* e) {
  // The second press of a fast double click arrives as a double-click event; without that test it
  // would start no hold.
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
    if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      for (size_t i = 0; i < m_buttons.size(); ++i)
        if (watched == m_buttons[i] && CameraPadButtons()[i].code > 0) Press(CameraPadButtons()[i].code);
    }
  } else if (e->type() == QEvent::MouseButtonRelease) {
    // The filter runs before the button handles the release and emits clicked, so on the close
    // button the stop goes out ahead of onClose.
    if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) Release();
  }
  return kz::CWndBase::eventFilter(watched, e);
}

void CDlgCameraCtrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) Release();
  e->accept();
}

bool CDlgCameraCtrl::PreTranslateKey(QKeyEvent* e) {
  return e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
         e->key() == Qt::Key_Space;
}

void CDlgCameraCtrl::hideEvent(QHideEvent* e) {
  // A hidden pad gets no release any more.
  EndHold();
  kz::CWndBase::hideEvent(e);
}

void CDlgCameraCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(97, 97, 97));
}

void CDlgCameraCtrl::resizeEvent(QResizeEvent* e) {
  LayoutButtons();
  kz::CWndBase::resizeEvent(e);
}

void CDlgCameraCtrl::LayoutButtons() {
  const int h = height();
  // Multiplied before dividing to keep the fraction: a height of 20 gives 26, where 12 / 9 alone
  // would be 1. In a width of 320 the strip starts at (320 - 182) / 2 = 69; in a width below 182
  // the outer buttons overhang the edges.
  const int b = h * 12 / 9;
  const int x0 = (width() - 7 * b) / 2;
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i] != nullptr) m_buttons[i]->setGeometry(x0 + static_cast<int>(i) * b, 0, b, h);
}

namespace kz::video {

namespace {

// Keeps a tile's pad on the tile's bottom ninth as the tile changes size.
class PadDock : public QObject {
 public:
  // The pad is the parent, so the dock and its event filter go when the pad does.
  PadDock(QWidget* tile, CDlgCameraCtrl* pad) : QObject(pad), m_tile(tile), m_pad(pad) {
    tile->installEventFilter(this);
    Place();
  }
  void Place() {
    const RECT r = CameraPadRect(RECT{0, 0, m_tile->width(), m_tile->height()});
    m_pad->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    m_pad->raise();
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == m_tile && e->type() == QEvent::Resize) Place();
    return false;
  }

 private:
  QWidget* m_tile;
  CDlgCameraCtrl* m_pad;
};

}  // namespace

CDlgCameraCtrl* FindCameraPad(QWidget* tile) {
  if (tile == nullptr) return nullptr;
  // A pad closed by its own button waits for deletion; it no longer counts.
  for (CDlgCameraCtrl* pad : tile->findChildren<CDlgCameraCtrl*>(QString(), Qt::FindDirectChildrenOnly))
    if (!pad->property("kzClosing").toBool()) return pad;
  return nullptr;
}

void CloseCameraPad(QWidget* tile) {
  // Deleted at once: its destructor sends the stop of a hold.
  delete FindCameraPad(tile);
}

CDlgCameraCtrl* ToggleCameraPad(QWidget* tile, WORD mediaId, ICameraPadSite* site, std::function<void()> onClosed) {
  if (tile == nullptr) return nullptr;
  // An open pad is closed before site and media id are looked at, so closing needs neither.
  if (FindCameraPad(tile) != nullptr) {
    CloseCameraPad(tile);
    if (onClosed) onClosed();
    return nullptr;
  }
  if (site == nullptr) site = CurrentControlSite();
  if (site == nullptr || mediaId == 0) return nullptr;
  auto* pad = new CDlgCameraCtrl(tile, site);
  pad->SetMediaID(mediaId, tile);
  new PadDock(tile, pad);
  // The click that closes the pad is still being delivered to its button.
  pad->onClose = [onClosed](CDlgCameraCtrl* p) {
    // Marked first, since the pad stays a child of the tile until deleteLater takes effect;
    // FindCameraPad skips it and the next toggle can open a fresh pad. The hide below ends a hold
    // through hideEvent.
    p->setProperty("kzClosing", true);
    p->hide();
    p->deleteLater();
    if (onClosed) onClosed();
  };
  pad->show();
  return pad;
}

}  // namespace kz::video
