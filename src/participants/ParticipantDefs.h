// Messages and timers of the participant panel and its pop-ups.
#pragma once

#include "platform/core/WinTypes.h"
#include "views/ParticipantViews.h"

// Role chosen in the role filter pop-up (wParam 1 presenters, 2
// administrators, 3 speakers); sent to the participant panel.
constexpr UINT WM_FINDCASE_SELECT = WM_USER + 1002;
static_assert(WM_FINDCASE_SELECT == 2026);
// WM_SELECTUSER_CHANGED (a tick of the user selection tree) comes with the
// list's interface.

// Panel: creation of the role filter pop-up, and the search debounce.
constexpr UINT TIMER_USERLIST_FINDCASE = 2010;
constexpr UINT USERLIST_FINDCASE_DELAY_MS = 2000;
constexpr UINT TIMER_USERLIST_SEARCH = 13;
constexpr UINT USERLIST_SEARCH_DELAY_MS = 250;

// Role filter roles.
constexpr int FINDCASE_PRESENTERS = 1;
constexpr int FINDCASE_ADMINS = 2;
constexpr int FINDCASE_SPEAKERS = 3;

// Texts.
constexpr UINT IDS_USERLIST_MEMBERS = 481;
constexpr UINT IDS_USERLIST_SKIP_CAPTION = 487;
constexpr UINT IDS_USERLIST_CHAT = 493;
constexpr UINT IDS_ROLE_ADMINS = 511;
constexpr UINT IDS_ROLE_PRESENTERS = 2812;
constexpr UINT IDS_USERLIST_COUNT = 2821;
constexpr UINT IDS_ROLE_SPEAKERS = 2824;
constexpr UINT IDS_USERLIST_SEARCH = 2827;
constexpr UINT IDS_USERLIST_ME = 2842;
constexpr UINT IDS_USERLIST_EXPAND = 3163;
constexpr UINT IDS_USERLIST_COLLAPSE = 3166;
constexpr UINT IDS_USERLIST_PRESENTER_AREA = 3226;
