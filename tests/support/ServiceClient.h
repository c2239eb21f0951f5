// One conference controller of a test that puts several into a room of the
// real meeting-service (support/ServiceRoom.h): the meeting window stand-in
// Window, fake media and video, the service's address. Tests derive from it
// and add the windows they look at; a derived destructor calls Close() first,
// so that the controller is gone before the windows and devices it uses.
#pragma once

#include <memory>

#include "conference/Fakes.h"
#include "conference/MainFrame.h"
#include "support/ServiceRoom.h"

namespace roomtest {

template <class Window>
struct ServiceClient {
  explicit ServiceClient(WORD port) {
    frame->SetMainWindow(&wnd);
    frame->SetMediaManager(&media);
    frame->SetControllerVideo(&video);
    UseService(*frame, port);
  }
  ~ServiceClient() { Close(); }
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  void Close() {
    if (!frame) return;
    frame->StopWork();
    frame.reset();
  }
  int Join(int room, const QString& name, const QString& password = QString(), int type = CS_LOGIN_NUMBER) {
    return roomtest::Join(*frame, room, name, password, type);
  }
  WORD Id() const { return frame->GetMyUserID(); }

  fakes::Recorder rec;
  Window wnd{&rec};
  fakes::FakeMediaManager media{&rec};
  fakes::FakeControllerVideo video{&rec};
  std::unique_ptr<XMainFrame> frame = std::make_unique<XMainFrame>();
};

}  // namespace roomtest
