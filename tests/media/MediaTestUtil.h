// Helpers shared by the media tests: waiting on the GUI event loop and a
// recording stand-in for the conference side of the media manager.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "components/media/MediaHandler.h"
#include "media/MediaManagerSite.h"

// Runs the event loop until pred holds or 10 s passed (a failure guard, not a timing check).
inline bool WaitFor(const std::function<bool()>& pred) {
  QElapsedTimer t;
  t.start();
  // The predicate is tested before the clock, so a condition that already holds returns true
  // without running any event. Slots and timers run inside this loop, on the calling thread, so
  // the predicate may depend on what they change.
  while (!pred()) {
    if (t.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The connected fields keep the latest value reported, while the Ok counters grow on nonzero
// values alone: reports of 1, 0, 1 leave the field at 1 and the counter at 2.
struct RecordingHandler : IMediaHandler {
  // -1 means no report yet, which a test can tell from a reported 0.
  std::atomic<int> mediaConnected{-1};
  std::atomic<int> streamConnected{-1};
  std::atomic<int> mediaOk{0};
  std::atomic<int> streamOk{0};
  void OnMediaServerConnected(int v) override {
    mediaConnected = v;
    if (v) ++mediaOk;
  }
  void OnStreamServerConnected(int v) override {
    streamConnected = v;
    if (v) ++streamOk;
  }
  void OnVideoControlState(WORD, BYTE) override {}
  void OnMediaNotice2(int, int) override {}
  void OnMediaNotice4(int, int) override {}
  void OnMediaNotice5(int) override {}
  void OnMediaNotice6(int) override {}
  void OnMediaNotice7(int) override {}
};

// The containers have no lock, so calls into the site and a test's reads of them must not overlap
// across threads.
struct FakeSite : IMediaManagerSite {
  struct State {
    int mask, audio, count, v4, devices, v6;
  };
  // Must be a multiple of 8, or IsMyMediaID matches nothing.
  WORD myId = 800;
  // Stands still until a test changes it, so elapsed time is under the test's control.
  DWORD now = 100000;
  std::vector<WORD> admins{1};
  std::vector<State> states;
  std::vector<WORD> closedVideos;
  std::vector<std::tuple<WORD, WORD, int>> sent;  // to, code, length
  std::vector<std::pair<WORD, BYTE>> broadcasts;
  std::vector<WORD> broadcasting;
  int timerOn = -1;
  int allFailed = 0;
  std::vector<std::string> ptz;  // "create t a b p", "release", "cmd n"
  RecordingHandler handler;

  WORD GetMyUserID() override { return myId; }
  int GetRoomID() override { return 77; }
  // Clears the low three bits, the channel: 803 - 3 = 800 matches, as do 800 to 807, but 808 stays
  // 808 and does not.
  bool IsMyMediaID(WORD id) override { return id - (id & 7) == myId; }
  bool IsDeviceAdminUser(WORD u) override {
    return std::find(admins.begin(), admins.end(), u) != admins.end();
  }
  void SetMyMediaState(int a, int b, int c, int d, int e, int f) override {
    states.push_back({a, b, c, d, e, f});
  }
  void CloseTestVideoOf(WORD id) override { closedVideos.push_back(id); }
  // Shares closedVideos with CloseTestVideoOf, so an entry does not tell which of the two calls
  // made it.
  void OnVideoChannel(WORD id, WORD, int) override { closedVideos.push_back(id); }
  IMediaHandler* GetMediaHandler() override { return &handler; }
  void Transmit(WORD to, WORD code, const void*, WORD len) override { sent.emplace_back(to, code, len); }
  // Only logs the call; IsVideoBroadcast answers from broadcasting, which the test fills itself.
  void BroadcastVideo(WORD id, BYTE on) override { broadcasts.emplace_back(id, on); }
  HWND32 GetMainWindow() override { return 0; }
  bool IsVideoBroadcast(WORD id) override {
    return std::find(broadcasting.begin(), broadcasting.end(), id) != broadcasting.end();
  }
  void SetRemovedDeviceTimer(BYTE on) override { timerOn = on; }
  void ShowAllCamerasFailed() override { ++allFailed; }
  bool CreateCameraCtrl(int t, int a, int b, int p) override {
    ptz.push_back("create " + std::to_string(t) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                  std::to_string(p));
    return true;
  }
  void ReleaseCameraCtrl() override { ptz.push_back("release"); }
  void CameraCommand(int c) override { ptz.push_back("cmd " + std::to_string(c)); }
  DWORD GetTickCount() override { return now; }
};
