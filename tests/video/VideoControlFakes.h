// A meeting as the tile's control windows see it: rights, participant
// records and counts set by the test, requests recorded in order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/cs/CsRecords.h"
#include "video/VideoControlSite.h"

namespace vfakes {

// Answers the camera pad, the hover panel and the paging bar from one object. Queries return plain
// fields that a test sets beforehand, and requests are appended to logs that it compares
// afterwards. Camera commands have their own pair of logs, while the other requests share one list
// of strings, so their order across panel and paging can be checked. No request changes an answer:
// awarding speech leaves the speaker count as the test set it.
class FakeControlSite : public kz::video::ICameraPadSite,
                        public kz::video::IHoverPanelSite,
                        public kz::video::IVideoPagingSite {
 public:
  // --- camera pad
  bool MayControlCamera(WORD) override { return rights; }
  // Both lists grow together, so index i in each describes the same command.
  void SendCameraControl(WORD mediaId, int code) override {
    camera.push_back(code);
    cameraIds.push_back(mediaId);
  }
  // --- hover panel
  bool IsLeaderOrAdmin() override { return rights; }
  bool HasConference() override { return conference; }
  std::shared_ptr<ST_USER_ITEM_DEPT> GetUserItem(WORD userId) override {
    auto it = users.find(userId);
    return it == users.end() ? nullptr : it->second;
  }
  int GetSpeakerCount() override { return speakers; }
  int GetMaxSpeakers() override { return maxSpeakers; }
  int GetBroadcastVideoCount() override { return broadcasts; }
  int GetMaxRecvVideo() override { return maxRecv; }
  // The BYTE is promoted to int, so AwardSpeak(24, 1) is logged as "award 24 1".
  void AwardSpeak(WORD userId, BYTE state) override {
    calls.push_back("award " + std::to_string(userId) + " " + std::to_string(state));
  }
  void BroadcastVideo(WORD mediaId, BYTE on) override {
    calls.push_back("broadcast " + std::to_string(mediaId) + " " + std::to_string(on));
  }
  void ShowSpeakerLimit() override { calls.push_back("limit"); }
  // --- paging
  bool IsMonitoring() override { return monitoring; }
  int GetUserCount() override { return userCount; }
  int GetTilesPerPage() override { return tilesPerPage; }
  int GetVideoCount() override { return videoCount; }
  void ClearLayoutVideos() override { calls.push_back("clear"); }
  void ShowMonitorPage(int start) override { calls.push_back("page " + std::to_string(start)); }
  void PostCommand(UINT id) override { calls.push_back("command " + std::to_string(id)); }

  // The reference lets a test fill in the stored record. Adding the same id again replaces that
  // record.
  ST_USER_ITEM_DEPT& AddUser(WORD id) {
    auto u = std::make_shared<ST_USER_ITEM_DEPT>();
    u->wUserID = id;
    users[id] = u;
    return *u;
  }

  // Answers both MayControlCamera and IsLeaderOrAdmin.
  bool rights = true;
  bool conference = true;
  std::map<WORD, std::shared_ptr<ST_USER_ITEM_DEPT>> users;
  int speakers = 0, maxSpeakers = 4, broadcasts = 0, maxRecv = 9;
  bool monitoring = true;
  int userCount = 0, tilesPerPage = 9, videoCount = 0;
  std::vector<int> camera;
  std::vector<WORD> cameraIds;
  std::vector<std::string> calls;
};

}  // namespace vfakes
