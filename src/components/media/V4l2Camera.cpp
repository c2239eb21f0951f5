/*
 * Opens a V4L2 capture node, streams from it on a thread of its own and hands I420 pictures to a
 * callback. Open probes the node and collects its inputs and sizes; Start picks a size and pixel
 * format, then launches CaptureLoop, which maps the driver's buffers and cycles them: dequeue,
 * convert, queue again, deliver. Stop writes to a pipe that the loop polls beside the device, then
 * joins the thread. The descriptor stays open between runs and is closed by the destructor.
 */
#include "components/media/V4l2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "components/media/DeviceRegistry.h"
#include "components/media/RealTime.h"
#include "platform/core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "components/media/SwScaleLibrary.h"
#include "components/media/FFmpegLibrary.h"

namespace kz::media {

int Xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

namespace {

struct MappedBuffer {
  // MAP_FAILED rather than null marks a buffer not mapped yet, so the clean-up after a partial
  // set-up skips it.
  void* start = MAP_FAILED;
  size_t length = 0;
};

}  // namespace

std::unique_ptr<V4l2Camera> V4l2Camera::Open(const QString& path) {
  // O_NONBLOCK makes VIDIOC_DQBUF return EAGAIN instead of blocking, so the capture thread waits
  // only in poll, where a stop can reach it.
  int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  v4l2_capability cap{};
  if (Xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
    ::close(fd);
    return nullptr;
  }
  // capabilities covers the whole device, device_caps just this node. A camera's second node, such
  // as one for metadata, would otherwise pass as a capture node.
  unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<V4l2Camera> cam(new V4l2Camera);
  // From here the camera owns the descriptor: later returns need no close, as the destructor does
  // it.
  cam->m_fd = fd;
  for (v4l2_input in{}; Xioctl(fd, VIDIOC_ENUMINPUT, &in) == 0; ++in.index)
    cam->m_inputs << QString::fromUtf8(reinterpret_cast<const char*>(in.name),
                                       strnlen(reinterpret_cast<const char*>(in.name), sizeof in.name));
  // A set, because YUYV and MJPEG often offer the same sizes.
  std::set<std::pair<int, int>> sizes;
  v4l2_fmtdesc fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (; Xioctl(fd, VIDIOC_ENUM_FMT, &fmt) == 0; ++fmt.index) {
    if (fmt.pixelformat == V4L2_PIX_FMT_YUYV)
      cam->m_hasYuyv = true;
    else if (fmt.pixelformat == V4L2_PIX_FMT_MJPEG)
      cam->m_hasMjpeg = true;
    else
      continue;
    v4l2_frmsizeenum fs{};
    fs.pixel_format = fmt.pixelformat;
    for (; Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
      if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        sizes.insert({static_cast<int>(fs.discrete.width), static_cast<int>(fs.discrete.height)});
      } else {
        // Stepwise or continuous: offer the common sizes inside the range.
        for (auto [w, h] : {std::pair{320, 240}, {640, 360}, {640, 480}, {1280, 720}, {1920, 1080}})
          if (w >= int(fs.stepwise.min_width) && w <= int(fs.stepwise.max_width) &&
              h >= int(fs.stepwise.min_height) && h <= int(fs.stepwise.max_height))
            sizes.insert({w, h});
        // A stepwise or continuous range is described by one entry, so there is nothing more to
        // enumerate.
        break;
      }
    }
  }
  if (!cam->m_hasYuyv && !cam->m_hasMjpeg) return nullptr;
  cam->m_formats.assign(sizes.begin(), sizes.end());
  // Ordered by area, which Start relies on: its first match is the smallest that fits, and back()
  // is the largest.
  std::sort(cam->m_formats.begin(), cam->m_formats.end(),
            [](auto a, auto b) { return a.first * a.second < b.first * b.second; });
  return cam;
}

V4l2Camera::~V4l2Camera() {
  Stop();
  if (m_fd >= 0) ::close(m_fd);
}

void V4l2Camera::SelectInput(int index) {
  if (index < 0 || index >= m_inputs.size()) return;
  Xioctl(m_fd, VIDIOC_S_INPUT, &index);
}

// Stops a running capture first, since the format cannot change while buffers are in use. True
// means that the thread was started; streaming is set up there, and a failure in it just ends the
// thread without pictures.
bool V4l2Camera::Start(int width, int height, int fps, FrameCallback onFrame) {
  Stop();
  if (width < 2 || height < 2 || !onFrame || IsUnplugged()) return false;
  // Capture at the smallest offered size that covers the request, else the largest.
  std::pair<int, int> capSize{width, height};
  if (!m_formats.empty()) {
    capSize = m_formats.back();
    for (auto s : m_formats)
      if (s.first >= width && s.second >= height) {
        // For example, 640x360 asked of a camera with 320x240, 640x480 and 1280x720 gives 640x480,
        // which the scaler then brings to the requested size.
        capSize = s;
        break;
      }
  }
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = capSize.first;
  fmt.fmt.pix.height = capSize.second;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  // Uncompressed is cheaper to convert, but USB 2 cameras give large sizes only as MJPEG.
  bool useMjpeg = m_hasMjpeg && (!m_hasYuyv || capSize.first * capSize.second > 640 * 480);
  // With both formats on offer, 640x480 (307200 pixels) still goes as YUYV, and 1280x720 (921600)
  // as MJPEG.
  fmt.fmt.pix.pixelformat = useMjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
  // The driver may adjust the size and format and still succeed, so CaptureLoop reads back what
  // was really set.
  if (Xioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0) {
    LOG_WARN("VIDIOC_S_FMT failed: %s", strerror(errno));
    return false;
  }
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The time per picture as a fraction of a second: 30 fps is 1/30.
  parm.parm.capture.timeperframe = {1, static_cast<unsigned>(std::clamp(fps, 1, 60))};
  Xioctl(m_fd, VIDIOC_S_PARM, &parm);  // a camera without rate control keeps its own

  // A new pipe for each run, so the stop byte of an earlier run cannot end this one.
  if (pipe2(m_stopPipe, O_CLOEXEC) < 0) return false;
  // Even sizes, because I420 halves the chroma planes both ways: 641 becomes 640.
  m_thread = std::thread(&V4l2Camera::CaptureLoop, this, width & ~1, height & ~1, std::move(onFrame));
  return true;
}

// Must not be called from onFrame, which runs on the capture thread: a thread cannot join itself.
void V4l2Camera::Stop() {
  if (m_thread.joinable()) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(m_stopPipe[1], &c, 1);
    m_thread.join();
  }
  // Closed after the join, as the loop polls the read end until it leaves. The -1 left behind
  // makes a repeated Stop harmless.
  for (int& fd : m_stopPipe)
    if (fd >= 0) ::close(std::exchange(fd, -1));
}

void V4l2Camera::CaptureLoop(int width, int height, FrameCallback onFrame) {
  pthread_setname_np(pthread_self(), "kz-camera");  // found by name in benchmarks
  // Held up on a busy machine, it loses pictures.
  RequestHigherShare("kz-camera");
  VideoFramePool pictures;
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Xioctl(m_fd, VIDIOC_G_FMT, &fmt) < 0) return;
  const int srcW = fmt.fmt.pix.width, srcH = fmt.fmt.pix.height;
  // YUYV takes two bytes a pixel, so a 640-pixel row needs at least 1280. A smaller value from the
  // driver, such as 0, is replaced by that minimum.
  const int srcStride =
      fmt.fmt.pix.bytesperline >= unsigned(srcW * 2) ? int(fmt.fmt.pix.bytesperline) : srcW * 2;
  const bool mjpeg = fmt.fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG;

  v4l2_requestbuffers req{};
  req.count = 4;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  // The driver may grant another count than asked. Two is the least that lets it fill one buffer
  // while the other is converted.
  if (Xioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) return;
  std::vector<MappedBuffer> buffers(req.count);
  // The order matters: streaming stops before the memory goes, and the buffers are unmapped before
  // a request for zero buffers frees them in the driver.
  auto cleanup = [&] {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Xioctl(m_fd, VIDIOC_STREAMOFF, &type);
    for (auto& b : buffers)
      if (b.start != MAP_FAILED) munmap(b.start, b.length);
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    Xioctl(m_fd, VIDIOC_REQBUFS, &none);
  };
  for (unsigned i = 0; i < req.count; ++i) {
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = i;
    if (Xioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0) return cleanup();
    buffers[i].length = buf.length;
    buffers[i].start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
    // The driver fills queued buffers only, so all are queued before streaming starts.
    if (buffers[i].start == MAP_FAILED || Xioctl(m_fd, VIDIOC_QBUF, &buf) < 0) return cleanup();
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Xioctl(m_fd, VIDIOC_STREAMON, &type) < 0) return cleanup();

  AVCodecContext* dec = nullptr;
  AVFrame* decoded = kz::ffmpeg::av_frame_alloc();
  AVPacket* pkt = kz::ffmpeg::av_packet_alloc();
  if (mjpeg) {
    const AVCodec* codec = kz::ffmpeg::avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    dec = codec ? kz::ffmpeg::avcodec_alloc_context3(codec) : nullptr;
    // This also sets dec to null; the loop then keeps cycling buffers but delivers no pictures.
    if (!dec || kz::ffmpeg::avcodec_open2(dec, codec, nullptr) < 0) kz::ffmpeg::avcodec_free_context(&dec);
  }
  SwsContext* sws = nullptr;
  std::int64_t index = 0;

  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    int r = poll(fds, 2, 2000);
    if (r < 0 && errno == EINTR) continue;
    // Checked before the device, so a stop wins over a waiting picture.
    if (fds[1].revents) break;
    if (r == 0) continue;
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      // CaptureLost is called only if MarkUnplugged returns true.
      if (MarkUnplugged()) DeviceRegistry::Instance().CaptureLost(this);
      break;
    }
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
      if (errno == EAGAIN) continue;
      // ENODEV and EIO are taken as a camera pulled out. Other errors end the capture without
      // marking it.
      if ((errno == ENODEV || errno == EIO) && MarkUnplugged()) DeviceRegistry::Instance().CaptureLost(this);
      break;
    }
    // Taken before decoding and scaling, so their cost does not shift the picture's time.
    auto captured = std::chrono::steady_clock::now();
    const auto* src = static_cast<const uint8_t*>(buffers[buf.index].start);
    auto frame = pictures.Take(width, height);
    frame->captured = captured;
    // Counts pictures that fail to convert too, so the callback can see gaps in the numbers.
    frame->index = index++;
    uint8_t* dst[3] = {frame->Y(), frame->U(), frame->V()};
    int dstStride[3] = {width, width / 2, width / 2};
    bool ok = false;
    // The last row may come without its padding: 640x480 with a stride of 1344 needs 1344 * 479 +
    // 1280 = 645056 bytes. A shorter picture is dropped.
    if (!mjpeg && buf.bytesused >= unsigned(srcStride * (srcH - 1) + srcW * 2)) {
      // Reuses the context while sizes and formats stay the same, and replaces it when they
      // change.
      sws = kz::swscale::sws_getCachedContext(sws, srcW, srcH, AV_PIX_FMT_YUYV422, width, height,
                                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      const uint8_t* in[1] = {src};
      int inStride[1] = {srcStride};
      ok = sws && kz::swscale::sws_scale(sws, in, inStride, 0, srcH, dst, dstStride) > 0;
    } else if (mjpeg && dec) {
      pkt->data = const_cast<uint8_t*>(src);
      pkt->size = static_cast<int>(buf.bytesused);
      if (kz::ffmpeg::avcodec_send_packet(dec, pkt) == 0 && kz::ffmpeg::avcodec_receive_frame(dec, decoded) == 0) {
        // Size and format come from the decoded picture, not from the driver, as the JPEG data
        // decides them.
        sws = kz::swscale::sws_getCachedContext(sws, decoded->width, decoded->height,
                                                static_cast<AVPixelFormat>(decoded->format), width, height,
                                                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = sws && kz::swscale::sws_scale(sws, decoded->data, decoded->linesize, 0, decoded->height, dst,
                                           dstStride) > 0;
        kz::ffmpeg::av_frame_unref(decoded);
      }
    }
    // Only after the conversion, because src points into this buffer, and before onFrame, so a
    // slow callback does not keep it from the driver. Failed pictures are queued again too, or the
    // driver would run out of buffers.
    Xioctl(m_fd, VIDIOC_QBUF, &buf);
    if (ok) onFrame(frame);
  }
  kz::swscale::sws_freeContext(sws);
  kz::ffmpeg::avcodec_free_context(&dec);
  kz::ffmpeg::av_frame_free(&decoded);
  // The packet only borrowed the mapped buffer, which cleanup unmaps below.
  pkt->data = nullptr;
  pkt->size = 0;
  kz::ffmpeg::av_packet_free(&pkt);
  cleanup();
}

}  // namespace kz::media
