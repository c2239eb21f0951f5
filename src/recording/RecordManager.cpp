#include "recording/RecordManager.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/core/Log.h"
#include "recording/RecordRules.h"

namespace kz::recording {

namespace {
// How long the engine's thread waits for a free block at a time before it
// looks again whether the recording still runs.
constexpr DWORD kFreeWaitMs = 100;
}  // namespace

CRecordManager::CRecordManager() = default;

CRecordManager::~CRecordManager() {
  Stop();
}

void CRecordManager::Fault(RecordFault f) {
  if (!m_bFaulted.exchange(true) && m_fault) m_fault(f);
}

bool CRecordManager::Start(const std::string& mp4Path, const RecordSettings& settings, FaultHook fault) {
  const auto began = std::chrono::steady_clock::now();
  m_fault = std::move(fault);
  m_bFaulted = false;
  m_bStopped = false;
  const RecordPaths paths = PathsForMp4(mp4Path);
  const QualityChoice quality = QualityRule(settings.cpuMHz, settings.cpuCount);
  FaultHook videoFault = [this](RecordFault f) { Fault(f); };
  bool video = false;
  if (settings.useComponent) {
    int fps = quality.frameRate, bits = quality.bitRate;
    if (settings.ownRateForComponent) {
      fps = settings.componentFrameRate;
      bits = settings.componentBitRate;
    }
    m_pRecordCapture2020 =
        std::make_unique<CRecordCapture2020>(&m_hRecordEvent, settings.target, settings.component, videoFault);
    video = m_pRecordCapture2020->Start(paths.h264, bits, fps, 1920, 1080);
  }
  if (!video) {
    if (m_pRecordCapture2020) {
      m_pRecordCapture2020->Stop();
      m_pRecordCapture2020.reset();
      LOG_DEBUG("没有初始化新的捕获成功,切换为旧的数据捕获");
    }
    m_pRecordCapture = std::make_unique<CRecordCapture>(settings.target.display, settings.primaryScreen, videoFault);
    video = m_pRecordCapture->Start(paths.h264, quality.bitRate, quality.frameRate, 1920, 1080);
    if (!video) {
      LOG_WARN("recording: no screen recorder could start");
      m_pRecordCapture->Stop();
      m_pRecordCapture.reset();
    }
  }
  if (!m_pAudioPool) m_pAudioPool = std::make_unique<CXBufPool>(kPoolBuffers, kBlockBytes + 1);
  const bool audio = m_AacEncode.Init(paths.aac);
  m_strFileName = mp4Path;
  m_nAudioBlocks = 0;
  m_liFrequency = ClockFrequency();
  m_liStart = ClockNow();
  m_liLastCheck = 0;
  m_liStop = 0;
  m_pAudioPool->Reset();
  m_bThreadRunning = XThread::Start();
  m_hRecordEvent.Set();
  // Which thread paid for the set-up: never the GUI thread (the process's first).
  char thread[16] = "?";
  ::pthread_getname_np(::pthread_self(), thread, sizeof thread);
  LOG_INFO("recording set up on thread %ld (%s) in %lld ms", static_cast<long>(::syscall(SYS_gettid)), thread,
           static_cast<long long>(
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count()));
  return video && audio && m_bThreadRunning;
}

bool CRecordManager::QueueBlock(const std::uint8_t* data, unsigned len) {
  // The recording may end while this thread waits for room.
  CXBuf* buf = nullptr;
  while (!buf) {
    if (!m_hRecordEvent.IsSet()) return false;
    buf = m_pAudioPool->GetFreeBuf(kFreeWaitMs);
    if (!buf && !m_hRecordEvent.IsSet()) return false;
  }
  ++m_nAudioBlocks;
  buf->Assign(data, len);
  m_pAudioPool->PutFilledBuf(buf);
  return true;
}

void CRecordManager::OnAudioData(int, const void* pData, int nLen) {
  if (!m_hRecordEvent.IsSet() || !m_pAudioPool) return;
  const std::int64_t elapsed = ClockNow() - m_liStart;
  if (elapsed - m_liLastCheck > 3 * m_liFrequency) {
    const std::int64_t ticksPerBlock = m_liFrequency / 50;
    const auto expected = static_cast<std::uint32_t>(elapsed / ticksPerBlock);
    if (expected < m_nAudioBlocks) return;  // ahead of the clock: drop until it catches up
    for (std::uint32_t n = m_nAudioBlocks; n < expected; ++n)
      if (!QueueBlock(m_bySilence, kBlockBytes)) return;
    m_liLastCheck = elapsed;
  }
  if (!pData || nLen <= 0) return;
  // Blocks of any length travel in pieces of the pool's block size.
  const auto* p = static_cast<const std::uint8_t*>(pData);
  unsigned left = static_cast<unsigned>(nLen) & 0xFFFF;
  while (left > 0) {
    const unsigned take = std::min(left, kBlockBytes);
    if (!QueueBlock(p, take)) return;
    p += take;
    left -= take;
  }
}

int CRecordManager::ThreadProc() {
  LOG_DEBUG("进入录制音频编码线程");
  for (;;) {
    CXBuf* buf = m_pAudioPool->GetFilledBuf(INFINITE);
    if (buf) {
      m_AacEncode.Encode(buf->GetData(), buf->GetLength());
      m_pAudioPool->PutFreeBuf(buf);
      if (m_AacEncode.WriteFailed()) Fault(RecordFault::WriteFailed);
      continue;
    }
    m_pAudioPool->Reset();
    while ((buf = m_pAudioPool->GetFilledBuf(0)) != nullptr) {
      LOG_DEBUG("Flush 音频录制缓冲区");
      m_AacEncode.Encode(buf->GetData(), buf->GetLength());
      m_pAudioPool->PutFreeBuf(buf);
    }
    break;
  }
  LOG_DEBUG("离开录制音频编码线程");
  return 1;
}

void CRecordManager::Halt() {
  if (m_liStop == 0) m_liStop = ClockNow();
  m_hRecordEvent.Reset();
  // Releases an engine thread blocked for room; the audio thread drains.
  if (m_pAudioPool) m_pAudioPool->Stop();
}

void CRecordManager::Stop() {
  if (m_bStopped) return;
  m_bStopped = true;
  if (m_liStop == 0) m_liStop = ClockNow();
  // A capture thread waiting for the run event sees its own stop request.
  if (m_pRecordCapture) m_pRecordCapture->Stop();
  m_pRecordCapture.reset();
  if (m_pRecordCapture2020) m_pRecordCapture2020->Stop();
  m_pRecordCapture2020.reset();
  Halt();
  if (m_bThreadRunning) XThread::WaitForExit();
  m_bThreadRunning = false;
  // The sound of the whole recording: when the engine delivered less than
  // the clock ran (no microphone, a stall at the end), silence fills the rest.
  if (m_AacEncode.IsOpen() && m_liFrequency > 0) {
    const auto due = static_cast<std::uint32_t>((m_liStop - m_liStart) / (m_liFrequency / 50));
    for (std::uint32_t n = m_nAudioBlocks; n < due; ++n) m_AacEncode.Encode(m_bySilence, kBlockBytes);
    m_nAudioBlocks = std::max<std::uint32_t>(m_nAudioBlocks, due);
  }
  if (!m_AacEncode.Close()) Fault(RecordFault::WriteFailed);
}

}  // namespace kz::recording
