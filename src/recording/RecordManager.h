// One local recording: drives a screen recorder (the component capture, or
// the grab when that cannot start) and takes the meeting's sound from the
// media engine, kept in step with the clock (one 20 ms block per 20 ms of
// recording even when the engine stalls or bursts), encoding it to AAC on its
// own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/XBufPool.h"
#include "Common/XThread.h"
#include "components/media/MediaHandler.h"
#include "recording/AacEncode.h"
#include "recording/RecordCapture.h"

namespace kz::recording {

struct RecordSettings {
  ScreenTarget target;         // monitor and main window
  ScreenRect primaryScreen;    // for the grab (empty: the whole X screen)
  bool useComponent = true;    // try the component capture first
  Capture2020Options component;
  bool ownRateForComponent = false;  // newRecordParam
  int componentFrameRate = 10;       // newRecordFrameRate
  int componentBitRate = 512000;     // newRecordBitRate
  std::uint32_t cpuMHz = 0;
  unsigned cpuCount = 0;
};

class CRecordManager : public IRecordHandler, public XThread {
 public:
  static constexpr unsigned kBlockBytes = 640;  // 20 ms of 16 kHz mono
  static constexpr unsigned kPoolBuffers = 200;

  CRecordManager();
  ~CRecordManager() override;

  // Starts one recording whose MP4 will be mp4Path. False when nothing could
  // be started (no screen recorder, no audio file); Stop is still to be called.
  bool Start(const std::string& mp4Path, const RecordSettings& settings, FaultHook fault);
  // Ends the recording; every file is complete afterwards.
  void Stop();
  // The part of Stop that must come before the engine's sink is taken away:
  // calls into OnAudioData return at once afterwards, also ones blocked in
  // the pool. Stop does it too.
  void Halt();

  void OnAudioData(int unused, const void* pData, int nLen) override;
  void OnExtraData(int, const void*, int) override {}
  int ThreadProc() override;

  const std::string& FileName() const { return m_strFileName; }
  bool UsedComponentCapture() const { return m_pRecordCapture2020 != nullptr; }
  bool UsedGrab() const { return m_pRecordCapture != nullptr; }
  std::uint32_t AudioBlocks() const { return m_nAudioBlocks; }
  std::uint64_t AacFrames() const { return m_AacEncode.FramesWritten(); }

 private:
  bool QueueBlock(const std::uint8_t* data, unsigned len);
  void Fault(RecordFault f);

  std::uint8_t m_bySilence[kBlockBytes] = {};
  CAacEncode m_AacEncode;
  std::unique_ptr<CXBufPool> m_pAudioPool;
  std::atomic<std::uint32_t> m_nAudioBlocks{0};
  std::int64_t m_liFrequency = 0;
  std::int64_t m_liLastCheck = 0;
  std::int64_t m_liStart = 0;
  CRunEvent m_hRecordEvent;
  std::string m_strFileName;
  std::unique_ptr<CRecordCapture> m_pRecordCapture;
  std::unique_ptr<CRecordCapture2020> m_pRecordCapture2020;
  FaultHook m_fault;
  std::atomic<bool> m_bFaulted{false};
  std::atomic<bool> m_bThreadRunning{false};
  bool m_bStopped = true;
  std::int64_t m_liStop = 0;
};

}  // namespace kz::recording
