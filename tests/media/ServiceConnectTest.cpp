// Media channels against the real loopback meeting service.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/AppInfo.h"
#include "MediaTestUtil.h"
#include "components/media/SyntheticDevices.h"
#include "media/MediaManager.h"
#include "service/MeetingService.h"

// Runs XMediaManager against a meeting service on the loopback, with synthetic cameras deciding
// which channels exist. Each test sets up the cameras and g_AppInfo before CreateMedia, then
// connects and waits until the handler's counters reach one report per channel. The first test
// also covers statistics and a connect after the service stops, the second a camera added during a
// meeting.
TEST(MediaServiceConnect, EveryChannelReportsMediaAndStreamServer) {
  CMeetingService service{CServiceConfig{}};
  ASSERT_TRUE(service.Start(0));
  kz::media::UnplugAllSyntheticCameras();
  kz::media::PlugSyntheticCamera("s0", "Service Camera 0");
  kz::media::PlugSyntheticCamera("s1", "Service Camera 1");
  g_AppInfo.byMaxCameras = 8;
  g_AppInfo.bVideoCapMode = 0;
  FakeSite site;
  XMediaManager m(&site);
  ASSERT_EQ(m.CreateMedia(&site.handler), 1);  // channels 0, 1 and 7
  m.ConnectMediaServer(site.myId, "127.0.0.1", service.Port(), 0, 77);
  ASSERT_TRUE(WaitFor([&] { return site.handler.mediaOk == 3 && site.handler.streamOk == 3; }));
  EXPECT_EQ(site.handler.mediaConnected, 1);
  // While connected, channel 0 reports a sample for my stream.
  BYTE samples[60] = {};
  int bytes = 0;
  m.GetStatistics(samples, sizeof samples, &bytes);
  // One sample takes 6 bytes, so exactly one came back although the buffer holds ten.
  ASSERT_EQ(bytes, 6);
  ST_NET_SAMPLE first;
  std::memcpy(&first, samples, sizeof first);
  EXPECT_EQ(first.wStreamID, site.myId);
  m.DisconnectMediaServer();
  service.Stop();

  // With the service gone, a new connect reports the failure.
  RecordingHandler failed;
  // The channels are created anew with a fresh handler, so the first connection's reports cannot
  // satisfy the checks below.
  m.ReleaseMedia();
  m.CreateMedia(&failed);
  m.ConnectMediaServer(site.myId, "127.0.0.1", service.Port(), 0, 77);
  ASSERT_TRUE(WaitFor([&] { return failed.mediaConnected == 0; }));
  EXPECT_EQ(failed.streamOk, 0);
  // The handler is declared after the manager and dies before it, so the channels are destroyed
  // while it still exists.
  m.DestroyMedia();
}

TEST(MediaServiceConnect, CameraPluggedInAMeetingGetsANewConnectedChannel) {
  CMeetingService service{CServiceConfig{}};
  ASSERT_TRUE(service.Start(0));
  kz::media::UnplugAllSyntheticCameras();
  kz::media::PlugSyntheticCamera("p0", "Plug Camera 0");
  g_AppInfo.byMaxCameras = 4;
  g_AppInfo.bVideoCapMode = 0;
  g_AppInfo.wMaxVideoWidth = 1280;
  g_AppInfo.wMaxVideoHeight = 720;
  g_AppInfo.wMaxBitrate = 2000;
  FakeSite site;
  XMediaManager m(&site);
  ASSERT_EQ(m.CreateMedia(&site.handler), 1);  // channels 0 and 7
  ASSERT_EQ(m.GetMediaControls()[1], nullptr);
  m.ConnectMediaServer(site.myId, "127.0.0.1", service.Port(), 0, 77);
  m.StartCapture();
  ASSERT_TRUE(WaitFor([&] { return site.handler.mediaOk == 2; }));

  kz::media::PlugSyntheticCamera("p1", "Plug Camera 1");
  // The new channel gets connected without a second ConnectMediaServer call.
  m.CaptureInsertedDevices();
  ASSERT_NE(m.GetMediaControls()[1], nullptr);
  EXPECT_EQ(m.CaptureMap().at(1).path, "synthetic:p1");
  // Bits 0 and 1 stand for the two camera channels; channel 7 is not in the mask.
  EXPECT_EQ(m.m_byVideoMask, 0x03);
  EXPECT_TRUE(WaitFor([&] { return site.handler.mediaOk == 3; }));
  m.DestroyMedia();
  service.Stop();
}
