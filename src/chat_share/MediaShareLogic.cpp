/*
 * Runs the sharing of one local media file on top of the host, the player bar and the engine's
 * play control. Start fills the source record, starts the encoder and obtains the play control.
 * Play, Pause, Seek and the volume methods then change a field of that record and send a command
 * through Control, and a query brings duration and position back into the same record. StopSharer
 * undoes a start. A recursive lock guards the record, renderer and play control, and a non-null
 * play control is what counts as sharing.
 */
#include "chat_share/MediaShareLogic.h"

#include <cstring>

#include "components/media/VideoLocalControl.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace kz::share {

CMediaShareLogic::CMediaShareLogic(IMediaShareHost& host, HWND32 window) : m_host(host), m_hwnd(window) {
  m_bitrate.fill(kDefaultBitrate);
}

void CMediaShareLogic::LoadBitrates(const QString& ini) {
  // Section numbers start at 1 and indexes at 0: [AVMedia1] fills index 0, and the starting index
  // 5 reads [AVMedia6]. A missing entry falls back to the default rate.
  for (int i = 0; i < kBitrateCount; ++i)
    m_bitrate[static_cast<std::size_t>(i)] = kz::profile::ReadInt(ini, QStringLiteral("AVMedia%1").arg(i + 1),
                                                                  QStringLiteral("bitrate"), kDefaultBitrate);
}

bool CMediaShareLogic::MayStart() {
  // Without a controller anybody may share; with one, only the leader may.
  return !m_host.HasController() || m_host.IsLeader();
}

bool CMediaShareLogic::IsSharing() {
  std::lock_guard lock(m_lock);
  return m_play != nullptr;
}

int CMediaShareLogic::Start(const QString& path) {
  // The role may have changed while the file was being chosen.
  if (!MayStart()) return 0;
  // The path goes into a separate record first, so a refused path leaves a running share and its
  // record untouched.
  ST_MEDIA_SOURCE fresh{};
  if (!SetSourcePath(fresh, path)) {
    LOG_WARN("media share: the path of the chosen file is too long (%lld units)",
             static_cast<long long>(path.size()));
    m_host.ShowPathTooLong();
    return 0;
  }
  const WORD mediaId = static_cast<WORD>(m_host.MyUserId() + kMediaChannel);
  {
    std::lock_guard lock(m_lock);
    if (m_play) {
      // A file being shared is replaced.
      m_play->StopSource();
      m_host.ReleaseRemoteVideo(mediaId);
      m_render = nullptr;
      m_play = nullptr;
    }
    // Replaced only after the old source has stopped, because the engine was handed a pointer to
    // this very record. The notify fields and the paused state must be set before the encoder
    // start below, which passes the whole record.
    m_src = fresh;
    m_firstFrame = false;
    m_src.uNotifyMsg = WM_MEDIA_NOTIFY;
    m_src.hNotifyWnd = m_hwnd;
    m_src.nPlay = 0;
    if (!m_host.StartChannelEncode(m_bitrate[static_cast<std::size_t>(m_qualityIndex)], &m_src)) {
      m_host.ShowOpenFailed();
      LOG_WARN("[%s:%d] <启动多媒体采集失败>", __FILE__, __LINE__);
      return 0;
    }
    m_host.StartMediaShare();
    m_play = m_host.PlayControl();
    m_host.SetMediaSharerId(m_host.MyUserId());
    LOG_DEBUG("[%s:%d] <发送广播第七路视频的命令>", __FILE__, __LINE__);
    m_host.BroadcastVideo(mediaId, 1);
    LOG_DEBUG("[%s:%d] <开始接收第七路视频>", __FILE__, __LINE__);
    m_host.RecvIntoWindow(mediaId, m_hwnd);
    ApplyNetMode();
    m_sharedMediaId = mediaId;
    m_render = m_host.GetRemoteVideo(mediaId);
  }
  // From here the steps run outside the block above; Control takes the lock itself. The query
  // comes first because the bar's duration is read from the record further down.
  m_playing = true;
  Control(MEDIA_PLAY_QUERY);
  if (m_bar) {
    // The new file starts paused at its beginning whatever the last one did:
    // the bar's next click must play it.
    m_bar->SetPlayState(1);
    m_bar->SetPosition(0);
    {
      std::lock_guard lock(m_lock);
      // The slider counts up to loudest while the engine's 0 is loudest: 10000 gives 0, 4900 gives
      // -5100.
      m_src.nVolume = m_bar->GetVolume() - kSliderMax;
    }
    Control(MEDIA_PLAY_VOLUME);
    m_bar->SetDuration(m_src.dDuration);
  }
  return 1;
}

void CMediaShareLogic::StopSharerAudio() {
  const WORD sharer = m_host.GetMediaSharerId();
  // A sharer who is also heard for another reason keeps both audio and id here; StopReceiver then
  // clears the id itself.
  if (sharer != 0 && m_host.SharerHeardOnlyForShare(sharer)) {
    m_host.StopRecvSharer(sharer);
    m_host.SetMediaSharerId(0);
  }
}

int CMediaShareLogic::StopSharer() {
  m_playing = false;
  if (m_bar) m_bar->SetPosition(0);
  StopSharerAudio();
  const WORD mediaId = static_cast<WORD>(m_host.MyUserId() + kMediaChannel);
  LOG_DEBUG("[%s:%d] <CDlgMediaPlay::StopMediaPlay 停止广播视频 %d>", __FILE__, __LINE__, mediaId);
  m_host.BroadcastVideo(mediaId, 0);
  LOG_DEBUG("[%s:%d] <CDlgMediaPlay::StopMediaPlay 停止接收视频 %d>", __FILE__, __LINE__, mediaId);
  {
    // The renderer goes with the released receive: nobody may paint with it.
    std::lock_guard lock(m_lock);
    m_render = nullptr;
  }
  m_host.ReleaseRemoteVideo(mediaId);
  std::lock_guard lock(m_lock);
  if (m_play) {
    m_play->StopSource();
    m_play = nullptr;
  }
  m_sharedMediaId = 0;
  m_firstFrame = false;
  if (m_bar) m_bar->ShowBar(false);
  return 1;
}

int CMediaShareLogic::StopReceiver() {
  if (m_host.HasController()) {
    // Must precede clearing the id, since it looks up the sharer by that id.
    StopSharerAudio();
    m_host.SetMediaSharerId(0);
  }
  return 1;
}

void CMediaShareLogic::Control(int command) {
  std::lock_guard lock(m_lock);
  // Passes the record from byte 512 on, just behind the path. The engine's answers land there too,
  // so callers read m_src after a query. Without a play control the command is dropped.
  if (m_play) m_play->PlayControl(reinterpret_cast<BYTE*>(&m_src) + kMediaPlayBlock, command);
}

void CMediaShareLogic::Play() {
  LOG_DEBUG("media share: play");
  if (m_bar) m_bar->SetPlayState(0);
  {
    std::lock_guard lock(m_lock);
    m_src.nPlay = 1;
  }
  Control(MEDIA_PLAY_APPLY);
}

void CMediaShareLogic::Pause() {
  if (m_bar) m_bar->SetPlayState(1);
  {
    std::lock_guard lock(m_lock);
    m_src.nPlay = 0;
  }
  Control(MEDIA_PLAY_APPLY);
  // Refreshes dPosition after the pause has been applied, so the logged time is where playback
  // really halted.
  Control(MEDIA_PLAY_QUERY);
  std::lock_guard lock(m_lock);
  LOG_DEBUG("media share: paused at %.2f s", m_src.dPosition);
}

void CMediaShareLogic::Seek(double seconds) {
  LOG_DEBUG("media share: seek to %.2f s", seconds);
  {
    std::lock_guard lock(m_lock);
    m_src.dPosition = seconds;
  }
  Control(MEDIA_PLAY_SEEK);
  Control(MEDIA_PLAY_APPLY);
}

void CMediaShareLogic::OnNotify(WPARAM code) {
  if (code != MEDIA_NOTIFY_END) return;
  {
    std::lock_guard lock(m_lock);
    m_src.dPosition = 0;
  }
  // Rewinds before the pause is applied, so the next Play begins at the start of the file.
  Control(MEDIA_PLAY_SEEK);
  {
    std::lock_guard lock(m_lock);
    m_src.nPlay = 0;
  }
  Control(MEDIA_PLAY_APPLY);
  if (m_bar) {
    m_bar->SetPlayState(1);
    m_bar->SetPosition(0);
  }
}

void CMediaShareLogic::SetVolume(int attenuation) {
  std::lock_guard lock(m_lock);
  m_src.nVolume = VolumeFromAttenuation(attenuation);
  // Control locks again while this method holds the lock, which works only because the mutex is
  // recursive.
  Control(MEDIA_PLAY_VOLUME);
}

LRESULT CMediaShareLogic::OnVolumeMessage(WPARAM value) {
  std::lock_guard lock(m_lock);
  // The message carries steps of a hundred engine units: 30 becomes -3000.
  m_src.nVolume = static_cast<int>(value) * -100;
  LOG_DEBUG("[%s:%d] <changevol num=%d>", __FILE__, __LINE__, m_src.nVolume);
  Control(MEDIA_PLAY_VOLUME);
  return 1;
}

void CMediaShareLogic::OnPositionTimer() {
  // While the user drags the slider the poll is skipped, otherwise it would pull the thumb back to
  // the playing position.
  if (!m_bar || m_bar->IsDragging()) return;
  Control(MEDIA_PLAY_QUERY);
  double position;
  {
    std::lock_guard lock(m_lock);
    position = m_src.dPosition;
  }
  m_bar->SetPosition(position);
}

void CMediaShareLogic::OnFirstFrame(LPARAM size) {
  m_firstFrame = true;
  std::lock_guard lock(m_lock);
  // Width is in the low 16 bits and height in the next 16: 0x02D00500 means 1280 x 720.
  m_src.nVideoWidth = static_cast<int>(size & 0xFFFF);
  m_src.nVideoHeight = static_cast<int>(static_cast<std::int32_t>(size) >> 16);
}

void CMediaShareLogic::ChooseBitrate(int index) {
  if (index < 0 || index >= kBitrateCount || index == m_qualityIndex) return;
  // Kept even when nothing is shared, so the next Start uses it. During a share the encoder is
  // started again with the same record and the new rate.
  m_qualityIndex = index;
  if (!m_host.HasMediaManager()) return;
  std::lock_guard lock(m_lock);
  if (m_play) m_host.StartChannelEncode(m_bitrate[static_cast<std::size_t>(index)], &m_src);
}

void CMediaShareLogic::SetQualityLevel(int level) {
  ChooseBitrate(QualityIndex(level));
}

void CMediaShareLogic::ApplyNetMode() {
  // The caller must hold m_lock, as Start and ToggleNetMode do. With no share the mode is merely
  // remembered, and Start applies it.
  if (!m_play) return;
  if (m_netMode == 1)
    m_play->SetNetMode(1, 12, 6);
  else
    m_play->SetNetMode(0, 0, 0);
}

void CMediaShareLogic::ToggleNetMode() {
  m_netMode = m_netMode == 1 ? 0 : 1;
  std::lock_guard lock(m_lock);
  ApplyNetMode();
}

void CMediaShareLogic::SetRender(IVideoRender* render) {
  std::lock_guard lock(m_lock);
  m_render = render;
}

void CMediaShareLogic::DetachRender() {
  std::lock_guard lock(m_lock);
  // Drops the pointers without stopping or releasing anything at the host. Afterwards IsSharing is
  // false and Control does nothing.
  m_render = nullptr;
  m_play = nullptr;
}

bool CMediaShareLogic::BarReachable() {
  std::lock_guard lock(m_lock);
  return m_firstFrame || m_src.nPlay == 0;
}

IVideoRender* CMediaShareLogic::Render() {
  std::lock_guard lock(m_lock);
  return m_render;
}

}  // namespace kz::share
