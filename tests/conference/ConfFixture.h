// A controller wired to recording fakes, logged in to a fake conference
// library object as user 8 in room 1234.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "FakeCs.h"
#include "Fakes.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "support/Pump.h"

namespace fakes {

using kz::test::PumpUntil;
using kz::test::ProcessPosted;

// SetUp puts kMe both in roomInfo.wMyUserID and in the participant list; the two must agree, or
// the controller's own user would not be among the participants.
constexpr WORD kMe = 8;
constexpr WORD kPresenter = 16;
constexpr WORD kAdmin = 24;
constexpr WORD kPlain = 32;

class ConfFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_AppInfo is global and outlives a test, so the fields a test may change are set again
    // before each one.
    g_AppInfo.bMeetMonitor = 0;
    g_AppInfo.byMaxRecvVideo = 4;
    g_AppInfo.bVoiceIncentive = 0;
    cs.roomInfo.nRoomID = 1234;
    std::strcpy(cs.roomInfo.szRoomName, "Room");
    cs.roomInfo.wMyUserID = kMe;
    cs.roomInfo.byMyRole = 1;
    cs.roomInfo.dwMyAccountID = 77;
    cs.userManager.Add(kMe, u"Me");
    cs.userManager.Add(kPresenter, u"Presenter", 1, 2);
    cs.userManager.Add(kAdmin, u"Admin", 0);
    cs.userManager.Add(kPlain, u"Plain");
    cs.config.wMaxSpeakers = 4;
    cs.config.byMaxRecvVideo = 4;
    // The room records are filled before the frame exists, so whatever it reads from cs is
    // complete.
    frame = std::make_unique<XMainFrame>(&cs);
    frame->SetMainWindow(&wnd);
    frame->SetMediaManager(&media);
    frame->SetControllerVideo(&video);
    frame->SetVideoCycle(&cycle);
  }
  // The frame was given raw pointers to the fakes, so it is destroyed while they are still alive.
  void TearDown() override { frame.reset(); }

  // Logs in and starts work; the stream server has answered when streamReady.
  void Enter(bool streamReady = true) {
    WORD wait = 0;
    // A failed ASSERT returns from Enter only; the test body goes on.
    ASSERT_EQ(frame->LoginCS(1234, &wait, 0), 0);
    frame->StartWork();
    if (streamReady) frame->OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
    // Drops the lines of login and start, so a test counts only the calls it causes itself.
    rec.Clear();
  }
  void Pump() { ASSERT_EQ(frame->RecvCSData(), 0); }
  // The sender comes first here, while PushTransmit takes the receiver first.
  void Transmit(WORD from, WORD code, const void* data, WORD len, WORD to = 0) {
    cs.PushTransmit(to, from, code, data, len);
    Pump();
  }
  // Copies the matching commands in the order they were sent; rec.Clear does not empty cs.sent.
  std::vector<SentCommand> SentWith(WORD code) const {
    std::vector<SentCommand> out;
    for (const auto& s : cs.sent)
      if (s.code == code) out.push_back(s);
    return out;
  }

  // Declared first because the fakes below take its address; members are destroyed in reverse
  // order, so it also outlives them.
  Recorder rec;
  FakeCsManager cs{&rec};
  FakeMainWindow wnd{&rec};
  FakeMediaManager media{&rec};
  FakeControllerVideo video{&rec};
  FakeVideoCycle cycle{&rec};
  std::unique_ptr<XMainFrame> frame;
};

}  // namespace fakes
