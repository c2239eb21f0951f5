#include "components/media/MediaControlImpl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

#include "components/cs/CsProtocol.h"
#include "components/media/CameraControls.h"
#include "components/media/DeviceRegistry.h"
#include "components/media/EngineHooks.h"
#include "components/media/MeetingLibraries.h"
#include "components/media/PictureCounts.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"

namespace kz::media {

namespace {
std::mutex g_observerLock;
EncodedObserver g_observer;
std::mutex g_decodedLock;
DecodedObserver g_decoded;
std::mutex g_receivedAudioLock;
ReceivedAudioObserver g_receivedAudio;

// Offsets inside ST_MEDIA_SOURCE (624 bytes) that the engine reads or fills.
constexpr int kSourcePathChars = 256;
constexpr int kPlayBlock = 512;
constexpr int kNotifyWndAt = 512;  // hNotifyWnd: window told of the end of the file
constexpr int kNotifyMsgAt = 516;  // uNotifyMsg: the message it is told with (wParam 1)
constexpr int kDurationAt = 520 - kPlayBlock;
constexpr int kPlayAt = 604 - kPlayBlock;
constexpr int kPositionAt = 608 - kPlayBlock;
constexpr int kVolumeAt = 616 - kPlayBlock;

// The record's fields need not be aligned: read and write them byte-wise.
template <typename T>
T LoadAt(const void* base, int at) {
  T value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(base) + at, sizeof value);
  return value;
}
template <typename T>
void StoreAt(void* base, int at, T value) {
  std::memcpy(static_cast<std::uint8_t*>(base) + at, &value, sizeof value);
}
}  // namespace

void SetEncodedObserver(EncodedObserver observer) {
  std::lock_guard lock(g_observerLock);
  g_observer = std::move(observer);
}

void SetDecodedObserver(DecodedObserver observer) {
  std::lock_guard lock(g_decodedLock);
  g_decoded = std::move(observer);
}

void SetReceivedAudioObserver(ReceivedAudioObserver observer) {
  std::lock_guard lock(g_receivedAudioLock);
  g_receivedAudio = std::move(observer);
}

// --- camera control -------------------------------------------------------

VideoLocalControlImpl::~VideoLocalControlImpl() {
  StopCapture();
  StopSource();
}

int VideoLocalControlImpl::StartCapture(int codec, int, int frameRate, int, int normalBitRate, int, int,
                                        int maxBitRate, const QString& devicePath, int width, int height,
                                        int) {
  StopCapture();
  if (codec != 0 || width < 16 || height < 16 || frameRate < 1) return 0;
  auto camera = OpenCameraSource(devicePath);
  if (!camera) {
    LOG_WARN("cannot open camera %s", devicePath.toUtf8().constData());
    return 0;
  }
  {
    std::lock_guard lock(m_encodeLock);
    EncoderSettings s;
    s.width = width;
    s.height = height;
    s.frameRate = frameRate;
    s.bitRateKbps = std::max(16, normalBitRate);
    s.maxBitRateKbps = maxBitRate;
    s.keyInterval = frameRate * 2;
    m_encoderWaiting = false;
    if (CodecLibrariesSettled()) {
      if (!m_encoder.Open(s)) return 0;
    } else {
      // The codec libraries are still being opened (from the login on): the
      // camera starts now and its own thread opens the encoder before the
      // first picture, instead of this (the GUI) thread waiting for the load.
      m_encoder.Close();
      m_waitingSettings = s;
      m_encoderWaiting = true;
      LOG_INFO("camera %s starts before the codec libraries are loaded: its encoder opens on its own thread",
               devicePath.toUtf8().constData());
    }
  }
  std::lock_guard lock(m_lock);
  if (!camera->Start(width, height, frameRate, [this](const FramePtr& f) { OnFrame(f); })) return 0;
  DeviceRegistry::Instance().AddCapture({devicePath, camera.get(), m_removalWnd, m_removalMsg});
  m_camera = std::move(camera);
  return 1;
}

void VideoLocalControlImpl::StopCapture() {
  std::unique_ptr<CameraSource> camera;
  {
    std::lock_guard lock(m_lock);
    camera = std::move(m_camera);
  }
  if (!camera) return;
  DeviceRegistry::Instance().RemoveCapture(camera.get());
  camera->Stop();
}

void VideoLocalControlImpl::OnFrame(const FramePtr& frame) {
  CountCameraPicture();
  {
    std::lock_guard lock(m_encodeLock);
    if (m_encoderWaiting) {
      m_encoderWaiting = false;
      // Logged as a start with a missing library is; the picture is still shown.
      m_encoder.Open(m_waitingSettings);
    }
  }
  if (m_send) {
    std::vector<EncodedPacket> packets;
    const bool key = m_owner->Transport().TakeKeyFrameRequest();
    {
      std::lock_guard lock(m_encodeLock);
      packets = m_encoder.Encode(*frame, key);
    }
    WORD id = m_owner->OwnMediaId();
    for (const auto& p : packets) {
      m_sentBytes += p.data.size();
      m_owner->Transport().SendVideo(p);
      std::lock_guard lock(g_observerLock);
      if (g_observer) g_observer(id, p);
    }
  }
  m_owner->ShowLocalFrame(frame);
}

void VideoLocalControlImpl::ShowPropertyPage(HWND32 parent) {
  QString path;
  {
    std::lock_guard lock(m_lock);
    if (m_camera) path = DeviceRegistry::Instance().CapturePath(m_camera.get());
  }
  // No camera open on this channel, or a synthetic one: the page says there
  // is nothing to adjust.
  OpenPropertyPage(parent, std::shared_ptr<ICameraControls>(OpenCameraControls(path)));
}

int VideoLocalControlImpl::GetInputCount() {
  std::lock_guard lock(m_lock);
  return m_camera ? static_cast<int>(m_camera->Inputs().size()) : 0;
}

int VideoLocalControlImpl::GetInputName(int index, char16_t* buffer, int capacity) {
  if (!buffer || capacity < 1) return 0;
  std::lock_guard lock(m_lock);
  if (!m_camera) return 0;
  QStringList inputs = m_camera->Inputs();
  if (index < 0 || index >= inputs.size()) return 0;
  int n = std::min<int>(inputs[index].size(), capacity - 1);
  std::memcpy(buffer, inputs[index].utf16(), n * sizeof(char16_t));
  buffer[n] = 0;
  return n;
}

void VideoLocalControlImpl::SelectInput(int index) {
  std::lock_guard lock(m_lock);
  if (m_camera) m_camera->SelectInput(index);
}

int VideoLocalControlImpl::GetFormatCount() {
  std::lock_guard lock(m_lock);
  return m_camera ? static_cast<int>(m_camera->Formats().size()) : 0;
}

int VideoLocalControlImpl::GetFormat(int index, int size[2]) {
  if (!size) return -1;
  std::lock_guard lock(m_lock);
  if (!m_camera) return -1;
  auto formats = m_camera->Formats();
  if (index < 0 || index >= static_cast<int>(formats.size())) return -1;
  size[0] = formats[index].first;
  size[1] = formats[index].second;
  return 0;
}

void VideoLocalControlImpl::SetNetMode(int mode, int a, int b) {
  std::lock_guard lock(m_lock);
  m_netMode[0] = mode;
  m_netMode[1] = a;
  m_netMode[2] = b;
}

bool VideoLocalControlImpl::IsUnplugged() {
  std::lock_guard lock(m_lock);
  return m_camera && m_camera->IsUnplugged();
}

void VideoLocalControlImpl::SetRemovalNotify(HWND32 hwnd, UINT msg) {
  std::lock_guard lock(m_lock);
  m_removalWnd = hwnd;
  m_removalMsg = msg;
  if (m_camera) DeviceRegistry::Instance().UpdateCaptureNotify(m_camera.get(), hwnd, msg);
}

int VideoLocalControlImpl::StartSourceEncode(int, int codec, int, int frameRate, int, int normalBitRate, int,
                                             int, int maxBitRate, int width, int height, void* source) {
  if (!source || codec != 0 || width < 16 || height < 16) return 0;
  const auto* path = static_cast<const char16_t*>(source);
  int len = 0;
  while (len < kSourcePathChars && path[len]) ++len;
  if (len == kSourcePathChars) return 0;  // unterminated path
  QString file = QString::fromUtf16(path, len);
  EncoderSettings s;
  s.width = width;
  s.height = height;
  s.frameRate = std::max(1, frameRate);
  s.bitRateKbps = std::max(16, normalBitRate);
  s.maxBitRateKbps = maxBitRate;
  s.keyInterval = s.frameRate * 2;
  {
    std::lock_guard lock(m_lock);
    if (m_file && m_filePath == file) {
      // Same file again: only the bit rate changes.
      std::lock_guard elock(m_encodeLock);
      m_encoderWaiting = false;
      return m_encoder.Open(s) ? 1 : 0;
    }
  }
  // Another file replaces the one running: two sources must never feed the channel.
  StopSource();
  auto src = MediaFileSource::Open(file);
  if (!src) return 0;
  {
    std::lock_guard elock(m_encodeLock);
    m_encoderWaiting = false;
    if (!m_encoder.Open(s)) return 0;
  }
  StoreAt<double>(source, kPlayBlock + kDurationAt, src->Duration());
  const auto notifyWnd = LoadAt<HWND32>(source, kNotifyWndAt);
  const auto notifyMsg = LoadAt<UINT>(source, kNotifyMsgAt);
  auto onEnd = [notifyWnd, notifyMsg] {
    if (notifyWnd && notifyMsg) kz::PostMessage(notifyWnd, notifyMsg, 1, 0);
  };
  auto onFrame = [this](const FramePtr& f) { OnFrame(f); };
  src->Start(width, height, onFrame, onEnd);
  std::lock_guard lock(m_lock);
  m_file = std::move(src);
  m_filePath = file;
  return 1;
}

int VideoLocalControlImpl::PlayControl(void* block, int command) {
  if (!block) return 0;
  std::lock_guard lock(m_lock);
  if (!m_file) return 0;
  switch (command) {
    case MEDIA_PLAY_APPLY:
      m_file->SetPlaying(LoadAt<int>(block, kPlayAt) != 0);
      return 1;
    case MEDIA_PLAY_SEEK:
      m_file->Seek(LoadAt<double>(block, kPositionAt));
      return 1;
    case MEDIA_PLAY_QUERY:
      StoreAt<double>(block, kPositionAt, m_file->Position());
      StoreAt<double>(block, kDurationAt, m_file->Duration());
      return 1;
    case MEDIA_PLAY_VOLUME:
      m_file->SetVolume(LoadAt<int>(block, kVolumeAt));
      return 1;
    default:
      return 0;
  }
}

void VideoLocalControlImpl::StopSource() {
  std::unique_ptr<MediaFileSource> file;
  {
    std::lock_guard lock(m_lock);
    file = std::move(m_file);
    m_filePath.clear();
  }
  if (file) file->Stop();
}

// --- media object ----------------------------------------------------------

MediaControlImpl::MediaControlImpl(int kind) {
  if (kind == MEDIA_KIND_AUDIO_VIDEO) {
    m_audio = std::make_unique<AudioControlImpl>();
    m_audio->SetSender([this](const std::uint8_t* data, std::size_t size, std::uint32_t ts, bool voice,
                              int level) { m_transport.SendAudio(data, size, ts, voice, level); });
  }
}

MediaControlImpl::~MediaControlImpl() {
  Shutdown();
}

void MediaControlImpl::Shutdown() {
  // Callbacks first: nothing may reach the handler once the caller releases it.
  SetMediaHandler(nullptr);
  Disconnect();
  m_video.StopCapture();
  m_video.StopSource();
  if (m_audio) {
    m_audio->SetRecordSink(nullptr);
    m_audio->CloseCapture();
    m_audio->ClosePlayer();
    m_audio->SetSender(nullptr);
  }
  std::lock_guard lock(m_renderLock);
  m_renderers.clear();
  m_preview.reset();
}

template <class F>
void MediaControlImpl::Notify(F&& call) {
  std::lock_guard lock(m_handlerLock);
  if (m_handler) call(m_handler);
}

void MediaControlImpl::SetMediaHandler(IMediaHandler* handler) {
  // Waits for a callback in progress, so a handler being replaced is not used after this.
  std::lock_guard lock(m_handlerLock);
  m_handler = handler;
}

IVideoRender* MediaControlImpl::GetVideoRender(WORD mediaId) {
  std::lock_guard lock(m_renderLock);
  auto it = m_renderers.find(mediaId);
  return it == m_renderers.end() ? nullptr : it->second.get();
}

int MediaControlImpl::Connect(WORD mediaId, const char* server, WORD port, int serverValue, int roomId) {
  Disconnect();
  if (!server || mediaId == 0) return 0;
  // The address field holds a dotted IPv4 text; anything longer is cut, never overrun.
  size_t len = strnlen(server, sizeof m_server - 1);
  std::memcpy(m_server, server, len);
  m_server[len] = 0;
  m_ownId = mediaId;
  // The synthetic microphone is its participant's voice, and a voice does not
  // change when the connection does: the pitch comes from the first id and
  // stays when a return brings another. A new pitch was a new steady sound to
  // the noise suppressor, which let it through, 16-19 dB louder than the
  // tone it had learned, until it learned the new one.
  if (m_audio && !m_pitchChosen.exchange(true))
    m_audio->SetSyntheticFrequency(AudioControlImpl::SyntheticFrequencyFor(mediaId));
  std::lock_guard lock(m_connLock);
  m_connStop = false;
  // Kept for the media login of the transport.
  m_serverValue = serverValue;
  m_roomId = roomId;
  m_port = port;
  m_connThread = std::thread(&MediaControlImpl::ConnectLoop, this, std::string(m_server), port, mediaId);
  return 1;
}

void MediaControlImpl::ConnectLoop(std::string server, WORD port, WORD mediaId) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  int fd = -1;
  bool ok = port != 0 && inet_pton(AF_INET, server.c_str(), &addr.sin_addr) == 1;
  if (ok) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ok = ok && fd >= 0;
  if (ok) {
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r < 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      // Five seconds, in short steps so that a disconnect ends the wait.
      for (int i = 0; i < 50 && (r = poll(&p, 1, 100)) == 0;) {
        std::lock_guard lock(m_connLock);
        if (m_connStop) break;
        ++i;
      }
      int err = 0;
      socklen_t errLen = sizeof err;
      ok = r > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    } else {
      ok = r == 0;
    }
  }
  if (ok) ok = Handshake(fd);
  {
    std::lock_guard lock(m_connLock);
    if (m_connStop) ok = false;
    if (ok) m_socket = fd;
  }
  if (!ok && fd >= 0) ::close(fd);
  LOG_INFO("media channel %u connect to %s:%u %s", mediaId, server.c_str(), port, ok ? "ok" : "failed");
  Notify([ok](IMediaHandler* h) { h->OnMediaServerConnected(ok ? 1 : 0); });
  if (ok) Notify([](IMediaHandler* h) { h->OnStreamServerConnected(1); });
  if (!ok) return;
  // The same thread then serves the streams until a disconnect.
  int roomId;
  {
    std::lock_guard lock(m_connLock);
    roomId = m_roomId;
  }
  m_transport.Run(fd, server, mediaId, static_cast<DWORD>(roomId), [this] {
    std::lock_guard lock(m_connLock);
    return m_connStop;
  });
}

// The media address answers the service's framed protocol: a ping and its
// answer prove that the server is there before the relay is joined.
bool MediaControlImpl::Handshake(int fd) {
  std::vector<BYTE> ping = kzproto::CFrameWriter(kzproto::C_DS_PING).Finish();
  if (::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ping.size())) return false;
  BYTE answer[kzproto::FRAME_HEAD + 2];
  size_t got = 0;
  for (int waited = 0; got < sizeof answer && waited < 50;) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    {
      std::lock_guard lock(m_connLock);
      if (m_connStop) return false;
    }
    if (r == 0) {
      ++waited;
      continue;
    }
    ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  if (got < sizeof answer) return false;
  kzproto::CFrameReader head(answer, sizeof answer);
  DWORD length = head.U32();
  WORD type = head.U16();
  return length == 2 && type == kzproto::S_DS_PONG;
}

void MediaControlImpl::SetUseTCP(bool on) {
  // The relay is on the same machine as the service: UDP always gets through.
  if (on && !m_useTcp.exchange(true)) LOG_INFO("media over TCP asked for; the UDP relay is used");
  if (!on) m_useTcp = false;
}

void MediaControlImpl::Disconnect() {
  std::thread thread;
  {
    std::lock_guard lock(m_connLock);
    m_connStop = true;
    thread = std::move(m_connThread);
  }
  m_transport.Wake();
  if (thread.joinable()) thread.join();
  {
    std::lock_guard lock(m_connLock);
    if (m_socket >= 0) ::close(std::exchange(m_socket, -1));
  }
  // The own media id stays: the local picture keeps showing after a logout.
  // The voices asked for do not: a service that comes back numbers everybody
  // afresh, and an old id asked again at the next join would be somebody
  // else's voice, maybe one of a private group. The meeting asks anew for
  // whom it hears once the participants are known again.
  std::vector<WORD> voices;
  {
    std::lock_guard lock(m_renderLock);
    for (const auto& [id, on] : m_audioRecv) voices.push_back(id);
  }
  for (WORD id : voices) StopRecvAudio(id);
}

int MediaControlImpl::RecvAudio(WORD mediaId, const void*) {
  if (mediaId == 0) return 0;
  {
    std::lock_guard lock(m_renderLock);
    m_audioRecv[mediaId] = 1;
  }
  UpdateWanted(mediaId);
  return 1;
}

int MediaControlImpl::StopRecvAudio(WORD mediaId) {
  int had;
  {
    std::lock_guard lock(m_renderLock);
    had = m_audioRecv.erase(mediaId) ? 1 : 0;
  }
  UpdateWanted(mediaId);
  if (m_audio) m_audio->StopReceiving(mediaId);
  return had;
}

int MediaControlImpl::RecvVideo(WORD mediaId, int, IMediaHandler*, HWND32 hwnd, UINT msgBase) {
  if (mediaId == 0 || hwnd == 0) return 0;
  {
    std::lock_guard lock(m_renderLock);
    auto& r = m_renderers[mediaId];
    if (r)
      r->Retarget(hwnd, msgBase);
    else
      r = std::make_unique<VideoRenderer>(mediaId, hwnd, msgBase);
    m_videoOn.try_emplace(mediaId, true);
  }
  UpdateWanted(mediaId);
  return 1;
}

int MediaControlImpl::StopRecvVideo(WORD mediaId) {
  std::unique_ptr<VideoRenderer> gone;
  {
    std::lock_guard lock(m_renderLock);
    auto it = m_renderers.find(mediaId);
    if (it == m_renderers.end()) return 0;
    gone = std::move(it->second);
    m_renderers.erase(it);
    m_videoOn.erase(mediaId);
  }
  // Not under the render lock: stopping the stream waits for its decoder,
  // which may be handing a picture to the renderers.
  UpdateWanted(mediaId);
  return 1;
}

void MediaControlImpl::SetVideoState(WORD mediaId, bool on) {
  {
    std::lock_guard lock(m_renderLock);
    auto it = m_renderers.find(mediaId);
    if (it == m_renderers.end()) return;
    it->second->SetPaused(!on);
    m_videoOn[mediaId] = on;
  }
  // A paused video is not fetched; on resume it starts again at a key frame.
  UpdateWanted(mediaId);
}

void MediaControlImpl::UpdateWanted(WORD mediaId) {
  if (mediaId == m_ownId) return;  // my own picture is shown from the camera
  BYTE kinds = 0;
  {
    std::lock_guard lock(m_renderLock);
    if (m_audioRecv.count(mediaId)) kinds |= kKindAudio;
    auto on = m_videoOn.find(mediaId);
    if (m_renderers.count(mediaId) && on != m_videoOn.end() && on->second) kinds |= kKindVideo;
  }
  m_transport.SetWanted(mediaId, kinds);
}

void MediaControlImpl::ShowRemoteFrame(WORD mediaId, const FramePtr& frame) {
  {
    std::lock_guard lock(g_decodedLock);
    if (g_decoded) g_decoded(mediaId, frame);
  }
  std::lock_guard lock(m_renderLock);
  auto it = m_renderers.find(mediaId);
  if (it != m_renderers.end()) it->second->PushFrame(frame);
}

void MediaControlImpl::HearRemote(WORD mediaId, const RtpView& packet) {
  {
    std::lock_guard lock(g_receivedAudioLock);
    if (g_receivedAudio) g_receivedAudio(mediaId, packet.header);
  }
  if (m_audio)
    m_audio->OnReceived(mediaId, packet.header.seq, packet.header.timestamp, packet.payload,
                        packet.payloadSize, packet.header.voice);
}

void MediaControlImpl::ShowLocalFrame(const FramePtr& frame) {
  WORD id = m_ownId;
  if (id == 0) return;
  std::lock_guard lock(m_renderLock);
  auto it = m_renderers.find(id);
  // Left for the renderer's own thread: this is the camera's thread, which
  // encodes, and the window may paint fewer pictures than the camera makes.
  if (it != m_renderers.end()) it->second->ShowLatest(frame);
  if (m_preview) m_preview->ShowLatest(frame);
}

IVideoRender* MediaControlImpl::PreviewVideo(HWND32 hwnd, UINT msgBase) {
  std::unique_ptr<VideoRenderer> gone;
  std::lock_guard lock(m_renderLock);
  if (hwnd == 0) {
    gone = std::move(m_preview);
  } else if (m_preview) {
    m_preview->Retarget(hwnd, msgBase);
  } else {
    m_preview = std::make_unique<VideoRenderer>(m_ownId, hwnd, msgBase);
  }
  return m_preview.get();
}

void MediaControlImpl::SetRecordHandler(bool on, IRecordHandler* handler) {
  if (m_audio) m_audio->SetRecordSink(on ? handler : nullptr);
}

void MediaControlImpl::EnableAudioSend(bool on) {
  if (m_audio) m_audio->EnableSend(on);
}

void MediaControlImpl::SetServerAddr(const char* server) {
  if (!server) return;
  char text[sizeof m_server] = {};
  std::memcpy(text, server, strnlen(server, sizeof text - 1));
  WORD port;
  int value, room;
  bool moving;
  {
    std::lock_guard lock(m_connLock);
    moving = m_connThread.joinable() && !m_connStop && std::strcmp(text, m_server) != 0;
    std::memcpy(m_server, text, sizeof m_server);
    port = m_port;
    value = m_serverValue;
    room = m_roomId;
  }
  // In a meeting the streams move to the new address; the receives asked for
  // are asked again there.
  if (moving && m_ownId) Connect(m_ownId, text, port, value, room);
}

void MediaControlImpl::GetStatistics(void* buffer, int capacity, int* bytes) {
  if (!bytes) return;
  *bytes = 0;
  if (!buffer || capacity < static_cast<int>(sizeof(ST_NET_SAMPLE))) return;
  // One sample per stream: my sending channel first, then every received media id.
  std::vector<ST_NET_SAMPLE> samples;
  bool connected;
  {
    std::lock_guard lock(m_connLock);
    connected = m_socket >= 0;
  }
  auto quality = m_transport.Samples();
  const WORD own = m_ownId;
  if (own && connected) {
    auto q = quality.find(own);
    samples.push_back({own, q == quality.end() ? 1000u : q->second});
  }
  std::set<WORD> ids;
  for (const auto& [id, q] : quality) ids.insert(id);
  {
    std::lock_guard lock(m_renderLock);
    for (const auto& [id, r] : m_renderers) ids.insert(id);
    for (const auto& [id, on] : m_audioRecv) ids.insert(id);
  }
  for (WORD id : ids) {
    if (id == own) continue;
    auto q = quality.find(id);
    samples.push_back({id, q == quality.end() ? 1000u : q->second});
  }
  int fit = std::min<int>(samples.size(), capacity / static_cast<int>(sizeof(ST_NET_SAMPLE)));
  std::memcpy(buffer, samples.data(), fit * sizeof(ST_NET_SAMPLE));
  *bytes = fit * static_cast<int>(sizeof(ST_NET_SAMPLE));
}

void MediaControlImpl::GetStatTotals(UINT64* sentVideo, UINT64* recvVideo, UINT64* sentAudio,
                                     UINT64* recvAudio, bool reset) {
  // Sent bytes as encoded (they count even before the relay is joined);
  // received bytes as they arrived.
  std::uint64_t video = m_video.TakeSentBytes(reset);
  std::uint64_t audio = m_audio ? m_audio->TakeSentBytes(reset) : 0;
  auto t = m_transport.TakeTotals(reset);
  if (sentVideo) *sentVideo += video;
  if (sentAudio) *sentAudio += audio;
  if (recvVideo) *recvVideo += t.recvVideo;
  if (recvAudio) *recvAudio += t.recvAudio;
}

}  // namespace kz::media
