// The screen-share object as the conference controller sees it
// (IScreenShareObject), over the component's own object.
#pragma once

#include <memory>

#include "components/ComponentHandlers.h"
#include "components/screenshare/ScreenShareApi.h"

namespace kz::screenshare {

// Passes the conference controller's calls straight on to one component object, with the same
// arguments and results and without any checks or state in between. The forwarders hold no lock,
// so the threading rules of the component's interface apply here unchanged. Each forwarder
// dereferences m_share untested, so it must be set before the first call.
class CScreenShareObject final : public IScreenShareObject {
 public:
  // Takes a new component object, or the one given (tests).
  explicit CScreenShareObject(IJVScreenShare* share = nullptr);
  ~CScreenShareObject() override;

  // Gives access to the entries that have no forwarder here, such as AddShareWindow, SetViewState,
  // SetDisplayMode and SendControlEvent. The pointer is borrowed.
  IJVScreenShare* Api() const { return m_share; }

  int Login(const char* server, WORD port, WORD myUserId, int channel, IRemoteControlHandler* handler,
            HWND32 viewer) override {
    return m_share->Login(server, port, myUserId, channel, handler, viewer);
  }
  void Logout() override { m_share->Logout(); }
  void SetShareMode(int mode, int option, int frameRate, int monitor, int switchNow) override {
    m_share->SetShareMode(mode, option, frameRate, monitor, switchNow);
  }
  int StartSend(int value) override { return m_share->StartSend(value); }
  // Despite the name, this ends the sending of the screen itself; to refuse only remote input, use
  // AnswerControl(0).
  void StopControlShare() override { m_share->StopSend(); }
  void AnswerControl(int allow) override { m_share->AnswerControl(allow); }
  int RecvScreen(WORD userId, int channel) override { return m_share->StartRecv(userId, channel); }
  void StopRecvScreen(int value) override { m_share->StopRecv(value); }
  void SetControlPeer(WORD userId, int allowed) override { m_share->SetControlPeer(userId, allowed); }
  void ClearControlPeers() override { m_share->ClearControlPeers(); }
  void GetStatTotals(UINT64* sent, UINT64* received, bool reset) override {
    m_share->GetStatTotals(sent, received, reset);
  }

 private:
  IJVScreenShare* m_share;
  bool m_owned;
};

}  // namespace kz::screenshare
