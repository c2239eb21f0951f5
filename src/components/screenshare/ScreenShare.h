// The screen-share object (ScreenShareApi.h) over the media relay: one
// transport joined under the user's screen media id both sends my shared
// screen and receives the one I view; control events travel as application
// feedback from the viewer to the sharer of the stream it receives, so the
// relay vouches for who sent them.
#pragma once

#include <QRect>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "components/media/MediaTransport.h"
#include "components/screenshare/ScreenShareApi.h"

namespace kz::screenshare {

class XTestInput;

// Where control events may land: the shared monitor, or the shared windows.
struct ControlArea {
  QRect captured;              // the root rectangle the picture shows
  std::vector<QRect> windows;  // program share: the windows' rectangles; empty for a desktop
};
// The root point of a picture point, or nothing when it falls outside the shared area.
bool MapControlPoint(const ControlArea& area, int x, int y, QPoint* root);

class CScreenShare final : public IJVScreenShare {
 public:
  CScreenShare();
  ~CScreenShare() override;

  int Login(const char* server, WORD port, WORD myUserId, int channel, IRemoteControlHandler* handler,
            HWND32 viewer) override;
  void Logout() override;
  void SetShareMode(int mode, int option, int frameRate, int monitor, int switchNow) override;
  void AddShareWindow(DWORD processId, HWND32 window) override;
  int StartSend(int value) override;
  void StopSend() override;
  void AnswerControl(int allow) override;
  int StartRecv(WORD userId, int channel) override;
  void StopRecv(int value) override;
  void SetViewState(int offsetX, int offsetY, int full) override;
  void SetDisplayMode(BYTE mode) override;
  void SendControlEvent(const BYTE* record, int length) override;
  void SetControlPeer(WORD userId, int allowed) override;
  void ClearControlPeers() override;
  void GetStatTotals(UINT64* sent, UINT64* received, bool reset) override;

  // State for tests and benchmarks.
  bool IsJoined() const { return m_transport.Joined(); }
  bool IsSending() const { return m_sending; }
  std::uint64_t InjectedEvents() const { return m_injected; }
  std::uint64_t RefusedEvents() const { return m_refused; }
  std::uint64_t SentPictures() const { return m_sentPictures; }
  QSize ReceivedPictureSize() const;
  // Images made for the viewed screen's pictures so far; the rest reused
  // images the viewer had let go.
  std::uint64_t ViewImagesMade() const;
  // Tests: a decoded picture of the viewed screen, as its decoder hands it on.
  void HandOnPicture(const kz::media::FramePtr& frame) { OnPicture(m_recvMediaId, frame); }
  // Benchmarks: each decoded picture of the viewed screen (decoding thread).
  void SetPictureObserver(std::function<void(const kz::media::FramePtr&)> observer) {
    m_pictureObserver = std::move(observer);
  }

 private:
  struct View;
  void NetLoop(std::string server, WORD port, WORD mediaId);
  void SendLoop();
  void OnPicture(WORD mediaId, const kz::media::FramePtr& frame);
  void OnFeedback(WORD fromMediaId, const std::vector<std::uint8_t>& data);
  void Report(int status);
  static void Present(const std::shared_ptr<View>& view);

  kz::media::MediaTransport m_transport;
  IRemoteControlHandler* m_handler = nullptr;
  WORD m_myUserId = 0;
  std::thread m_netThread;
  std::atomic<bool> m_netStop{false};

  // Sending (settings under m_cfgLock; the capture thread reads them each frame).
  std::mutex m_cfgLock;
  int m_mode = kShareModeDesktop;
  int m_frameRate = 5;
  QRect m_monitorRect;  // empty: the whole screen
  std::vector<HWND32> m_windows;
  std::thread m_sendThread;
  std::atomic<bool> m_sendStop{false};
  // The capture thread waits for its next frame here; StopSend wakes it.
  std::mutex m_sendWaitLock;
  std::condition_variable m_sendWake;
  std::atomic<bool> m_sending{false};
  std::atomic<std::uint64_t> m_sentPictures{0};

  // Remote input on my shared screen.
  std::mutex m_ctrlLock;
  bool m_allowInput = false;
  std::set<WORD> m_peers;
  ControlArea m_area;
  std::unique_ptr<XTestInput> m_input;  // transport thread only
  std::atomic<std::uint64_t> m_injected{0};
  std::atomic<std::uint64_t> m_refused{0};

  // Receiving.
  std::atomic<WORD> m_recvMediaId{0};
  std::shared_ptr<View> m_view;
  std::function<void(const kz::media::FramePtr&)> m_pictureObserver;
};

}  // namespace kz::screenshare
