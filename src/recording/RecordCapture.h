// The two screen recorders of a local recording. Both write the .h264 and
// .vtimestamp files (CVideoFiles) and end with everything written:
//  - CRecordCapture2020 takes I420 pictures from CScreenCapture2020 (the
//    monitor of the main window, or the window alone) on its capture thread
//    and encodes and writes them on its encoding thread, in order; up to
//    32 MB of pictures (at most a second's worth) wait for the encoder, and
//    beyond that the frames due are skipped, never waited for, so the
//    capture keeps its pace and every written frame its own capture time;
//  - CRecordCapture grabs the primary screen with the pointer on its grab
//    thread and converts, encodes and writes on its encoding thread; it is
//    the fallback when the first cannot start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/XBufPool.h"
#include "Common/XThread.h"
#include "recording/RecordRules.h"
#include "recording/RecordVideo.h"
#include "recording/ScreenCapture2020.h"

struct SwsContext;

namespace kz::recording {

// A manual-reset event: set while the recording runs.
class CRunEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const { return m_bSet.load(); }
  // Waits until set or until quit() is true (checked every 50 ms); true when set.
  template <class Quit>
  bool WaitSet(Quit quit) {
    std::unique_lock lock(m_lock);
    while (!m_bSet.load()) {
      if (quit()) return false;
      m_cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::atomic<bool> m_bSet{false};
};

struct Capture2020Options {
  bool onlySelf = false;  // the main window alone
  bool tryHD = true;      // the HD encoder first
};

class CRecordCapture2020 : public XThread, public CThread2 {
 public:
  CRecordCapture2020(CRunEvent* runEvent, ScreenTarget target, Capture2020Options options, FaultHook fault);
  ~CRecordCapture2020() override;

  // Size arguments are not used: the size comes from the screen. False
  // (with everything released by Stop) when anything fails.
  bool Start(const std::string& h264Path, int bitRate, int frameRate, int width, int height);
  void Stop();

  int ThreadProc() override;   // capture
  int ThreadProc2() override;  // encode and write
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int BitRate() const { return m_nBitRate; }
  int FrameRate() const { return m_wFrameRate; }
  int EncoderType() const { return m_encoder.Type(); }
  std::uint64_t FramesWritten() const { return m_files.Frames(); }
  // Frame times passed so far, and those of them that gave no frame: passed
  // while all pictures waited for the encoder, or taken at a size
  // the encoder no longer has. Each is written or skipped.
  std::uint64_t FramesCaptured() const { return m_nCaptured.load(); }
  std::uint64_t FramesSkipped() const { return m_nSkipped.load(); }
  // How many pictures there are at most, the one being taken and the one
  // being encoded included (PicturesToKeep: bounded by bytes).
  std::size_t MostPictures() const;
  // The thread that made the pictures (none until they are made).
  std::thread::id PicturesMadeOn();

 private:
  struct Slot;
  using Picture = std::unique_ptr<Slot>;
  void MakePictures();
  void ReleasePictures();
  static void SizePicture(Slot* p, int width, int height);
  void SizeStep();
  bool EncoderStep();
  void EncodeOne(const Slot& frame);
  void Fault(RecordFault f);

  CRunEvent* m_pRunEvent;
  ScreenTarget m_target;
  Capture2020Options m_options;
  FaultHook m_fault;
  std::unique_ptr<CScreenCapture2020> m_pScreenCapture;
  std::atomic<bool> m_bStop{false};
  bool m_bStarted1 = false;
  bool m_bStarted2 = false;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBitRate = 0;
  int m_wFrameRate = 1;
  CRecordEncoder m_encoder;  // used under m_encLock
  std::mutex m_encLock;
  std::vector<std::uint8_t> m_encoded;
  CVideoFiles m_files;
  // Pictures of the output size, each with its capture time: the capture
  // thread fills a free one and queues it, the encoding thread encodes the
  // queued ones in order and frees them. A short hold-up of the encoder (a
  // busy machine) so costs no picture; while all are in use the frame times
  // pass without reading the screen (skipped). MostPictures() of them,
  // all made by the capture thread before its first grab, in one mapping.
  struct Slot {
    std::uint8_t* data = nullptr;  // in m_map, or in own
    std::size_t room = 0;          // bytes at data
    std::vector<std::uint8_t> own;
    int width = 0;
    int height = 0;
    std::chrono::steady_clock::time_point captured;
  };
  std::vector<Picture> m_free;  // under m_slotLock, as m_queued
  std::deque<Picture> m_queued;
  bool m_bCaptureEnded = false;  // set by Stop once the capture thread is gone
  std::thread::id m_madeOn;
  void* m_map = nullptr;
  std::size_t m_mapBytes = 0;
  std::mutex m_slotLock;
  std::condition_variable m_slotCv;
  std::atomic<std::uint64_t> m_nCaptured{0};
  std::atomic<std::uint64_t> m_nSkipped{0};
  std::int64_t m_liFrequency = 0;
  std::int64_t m_liStart = 0;
  double m_dScale = 1000000.0;
  std::atomic<bool> m_bFaulted{false};
};

class CRecordCapture : public XThread, public CThread2 {
 public:
  // display: "" for $DISPLAY; screen: the primary screen's rectangle (empty:
  // the whole X screen).
  CRecordCapture(std::string display, ScreenRect screen, FaultHook fault);
  ~CRecordCapture() override;

  bool Start(const std::string& h264Path, int bitRate, int frameRate, int width, int height);
  void Stop();

  int ThreadProc() override;   // grab
  int ThreadProc2() override;  // convert, encode, write
  const CaptureArea& Area() const { return m_area; }
  int OutWidth() const { return m_nOutWidth; }
  int OutHeight() const { return m_nOutHeight; }
  int EncoderType() const { return m_encoder.Type(); }
  std::uint64_t FramesWritten() const { return m_files.Frames(); }

 private:
  void EncodeBuffer(CXBuf* buf);
  void Fault(RecordFault f);

  std::string m_display;
  ScreenRect m_screen;
  FaultHook m_fault;
  CX11ScreenSource m_x;
  CaptureArea m_area;
  int m_nOutWidth = 0;
  int m_nOutHeight = 0;
  int m_nBitRate = 0;
  int m_wFrameRate = 1;
  CRecordEncoder m_encoder;
  std::vector<std::uint8_t> m_encoded;
  CVideoFiles m_files;
  std::unique_ptr<CXBufPool> m_pBufPool;
  SwsContext* m_sws = nullptr;
  std::mutex m_stopLock;
  std::condition_variable m_stopCv;
  bool m_bStop = false;
  bool m_bStarted1 = false;
  bool m_bStarted2 = false;
  std::int64_t m_liStart = 0;
  double m_dScale = 1000000.0;
  std::atomic<bool> m_bFaulted{false};
};

}  // namespace kz::recording
