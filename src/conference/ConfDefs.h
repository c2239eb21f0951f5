// Message numbers, notification codes and timer ids of the conference core.
#pragma once

#include "platform/core/WinTypes.h"

// Window messages posted to the controller.
constexpr UINT WM_NETMSG = 0x500;
constexpr UINT WM_RECONNECT = 0x507;
constexpr UINT WM_DOCMSG = 0x511;
// Internal: the data-server lookup of the media-server fallback finished.
constexpr UINT WM_AVSERVER_LIST = WM_USER + 0x140;
// Internal: the conference library's event queue turned non-empty.
constexpr UINT WM_CSDATA_READY = WM_USER + 0x141;

// Codes carried in wParam of WM_NETMSG.
enum : UINT {
  NETMSG_CONNECTED_MEDIASERVER = 0x3003,
  NETMSG_CONNECTED_STREAMSERVER = 0x3004,
  NETMSG_MEDIA_NOTICE5 = 0x300F,
  NETMSG_MEDIA_NOTICE2 = 0x3010,
  NETMSG_MEDIA_NOTICE6 = 0x3012,
  NETMSG_MEDIA_NOTICE4 = 0x3013,
  NETMSG_MEDIA_NOTICE7 = 0x3018,
  NETMSG_WB_FILELIST = 0x3020,
  NETMSG_WB_MSGRESULt = 0x3021,
  NETMSG_SCREEN_LOGIN = 0x3030,
  NETMSG_SCREEN_SENDREQ = 0x3031,
  NETMSG_SCREEN_MSGOFRECEVIER = 0x3032,
  NETMSG_SCREEN_MSGOFSENDER = 0x3033,
  NETMSG_SCREEN_SHARE = 0x3034,
  NETMSG_VIDEO_SYNC = 0x3050,
};

// Timers of the controller and of the main window.
enum : UINT {
  TIMER_LOGIN_DATASERVER = 1,
  TIMER_RECV_DATA = 2,
  TIMER_RECONNECT_OK = 3,
  TIMER_SHOWDLG_LOCALUP = 6,
  TIMER_NET_STATISTICS = 8,
  // The second half of the data-server login, one second after the media connect.
  TIMER_LOGIN_DATASERVER_2 = 20,
};

// The receive pump runs when the event queue turns non-empty; this period is
// its fallback.
constexpr UINT kRecvDataPeriodMs = 50;
constexpr UINT kLoginDataServerDelayMs = 100;
constexpr UINT kLoginDataServerPauseMs = 1000;
constexpr UINT kNetStatisticsPeriodMs = 15000;

// Receive parameter that marks "opened" for my own media ids and windows.
constexpr int kOpenedMarker = 123;
// Notification of the first decoded picture of a tile.
constexpr UINT WM_VIDEO_FIRSTFRAME = 0x9D00;
