// The engine's media object: one channel's connection to the media server,
// its camera (capture, encoding) and the renderers of the media ids it shows.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "components/media/AudioControlImpl.h"
#include "components/media/CameraSource.h"
#include "components/media/H264Encoder.h"
#include "components/media/MediaControl.h"
#include "components/media/MediaFileSource.h"
#include "components/media/MediaTransport.h"
#include "components/media/VideoRenderer.h"

namespace kz::media {

class MediaControlImpl;

class VideoLocalControlImpl final : public IVideoLocalControl {
 public:
  explicit VideoLocalControlImpl(MediaControlImpl* owner) : m_owner(owner) {}
  ~VideoLocalControlImpl();

  int StartCapture(int codec, int encodeMode, int frameRate, int normalValue, int normalBitRate, int bigValue,
                   int bigBitRate, int maxBitRate, const QString& devicePath, int width, int height,
                   int reserved) override;
  void SetControlState(BYTE value) override { m_controlState = value; }
  void ShowPropertyPage(HWND32 parent) override;
  int GetInputCount() override;
  int GetInputName(int index, char16_t* buffer, int capacity) override;
  void SelectInput(int index) override;
  int GetFormatCount() override;
  int GetFormat(int index, int size[2]) override;
  void SetNetMode(int mode, int a, int b) override;
  void StopCapture() override;
  int StartSourceEncode(int channel, int codec, int encodeMode, int frameRate, int normalValue,
                        int normalBitRate, int bigValue, int bigBitRate, int maxBitRate, int width,
                        int height, void* source) override;
  int PlayControl(void* block, int command) override;
  void StopSource() override;
  void EnableSend(bool on) override { m_send = on; }
  bool IsUnplugged() override;
  void SetRemovalNotify(HWND32 hwnd, UINT msg) override;

  bool IsSending() const { return m_send; }
  BYTE ControlState() const { return m_controlState; }
  std::uint64_t TakeSentBytes(bool reset) { return reset ? m_sentBytes.exchange(0) : m_sentBytes.load(); }
  // Capture or file thread: encode (while sending) and show locally.
  void OnFrame(const FramePtr& frame);

 private:
  MediaControlImpl* m_owner;
  std::mutex m_lock;  // camera, encoder and file source
  std::unique_ptr<CameraSource> m_camera;
  std::unique_ptr<MediaFileSource> m_file;
  QString m_filePath;  // the file m_file plays
  std::mutex m_encodeLock;
  H264Encoder m_encoder;
  // The camera started while the codec libraries were still loading: the
  // encoder opens with these settings at the first picture (m_encodeLock).
  bool m_encoderWaiting = false;
  EncoderSettings m_waitingSettings;
  std::atomic<bool> m_send{true};
  std::atomic<BYTE> m_controlState{0};
  std::atomic<std::uint64_t> m_sentBytes{0};
  HWND32 m_removalWnd = 0;
  UINT m_removalMsg = 0;
  int m_netMode[3] = {0, 0, 0};
};

class MediaControlImpl final : public IMediaControl {
 public:
  explicit MediaControlImpl(int kind);
  ~MediaControlImpl() override;

  void SetMediaHandler(IMediaHandler* handler) override;
  IAudioControl* GetAudioControl() override { return m_audio.get(); }
  IVideoLocalControl* GetVideoLocalControl() override { return &m_video; }
  IVideoRender* GetVideoRender(WORD mediaId) override;
  IVideoRender* PreviewVideo(HWND32 hwnd, UINT msgBase) override;
  int Connect(WORD mediaId, const char* server, WORD port, int serverValue, int roomId) override;
  void Disconnect() override;
  void SetUseTCP(bool on) override;
  int RecvAudio(WORD mediaId, const void* streamInfo) override;
  int StopRecvAudio(WORD mediaId) override;
  int RecvVideo(WORD mediaId, int recvParam, IMediaHandler* handler, HWND32 hwnd, UINT msgBase) override;
  int StopRecvVideo(WORD mediaId) override;
  void SetVideoState(WORD mediaId, bool on) override;
  void SetRecordHandler(bool on, IRecordHandler* handler) override;
  void EnableAudioSend(bool on) override;
  void SetServerAddr(const char* server) override;
  void GetStatistics(void* buffer, int capacity, int* bytes) override;
  void GetStatTotals(UINT64* sentVideo, UINT64* recvVideo, UINT64* sentAudio, UINT64* recvAudio,
                     bool reset) override;

  WORD OwnMediaId() const { return m_ownId; }
  MediaTransport& Transport() { return m_transport; }
  // Frames of this channel's camera or file for the renderers of my own id.
  void ShowLocalFrame(const FramePtr& frame);
  // Stops every callback; the destructor and DestroyMediaControl call it.
  void Shutdown();

 private:
  template <class F>
  void Notify(F&& call);
  void ConnectLoop(std::string server, WORD port, WORD mediaId);
  bool Handshake(int fd);
  // Decoding thread: a picture of a received stream for its renderer.
  void ShowRemoteFrame(WORD mediaId, const FramePtr& frame);
  // Transport thread: an audio packet of another participant.
  void HearRemote(WORD mediaId, const RtpView& packet);
  // What the relay should send me of mediaId, from the receives asked for.
  void UpdateWanted(WORD mediaId);

  std::unique_ptr<AudioControlImpl> m_audio;
  VideoLocalControlImpl m_video{this};
  std::recursive_mutex m_handlerLock;  // held while a callback runs
  IMediaHandler* m_handler = nullptr;
  std::mutex m_renderLock;
  std::map<WORD, std::unique_ptr<VideoRenderer>> m_renderers;
  std::unique_ptr<VideoRenderer> m_preview;  // PreviewVideo's, fed like the own id's renderer
  std::map<WORD, int> m_audioRecv;
  std::atomic<WORD> m_ownId{0};
  std::atomic<bool> m_pitchChosen{false};  // the synthetic microphone's, at the first Connect
  std::atomic<bool> m_useTcp{false};
  char m_server[16] = {};
  std::mutex m_connLock;
  std::condition_variable m_connWake;
  bool m_connStop = false;
  int m_socket = -1;
  int m_serverValue = 0;
  int m_roomId = 0;
  WORD m_port = 0;
  std::thread m_connThread;
  std::map<WORD, bool> m_videoOn;  // received ids paused (false) or shown; under m_renderLock
  MediaTransport m_transport{
      MediaTransport::Sinks{[this](WORD id, const FramePtr& f) { ShowRemoteFrame(id, f); },
                            [this](WORD id, const RtpView& p) { HearRemote(id, p); }, nullptr}};
};

}  // namespace kz::media
