// What a participant tree row shows, as pure functions of the row's record,
// the hover part and the local user's rights: the picture of each icon column
// and the hover zones. CMyTreeCtrl paints and hit-tests with these.
#pragma once

#include <functional>

#include "participants/TreeRecords.h"

namespace kz::participants {

// Skin pictures of the rows.
enum TreeImage : UINT {
  IDP_TREE_ADMIN = 856,
  IDP_TREE_MEMBER = 858,
  IDP_TREE_VIDEO_BROADCAST = 846,
  IDP_TREE_VIDEO_BROADCAST_HOVER = 848,
  IDP_TREE_VIDEO = 902,
  IDP_TREE_VIDEO_HOVER = 904,
  IDP_TREE_CAMERAS = 1176,
  IDP_TREE_CAMERAS_BROADCAST = 1178,
  IDP_TREE_COLLAPSED = 870,
  IDP_TREE_EXPANDED = 874,
  IDP_TREE_SPEAKING = 882,
  IDP_TREE_SPEAKING_HOVER = 884,
  IDP_TREE_TALK = 886,
  IDP_TREE_TALK_HOVER = 888,
  IDP_TREE_GROUP = 890,
  IDP_TREE_GROUP_HOVER = 892,
  IDP_TREE_MAY_SPEAK = 894,
  IDP_TREE_MAY_SPEAK_HOVER = 896,
  IDP_TREE_APPLYING = 898,
  IDP_TREE_APPLYING_HOVER = 900,
  IDP_TREE_PRESENTER = 1012,
  IDP_TREE_PRESENTER_HOVER = 1014,
  IDP_TREE_QUEUE = 1016,
  IDP_TREE_QUEUE_HOVER = 1018,
  IDP_TREE_MAY_PRESENT = 1020,
  IDP_TREE_MAY_PRESENT_HOVER = 1022,
};

// Hover parts of a row.
constexpr int HOVER_NONE = 0;
constexpr int HOVER_ROW = 1;
constexpr int HOVER_VIDEO = 2;
constexpr int HOVER_SPEAK = 3;
constexpr int HOVER_PRESENTER = 4;
// A point right of the video column: the mouse move is ignored.
constexpr int HOVER_IGNORED = -1;

// Whether a skin picture is available; a column whose normal picture is
// missing draws nothing.
using ImageLoaded = std::function<bool(UINT)>;

// Row width W from the participant panel's width P (320 x s when 0).
int TreeRowWidth(int panelWidth, double s);
// Left edges of the icon columns (not truncated).
double PresenterColumnX(int rowWidth, double s);
double SpeakColumnX(int rowWidth, double s);
double VideoColumnX(int rowWidth, double s);

// The hover part at x of a row: zones only for a presenter or administrator.
int HoverPartAt(double x, int rowWidth, double s, bool leaderOrAdmin);

UINT RoleIcon(BYTE role);
UINT PresenterIcon(BYTE leadState, int hoverPart, bool leaderOrAdmin);
// Speak column of a participant; 0 when nothing is drawn (also when the
// column is not drawn at all: another voice group seen by a non-administrator,
// or no audio).
UINT SpeakIcon(const ST_TREE_USER_ITEM& user, DWORD ownGroup, bool localAdmin, bool leaderOrAdmin, int hoverPart,
               const ImageLoaded& loaded);
// Video column; 0 when the participant has no camera or the picture is missing.
UINT VideoIcon(const ST_TREE_USER_ITEM& user, int hoverPart, const ImageLoaded& loaded);

}  // namespace kz::participants
