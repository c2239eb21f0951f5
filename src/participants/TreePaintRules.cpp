/*
 * Works out a tree row's geometry and chooses its pictures without keeping state. Column edges are
 * measured back from the row's right end and scaled by s. The part returned by HoverPartAt is what
 * the icon functions take as hoverPart, and a picture id of 0 means the column stays empty.
 */
#include "participants/TreePaintRules.h"

#include "components/cs/CsRecords.h"

namespace kz::participants {

int TreeRowWidth(int panelWidth, double s) {
  const double p = panelWidth != 0 ? panelWidth : static_cast<int>(320 * s);
  // At scale 1 a panel width of 0 gives 320 - 38.4, truncated to 281.
  return static_cast<int>(p - 48 * 0.8 * s);
}

double PresenterColumnX(int rowWidth, double s) {
  return rowWidth - 83 * s;
}
double SpeakColumnX(int rowWidth, double s) {
  return rowWidth - 54 * s;
}
double VideoColumnX(int rowWidth, double s) {
  return rowWidth - 27 * s;
}

// For width 281 at scale 1 the zones are presenter 198 to 220, speak 227 to 249 and video 254 to
// 276; the gaps count as the row, and anything beyond 276 is ignored whatever the rights.
int HoverPartAt(double x, int rowWidth, double s, bool leaderOrAdmin) {
  const double w = rowWidth;
  if (x > w - 5 * s) return HOVER_IGNORED;
  if (!leaderOrAdmin) return HOVER_ROW;
  if (x >= w - 83 * s && x <= w - 61 * s) return HOVER_PRESENTER;
  if (x >= w - 54 * s && x <= w - 32 * s) return HOVER_SPEAK;
  if (x >= w - 27 * s) return HOVER_VIDEO;
  return HOVER_ROW;
}

UINT RoleIcon(BYTE role) {
  return IsAdminRole(role) ? IDP_TREE_ADMIN : IDP_TREE_MEMBER;
}

UINT PresenterIcon(BYTE leadState, int hoverPart, bool leaderOrAdmin) {
  const bool hot = hoverPart == HOVER_PRESENTER;
  if (leadState == 2) return hot ? IDP_TREE_PRESENTER_HOVER : IDP_TREE_PRESENTER;
  if (leadState == 1) return hot ? IDP_TREE_QUEUE_HOVER : IDP_TREE_QUEUE;
  if (hot) return IDP_TREE_MAY_PRESENT_HOVER;
  if (hoverPart == HOVER_ROW && leaderOrAdmin) return IDP_TREE_MAY_PRESENT;
  return 0;
}

UINT SpeakIcon(const ST_TREE_USER_ITEM& user, DWORD ownGroup, bool localAdmin, bool leaderOrAdmin, int hoverPart,
               const ImageLoaded& loaded) {
  const DWORD group = user.VoiceGroup();
  if (group != ownGroup && !localAdmin) return 0;
  if (user.byAudio == 0) return 0;
  const bool hot = hoverPart == HOVER_SPEAK;
  // Only the normal picture is tested, and a missing one ends the choice with 0 instead of trying
  // the next state.
  auto pick = [&](UINT normal, UINT hover) -> UINT { return loaded(normal) ? (hot ? hover : normal) : 0; };
  // A voice group hides the speak state; if its picture is missing, the may-speak pictures below
  // still apply.
  if (group != 0 && loaded(IDP_TREE_GROUP)) return hot ? IDP_TREE_GROUP_HOVER : IDP_TREE_GROUP;
  if (group == 0) {
    if (user.bySpeakState == 2) return pick(IDP_TREE_SPEAKING, IDP_TREE_SPEAKING_HOVER);
    if (user.PushToTalk()) return pick(IDP_TREE_TALK, IDP_TREE_TALK_HOVER);
    if (user.bySpeakState == 1) return pick(IDP_TREE_APPLYING, IDP_TREE_APPLYING_HOVER);
  }
  if (hot) return IDP_TREE_MAY_SPEAK_HOVER;
  if (hoverPart == HOVER_ROW && leaderOrAdmin) return IDP_TREE_MAY_SPEAK;
  return 0;
}

UINT VideoIcon(const ST_TREE_USER_ITEM& user, int hoverPart, const ImageLoaded& loaded) {
  if (user.byVideoCount == 0 || user.byVideoMask == 0) return 0;
  // One bit per camera, so 3 cameras give 0x07; broadcast bits above the count are ignored. From 8
  // on, the mask is the full byte.
  const unsigned channels = user.byVideoCount >= 8 ? 0xFFu : ((1u << user.byVideoCount) - 1);
  const bool broadcast = (user.byBroadcastMask & channels) != 0;
  const bool hot = hoverPart == HOVER_VIDEO;
  if (broadcast) {
    if (!loaded(IDP_TREE_VIDEO_BROADCAST)) return 0;
    if (user.byVideoCount > 1) return IDP_TREE_CAMERAS_BROADCAST;
    return hot ? IDP_TREE_VIDEO_BROADCAST_HOVER : IDP_TREE_VIDEO_BROADCAST;
  }
  if (!loaded(IDP_TREE_VIDEO)) return 0;
  if (user.byVideoCount > 1) return IDP_TREE_CAMERAS;
  return hot ? IDP_TREE_VIDEO_HOVER : IDP_TREE_VIDEO;
}

}  // namespace kz::participants
