// Messages the toolkit controls send to their parent or notify window. Numbers
// are fixed: windows of other areas handle them by these names.
#pragma once

#include "platform/core/WinTypes.h"

// Slider moved (wParam control id or the slider's notify parameter, lParam 0).
constexpr UINT WM_SLIDER_CHANGED = WM_USER + 101;
// Mouse entered a PNG button (wParam control id, lParam 0); sent.
constexpr UINT WM_BTN_HOVER = WM_USER + 102;
// Left button pressed / released on a button that reports to the status bar
// (wParam control id, lParam 0); sent.
constexpr UINT WM_BTN_DOWN = WM_USER + 104;
constexpr UINT WM_BTN_UP = WM_USER + 105;
// Check button hovered (sent) / clicked (posted): wParam control id, lParam item value.
constexpr UINT WM_BUTTONCHECK_HOVER = WM_USER + 431;
constexpr UINT WM_BUTTONCHECK_CLICK = WM_USER + 432;
// Document page button (wParam/lParam as the document window defines).
constexpr UINT WM_DOCPAGE_BTN = WM_USER + 4353;
// Pop-up list entry chosen (wParam list mode, lParam entry id); posted.
constexpr UINT WM_POPSWITCH_SELECT = WM_USER + 4354;
static_assert(WM_POPSWITCH_SELECT == 0x1502);
