/*
 * Lists the cameras and ALSA devices of the machine, adds synthetic ones where the chosen source
 * allows, and tells windows when a camera comes or goes. Each listing scans the hardware afresh;
 * what is kept between calls is the synthetic devices, the open captures and the arrival window,
 * shared under m_lock. The first AddCapture or SetArrivalNotify starts a monitor thread that turns
 * udev events into PostArrival and OnCameraRemoved, and plugging or unplugging a synthetic camera
 * ends in the same two calls. A capture is held by raw pointer, so RemoveCapture has to run before
 * its source is destroyed.
 */
#include "components/media/DeviceRegistry.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <set>
#include <thread>

#include "components/media/AlsaLibrary.h"
#include "components/media/DeviceEvents.h"
#include "components/media/SyntheticCamera.h"
#include "components/media/UdevLibrary.h"
#include "components/media/V4l2Camera.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"

namespace kz::media {

namespace {

const char kSyntheticPrefix[] = "synthetic:";

// Card name of a V4L2 capture device, empty when it is no capture device
// (metadata nodes of UVC cameras, output devices).
QString CaptureCardName(const QString& path) {
  int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  v4l2_capability cap{};
  QString name;
  if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
    // capabilities describes the whole device, device_caps only the node that was opened. Without
    // this choice the metadata node of a UVC camera would pass as a capture node, because its
    // sibling can capture.
    unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // The card field is a fixed array, so strnlen bounds the read even if no terminator is found.
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
      name = QString::fromUtf8(reinterpret_cast<const char*>(cap.card),
                               strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  }
  ::close(fd);
  return name;
}

// Real cameras: the stable /dev/v4l/by-id links where udev made them (they
// survive replugging into another port), plain /dev/videoN nodes otherwise.
std::vector<ST_CAMERA_DEVICE> ScanV4l2() {
  std::vector<ST_CAMERA_DEVICE> list;
  // Holds the resolved nodes already listed. With a by-id link to /dev/video0, the link is listed
  // and video0 is skipped in the second pass, so one camera does not show up twice.
  std::set<QString> covered;
  QDir byId("/dev/v4l/by-id");
  for (const QFileInfo& link :
       byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
    QString node = link.canonicalFilePath();
    // canonicalFilePath is empty for a dangling link, and two links may resolve to the same node.
    if (node.isEmpty() || covered.count(node)) continue;
    QString name = CaptureCardName(node);
    if (name.isEmpty()) continue;
    covered.insert(node);
    list.push_back({link.absoluteFilePath(), name});
  }
  QDir dev("/dev");
  // Filtered here: a name filter would be compiled into a regular expression.
  QStringList nodes;
  for (const QString& n : dev.entryList(QDir::System | QDir::Files))
    if (n.startsWith(QStringLiteral("video"), Qt::CaseInsensitive)) nodes << n;
  // Sorted by the number after the five letters of "video", so video2 comes before video10;
  // sorting as text would swap them.
  std::sort(nodes.begin(), nodes.end(),
            [](const QString& a, const QString& b) { return a.mid(5).toInt() < b.mid(5).toInt(); });
  for (const QString& n : nodes) {
    QString node = dev.absoluteFilePath(n);
    if (covered.count(node)) continue;
    QString name = CaptureCardName(node);
    if (!name.isEmpty()) list.push_back({node, name});
  }
  return list;
}

// What the sound library's card search does (a card's control device that
// opens), without loading the library on a machine that has no card.
bool MachineHasSoundCard() {
  for (int card = 0; card < 32; ++card) {
    const QByteArray control = "/dev/snd/controlC" + QByteArray::number(card);
    const int fd = ::open(control.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

// ALSA devices of one direction: the default device first, then one entry
// per card.
std::vector<AudioDeviceEntry> ScanAlsa(bool capture) {
  std::vector<AudioDeviceEntry> list;
  if (!MachineHasSoundCard()) return list;
  void** hints = nullptr;
  if (alsa::snd_device_name_hint(-1, "pcm", &hints) < 0) return list;
  // The hint array ends with a null pointer. Each string got from a hint is a separate allocation
  // that the caller frees, while the array itself goes back through snd_device_name_free_hint.
  for (void** h = hints; *h; ++h) {
    char* name = alsa::snd_device_name_get_hint(*h, "NAME");
    char* desc = alsa::snd_device_name_get_hint(*h, "DESC");
    char* ioid = alsa::snd_device_name_get_hint(*h, "IOID");
    // ALSA leaves IOID out when a device works in both directions, so a null counts as a match for
    // capture and for playback.
    bool dirOk = !ioid || strcmp(ioid, capture ? "Input" : "Output") == 0;
    if (name && dirOk && (strcmp(name, "default") == 0 || strncmp(name, "sysdefault:", 11) == 0)) {
      QByteArray display = desc ? QByteArray(desc) : QByteArray(name);
      display.replace('\n', ' ');
      list.push_back({display, QByteArray(name)});
    }
    free(name);
    free(desc);
    free(ioid);
  }
  alsa::snd_device_name_free_hint(hints);
  // The stable form moves "default" to the front and keeps the cards in the order ALSA gave them.
  std::stable_partition(list.begin(), list.end(), [](const auto& e) { return e.alsaId == "default"; });
  return list;
}

}  // namespace

// State of the hot-plug thread. The thread polls stopPipe[0], and the destructor writes one byte
// to stopPipe[1] to wake it from a poll that has no timeout.
struct DeviceRegistry::Monitor {
  udev* ctx = nullptr;
  udev_monitor* mon = nullptr;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
};

DeviceRegistry& DeviceRegistry::Instance() {
  static DeviceRegistry registry;
  return registry;
}

DeviceRegistry::DeviceRegistry() {
  QByteArray env = qgetenv("KZ_MEDIA_SYNTHETIC");
  if (env == "1") m_source = DeviceSource::Synthetic;
  if (env == "0") m_source = DeviceSource::Real;
}

// The thread is joined before the pipe and the udev objects are released, because it uses them
// until it returns. m_lock is not taken here: the thread may be waiting for it in PostArrival or
// OnCameraRemoved, and the join would then never finish.
DeviceRegistry::~DeviceRegistry() {
  if (!m_monitor) return;
  char c = 1;
  if (m_monitor->stopPipe[1] >= 0) {
    [[maybe_unused]] auto n = ::write(m_monitor->stopPipe[1], &c, 1);
  }
  if (m_monitor->thread.joinable()) m_monitor->thread.join();
  for (int fd : m_monitor->stopPipe)
    if (fd >= 0) ::close(fd);
  udevlib::udev_monitor_unref(m_monitor->mon);
  udevlib::udev_unref(m_monitor->ctx);
  delete m_monitor;
}

// Synthetic devices show always in Synthetic mode, never in Real mode, and in Automatic mode only
// when the scan found nothing real. Reads m_source, so callers hold m_lock.
bool DeviceRegistry::SyntheticWanted(bool realPresent) {
  return m_source == DeviceSource::Synthetic || (m_source == DeviceSource::Automatic && !realPresent);
}

std::vector<ST_CAMERA_DEVICE> DeviceRegistry::Cameras() {
  std::lock_guard lock(m_lock);
  std::vector<ST_CAMERA_DEVICE> list;
  if (m_source != DeviceSource::Synthetic) list = ScanV4l2();
  if (!SyntheticWanted(!list.empty())) return list;
  // The defaults are made once. Plugging or unplugging by hand sets the flag too, so a camera that
  // was unplugged does not come back with the next listing.
  if (!m_defaultsPlugged) {
    // A machine without cameras gets one synthetic camera unless told otherwise.
    m_defaultsPlugged = true;
    bool ok = false;
    int n = qEnvironmentVariableIntValue("KZ_MEDIA_SYNTHETIC_CAMERAS", &ok);
    // An unset or non-numeric variable gives one camera, 0 gives none and 20 is cut to 8. The
    // first is "synthetic:cam0", shown as "Synthetic Camera 1".
    if (!ok) n = 1;
    for (int i = 0; i < std::clamp(n, 0, 8); ++i)
      m_synthetic.push_back(
          {QString("%1cam%2").arg(kSyntheticPrefix).arg(i), QString("Synthetic Camera %1").arg(i + 1)});
  }
  list.insert(list.end(), m_synthetic.begin(), m_synthetic.end());
  return list;
}

std::vector<AudioDeviceEntry> DeviceRegistry::CaptureDevices() {
  return AudioDevices(true);
}

std::vector<AudioDeviceEntry> DeviceRegistry::PlaybackDevices() {
  return AudioDevices(false);
}

std::vector<AudioDeviceEntry> DeviceRegistry::AudioDevices(bool capture) {
  std::lock_guard lock(m_lock);
  std::vector<AudioDeviceEntry> list;
  if (m_source != DeviceSource::Synthetic) list = ScanAlsa(capture);
  // Each direction is judged alone: in Automatic mode a machine with a real microphone but no
  // playback device lists the real microphone and the synthetic speaker. The synthetic entry
  // carries an empty ALSA id.
  if (SyntheticWanted(!list.empty()) && (capture ? m_synthMic : m_synthSpeaker))
    list.push_back({capture ? "Synthetic Microphone" : "Synthetic Speaker", {}});
  return list;
}

const std::vector<AudioFormatEntry>& DeviceRegistry::AudioFormats() {
  static const std::vector<AudioFormatEntry> formats = {
      {6, "16 kHz wideband", 16000},
      {8, "32 kHz super-wideband", 32000},
      {2, "8 kHz narrowband", 8000},
  };
  return formats;
}

void DeviceRegistry::AddCapture(const Capture& capture) {
  // Hot-plug matters once someone listens: an open camera (its removal) or a
  // window that asked for arrivals. Listing cameras alone (the media
  // settings read at start-up) starts no monitor.
  EnsureMonitor();
  std::lock_guard lock(m_lock);
  m_captures.push_back(capture);
}

void DeviceRegistry::UpdateCaptureNotify(CameraSource* source, HWND32 hwnd, UINT msg) {
  std::lock_guard lock(m_lock);
  for (auto& c : m_captures)
    if (c.source == source) {
      c.hwnd = hwnd;
      c.msg = msg;
    }
}

void DeviceRegistry::RemoveCapture(CameraSource* source) {
  std::lock_guard lock(m_lock);
  std::erase_if(m_captures, [source](const Capture& c) { return c.source == source; });
}

QString DeviceRegistry::CapturePath(const CameraSource* source) {
  std::lock_guard lock(m_lock);
  for (const auto& c : m_captures)
    if (c.source == source) return c.path;
  return {};
}

// Posts without looking at the unplugged mark, so only a caller that won MarkUnplugged should come
// here; otherwise the window could get a second notice for the same loss.
void DeviceRegistry::CaptureLost(CameraSource* source) {
  std::lock_guard lock(m_lock);
  for (const auto& c : m_captures)
    if (c.source == source && c.hwnd) kz::PostMessage(c.hwnd, c.msg);
}

void DeviceRegistry::SetArrivalNotify(HWND32 hwnd, UINT msg) {
  EnsureMonitor();
  std::lock_guard lock(m_lock);
  m_arrivalHwnd = hwnd;
  m_arrivalMsg = msg;
}

void DeviceRegistry::PostArrival() {
  std::lock_guard lock(m_lock);
  if (m_arrivalHwnd) kz::PostMessage(m_arrivalHwnd, m_arrivalMsg);
}

// A capture opened through a by-id link never equals the node udev names, so a real capture also
// counts as removed when its own path no longer exists. Synthetic paths match by name alone, and
// removing one leaves real captures untouched. MarkUnplugged comes first in the test so that the
// source is marked even without a window, and a repeated removal posts nothing.
void DeviceRegistry::OnCameraRemoved(const QString& path) {
  std::lock_guard lock(m_lock);
  for (auto& c : m_captures) {
    // A real camera's link or node disappears with it; udev names only the node.
    bool same = c.path.compare(path, Qt::CaseInsensitive) == 0 ||
                (!path.startsWith(kSyntheticPrefix) && !c.path.startsWith(kSyntheticPrefix) &&
                 !QFileInfo::exists(c.path));
    if (!same) continue;
    if (c.source->MarkUnplugged() && c.hwnd) kz::PostMessage(c.hwnd, c.msg);
  }
}

void DeviceRegistry::SetSource(DeviceSource source) {
  std::lock_guard lock(m_lock);
  m_source = source;
}

void DeviceRegistry::PlugSynthetic(const QString& id, const QString& name) {
  {
    std::lock_guard lock(m_lock);
    m_defaultsPlugged = true;
    QString path = kSyntheticPrefix + id;
    // An id that is already plugged changes nothing and sends no arrival notice.
    for (const auto& c : m_synthetic)
      if (c.strPath == path) return;
    m_synthetic.push_back({path, name});
  }
  PostArrival();
}

void DeviceRegistry::UnplugSynthetic(const QString& id) {
  std::lock_guard lock(m_lock);
  m_defaultsPlugged = true;
  QString path = kSyntheticPrefix + id;
  // erase_if returns how many entries went, so an unknown id notifies nobody. OnCameraRemoved
  // locks m_lock again while it is held here, which requires a mutex the same thread may lock
  // twice; UnplugAllSynthetic relies on this as well.
  if (std::erase_if(m_synthetic, [&](const ST_CAMERA_DEVICE& c) { return c.strPath == path; }))
    OnCameraRemoved(path);
}

void DeviceRegistry::UnplugAllSynthetic() {
  std::lock_guard lock(m_lock);
  m_defaultsPlugged = true;
  auto gone = std::move(m_synthetic);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before the removals
  // are announced.
  m_synthetic.clear();
  for (const auto& c : gone) OnCameraRemoved(c.strPath);
}

void DeviceRegistry::SetSyntheticAudio(bool microphone, bool speaker) {
  std::lock_guard lock(m_lock);
  m_synthMic = microphone;
  m_synthSpeaker = speaker;
}

// m_monitor is set before anything can fail and stays set, so setup is tried once per process and
// later calls return at once. It must also be set before the thread starts, since MonitorLoop
// reads it without the lock.
void DeviceRegistry::EnsureMonitor() {
  std::lock_guard lock(m_lock);
  if (m_monitor) return;
  m_monitor = new Monitor;
  if (pipe2(m_monitor->stopPipe, O_CLOEXEC) < 0) {
    LOG_INFO("camera hot-plug monitor not available");
    return;
  }
  // libudev is opened and set up on the monitor's own thread: a camera opened
  // from the GUI thread never waits for a library's load.
  m_monitor->thread = std::thread(&DeviceRegistry::MonitorLoop, this);
}

void DeviceRegistry::MonitorLoop() {
  m_monitor->ctx = udevlib::udev_new();
  // The "udev" source delivers events after udev has applied its rules, so the by-id links are
  // already made or removed when an event arrives. The filter goes in before receiving is enabled,
  // so that events of other subsystems are not queued.
  if (m_monitor->ctx) m_monitor->mon = udevlib::udev_monitor_new_from_netlink(m_monitor->ctx, "udev");
  if (!m_monitor->mon ||
      udevlib::udev_monitor_filter_add_match_subsystem_devtype(m_monitor->mon, "video4linux", nullptr) < 0 ||
      udevlib::udev_monitor_enable_receiving(m_monitor->mon) < 0) {
    // No udev here (containers): hot-plug of real cameras is not seen; synthetic ones still work.
    LOG_INFO("camera hot-plug monitor not available");
    return;
  }
  int fd = udevlib::udev_monitor_get_fd(m_monitor->mon);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_monitor->stopPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is looked at first, so shutdown wins over device events still waiting.
    if (fds[1].revents) return;
    udev_device* dev = udevlib::udev_monitor_receive_device(m_monitor->mon);
    if (!dev) continue;
    const char* action = udevlib::udev_device_get_action(dev);
    const char* node = udevlib::udev_device_get_devnode(dev);
    if (action && node) {
      if (strcmp(action, "add") == 0) {
        // Sent for each video4linux node, so a camera that brings a capture and a metadata node
        // posts two arrivals. The window should list the cameras again rather than count notices.
        PostArrival();
      } else if (strcmp(action, "remove") == 0) {
        OnCameraRemoved(QString::fromLocal8Bit(node));
      }
    }
    udevlib::udev_device_unref(dev);
  }
}

std::unique_ptr<CameraSource> OpenCameraSource(const QString& path) {
  if (path.startsWith(kSyntheticPrefix)) {
    // A synthetic path opens only while it is listed: after an unplug, in Real mode, or in
    // Automatic mode with a real camera present, the result is null. Cameras also creates the
    // default cameras if no listing has done so yet.
    for (const auto& c : DeviceRegistry::Instance().Cameras())
      if (c.strPath == path) return std::make_unique<SyntheticCamera>(c.strName);
    return nullptr;
  }
  return V4l2Camera::Open(path);
}

// --- public hooks -----------------------------------------------------------

void SetCameraArrivalNotify(HWND32 hwnd, UINT msg) {
  DeviceRegistry::Instance().SetArrivalNotify(hwnd, msg);
}
void SetDeviceSource(DeviceSource source) {
  DeviceRegistry::Instance().SetSource(source);
}
void PlugSyntheticCamera(const QString& id, const QString& name) {
  DeviceRegistry::Instance().PlugSynthetic(id, name);
}
void UnplugSyntheticCamera(const QString& id) {
  DeviceRegistry::Instance().UnplugSynthetic(id);
}
void UnplugAllSyntheticCameras() {
  DeviceRegistry::Instance().UnplugAllSynthetic();
}
void SetSyntheticAudio(bool microphone, bool speaker) {
  DeviceRegistry::Instance().SetSyntheticAudio(microphone, speaker);
}

}  // namespace kz::media
