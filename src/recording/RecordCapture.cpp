#include "recording/RecordCapture.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "components/media/RealTime.h"
#include "components/media/SwScaleLibrary.h"
#include "platform/core/Log.h"
#include "recording/RecordRules.h"

namespace kz::recording {

namespace {
constexpr unsigned kPoolBuffers = 5;

using Clock = std::chrono::steady_clock;

std::size_t I420Bytes(int width, int height) {
  return static_cast<std::size_t>(width) * height * 3 / 2;
}

std::uint32_t StampSince(std::int64_t start, std::int64_t now, double scale) {
  // 32 bits on purpose: the muxer unwraps them.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<double>(now - start) * scale));
}
}  // namespace

void CRunEvent::Set() {
  {
    std::lock_guard lock(m_lock);
    m_bSet = true;
  }
  m_cv.notify_all();
}

void CRunEvent::Reset() {
  std::lock_guard lock(m_lock);
  m_bSet = false;
}

// --- capture over the screen-capture component ------------------------------------

CRecordCapture2020::CRecordCapture2020(CRunEvent* runEvent, ScreenTarget target, Capture2020Options options,
                                       FaultHook fault)
    : m_pRunEvent(runEvent), m_target(std::move(target)), m_options(options), m_fault(std::move(fault)) {}

CRecordCapture2020::~CRecordCapture2020() {
  Stop();
}

void CRecordCapture2020::Fault(RecordFault f) {
  if (!m_bFaulted.exchange(true) && m_fault) m_fault(f);
}

void CRecordCapture2020::SizeStep() {
  const Size s = RecordOutputSize(m_pScreenCapture->SourceWidth(), m_pScreenCapture->SourceHeight());
  m_nWidth = s.width;
  m_nHeight = s.height;
  m_pScreenCapture->SetOutputSize(m_nWidth, m_nHeight);
  m_pScreenCapture->SetWindow(m_options.onlySelf ? m_target.window : 0);
}

bool CRecordCapture2020::EncoderStep() {
  if (m_options.tryHD && m_encoder.Create(kEncoderHD, m_nWidth, m_nHeight, m_nBitRate, m_wFrameRate))
    return true;
  m_nBitRate = 768000;
  m_wFrameRate = 8;
  LOG_DEBUG("CRecordCapture::InitEncoder HD Encode faild, frameRate=%d bits=%d", m_wFrameRate, m_nBitRate);
  m_pScreenCapture->SetFrameRate(m_wFrameRate);
  return m_encoder.Create(kEncoderPlain, m_nWidth, m_nHeight, m_nBitRate, m_wFrameRate);
}

bool CRecordCapture2020::Start(const std::string& h264Path, int bitRate, int frameRate, int, int) {
  m_liFrequency = ClockFrequency();
  m_dScale = TimeStampScale(m_liFrequency);
  LOG_DEBUG("缩放因子=%lf qpc=%lld", m_dScale, static_cast<long long>(m_liFrequency));
  m_bStop = false;
  m_nBitRate = bitRate;
  m_wFrameRate = ClampFrameRate(frameRate);
  LOG_INFO("本地录制设置帧率=%d 比特率=%d", m_wFrameRate, m_nBitRate);
  m_pScreenCapture = std::make_unique<CScreenCapture2020>();
  if (!m_pScreenCapture->Init(m_target)) {
    LOG_WARN("初始化新的屏幕捕获方式失败，切换为旧的方式");
    m_pScreenCapture.reset();
    return false;
  }
  m_pScreenCapture->SetFrameRate(m_wFrameRate);
  m_pScreenCapture->SetWindow(m_options.onlySelf ? m_target.window : 0);
  SizeStep();
  if (m_nWidth < 16 || m_nHeight < 16 || !EncoderStep()) {
    LOG_WARN("初始化解码器失败");
    Stop();
    return false;
  }
  if (!m_files.Open(h264Path, PathsForMp4(h264Path).vtimestamp)) {
    Stop();
    return false;
  }
  // The pictures are made by the capture thread before its first grab, not
  // here: the caller is the GUI thread.
  ReleasePictures();
  m_madeOn = {};
  m_bCaptureEnded = false;
  m_nCaptured = 0;
  m_nSkipped = 0;
  m_liStart = 0;
  m_bStarted2 = CThread2::Start();
  m_bStarted1 = XThread::Start();
  if (!m_bStarted1 || !m_bStarted2) {
    Stop();
    return false;
  }
  return true;
}

std::size_t CRecordCapture2020::MostPictures() const {
  return PicturesToKeep(m_nWidth, m_nHeight, m_wFrameRate);
}

void CRecordCapture2020::Stop() {
  LOG_DEBUG("停止捕获 11");
  m_bStop = true;
  const bool ran = m_bStarted1;
  if (m_bStarted1) XThread::WaitForExit();
  m_bStarted1 = false;
  {
    std::lock_guard lock(m_slotLock);
    m_bCaptureEnded = true;
  }
  m_slotCv.notify_all();
  if (m_bStarted2) CThread2::WaitForExit();  // encodes and writes the pictures still queued
  m_bStarted2 = false;
  ReleasePictures();
  if (ran)
    LOG_INFO("recording: %llu of %llu pictures skipped, the encoder being busy",
             static_cast<unsigned long long>(m_nSkipped.load()),
             static_cast<unsigned long long>(m_nCaptured.load()));
  m_pScreenCapture.reset();
  {
    std::lock_guard lock(m_encLock);
    m_encoder.Close();
  }
  m_files.Close();
  LOG_DEBUG("停止捕获 22");
}

void CRecordCapture2020::SizePicture(Slot* p, int width, int height) {
  const std::size_t bytes = I420Bytes(width, height);
  if (bytes > p->room) {
    // Larger than its place in the mapping (the followed window grew).
    p->own.assign(bytes, 0);
    p->data = p->own.data();
    p->room = bytes;
  }
  p->width = width;
  p->height = height;
}

void CRecordCapture2020::MakePictures() {
  // All of them before the first frame time, in one mapping whose pages the
  // kernel supplies at once: page by page, first touched as the pictures
  // are used, they cost this machine 4 ms of processor time per 1080p
  // picture quiet and more under load, just when the encoder needs it most.
  const auto t0 = Clock::now();
  const std::size_t bytes = I420Bytes(m_nWidth, m_nHeight);
  const std::size_t all = bytes * MostPictures();
  void* map = mmap(nullptr, all, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  std::vector<Picture> made;
  while (made.size() < MostPictures()) {
    made.push_back(std::make_unique<Slot>());
    if (map != MAP_FAILED) {
      made.back()->data = static_cast<std::uint8_t*>(map) + bytes * (made.size() - 1);
      made.back()->room = bytes;
    }
    SizePicture(made.back().get(), m_nWidth, m_nHeight);
  }
  {
    std::lock_guard lock(m_slotLock);
    for (Picture& p : made) m_free.push_back(std::move(p));
    m_madeOn = std::this_thread::get_id();
    if (map != MAP_FAILED) {
      m_map = map;
      m_mapBytes = all;
    }
  }
  LOG_DEBUG("recording: %zu pictures of %dx%d made in %.1f ms", made.size(), m_nWidth, m_nHeight,
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
}

// With both threads gone.
void CRecordCapture2020::ReleasePictures() {
  std::lock_guard lock(m_slotLock);
  m_free.clear();
  m_queued.clear();
  if (m_map != nullptr) munmap(m_map, m_mapBytes);
  m_map = nullptr;
  m_mapBytes = 0;
}

std::thread::id CRecordCapture2020::PicturesMadeOn() {
  std::lock_guard lock(m_slotLock);
  return m_madeOn;
}

int CRecordCapture2020::ThreadProc() {
  pthread_setname_np(pthread_self(), "rec-capture");
  // Both threads have a deadline, the next frame time, as the camera's: with
  // busy processes beside them an equal share let the encoder fall a second
  // behind now and then (frames skipped where ffmpeg's x11grab kept all).
  kz::media::RequestHigherShare("rec-capture");
  LOG_DEBUG("进入获取屏幕图像线程");
  MakePictures();
  const int wait = 1000 / std::max(1, m_wFrameRate);
  Picture picture;
  for (;;) {
    if (m_bStop) {
      LOG_DEBUG("外部停止捕获数据");
      break;
    }
    if (!m_pRunEvent->WaitSet([this] { return m_bStop.load(); })) continue;
    if (!picture) {
      {
        std::lock_guard lock(m_slotLock);
        if (!m_free.empty()) {
          picture = std::move(m_free.back());
          m_free.pop_back();
        }
      }
      if (!picture) {
        // All pictures behind: this frame time passes without a picture, and the
        // screen is not read for one that could not be encoded anyway, which
        // leaves that processor time to the encoder.
        if (m_pScreenCapture->Skip(wait)) {
          std::lock_guard lock(m_slotLock);
          ++m_nCaptured;
          ++m_nSkipped;
        }
        continue;
      }
    }
    Slot& frame = *picture;
    SizePicture(&frame, m_nWidth, m_nHeight);  // changes only after a restart
    const std::int64_t r = m_pScreenCapture->Capture(frame.data, wait);
    if (r == CScreenCapture2020::kError) {
      LOG_WARN("捕获屏幕数据出现错误");
      Fault(RecordFault::CaptureFailed);
      break;
    }
    if (r == CScreenCapture2020::kNoFrame) continue;
    if (r == CScreenCapture2020::kRestarted) {
      LOG_INFO("本地录制重启捕获成功");
      SizeStep();
      // Waits for the picture being encoded; pictures of the old size that
      // are still to come are skipped by the encoding thread.
      std::lock_guard lock(m_encLock);
      m_encoder.Close();
      if (!EncoderStep()) {
        Fault(RecordFault::EncoderFailed);
        break;
      }
      continue;
    }
    // Stamped with the time the screen was read, not when its encoding
    // ends: a busy encoder must not squeeze the time line.
    frame.captured = Clock::time_point(std::chrono::nanoseconds(m_pScreenCapture->LastGrabTime()));
    {
      // Counted as it is put down: whoever takes a picture sees it counted.
      std::lock_guard lock(m_slotLock);
      m_queued.push_back(std::move(picture));
      ++m_nCaptured;
    }
    m_slotCv.notify_one();
  }
  LOG_DEBUG("离开获取屏幕图像线程");
  return 0;
}

void CRecordCapture2020::EncodeOne(const Slot& frame) {
  bool ok;
  {
    std::lock_guard lock(m_encLock);
    kz::media::VideoFrame& in = m_encoder.Frame();
    // A picture taken before the source changed size waits for no encoder.
    if (!m_encoder.IsOpen() || frame.width != in.width || frame.height != in.height) {
      ++m_nSkipped;
      return;
    }
    // The encoder copies its input anyway; one more copy of 3 MB costs far
    // less than its encoding.
    std::memcpy(in.data.data(), frame.data, I420Bytes(frame.width, frame.height));
    in.captured = frame.captured;
    ok = m_encoder.Encode(&m_encoded);
  }
  if (!ok || m_encoded.empty()) {
    LOG_DEBUG("编码失败%d 编码输出长度%u", ok ? 1 : 0, static_cast<unsigned>(m_encoded.size()));
    return;
  }
  const std::int64_t captured =
      std::chrono::duration_cast<std::chrono::nanoseconds>(frame.captured.time_since_epoch()).count();
  if (m_liStart == 0) m_liStart = captured;
  if (!m_files.WriteFrame(m_encoded.data(), m_encoded.size(), StampSince(m_liStart, captured, m_dScale)))
    Fault(RecordFault::WriteFailed);
}

int CRecordCapture2020::ThreadProc2() {
  pthread_setname_np(pthread_self(), "rec-encode");
  kz::media::RequestHigherShare("rec-encode");
  LOG_DEBUG("编码线程 start");
  if (!m_files.WriteHeader(TimeStampUnits(m_liFrequency))) Fault(RecordFault::WriteFailed);
  for (;;) {
    Picture picture;
    {
      std::unique_lock lock(m_slotLock);
      m_slotCv.wait(lock, [this] { return !m_queued.empty() || m_bCaptureEnded; });
      // The pictures taken before the stop are still written.
      if (m_queued.empty()) break;
      picture = std::move(m_queued.front());
      m_queued.pop_front();
    }
    EncodeOne(*picture);
    std::lock_guard lock(m_slotLock);
    m_free.push_back(std::move(picture));
  }
  LOG_DEBUG("编码线程 end");
  return 1;
}

// --- grab of the primary screen ------------------------------------------------------

CRecordCapture::CRecordCapture(std::string display, ScreenRect screen, FaultHook fault)
    : m_display(std::move(display)), m_screen(screen), m_fault(std::move(fault)) {}

CRecordCapture::~CRecordCapture() {
  Stop();
  kz::swscale::sws_freeContext(m_sws);
}

void CRecordCapture::Fault(RecordFault f) {
  if (!m_bFaulted.exchange(true) && m_fault) m_fault(f);
}

bool CRecordCapture::Start(const std::string& h264Path, int bitRate, int frameRate, int width, int height) {
  LOG_DEBUG("void CScreenCapture::Start(bits=%d frame=%d nWidth=%d,nHeight=%d) begin", bitRate, frameRate,
            width, height);
  m_dScale = TimeStampScale(ClockFrequency());
  m_nBitRate = bitRate;
  m_wFrameRate = ClampFrameRate(frameRate);
  if (!m_x.Open(m_display)) return false;
  ScreenRect screen = m_screen.width > 0 ? m_screen : m_x.RootRect();
  m_area = GrabArea(screen.width, screen.height);
  m_area.left += screen.x;
  m_area.top += screen.y;
  if (!m_x.SetArea({m_area.left, m_area.top, m_area.width, m_area.height})) {
    m_x.Close();
    return false;
  }
  m_area = {m_x.Area().x, m_x.Area().y, m_x.Area().width, m_x.Area().height};
  m_x.SetDrawCursor(true);
  const Size enc = GrabEncoderSize(m_area, width, height);
  if (!m_encoder.Create(kEncoderHD, enc.width, enc.height, m_nBitRate, m_wFrameRate)) {
    LOG_DEBUG("CRecordCapture::InitEncoder HD Encode faild,VIDEO_CODE_H264NEW code start");
    if (!m_encoder.Create(kEncoderPlain, enc.width, enc.height, m_nBitRate, m_wFrameRate)) {
      m_x.Close();
      return false;
    }
  }
  m_nOutWidth = m_encoder.Frame().width;
  m_nOutHeight = m_encoder.Frame().height;
  if (!m_files.Open(h264Path, PathsForMp4(h264Path).vtimestamp)) {
    m_encoder.Close();
    m_x.Close();
    return false;
  }
  // Pictures of the captured size, not of the largest screen.
  m_pBufPool =
      std::make_unique<CXBufPool>(kPoolBuffers, static_cast<unsigned>(m_area.width * m_area.height * 4));
  {
    std::lock_guard lock(m_stopLock);
    m_bStop = false;
  }
  m_liStart = 0;
  m_bStarted2 = CThread2::Start();
  m_bStarted1 = m_bStarted2 && XThread::Start();
  if (!m_bStarted1) {
    Stop();
    return false;
  }
  return true;
}

void CRecordCapture::Stop() {
  LOG_DEBUG("CRecordCapture Stop start");
  {
    std::lock_guard lock(m_stopLock);
    m_bStop = true;
  }
  m_stopCv.notify_all();
  // The grab thread first (the encoding thread keeps freeing buffers for
  // it), so that nothing is queued after the encoding thread's flush.
  if (m_bStarted1) XThread::WaitForExit();
  if (m_pBufPool) m_pBufPool->Stop();
  if (m_bStarted2) CThread2::WaitForExit();
  m_bStarted1 = m_bStarted2 = false;
  LOG_DEBUG("CRecordCapture Stop 3");
  m_files.Close();
  m_encoder.Close();
  m_pBufPool.reset();
  m_x.Close();
}

int CRecordCapture::ThreadProc() {
  LOG_DEBUG("进入获取屏幕图像线程");
  const auto t0 = std::chrono::steady_clock::now();
  std::uint64_t n = 0;
  for (;;) {
    {
      std::unique_lock lock(m_stopLock);
      const auto due = t0 + std::chrono::milliseconds(n * 1000 / static_cast<unsigned>(m_wFrameRate));
      // Wake 15 ms early: the grab itself takes about that long.
      m_stopCv.wait_until(lock, due - std::chrono::milliseconds(15), [this] { return m_bStop; });
      if (m_bStop) break;
    }
    if (!m_x.Grab()) {
      LOG_WARN("recording: the screen could not be read");
      Fault(RecordFault::CaptureFailed);
      break;
    }
    // The picture's time travels with it: queued pictures keep their place
    // on the time line however late they are encoded.
    const std::int64_t grabbed = ClockNow();
    if (m_liStart == 0) m_liStart = grabbed;
    CXBuf* buf = m_pBufPool->GetFreeBuf(INFINITE);
    if (!buf) break;  // stopped
    BYTE* dst = buf->GetBuffer(static_cast<unsigned>(m_area.width * m_area.height * 4));
    if (dst) {
      for (int y = 0; y < m_area.height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * m_area.width * 4,
                    m_x.Pixels() + static_cast<size_t>(y) * m_x.Stride(),
                    static_cast<size_t>(m_area.width) * 4);
      buf->SetLength(static_cast<unsigned>(m_area.width * m_area.height * 4));
      buf->m_nTimeStamp = StampSince(m_liStart, grabbed, m_dScale);
      ++n;
      m_pBufPool->PutFilledBuf(buf);
    } else {
      m_pBufPool->PutFreeBuf(buf);
    }
  }
  LOG_DEBUG("离开获取屏幕图像线程");
  return 0;
}

void CRecordCapture::EncodeBuffer(CXBuf* buf) {
  auto& frame = m_encoder.Frame();
  m_sws = kz::swscale::sws_getCachedContext(m_sws, m_area.width, m_area.height, AV_PIX_FMT_BGR0, frame.width,
                                            frame.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                            nullptr);
  if (!m_sws) return;
  const std::uint8_t* src[1] = {buf->GetData()};
  const int srcStride[1] = {m_area.width * 4};
  std::uint8_t* dst[3] = {frame.Y(), frame.U(), frame.V()};
  const int dstStride[3] = {frame.width, frame.width / 2, frame.width / 2};
  kz::swscale::sws_scale(m_sws, src, srcStride, 0, m_area.height, dst, dstStride);
  if (!m_encoder.Encode(&m_encoded) || m_encoded.empty()) return;
  if (!m_files.WriteFrame(m_encoded.data(), m_encoded.size(), buf->m_nTimeStamp))
    Fault(RecordFault::WriteFailed);
}

int CRecordCapture::ThreadProc2() {
  LOG_DEBUG("编码线程 start");
  if (!m_files.WriteHeader(TimeStampUnits(ClockFrequency()))) Fault(RecordFault::WriteFailed);
  for (;;) {
    CXBuf* buf = m_pBufPool->GetFilledBuf(INFINITE);
    if (!buf) break;
    EncodeBuffer(buf);
    m_pBufPool->PutFreeBuf(buf);
  }
  // Pictures grabbed before the stop still belong to the recording; the
  // grab thread has ended when the pool is stopped.
  m_pBufPool->Reset();
  while (CXBuf* buf = m_pBufPool->GetFilledBuf(0)) {
    EncodeBuffer(buf);
    m_pBufPool->PutFreeBuf(buf);
  }
  LOG_DEBUG("编码线程 end");
  return 1;
}

}  // namespace kz::recording
