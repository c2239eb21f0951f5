/*
 * Defines the single g_AppInfo object behind the header's reference names.
 */
#include "Common/AppInfo.h"

ST_APP_INFO g_AppInfo;
