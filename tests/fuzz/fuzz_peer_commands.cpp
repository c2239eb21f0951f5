// The peer-command dispatcher of the main frame: any sequence of commands from
// any sender, with any payload, is handled or dropped without a fault. The
// controller runs against the recording fakes of the conference tests, logged
// in as user 8 with a presenter (16), an administrator (24) and a guest (32).
//
// Input: records of u8 sender, u16 code, u16 length and that many bytes (cut
// at the end of the input).
#include <QCoreApplication>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "conference/FakeCs.h"
#include "conference/Fakes.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"

using namespace fakes;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  g_ConfigManger.LoadLanguageFrom(QStringLiteral(KZ_SOURCE_DIR "/resources/lang"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const WORD kSenders[] = {8, 16, 24, 32, 16 + 3, 200, 0};
  g_AppInfo.bMeetMonitor = 0;
  g_AppInfo.byMaxRecvVideo = 4;
  g_AppInfo.bVoiceIncentive = 0;
  Recorder rec;
  FakeCsManager cs{&rec};
  FakeMainWindow wnd{&rec};
  FakeMediaManager media{&rec};
  FakeControllerVideo video{&rec};
  FakeVideoCycle cycle{&rec};
  cs.roomInfo.nRoomID = 1234;
  std::strcpy(cs.roomInfo.szRoomName, "Room");
  cs.roomInfo.wMyUserID = 8;
  cs.roomInfo.byMyRole = 1;
  cs.userManager.Add(8, u"Me");
  cs.userManager.Add(16, u"Presenter", 1, 2);
  cs.userManager.Add(24, u"Admin", 0);
  cs.userManager.Add(32, u"Plain");
  cs.config.wMaxSpeakers = 4;
  cs.config.byMaxRecvVideo = 4;
  {
    XMainFrame frame(&cs);
    frame.SetMainWindow(&wnd);
    frame.SetMediaManager(&media);
    frame.SetControllerVideo(&video);
    frame.SetVideoCycle(&cycle);
    WORD wait = 0;
    if (frame.LoginCS(1234, &wait, 0) != 0) return 0;
    frame.StartWork();
    frame.OnNetMsg(NETMSG_CONNECTED_STREAMSERVER, 1);
    frame.HandleLeadingStatus(16, 2, 0);
    size_t at = 0;
    while (at + 5 <= size) {
      WORD from = kSenders[data[at] % (sizeof kSenders / sizeof kSenders[0])];
      WORD code = static_cast<WORD>(data[at + 1] | (data[at + 2] << 8));
      size_t len = static_cast<size_t>(data[at + 3] | (data[at + 4] << 8));
      at += 5;
      len = std::min(len, size - at);
      // Exact-size copy: a read past the payload is seen by the sanitizers.
      std::vector<BYTE> payload(data + at, data + at + len);
      at += len;
      cs.PushTransmit(0, from, code, payload.data(), static_cast<WORD>(payload.size()));
      frame.RecvCSData();
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return 0;
}
