#include "roomctl/DlgVolumeControl.h"

#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "roomctl/RoomCtlModels.h"
#include "ui/KZBitSlider.h"
#include "ui/UiMessages.h"

CDlgVolumeControl::CDlgVolumeControl(QWidget* parent) : kz::CDialogBase(parent) {
  // It lies inside its owner's frame, which places it in its own coordinates;
  // a window of its own would stand at those numbers on the screen instead.
  setWindowFlags(Qt::Widget);
  m_slider = new CKZBitSlider(this, true, 1105);
  m_slider->SetImages(g_ConfigManger.LoadPNG(906), nullptr, g_ConfigManger.LoadPNG(910));
  m_slider->SetRange(0, 100);
  OnMessage(WM_SLIDER_CHANGED, [this](WPARAM, LPARAM) -> LRESULT {
    if (m_pOwner != nullptr) m_pOwner->PostMessage(WM_VOLUME_CHANGED, static_cast<WPARAM>(m_nWhich), m_slider->GetPos());
    m_slider->update();
    return 0;
  });
  const int w = ScalePx(20), h = ScalePx(110);
  resize(w, h);
  m_slider->setGeometry(0, 0, w, h);
}

BOOL CDlgVolumeControl::OnInitDialog() {
  kz::CDialogBase::OnInitDialog();
  m_slider->setGeometry(0, 0, width(), height());
  return TRUE;
}

void CDlgVolumeControl::SetNotify(kz::CMessageTarget* owner, int which) {
  m_pOwner = owner;
  m_nWhich = which;
}

void CDlgVolumeControl::SetValue(int value) {
  m_slider->SetPos(value);
}

void CDlgVolumeControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}
