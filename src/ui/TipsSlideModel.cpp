/*
 * Steps a tip through opening, holding and closing. Each Tick acts on the one running timer,
 * changes the width or state and picks the next timer; none runs before Start.
 */
#include "ui/TipsSlideModel.h"

#include <algorithm>

namespace kz::ui {

CTipsSlideModel::CTipsSlideModel(int maxWidth, int step)
    : m_nMax(std::max(0, maxWidth)), m_nStep(std::max(1, step)) {}

void CTipsSlideModel::Start() {
  m_nWidth = m_nMax;
  m_nState = STATE_CLOSED;
  m_timer = TIMER_OPEN;
}

void CTipsSlideModel::SetText() {
  if (m_nState == STATE_OPEN) {
    // Remembered until the width reaches 0, where Tick reopens instead of returning Destroy.
    m_bPending = true;
    m_timer = TIMER_CLOSE;
  } else if (m_nState == STATE_CLOSING) {
    m_bPending = true;
  }
}

CTipsSlideModel::Result CTipsSlideModel::Tick() {
  switch (m_timer) {
    case TIMER_OPEN:
      if (m_nWidth < m_nMax) {
        m_nState = STATE_OPENING;
        // With maximum 100 and step 40 the width goes 40, 80, 100; a fourth tick sets STATE_OPEN.
        m_nWidth = std::min(m_nMax, m_nWidth + m_nStep);
      } else {
        m_nState = STATE_OPEN;
        m_timer = TIMER_HOLD;
      }
      break;
    case TIMER_HOLD:
      m_timer = TIMER_CLOSE;
      break;
    case TIMER_CLOSE:
      if (m_nWidth > 0) {
        m_nState = STATE_CLOSING;
        m_nWidth = std::max(0, m_nWidth - m_nStep);
      } else {
        m_nState = STATE_CLOSED;
        m_timer = TIMER_NONE;
        if (m_bPending) {
          m_bPending = false;
          m_timer = TIMER_OPEN;
        } else {
          return Result::Destroy;
        }
      }
      break;
    case TIMER_NONE:
      break;
  }
  return Result::None;
}

}  // namespace kz::ui
