/*
 * Fills the gaps in the device dialog's record from the current settings, then hands the completed
 * copy to SetRemoteParam; a null pointer or a wrong length changes nothing.
 */
#include <cstring>

#include "media/MediaManager.h"
#include "platform/core/Log.h"

void XMediaManager::ApplyLocalParam(const BYTE* param, int length) {
  if (!param || length != static_cast<int>(sizeof(ST_MEDIA_PARAM))) return;
  ST_MEDIA_PARAM p;
  std::memcpy(&p, param, sizeof p);
  const ST_MEDIA_PARAM& cur = m_MediaParam;
  if (p.Capture == 255) p.Capture = cur.Capture;
  if (p.Player == 255) p.Player = cur.Player;
  // The format and its id are one choice and are kept together.
  if (p.Formate == 255) {
    p.Formate = cur.Formate;
    p.FormateID = cur.FormateID;
  }
  if (p.VideoCapture == 255) p.VideoCapture = cur.VideoCapture < kMediaChannels ? cur.VideoCapture : 0;
  for (int i = 0; i < kMediaChannels; ++i) {
    ST_VIDEO_CONFIG& v = p.video[i];
    // 255 is the dialog's "default input": the camera's first.
    if (v.Input == 255) v.Input = cur.video[i].Input < 16 ? cur.video[i].Input : 0;
    // Level 0 becomes the current level, or 5 when that is 0 too.
    if (v.LevelSelect == 0) v.LevelSelect = cur.video[i].LevelSelect != 0 ? cur.video[i].LevelSelect : 5;
  }
  SetRemoteParam(reinterpret_cast<const BYTE*>(&p), static_cast<int>(sizeof p));
}
