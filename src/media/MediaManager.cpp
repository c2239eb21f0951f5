/*
 * Connects the media engine to the conference client: it creates one media object per channel,
 * matches cameras to channels, and applies, loads and saves audio and video settings. CreateMedia
 * must run before StartCapture, because capturing works through the control pointers it stores.
 * StartCapture then loads the settings, opens audio, fills m_mapCapture with a camera per channel
 * and starts each one. m_mapCapture, m_byVideoMask and m_nCaptureCount hold the result, which goes
 * to the site through SetMyMediaState. Unplugging and replugging move cameras between m_mapCapture
 * and m_mapRemoved. Teardown runs in the order disconnect, stop capture, release, since the first
 * two still use the objects.
 */
#include "media/MediaManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/StringConvert.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace profile = kz::profile;

XMediaManager* g_pMediaManager = nullptr;

namespace {

// The position in this table is the Size value kept in the configuration and exchanged in
// ST_VIDEO_CONFIG, so reordering or inserting entries changes the meaning of stored settings. Size
// 1 is 176x144 and size 8 is 640x480. The bound 24 is repeated in GetResolution, and 23 in
// ReadVideoConfig and InternalApplyParam.
constexpr int kResolutions[24][2] = {
    {160, 120}, {176, 144}, {320, 176},  {320, 240},  {352, 288},  {432, 240},  {544, 288},  {640, 360},
    {640, 480}, {704, 576}, {720, 480},  {720, 576},  {752, 416},  {800, 448},  {800, 600},  {864, 480},
    {960, 544}, {960, 720}, {1024, 576}, {1024, 768}, {1184, 656}, {1280, 720}, {1280, 960}, {1920, 1080}};

// Subcommand codes of the device exchange.
constexpr WORD kDevParamAnswer = 0x104;

// Both ends are included. The cast to int lets byte, word and signed fields be compared with int
// bounds without signed/unsigned conversions.
template <typename T>
bool InRange(T v, int lo, int hi) {
  return static_cast<int>(v) >= lo && static_cast<int>(v) <= hi;
}

}  // namespace

// The site must outlive this object: the destructor still calls it through ReleaseCameraCtrl when
// a camera control exists.
XMediaManager::XMediaManager(IMediaManagerSite* site) : m_site(site) {
  LoadConfig();
}

// ReleaseMedia clears the channel, video and audio control pointers, so disconnecting and stopping
// capture have to come first or they would find nothing to stop.
XMediaManager::~XMediaManager() {
  DisconnectMediaServer();
  StopCapture();
  ReleaseMedia();
  ReleaseCameraCtrl();
  m_mapCapture.clear();
  m_mapRemoved.clear();
}

QString XMediaManager::VideoIni() const {
  return g_ConfigManger.GetConfigVideoIniPath();
}
QString XMediaManager::ClientIni() const {
  return g_ConfigManger.GetClientIniPath();
}

// --- channels ------------------------------------------------------------------

IMediaControl* XMediaManager::CreateChannel(int channel, IMediaHandler* handler) {
  IMediaControl* media = ::CreateMediaControl(channel == 0 ? MEDIA_KIND_AUDIO_VIDEO : MEDIA_KIND_VIDEO);
  if (!media) return nullptr;
  media->SetMediaHandler(handler);
  m_pMedia[channel] = media;
  m_pVideoCtrl[channel] = media->GetVideoLocalControl();
  return media;
}

// Channel 0 is created even with no camera, since it provides the audio control, and its failure
// is the one that fails the call. Channel 7 is also created whatever the camera count. With 3
// cameras and byMaxCameras 8, the channels made are 0, 1, 2 and 7. Existing channels are kept, so
// a repeated call fills in missing ones.
int XMediaManager::CreateMedia(IMediaHandler* handler) {
  int n = std::min<int>(::GetCameraCount(), g_AppInfo.byMaxCameras);
  if (g_bVideoCapMode) n = std::min(n, 1);
  if (!m_pMedia[0] && !CreateChannel(0, handler)) return 0;
  for (int ch = 1; ch < n && ch <= 6; ++ch)
    if (!m_pMedia[ch]) CreateChannel(ch, handler);
  if (!m_pMedia[7]) CreateChannel(7, handler);
  m_pAudioCtrl = m_pMedia[0]->GetAudioControl();
  if (g_AppInfo.bUseTCP) {
    SetUseTCP(g_AppInfo.bUseTCP);
    m_MediaParam.UseTCP = g_AppInfo.bUseTCP;
  }
  return 1;
}

// Each channel joins under base + channel, and GetMediaObject later recovers the channel from the
// low three bits of the id. Server, port and server value are kept so that CaptureInsertedDevices
// can connect a channel created in the middle of a meeting.
int XMediaManager::ConnectMediaServer(WORD base, const char* server, WORD port, int serverValue, int roomId) {
  if (!server) return 0;
  m_wBaseMediaID = base;
  // One byte is held back for the terminator, so a longer address is cut in the stored copy, while
  // the channels below receive the full string.
  size_t len = strnlen(server, sizeof m_szMediaServer - 1);
  std::memcpy(m_szMediaServer, server, len);
  m_szMediaServer[len] = 0;
  m_wMediaPort = port;
  m_nServerValue = serverValue;
  for (int ch = 0; ch < kMediaChannels; ++ch) {
    if (!m_pMedia[ch]) continue;
    m_pMedia[ch]->Connect(static_cast<WORD>(base + ch), server, port, serverValue, roomId);
    m_pMedia[ch]->SetUseTCP(g_AppInfo.bUseTCP != 0);
  }
  return 1;
}

// A zero base id marks that no meeting is joined; SetRemoteParam and CaptureInsertedDevices test
// it. Sending is switched back on for each control, so an earlier EnableVideo(channel, 0) does not
// carry over into the next connection.
void XMediaManager::DisconnectMediaServer() {
  m_wBaseMediaID = 0;
  for (int ch = 0; ch < kMediaChannels; ++ch) {
    if (m_pMedia[ch]) m_pMedia[ch]->Disconnect();
    if (m_pVideoCtrl[ch]) m_pVideoCtrl[ch]->EnableSend(true);
  }
}

// The video and audio controls were obtained from the channel object, so their pointers are
// dropped together with it. Channel 0 is the source of m_pAudioCtrl. Channels already released are
// skipped, which makes a second call harmless.
void XMediaManager::ReleaseMedia() {
  for (int ch = 0; ch < kMediaChannels; ++ch) {
    if (!m_pMedia[ch]) continue;
    // Destroying stops the object's callbacks before it goes.
    ::DestroyMediaControl(m_pMedia[ch]);
    m_pMedia[ch] = nullptr;
    m_pVideoCtrl[ch] = nullptr;
    if (ch == 0) m_pAudioCtrl = nullptr;
  }
}

// Returns the manager to its starting state so that CreateMedia can be called again. LoadConfig
// has to come last: it refills the m_MediaParam zeroed here, and reads the level names for
// m_nLevelProfile, which has just been set back to 1.
void XMediaManager::DestroyMedia() {
  LOG_DEBUG("DestroyMedia 1");
  DisconnectMediaServer();
  LOG_DEBUG("DestroyMedia 2");
  StopCapture();
  LOG_DEBUG("DestroyMedia 3");
  ReleaseMedia();
  ReleaseCameraCtrl();
  std::memset(m_InputNames, 0, sizeof m_InputNames);
  std::memset(m_Formats, 0, sizeof m_Formats);
  std::memset(&m_DeviceInfo, 0, sizeof m_DeviceInfo);
  std::memset(&m_MediaParam, 0, sizeof m_MediaParam);
  std::fill(std::begin(m_pMedia), std::end(m_pMedia), nullptr);
  std::fill(std::begin(m_pVideoCtrl), std::end(m_pVideoCtrl), nullptr);
  m_mapCapture.clear();
  m_byFECLevel = 3;
  m_pAudioCtrl = nullptr;
  m_bAudioOpen = 0;
  m_byVideoMask = 0;
  m_nCaptureCount = 0;
  m_nAudioInCount = 0;
  m_nLevelProfile = 1;
  LOG_DEBUG("DestroyMedia 4");
  LoadConfig();
}

// For one of my own media ids the low three bits are the channel: an id of 1027 (1024 + 3) selects
// channel 3. This relies on the ids starting at a multiple of eight. Ids of other users are
// handled by channel 0. The result can be null, so callers test it.
IMediaControl* XMediaManager::GetMediaObject(WORD mediaId) {
  if (m_site && m_site->IsMyMediaID(mediaId)) return m_pMedia[mediaId & 7];
  return m_pMedia[0];
}

IVideoLocalControl* XMediaManager::GetVideoControl(int channel) {
  return channel >= 0 && channel < kMediaChannels ? m_pVideoCtrl[channel] : nullptr;
}

IVideoRender* XMediaManager::GetRemoteVideo(WORD mediaId) {
  IMediaControl* media = GetMediaObject(mediaId);
  return media ? media->GetVideoRender(mediaId) : nullptr;
}

int XMediaManager::RecvMedia(WORD mediaId, const void* recvInfo) {
  IMediaControl* media = GetMediaObject(mediaId);
  return media ? media->RecvAudio(mediaId, recvInfo) : 0;
}

int XMediaManager::StopRecvMedia(WORD mediaId) {
  IMediaControl* media = GetMediaObject(mediaId);
  return media ? media->StopRecvAudio(mediaId) : 0;
}

void XMediaManager::EnableAudioSend(int on) {
  if (m_pMedia[0]) m_pMedia[0]->EnableAudioSend(on != 0);
}

// In capture mode every channel number acts on channel 0, and bit 0 of the mask is the one
// changed. The test video is still closed under the channel the caller asked for. The mask follows
// the send switch here; the camera itself goes on capturing.
void XMediaManager::EnableVideo(int channel, int on) {
  if (channel < 0 || channel >= kMediaChannels) return;
  int ch = g_bVideoCapMode ? 0 : channel;
  if (!m_pVideoCtrl[ch]) return;
  if (!on && m_site) m_site->CloseTestVideoOf(static_cast<WORD>(m_site->GetMyUserID() + channel));
  m_pVideoCtrl[ch]->EnableSend(on != 0);
  if (on)
    m_byVideoMask |= static_cast<BYTE>(1u << ch);
  else
    m_byVideoMask &= static_cast<BYTE>(~(1u << ch));
}

void XMediaManager::SetRecordHandler(bool on, IRecordHandler* handler) {
  for (auto* media : m_pMedia)
    if (media) media->SetRecordHandler(on, handler);
}

void XMediaManager::SetUseTCP(BYTE on) {
  for (auto* media : m_pMedia)
    if (media) media->SetUseTCP(on != 0);
}

// The stored copy is replaced too, because channels created later connect with m_szMediaServer.
void XMediaManager::SetServerAddr(const char* server) {
  if (!server) return;
  for (auto* media : m_pMedia)
    if (media) media->SetServerAddr(server);
  size_t len = strnlen(server, sizeof m_szMediaServer - 1);
  std::memcpy(m_szMediaServer, server, len);
  m_szMediaServer[len] = 0;
}

void XMediaManager::GetStatistics(void* buffer, int capacity, int* bytes) {
  if (m_pMedia[0]) m_pMedia[0]->GetStatistics(buffer, capacity, bytes);
}

void XMediaManager::SendDeviceState() {
  if (m_site) m_site->SetMyMediaState(m_byVideoMask, m_bAudioOpen, m_nCaptureCount, 0, m_nAudioInCount, 0);
}

kz::views::MediaDeviceState XMediaManager::GetDeviceState() {
  return {m_byVideoMask, m_bAudioOpen, static_cast<BYTE>(m_nCaptureCount),
          static_cast<BYTE>(m_nAudioInCount)};
}

// --- configuration -------------------------------------------------------------------

void XMediaManager::GetResolution(int index, int* width, int* height) {
  // An index outside the table yields 320x240, so callers get usable dimensions without checking.
  // Either output pointer may be null.
  int w = 320, h = 240;
  if (index >= 0 && index < 24) {
    w = kResolutions[index][0];
    h = kResolutions[index][1];
  }
  if (width) *width = w;
  if (height) *height = h;
}

// Widths outside the three bands, such as 544, 960 or 1920, keep the profile chosen before, so the
// result can depend on the previous call. The profile picks the "VideoLevel-profile-level" section
// for ApplyVideoLevel and, in LoadConfig, for the level names.
void XMediaManager::SelectLevelProfile(int width) {
  if (width <= 352)
    m_nLevelProfile = 1;
  else if (width >= 640 && width <= 800)
    m_nLevelProfile = 2;
  else if (width >= 1024 && width <= 1280)
    m_nLevelProfile = 3;
}

// The entry holds four numbers: quality big, quality normal, bit rate big, bit rate normal. The
// default "85,75,300,100" gives byBigValue 85, byNormalValue 75, bitRateBig 300 and bitRateNormal
// 100. One trailing comma is accepted. With fewer than four parts, or a codec other than 0, vc is
// left as it was. Text that is not a number becomes 0.
void XMediaManager::ApplyVideoLevel(int level, int codec, ST_VIDEO_CONFIG* vc, int profile) {
  if (!vc || codec != 0) return;
  QString text = profile::ReadString(VideoIni(), QString("VideoLevel-%1-%2").arg(profile).arg(level), "H264",
                                     "85,75,300,100", 51);
  if (text.isEmpty()) return;
  QStringList parts = text.split(',');
  if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
  if (parts.size() < 4) return;
  vc->byBigValue = static_cast<BYTE>(parts[0].trimmed().toInt());
  vc->byNormalValue = static_cast<BYTE>(parts[1].trimmed().toInt());
  vc->bitRateBig = static_cast<WORD>(parts[2].trimmed().toInt());
  vc->bitRateNormal = static_cast<WORD>(parts[3].trimmed().toInt());
}

void XMediaManager::ReadVideoConfig(int ch, ST_VIDEO_CONFIG& vc) {
  // One read of the file for the whole section.
  const profile::Snapshot ini(VideoIni());
  // Section names count from 1, so channel 0 reads "VideoConfig-1". SaveConfig builds the name the
  // same way, and the two must stay in step.
  const QString sec = QString("VideoConfig-%1").arg(ch + 1);
  auto rd = [&](const char* key, int def) { return ini.ReadInt(sec, key, def); };
  vc.Input = static_cast<BYTE>(rd("Input", 0));
  // A missing key and a bad value are handled differently: no key gives size 1 (176x144), while a
  // value outside 0..23 gives size 8 (640x480).
  int size = rd("Size", 1);
  vc.Size = static_cast<BYTE>(size > 23 || size < 0 ? 8 : size);
  vc.Codec = static_cast<BYTE>(rd("Codec", 0));
  vc.EncodeMode = static_cast<BYTE>(rd("EncodeMode", ch == 7 ? 0 : 1));
  vc.FrameRate = static_cast<BYTE>(rd("FrameRate", 15));
  vc.KeyInterval = static_cast<BYTE>(rd("KeyInterval", 15));
  vc.LevelSelect = static_cast<BYTE>(rd("LevelSelect", 1));
  // LevelSelect and Codec must be read before this call, and the stream values after it, because
  // the call supplies their defaults. Profile 1 is used here whatever the picture width;
  // InternalApplyParam picks the profile by width instead.
  ApplyVideoLevel(vc.LevelSelect, vc.Codec, &vc, 1);
  // The stream values default to those of the level just applied.
  vc.bitRateNormal = static_cast<WORD>(rd("bitRateNormal", vc.bitRateNormal));
  vc.byNormalValue = static_cast<BYTE>(rd("byNormalValue", vc.byNormalValue));
  vc.bitRateBig = static_cast<WORD>(rd("bitRateBig", vc.bitRateBig));
  vc.byBigValue = static_cast<BYTE>(rd("byBigValue", vc.byBigValue));
  vc.MaxBitrate = static_cast<WORD>(rd("MaxBitrate", 0));
  // Camera control needs a port and a type above 0, so the default of -1 leaves it off until both
  // are configured.
  vc.CommPort = static_cast<signed char>(rd("CommPort", -1));
  vc.CameraType = static_cast<signed char>(rd("CameraType", -1));
  vc.NetStatus = static_cast<BYTE>(rd("NetStatus", 1));
  vc.CommAddr = static_cast<WORD>(rd("CommAddr", 0));
  vc.CameBtl = static_cast<WORD>(rd("CameBtl", 9600));
  if (ch != 7) {
    vc.AutoVideoParam = static_cast<BYTE>(rd("AutoVideoParam", 0));
    vc.ScreenStreamParam = static_cast<BYTE>(rd("ScreenStreamParam", 0));
  }
}

// A device without a name keeps an empty entry, so that the position in each vector stays equal to
// the engine's device index. Passing the result to LoadConfig, BuildDeviceInfo or GetDeviceInfo
// replaces their own queries for audio device counts and names.
XMediaManager::AudioDeviceLists XMediaManager::ReadAudioDeviceLists() {
  AudioDeviceLists lists;
  auto read = [](std::vector<std::string>& out, int (*count)(), int (*nameAt)(int, char*, int)) {
    char buf[261];
    for (int i = 0, n = count(); i < n; ++i) {
      std::memset(buf, 0, sizeof buf);
      out.emplace_back(nameAt(i, buf, 260) > 0 ? buf : "");
    }
  };
  read(lists.captures, ::GetAudioCaptureCount, ::GetAudioCaptureName);
  read(lists.players, ::GetAudioPlayerCount, ::GetAudioPlayerName);
  read(lists.loopbacks, ::GetAudioLoopbackCount, ::GetAudioLoopbackName);
  return lists;
}

// Overwrites m_MediaParam from the configuration file, so changes held in memory and not saved are
// lost. VideoCapture is not read and keeps its value. A stored device index that no longer exists
// falls back to 0: Capture 3 with two devices present becomes 0. When lists is given, the device
// counts come from it and the engine is not asked.
void XMediaManager::LoadConfig(const AudioDeviceLists* lists) {
  const profile::Snapshot ini(VideoIni());
  auto rd = [&](const char* key, int def) { return ini.ReadInt("AudioConfig", key, def); };
  ST_MEDIA_PARAM& p = m_MediaParam;
  const int captures = lists ? static_cast<int>(lists->captures.size()) : ::GetAudioCaptureCount();
  const int players = lists ? static_cast<int>(lists->players.size()) : ::GetAudioPlayerCount();
  int capture = rd("Capture", 0);
  p.Capture = static_cast<BYTE>(capture < 0 || capture >= captures ? 0 : capture);
  p.Formate = static_cast<BYTE>(rd("Formate", 0));
  p.FormateID = static_cast<BYTE>(rd("FormateID", 6));
  int player = rd("Player", 0);
  p.Player = static_cast<BYTE>(player < 0 || player >= players ? 0 : player);
  p.VAD = static_cast<BYTE>(rd("VAD", 1));
  p.AutoVol = static_cast<BYTE>(rd("AutoVol", 1));
  p.HighLost = static_cast<BYTE>(rd("HighLost", 0));
  // The level is kept outside m_MediaParam and takes effect only while HighLost is set; otherwise
  // the engine gets 2.
  m_byFECLevel = static_cast<BYTE>(rd("FECLevel", 3));
  p.AEC = static_cast<BYTE>(rd("AEC", 1));
  p.ANS = static_cast<BYTE>(rd("ANS", 1));
  p.AGC = static_cast<BYTE>(rd("AGC", 0));
  p.LocalPlay = static_cast<BYTE>(rd("LocalPlay", 0));

  // The clamp to 20 matches the check on MaxBitrate before m_wLevelValue is indexed. Entry 0 stays
  // 0, so a MaxBitrate of 0 yields 0. If the LevelName of level 3 is "500", a MaxBitrate of 3
  // yields 500. The number of levels comes from the video file, the names from the client file.
  int levels = std::clamp(ini.ReadInt("VideoParam", "LevelNum", 1), 0, 20);
  std::fill(std::begin(m_wLevelValue), std::end(m_wLevelValue), 0);
  const profile::Snapshot client(ClientIni());
  for (int n = 1; n <= levels; ++n) {
    QString name = client.ReadString(QString("VideoLevel-%1-%2").arg(m_nLevelProfile).arg(n), "LevelName",
                                     QString(), 41);
    if (!name.isEmpty()) m_wLevelValue[n] = static_cast<WORD>(name.toInt());
  }
  p.UseTCP = g_AppInfo.bUseTCP;
  p.FirstSel = 0;
  // Clamped before narrowing, since a negative count would otherwise wrap to a large byte: -1
  // would become 255. This is the number of cameras found, not of those capturing;
  // StartVideoCapture replaces it with its running count.
  p.VideoCount = static_cast<BYTE>(std::clamp(::GetCameraCount(), 0, 8));
  for (int ch = 0; ch < kMediaChannels; ++ch) ReadVideoConfig(ch, p.video[ch]);
  if (g_bVideoCapMode) p.VideoCount = std::min<BYTE>(p.VideoCount, 1);
}

// Several keys are written as constants rather than from m_MediaParam: VAD, AutoVol, AEC, ANS and
// AGC as 1, LocalPlay as 0, and per channel Codec 0, FrameRate 15, NetStatus 1 and MaxBitrate 0.
// Other values for these last in memory until the next LoadConfig. The qualities and bit rates are
// not written either, so without keys in the file they follow the selected level.
void XMediaManager::SaveConfig() {
  const QString ini = VideoIni();
  const ST_MEDIA_PARAM& p = m_MediaParam;
  auto wa = [&](const char* key, int v) { profile::WriteInt(ini, "AudioConfig", key, v); };
  wa("Capture", p.Capture);
  wa("Formate", p.Formate);
  wa("FormateID", p.FormateID);
  wa("Player", p.Player);
  if (g_ConfigManger.m_nOSVersion >= 60) SaveAudioEndpointIds();
  wa("VAD", 1);
  wa("AutoVol", 1);
  wa("HighLost", p.HighLost);
  wa("AEC", 1);
  wa("ANS", 1);
  wa("AGC", 1);
  wa("LocalPlay", 0);
  profile::WriteInt(ini, "VideoParam", "VideoCount", p.VideoCount);
  profile::WriteInt(ini, "VideoParam", "FirstSel", p.FirstSel);
  profile::WriteInt(ini, "VideoParam", "Capture", p.VideoCapture);
  profile::WriteInt(ini, "VideoParam", "UseTCP", p.UseTCP);
  // Channels with no camera assigned are skipped, so their sections in the file keep what they
  // had.
  for (const auto& [ch, item] : m_mapCapture) {
    if (ch < 0 || ch >= kMediaChannels) continue;
    const ST_VIDEO_CONFIG& vc = p.video[ch];
    const QString sec = QString("VideoConfig-%1").arg(ch + 1);
    auto wv = [&](const char* key, int v) { profile::WriteInt(ini, sec, key, v); };
    wv("Input", vc.Input);
    wv("Size", vc.Size);
    wv("Codec", 0);
    wv("EncodeMode", vc.EncodeMode);
    wv("FrameRate", 15);
    wv("KeyInterval", vc.KeyInterval);
    wv("LevelSelect", vc.LevelSelect);
    wv("CommPort", vc.CommPort);
    wv("CameraType", vc.CameraType);
    wv("NetStatus", 1);
    wv("MaxBitrate", 0);
    wv("CommAddr", vc.CommAddr);
    wv("CameBtl", vc.CameBtl);
    wv("ScreenStreamParam", vc.ScreenStreamParam);
  }
}

// The configuration is loaded first because OpenAudio takes its device indexes from m_MediaParam.
// BuildDeviceInfo comes last because it copies the input and format names that StartVideoCapture
// collects. Each successful start raises m_nCaptureCount, so StopCapture belongs between two
// calls.
void XMediaManager::StartCapture() {
  LOG_DEBUG("start capture start");
  LoadConfig();
  OpenAudio();
  std::vector<ST_CAMERA_DEVICE> list;
  ::GetCameraList(&list);
  LOG_DEBUG("start capture start 2");
  if (g_bVideoCapMode) {
    // The remembered camera may be gone; an index past the end of the list falls back to the first
    // camera.
    if (g_AppInfo.byCurCapVideoID >= list.size()) g_AppInfo.byCurCapVideoID = 0;
    LOG_DEBUG("StartVideoCapture: ID=%d", g_AppInfo.byCurCapVideoID);
    // An empty list leaves channel 0 without an item; the start then fails cleanly.
    if (g_AppInfo.byCurCapVideoID < list.size()) {
      const auto& cam = list[g_AppInfo.byCurCapVideoID];
      m_mapCapture[0] = {cam.strName, cam.strPath, g_AppInfo.byCurCapVideoID};
    }
    StartVideoCapture(0);
  } else {
    size_t cursor = 0;
    for (int i = 0; i < static_cast<int>(list.size()) && i < kMediaChannels; ++i) {
      // A channel without a media object is passed over without using up a camera. With three
      // cameras and no object on channel 1, the first camera goes to channel 0 and the second to
      // channel 2.
      if (!m_pMedia[i] || cursor >= list.size()) continue;
      m_mapCapture[i] = {list[cursor].strName, list[cursor].strPath, i};
      StartVideoCapture(i);
      ++cursor;
    }
  }
  BuildDeviceInfo();
  LOG_DEBUG("start capture over");
}

// The channel's camera has to be in m_mapCapture beforehand, as the device path is looked up
// there. On success the inputs and formats of the camera are recorded for BuildDeviceInfo. The
// state is reported to the site after a failed start as well, with the channel's bit cleared.
int XMediaManager::StartVideoCapture(int channel) {
  IVideoLocalControl* ctrl = GetVideoControl(channel);
  if (!ctrl) {
    LOG_WARN("StartVideoCapture IVideoLocalControl索引值不存在");
    return 0;
  }
  ST_VIDEO_CONFIG& vc = m_MediaParam.video[channel];
  int width, height;
  GetResolution(vc.Size, &width, &height);
  // The limit is on the area, not on each side. With a maximum of 1280x720 (921600 pixels),
  // 960x720 passes with 691200 although it has another shape, while 1280x960 with 1228800 is
  // replaced by 1280x720.
  const long limit = static_cast<long>(g_AppInfo.wMaxVideoWidth) * g_AppInfo.wMaxVideoHeight;
  if (static_cast<long>(width) * height > limit) {
    width = g_AppInfo.wMaxVideoWidth;
    height = g_AppInfo.wMaxVideoHeight;
  }
  // Above the allowed maximum both rates drop to 64 rather than to the maximum. The change is made
  // in m_MediaParam itself and lasts until the settings are loaded again.
  if (vc.bitRateNormal > g_AppInfo.wMaxBitrate) {
    vc.bitRateNormal = 64;
    vc.bitRateBig = 64;
  }
  QString path = GetCapturePath(channel);
  ctrl->SetRemovalNotify(m_site ? m_site->GetMainWindow() : 0, WM_CAMERA_REMOVAL);
  int maxBitRate = vc.MaxBitrate <= 20 ? m_wLevelValue[vc.MaxBitrate] : 0;
  int ok = ctrl->StartCapture(vc.Codec, vc.EncodeMode, vc.FrameRate, vc.byNormalValue, vc.bitRateNormal,
                              vc.byBigValue, vc.bitRateBig, maxBitRate, path, width, height, 0);
  LOG_DEBUG(
      "frameRate=%d bitRateNormal=%d bitRateBig=%d maxBitRate=%d width=%d height=%d devpath=%s success=%d",
      vc.FrameRate, vc.bitRateNormal, vc.bitRateBig, maxBitRate, width, height, path.toUtf8().constData(),
      ok);
  if (ok)
    m_byVideoMask |= static_cast<BYTE>(1u << channel);
  else
    m_byVideoMask &= static_cast<BYTE>(~(1u << channel));
  if (ok) {
    // Counts successful starts, so restarting a running channel has to go through StopVideoCapture
    // first, as SwitchCurCapVideo does. InternalApplyParam restarts through the control directly
    // and leaves the count alone.
    ++m_nCaptureCount;
    m_MediaParam.VideoCount = static_cast<BYTE>(m_nCaptureCount);
    profile::WriteInt(VideoIni(), "VideoParam", "VideoCount", m_nCaptureCount);
    ctrl->SelectInput(vc.Input);
    ST_INPUT_NAMES& in = m_InputNames[channel];
    std::memset(&in, 0, sizeof in);
    int inputs = std::min(ctrl->GetInputCount(), 16);
    CStringConvert conv;
    for (int i = 0; i < inputs; ++i) {
      char16_t name[260] = {};
      if (ctrl->GetInputName(i, name, 260) <= 0) continue;
      LOG_DEBUG("GetVideoSourceName:%s", QString::fromUtf16(name).toUtf8().constData());
      CopyGBK(in.names[in.count], sizeof in.names[0], conv.WideToGBK(name));
      ++in.count;
    }
    ST_FORMAT_NAMES& fm = m_Formats[channel];
    std::memset(&fm, 0, sizeof fm);
    int formats = ctrl->GetFormatCount();
    // Captures fm by reference and ignores further sizes once 24 are stored, so the loops below
    // need no bound of their own.
    auto add = [&](int w, int h) {
      if (fm.count >= 24) return;
      std::snprintf(fm.names[fm.count], sizeof fm.names[0], "%d X %d", w, h);
      ++fm.count;
    };
    // With the filter on, the client file decides which sizes are offered and in what order. Its
    // keys are "0" to nformatnum - 1 with values such as "640*480". A size is added, here as "640
    // X 480", only if the camera has exactly that format and its area is within the limit. Entries
    // that do not parse are skipped.
    if (profile::ReadInt(ClientIni(), "VideoFormat", "filter", 0)) {
      int listed = profile::ReadInt(ClientIni(), "VideoFormat", "nformatnum", 0);
      for (int k = 0; k < listed; ++k) {
        QString v = profile::ReadString(ClientIni(), "VideoFormat", QString::number(k), QString(), 21);
        int lw = 0, lh = 0;
        if (std::sscanf(v.toLatin1().constData(), "%d*%d", &lw, &lh) != 2) continue;
        for (int f = 0; f < formats; ++f) {
          int sz[2];
          if (ctrl->GetFormat(f, sz) < 0) continue;
          if (static_cast<long>(sz[0]) * sz[1] <= limit && sz[0] == lw && sz[1] == lh) add(sz[0], sz[1]);
        }
      }
    } else {
      for (int f = 0; f < formats; ++f) {
        int sz[2];
        if (ctrl->GetFormat(f, sz) >= 0 && static_cast<long>(sz[0]) * sz[1] <= limit) add(sz[0], sz[1]);
      }
    }
    // Network status 0..3: the engine's net mode with its two levels; others leave it.
    static constexpr int kNetModes[][3] = {{0, 0, 0}, {1, 12, 4}, {2, 12, 7}, {3, 14, 13}};
    if (static_cast<size_t>(vc.NetStatus) < std::size(kNetModes)) {
      const int* mode = kNetModes[vc.NetStatus];
      ctrl->SetNetMode(mode[0], mode[1], mode[2]);
    }
  }
  // The reported count must reach the highest channel in use, not just the number of cameras: a
  // single camera on channel 3 is reported as 4.
  int count = std::max(channel + 1, m_nCaptureCount);
  LOG_DEBUG("startvideocapture 发送设备信息 hasvideo=%d videocnt=%d", m_byVideoMask, count);
  if (m_site) m_site->SetMyMediaState(m_byVideoMask, m_bAudioOpen, count, 0, 255, 0);
  return ok;
}

// The entry in m_mapCapture is left in place, since StopCapture calls this while iterating over
// the map and erasing here would break its loop. The count is held at 0 because cameras whose
// start failed are in the map too: with two cameras and one failure the count is 1, yet two stops
// follow.
int XMediaManager::StopVideoCapture(int channel) {
  IVideoLocalControl* ctrl = GetVideoControl(channel);
  if (!ctrl) {
    LOG_DEBUG("StopVideoCapture IVideoLocalControl索引值不存在");
    return 0;
  }
  ctrl->StopCapture();
  m_nCaptureCount = std::max(0, m_nCaptureCount - 1);
  return 1;
}

void XMediaManager::StopCapture() {
  CloseAudio();
  if (g_bVideoCapMode) {
    if (!m_mapCapture.empty()) StopVideoCapture(m_mapCapture.begin()->first);
  } else {
    for (const auto& [ch, item] : m_mapCapture) StopVideoCapture(ch);
  }
  m_mapCapture.clear();
}

// A failing player is only logged; m_bAudioOpen tells whether the capture device opened. Without
// an audio control the device count is still read and the state still reported.
void XMediaManager::OpenAudio() {
  if (m_pAudioCtrl) {
    m_pAudioCtrl->SetNotifyWindow(m_site ? m_site->GetMainWindow() : 0);
    if (!m_pAudioCtrl->OpenPlayer(m_MediaParam.Player)) LOG_WARN("启动出错,初始化音频播放设备失败");
    m_bAudioOpen = m_pAudioCtrl->OpenCapture(m_MediaParam.Capture) ? 1 : 0;
    const ST_MEDIA_PARAM& p = m_MediaParam;
    const std::pair<int, int> params[] = {
        {AUDIO_PARAM_FORMAT, p.FormateID},
        {AUDIO_PARAM_ANS, p.ANS},
        {AUDIO_PARAM_AEC, p.AEC},
        {AUDIO_PARAM_AGC, p.AGC},
        {AUDIO_PARAM_FEC_LEVEL, p.HighLost ? m_byFECLevel : 2},
        {AUDIO_PARAM_VAD, p.VAD},
        {AUDIO_PARAM_AUTOVOL, p.AutoVol},
        {AUDIO_PARAM_LOCAL_PLAY, p.LocalPlay},
    };
    // SetParam takes the address of the value, here that of the loop's own copy.
    for (auto [id, value] : params) m_pAudioCtrl->SetParam(id, &value);
    if (profile::ReadInt(ClientIni(), "AudioConfig", "voiceincentive", 0)) SetVoiceIncentive(1);
    if (g_ConfigManger.m_nOSVersion >= 60) SaveAudioEndpointIds();
  }
  // Read after the devices are opened and also when there is no audio control, because
  // SendDeviceState and GetDeviceState report this stored number.
  m_nAudioInCount = ::GetAudioCaptureCount();
  if (m_site) m_site->SetMyMediaState(255, m_bAudioOpen, 255, 255, m_nAudioInCount, 255);
}

void XMediaManager::CloseAudio() {
  if (!m_pAudioCtrl) return;
  m_pAudioCtrl->SetNotifyWindow(0);
  m_pAudioCtrl->ClosePlayer();
  m_pAudioCtrl->CloseCapture();
}

// Stores names beside the indexes, because an index can point to another device once the list
// changes. An index that is out of range writes an empty string.
void XMediaManager::SaveAudioEndpointIds() {
  QString id;
  int index = m_MediaParam.Player;
  MatchAudioEndpoint(id, index, 2, 1);
  profile::WriteString(ClientIni(), "AudioConfig", "playDevId", id);
  index = m_MediaParam.Capture;
  MatchAudioEndpoint(id, index, 1, 1);
  profile::WriteString(ClientIni(), "AudioConfig", "capDevId", id);
}

// Mode 1 turns an index into an id, leaving id empty when the index is out of range. Mode 2 turns
// an id into an index, ignoring case, and gives -2 when nothing matches; of two devices with the
// same name the lower index wins. Other modes change nothing. A flow of 1 means the capture
// devices, any other value the players.
void XMediaManager::MatchAudioEndpoint(QString& id, int& index, int flow, int mode) {
  // Endpoint ids are the device names of the engine's lists.
  const bool capture = flow == 1;
  int count = capture ? ::GetAudioCaptureCount() : ::GetAudioPlayerCount();
  auto nameAt = [&](int i) {
    char buf[260] = {};
    int n = capture ? ::GetAudioCaptureName(i, buf, sizeof buf) : ::GetAudioPlayerName(i, buf, sizeof buf);
    return n > 0 ? QString::fromUtf8(buf, n) : QString();
  };
  if (mode == 1) {
    id.clear();
    if (index >= 0 && index < count) id = nameAt(index);
  } else if (mode == 2) {
    index = -2;
    for (int i = 0; i < count; ++i)
      if (nameAt(i).compare(id, Qt::CaseInsensitive) == 0) {
        index = i;
        break;
      }
  }
}

// Encodes pictures from the given source instead of a camera. The one bit rate is used for both
// the normal and the big setting. Unlike StartVideoCapture, it neither applies the picture size
// limit nor touches the video mask and the capture count.
int XMediaManager::StartChannelEncode(int channel, int bitRate, void* source) {
  if (channel < 0 || channel >= kMediaChannels || !m_pMedia[channel]) return 0;
  IVideoLocalControl* ctrl = m_pMedia[channel]->GetVideoLocalControl();
  if (!ctrl) return 0;
  const ST_VIDEO_CONFIG& vc = m_MediaParam.video[channel];
  int width, height;
  GetResolution(vc.Size, &width, &height);
  int maxBitRate = vc.MaxBitrate <= 20 ? m_wLevelValue[vc.MaxBitrate] : 0;
  return ctrl->StartSourceEncode(channel, vc.Codec, vc.EncodeMode, vc.FrameRate, vc.byNormalValue, bitRate,
                                 vc.byBigValue, bitRate, maxBitRate, width, height, source);
}

// The flag is stored even without an audio control.
void XMediaManager::SetVoiceIncentive(BYTE on) {
  g_AppInfo.bVoiceIncentive = on;
  if (m_pAudioCtrl) m_pAudioCtrl->SetVoiceIncentive(on != 0, m_site ? m_site->GetMyUserID() : 0);
}

// --- device information ----------------------------------------------------------------

void XMediaManager::BuildDeviceInfo(const AudioDeviceLists* lists) {
  // Reloading first sets VideoCount to the number of cameras present now, which bounds the channel
  // loop at the end. It also means that settings changed only in memory are replaced by those in
  // the file before they reach the record.
  LoadConfig(lists);
  std::memset(&m_DeviceInfo, 0, sizeof m_DeviceInfo);
  m_DeviceInfo.param = m_MediaParam;
  CStringConvert conv;
  // Engine names are UTF-8; the record carries GBK like every other text in it.
  auto toGbk = [&](const char* utf8) { return conv.CStringToGBK(QString::fromUtf8(utf8)); };
  char buf[261];
  // One of the engine's name lists into its area of the record, while it fits.
  auto appendNames = [&](char* area, int areaSize, int (*count)(), int (*nameAt)(int, char*, int),
                         const std::vector<std::string>* given) {
    // Filling stops at the first name that no longer fits, so the area holds a leading part of the
    // list. Devices without a name are left out here, although they keep their place in the lists
    // from ReadAudioDeviceLists.
    int pos = 0;
    for (int i = 0, n = given ? static_cast<int>(given->size()) : count(); i < n; ++i) {
      std::memset(buf, 0, sizeof buf);
      const bool named = given ? !(*given)[static_cast<size_t>(i)].empty() : nameAt(i, buf, 260) > 0;
      if (given && named) std::snprintf(buf, sizeof buf, "%s", (*given)[static_cast<size_t>(i)].c_str());
      if (named && !AppendListString(area, areaSize, pos, toGbk(buf))) break;
    }
  };
  appendNames(m_DeviceInfo.szAudioIn, sizeof m_DeviceInfo.szAudioIn, ::GetAudioCaptureCount,
              ::GetAudioCaptureName, lists ? &lists->captures : nullptr);
  int pos = 0;
  for (int i = 0, n = ::GetAudioFormatCount() & 0xFF; i < n; ++i) {
    BYTE id = 0;
    std::memset(buf, 0, sizeof buf);
    if (!::GetAudioFormat(i, &id, buf, 260)) continue;
    char entry[300];
    // The id is padded to three digits, so id 6 with the name "X" becomes "006X". A byte needs at
    // most three digits, so the name begins at the same position in each entry.
    std::snprintf(entry, sizeof entry, "%03d%s", id, toGbk(buf));
    if (!AppendListString(m_DeviceInfo.szAudioFormats, sizeof m_DeviceInfo.szAudioFormats, pos, entry)) break;
  }
  appendNames(m_DeviceInfo.szAudioOut, sizeof m_DeviceInfo.szAudioOut, ::GetAudioPlayerCount,
              ::GetAudioPlayerName, lists ? &lists->players : nullptr);
  pos = 0;
  for (const auto& [ch, item] : m_mapCapture)
    if (!AppendListString(m_DeviceInfo.szCameras, sizeof m_DeviceInfo.szCameras, pos,
                          conv.CStringToGBK(item.name)))
      break;
  appendNames(m_DeviceInfo.szLoopback, sizeof m_DeviceInfo.szLoopback, ::GetAudioLoopbackCount,
              ::GetAudioLoopbackName, lists ? &lists->loopbacks : nullptr);
  int channels = std::min<int>(m_MediaParam.VideoCount, kMediaChannels);
  for (int c = 0; c < channels; ++c) {
    pos = 0;
    for (int i = 0; i < std::min<int>(m_InputNames[c].count, 16); ++i)
      if (!AppendListString(m_DeviceInfo.szInputs[c], sizeof m_DeviceInfo.szInputs[c], pos,
                            m_InputNames[c].names[i]))
        break;
    pos = 0;
    for (int i = 0; i < std::min<int>(m_Formats[c].count, 24); ++i)
      if (!AppendListString(m_DeviceInfo.szFormats[c], sizeof m_DeviceInfo.szFormats[c], pos,
                            m_Formats[c].names[i]))
        break;
  }
}

// The buffer must hold a whole ST_DEVICE_INFO, as no size is passed. In capture mode the record is
// rebuilt. Otherwise the device names come from the last BuildDeviceInfo, and only the settings
// and the input lists are refreshed, the latter just in the caller's copy.
void XMediaManager::GetDeviceInfo(BYTE* out, const AudioDeviceLists* lists) {
  if (!out) return;
  if (g_bVideoCapMode) {
    BuildDeviceInfo(lists);
    std::memcpy(out, &m_DeviceInfo, sizeof m_DeviceInfo);
    return;
  }
  LoadConfig(lists);
  m_DeviceInfo.param = m_MediaParam;
  std::memcpy(out, &m_DeviceInfo, sizeof m_DeviceInfo);
  auto* info = reinterpret_cast<ST_DEVICE_INFO*>(out);
  int channels = std::min<int>(m_MediaParam.VideoCount, kMediaChannels);
  for (int c = 0; c < channels; ++c) {
    std::memset(info->szInputs[c], 0, sizeof info->szInputs[c]);
    int pos = 0;
    for (int i = 0; i < std::min<int>(m_InputNames[c].count, 16); ++i) {
      LOG_DEBUG("n=%d nOffset=%u %s", c, static_cast<unsigned>(pos), m_InputNames[c].names[i]);
      if (!AppendListString(info->szInputs[c], sizeof info->szInputs[c], pos, m_InputNames[c].names[i]))
        break;
    }
  }
}

void XMediaManager::SendDeviceInfo(WORD userId) {
  // My device list goes only to those who may change my devices.
  if (!m_site || !m_site->IsDeviceAdminUser(userId)) {
    LOG_WARN("device information request from %u refused", userId);
    return;
  }
  BuildDeviceInfo();
  m_site->Transmit(userId, kDevParamAnswer, &m_DeviceInfo, sizeof m_DeviceInfo);
}

// The lower bound of 1 on the device and format counts keeps index 0 valid on a machine without
// any, which is also what LoadConfig stores there. With no capture device, Capture 0 passes and 1
// is refused.
bool XMediaManager::ValidMediaParam(const ST_MEDIA_PARAM& p) {
  // Indexes must name existing entries; switches are 0/1; video values within
  // the ranges the encoder and the configuration accept.
  if (p.Capture >= std::max(1, ::GetAudioCaptureCount()) || p.Player >= std::max(1, ::GetAudioPlayerCount()))
    return false;
  if (p.Formate >= std::max(1, ::GetAudioFormatCount() & 0xFF)) return false;
  for (BYTE sw : {p.AutoVol, p.VAD, p.HighLost, p.AEC, p.ANS, p.AGC, p.LocalPlay, p.UseTCP})
    if (sw > 1) return false;
  // VideoCount is a number of channels and may equal kMediaChannels; VideoCapture is an index and
  // must stay below it.
  if (p.VideoCount > kMediaChannels || p.FirstSel > 1 || p.VideoCapture >= kMediaChannels) return false;
  // Every channel is checked, including those beyond VideoCount, because SetRemoteParam stores the
  // whole structure.
  for (const ST_VIDEO_CONFIG& v : p.video) {
    // Size 24 and above is tolerated here: it turns its channel off, as for a local apply.
    if (v.Input >= 16 || v.Codec != 0 || v.EncodeMode > 3 || !InRange(v.FrameRate, 1, 60) ||
        !InRange(v.KeyInterval, 0, 250) || !InRange(v.LevelSelect, 1, 20) || v.MaxBitrate > 20 ||
        v.NetStatus > 3 || v.CameraType > 10 || v.CommPort > 64)
      return false;
  }
  return true;
}

// Applies a complete settings record in place, touching only the devices and parameters that
// differ so that the rest runs on undisturbed. m_MediaParam must keep the old values until the
// end, since each step compares against it.
void XMediaManager::SetRemoteParam(const BYTE* param, int length) {
  if (!param || length != static_cast<int>(sizeof(ST_MEDIA_PARAM))) {
    LOG_DEBUG("设置远程参数，获取的数据为空或者大小不正确");
    return;
  }
  // Working on a copy removes any alignment demand on the incoming bytes and lets
  // InternalApplyParam write the level's stream values into it without changing the caller's
  // buffer.
  ST_MEDIA_PARAM wanted;
  std::memcpy(&wanted, param, sizeof wanted);
  if (!ValidMediaParam(wanted)) {
    LOG_WARN("device parameters out of range refused");
    return;
  }
  if (wanted.UseTCP != g_AppInfo.bUseTCP) {
    SetUseTCP(wanted.UseTCP);
    g_AppInfo.bUseTCP = wanted.UseTCP;
  }
  BYTE audioOpen = m_bAudioOpen;
  if (m_pAudioCtrl) {
    if (wanted.Capture != m_MediaParam.Capture) {
      m_pAudioCtrl->CloseCapture();
      audioOpen = m_pAudioCtrl->OpenCapture(wanted.Capture) ? 1 : 0;
    }
    if (wanted.Player != m_MediaParam.Player) {
      m_pAudioCtrl->ClosePlayer();
      m_pAudioCtrl->OpenPlayer(wanted.Player);
    }
    if (wanted.FormateID != m_MediaParam.FormateID) {
      int v = wanted.FormateID;
      m_pAudioCtrl->SetParam(AUDIO_PARAM_FORMAT, &v);
    }
    if (wanted.HighLost != m_MediaParam.HighLost) {
      int v = wanted.HighLost ? m_byFECLevel : 2;
      m_pAudioCtrl->SetParam(AUDIO_PARAM_FEC_LEVEL, &v);
    }
  }
  // Starts from the current mask, so channels at or beyond VideoCount, and those without a video
  // control, keep their bits.
  BYTE mask = m_byVideoMask;
  for (int i = 0; i < std::min<int>(wanted.VideoCount, kMediaChannels); ++i) {
    if (!m_pVideoCtrl[i]) continue;
    int r = InternalApplyParam(i, &m_MediaParam.video[i], &wanted.video[i], m_pVideoCtrl[i]);
    if (r == 0 && m_wBaseMediaID != 0 && m_site)
      m_site->OnVideoChannel(static_cast<WORD>(m_wBaseMediaID + i), 0, 0);
    if (r)
      mask |= static_cast<BYTE>(1u << i);
    else
      mask &= static_cast<BYTE>(~(1u << i));
  }
  // Fires on the change from at least one active channel to none, not when all were already off.
  if (mask == 0 && m_byVideoMask != 0 && m_site) m_site->ShowAllCamerasFailed();
  if (mask != m_byVideoMask || audioOpen != m_bAudioOpen) {
    m_byVideoMask = mask;
    m_bAudioOpen = audioOpen;
    if (m_site) m_site->SetMyMediaState(mask, audioOpen, 255, 255, 255, 255);
  }
  if (std::memcmp(&wanted, &m_MediaParam, sizeof wanted) != 0) {
    m_MediaParam = wanted;
    SaveConfig();
  }
}

// Returns nonzero if the channel is on afterwards. The mask bit is the starting answer and stands
// unless a restart or a size above 23 replaces it: with mask 5 (binary 101), channel 2 starts as 1
// and channel 1 as 0. The mask itself is left to the caller.
int XMediaManager::InternalApplyParam(int channel, ST_VIDEO_CONFIG* current, ST_VIDEO_CONFIG* wanted,
                                      IVideoLocalControl* control) {
  if (channel < 0 || channel >= kMediaChannels) return 0;
  int r = (m_byVideoMask >> channel) & 1;
  if (control && current && wanted) {
    if (wanted->Size > 23) {
      // The channel counts as off from here; its camera must not go on capturing and sending.
      control->StopCapture();
      return 0;
    }
    int width, height;
    GetResolution(wanted->Size, &width, &height);
    // The profile has to be chosen before the level is applied: a width of 1280 selects profile 3,
    // so level 2 is read from "VideoLevel-3-2". The choice stays in m_nLevelProfile and is used by
    // the next LoadConfig for its level names.
    SelectLevelProfile(width);
    ApplyVideoLevel(wanted->LevelSelect, wanted->Codec, wanted, m_nLevelProfile);
    // Only a new size or level restarts the camera; changes to the other encoder fields alone do
    // not.
    if (wanted->Size != current->Size || wanted->LevelSelect != current->LevelSelect) {
      control->SetRemovalNotify(m_site ? m_site->GetMainWindow() : 0, WM_CAMERA_REMOVAL);
      QString path = GetCapturePath(channel);
      int maxBitRate = wanted->MaxBitrate <= 20 ? m_wLevelValue[wanted->MaxBitrate] : 0;
      r = control->StartCapture(wanted->Codec, wanted->EncodeMode, wanted->FrameRate, wanted->byNormalValue,
                                wanted->bitRateNormal, wanted->byBigValue, wanted->bitRateBig, maxBitRate,
                                path, width, height, 0);
    }
    control->SelectInput(wanted->Input);
  }
  if (r && current && wanted && m_bCameraCtrl && m_nCameraCtrlIndex == channel &&
      (wanted->CameraType != current->CameraType || wanted->CommPort != current->CommPort ||
       wanted->CommAddr != current->CommAddr || wanted->CameBtl != current->CameBtl)) {
    // The control is rebuilt only if it is in use for this channel and its connection settings
    // changed. The release resets the index to -1, so the index must be set again after it. The
    // new values are passed directly because m_MediaParam, which CreateCameraCtrlFor reads, still
    // holds the old ones at this point.
    ReleaseCameraCtrl();
    m_nCameraCtrlIndex = channel;
    if (wanted->CameraType > 0 && wanted->CommPort > 0) {
      m_bCameraCtrl = m_site && m_site->CreateCameraCtrl(wanted->CameraType - 1, wanted->CommAddr,
                                                         wanted->CameBtl, wanted->CommPort);
      if (!m_bCameraCtrl) LOG_DEBUG("InternalApplyParam CreateJVPTZ failed");
    }
  }
  return r;
}

// --- hot-plug and camera control --------------------------------------------------------

int XMediaManager::CheckCameraState() {
  // Looks for channels whose camera has been pulled out and closes each down: capture stops, the
  // map entry goes, the mask bit is cleared and the new state is reported. Channels still working
  // are left alone.
  for (int ch = 0; ch < kMediaChannels; ++ch) {
    IVideoLocalControl* ctrl = m_pVideoCtrl[ch];
    if (!ctrl) continue;
    LOG_DEBUG("检查摄像头运行状态%d", ch);
    if (!ctrl->IsUnplugged()) continue;
    LOG_DEBUG("摄像头已经被拔下，停止捕获");
    ctrl->StopCapture();
    m_nCaptureCount = std::max(0, m_nCaptureCount - 1);
    auto it = m_mapCapture.find(ch);
    if (it != m_mapCapture.end()) {
      WORD mediaId = static_cast<WORD>((m_site ? m_site->GetMyUserID() : 0) + ch);
      LOG_DEBUG("检测媒体%d是否是广播视频%d", mediaId, ch);
      // A camera being broadcast is remembered for a while, so that plugging it back in resumes on
      // the same channel before CheckRemovedDevices withdraws the broadcast.
      if (m_site && m_site->IsVideoBroadcast(mediaId) && !g_bVideoCapMode) {
        ST_CAMERA_ITEM item = it->second;
        // While an item waits in m_mapRemoved its index holds the tick count of the removal
        // instead of a device position. CheckRemovedDevices converts it back to DWORD, which
        // restores the value even if it looked negative as an int.
        item.index = static_cast<int>(m_site->GetTickCount());
        m_mapRemoved.emplace(ch, item);  // an entry already queued for the channel stays
        m_site->SetRemovedDeviceTimer(1);
        LOG_DEBUG("将移除设备插入移除队列");
      }
      m_mapCapture.erase(it);
    }
    RenumberDevices();
    m_byVideoMask &= static_cast<BYTE>(~(1u << ch));
    // The count must cover the highest channel still in use: with cameras on 0 and 3, losing the
    // one on 0 still reports 4.
    int count = m_mapCapture.empty() ? m_nCaptureCount : m_mapCapture.rbegin()->first + 1;
    LOG_DEBUG("拔下摄像头之后，更新设备信息 视频bit=%d 个数=%d", m_byVideoMask, count);
    if (m_site) m_site->SetMyMediaState(m_byVideoMask, 255, count, 0, 255, 0);
  }
  return 1;
}

// The engine's list shifts when a device comes or goes, so positions are matched again by device
// path, ignoring case. If the camera at position 0 is removed, the one that was at 1 gets index 0,
// and byCurCapVideoID follows if it pointed to that camera.
void XMediaManager::RenumberDevices() {
  LOG_DEBUG("重拍设备索引 1");
  std::vector<ST_CAMERA_DEVICE> list;
  ::GetCameraList(&list);
  LOG_DEBUG("重拍设备索引 2");
  for (int p = 0; p < static_cast<int>(list.size()); ++p) {
    for (auto& [ch, item] : m_mapCapture) {
      if (item.path.compare(list[p].strPath, Qt::CaseInsensitive) != 0) continue;
      if (g_AppInfo.byCurCapVideoID == item.index) g_AppInfo.byCurCapVideoID = static_cast<BYTE>(p);
      item.index = p;
      break;
    }
  }
  LOG_DEBUG("重拍设备索引 3");
}

// A camera counts as new if its path is not in m_mapCapture. In capture mode a new camera is taken
// up only when none is assigned, so a running one is not replaced.
int XMediaManager::CaptureInsertedDevices() {
  LOG_DEBUG("开始捕获新插入设备 1");
  std::vector<ST_CAMERA_DEVICE> list;
  ::GetCameraList(&list);
  if (!g_bVideoCapMode) {
    std::vector<ST_CAMERA_DEVICE> fresh;
    for (const auto& cam : list) {
      bool known = std::any_of(m_mapCapture.begin(), m_mapCapture.end(), [&](const auto& kv) {
        return kv.second.path.compare(cam.strPath, Qt::CaseInsensitive) == 0;
      });
      if (!known) fresh.push_back(cam);
    }
    LOG_DEBUG("开始捕获新插入设备： 设备新插入个数%d", static_cast<int>(fresh.size()));
    // Returning cameras are served before the free channels are handed out; otherwise a camera
    // could land on another channel while its old one is still being broadcast. Each match is
    // taken out of fresh so that the second pass does not assign it again.
    for (auto it = m_mapRemoved.begin(); it != m_mapRemoved.end();) {
      auto match = std::find_if(fresh.begin(), fresh.end(), [&](const ST_CAMERA_DEVICE& c) {
        return c.strPath.compare(it->second.path, Qt::CaseInsensitive) == 0;
      });
      if (match == fresh.end()) {
        ++it;
        continue;
      }
      int ch = it->first;
      LOG_DEBUG("开始捕获新插入设备：被移除的设备%d,重新被插入 开始捕获", ch);
      ST_CAMERA_ITEM item = it->second;
      // The removal time has to be cleared out of the index; RenumberDevices fills in the real
      // position at the end.
      item.index = 0;
      m_mapCapture[ch] = item;
      it = m_mapRemoved.erase(it);
      StartVideoCapture(ch);
      fresh.erase(match);
    }
    for (int i = 0; !fresh.empty() && i < g_AppInfo.byMaxCameras && i <= 7; ++i) {
      // A channel waiting for its removed camera is not given away. If the broadcast camera of
      // channel 1 was pulled out while channel 0 is running, a different camera goes to channel 2,
      // provided byMaxCameras allows it.
      if (m_mapCapture.count(i) || m_mapRemoved.count(i)) continue;
      if (!m_pMedia[i]) {
        // Channel 0 has to come from CreateMedia, which also takes the audio control from it.
        if (i == 0) {
          LOG_WARN("不存在这个条件");
          continue;
        }
        IMediaControl* media = CreateChannel(i, m_site ? m_site->GetMediaHandler() : nullptr);
        if (!media) {
          LOG_WARN("创建采集对象失败");
          continue;
        }
        LOG_DEBUG("开始捕获新插入设备：超过初始化总数 创建对象之后插入%d", i);
        // Outside a meeting there is no server to join yet; the meeting's connect does it.
        if (m_wBaseMediaID != 0)
          media->Connect(static_cast<WORD>(m_wBaseMediaID + i), m_szMediaServer, m_wMediaPort, m_nServerValue,
                         m_site ? m_site->GetRoomID() : 0);
        media->SetUseTCP(g_AppInfo.bUseTCP != 0);
      } else {
        LOG_DEBUG("开始捕获新插入设备：替补插入%d", i);
      }
      // The map entry must exist before StartVideoCapture, which looks up the path there. The
      // index 0 is provisional until RenumberDevices runs.
      m_mapCapture[i] = {fresh.front().strName, fresh.front().strPath, 0};
      fresh.erase(fresh.begin());
      StartVideoCapture(i);
    }
    if (!fresh.empty()) LOG_DEBUG("摄像机个数超过最大个数加已经拔出但是未删除的个数");
  } else if (m_mapCapture.empty() && !list.empty()) {
    if (g_AppInfo.byCurCapVideoID >= list.size()) g_AppInfo.byCurCapVideoID = 0;
    LOG_DEBUG("开始捕获新插入设备: 当前没有设备，开始捕获新插入的设备 ID=%d", g_AppInfo.byCurCapVideoID);
    const auto& cam = list[g_AppInfo.byCurCapVideoID];
    m_mapCapture[0] = {cam.strName, cam.strPath, g_AppInfo.byCurCapVideoID};
    StartVideoCapture(0);
  }
  RenumberDevices();
  BuildDeviceInfo();
  LOG_DEBUG("开始捕获新插入设备 3");
  return 1;
}

// Withdraws the broadcast of cameras that stayed away longer than kRemovedCameraGraceMs and frees
// their channels for other cameras. The timer is stopped once nothing is waiting.
void XMediaManager::CheckRemovedDevices() {
  DWORD now = m_site ? m_site->GetTickCount() : 0;
  for (auto it = m_mapRemoved.begin(); it != m_mapRemoved.end();) {
    // The unsigned difference stays correct when the tick counter wraps: removed at 0xFFFFFF00 and
    // checked at 0x00000100, the result is 0x200, or 512.
    if (static_cast<DWORD>(now - static_cast<DWORD>(it->second.index)) > kRemovedCameraGraceMs) {
      LOG_DEBUG("被移除的设备倒计时结束 取消广播 索引%d", it->first);
      if (m_site) m_site->BroadcastVideo(static_cast<WORD>(m_site->GetMyUserID() + it->first), 0);
      it = m_mapRemoved.erase(it);
    } else {
      ++it;
    }
  }
  if (m_mapRemoved.empty() && m_site) m_site->SetRemovedDeviceTimer(0);
}

// Choosing the current camera again does nothing unless no camera is assigned, in which case it
// serves as a retry. The old capture is stopped before the new one starts, which keeps the capture
// count level. The choice is saved even if the new camera fails to start.
void XMediaManager::SwitchCurCapVideo(int d) {
  if (!g_bVideoCapMode) return;
  if (d == g_AppInfo.byCurCapVideoID && !m_mapCapture.empty()) return;
  std::vector<ST_CAMERA_DEVICE> list;
  ::GetCameraList(&list);
  if (d < 0 || d >= static_cast<int>(list.size())) return;
  LOG_DEBUG("设备调试 切换当前选择的摄像头 cur=%d new=%d", g_AppInfo.byCurCapVideoID, d);
  StopVideoCapture(0);
  m_mapCapture[0] = {list[d].strName, list[d].strPath, d};
  StartVideoCapture(0);
  g_AppInfo.byCurCapVideoID = static_cast<BYTE>(d);
  profile::WriteInt(VideoIni(), "VideoParam", "CurCapVideoID", d);
  LOG_DEBUG("设备调试 切换当前选择的摄像头 完成");
  m_mapRemoved.clear();
}

QString XMediaManager::GetCapturePath(int channel) {
  auto it = m_mapCapture.find(channel);
  return it == m_mapCapture.end() ? QString() : it->second.path;
}

// Returns the channel the camera is assigned to, not its position in the device list, or -1 if it
// has none.
int XMediaManager::FindDeviceIndex(const QString& devicePath) {
  for (const auto& [ch, item] : m_mapCapture)
    if (item.path.compare(devicePath, Qt::CaseInsensitive) == 0) return ch;
  return -1;
}

void XMediaManager::ReleaseCameraCtrl() {
  if (m_bCameraCtrl && m_site) m_site->ReleaseCameraCtrl();
  m_bCameraCtrl = false;
  m_nCameraCtrlIndex = -1;
}

// The channel is used as an index without a check, so the caller must have verified it. Configured
// types count from 1 and the site's from 0: type 3 is passed as 2, and 0 or below means no camera
// control.
bool XMediaManager::CreateCameraCtrlFor(int channel) {
  const ST_VIDEO_CONFIG& vc = m_MediaParam.video[channel];
  if (vc.CameraType <= 0 || vc.CommPort <= 0 || !m_site) return false;
  return m_site->CreateCameraCtrl(vc.CameraType - 1, vc.CommAddr, vc.CameBtl, vc.CommPort);
}

// One camera control exists at a time and is created on the first command for a channel. A command
// for another channel releases it and builds one from that channel's settings. After a failed
// creation m_bCameraCtrl stays false, so the next command tries again.
void XMediaManager::ControlCamera(int channel, int command) {
  if (channel < 0 || channel >= kMediaChannels) return;
  if (!m_bCameraCtrl || m_nCameraCtrlIndex != channel) {
    bool replaced = m_bCameraCtrl;
    ReleaseCameraCtrl();
    const ST_VIDEO_CONFIG& vc = m_MediaParam.video[channel];
    if (vc.CameraType > 0 && vc.CommPort > 0) {
      m_bCameraCtrl = CreateCameraCtrlFor(channel);
      if (!m_bCameraCtrl)
        LOG_DEBUG(replaced ? "XMediaManager::ControlCamera CreateJVPTZ failed"
                           : "ControlCamera CreateJVPTZ failed");
    }
    m_nCameraCtrlIndex = channel;
  }
  if (!m_bCameraCtrl || !m_site) return;
  // Commands outside 0..6 are sent as 0, so 6 goes through unchanged and 9 becomes 0.
  m_site->CameraCommand(command >= 0 && command <= 6 ? command : 0);
}
