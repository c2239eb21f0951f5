// The small pop-up with one vertical volume slider that the status bar opens
// over its speaker and microphone buttons. It reports the slider to its owner
// under the number the owner gave it and knows nothing of audio.
#pragma once

#include <QPointer>

#include "platform/widgets/DialogBase.h"

class CKZBitSlider;

// wParam the pop-up's number, lParam the slider position counted from the top.
constexpr UINT WM_VOLUME_CHANGED = WM_USER + 2000;

class CDlgVolumeControl : public kz::CDialogBase {
  Q_OBJECT
 public:
  explicit CDlgVolumeControl(QWidget* parent = nullptr);
  void SetNotify(kz::CMessageTarget* owner, int which);
  void SetValue(int value);
  int GetWhich() const { return m_nWhich; }
  CKZBitSlider* Slider() const { return m_slider; }

 protected:
  BOOL OnInitDialog() override;
  void paintEvent(QPaintEvent*) override;

 private:
  CKZBitSlider* m_slider = nullptr;
  kz::CMessageTarget* m_pOwner = nullptr;
  int m_nWhich = 0;
};
