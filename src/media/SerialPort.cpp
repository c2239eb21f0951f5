/*
 * Drives one serial line for camera commands, with a worker thread that empties a queue of frames.
 * Open claims and sets up the device and starts the worker. PostWrite queues a frame and returns,
 * while Write and Read first wait in Flush until the queue is idle and then do their I/O on the
 * caller's thread. m_queueLock guards the queue and the busy count; m_ioLock keeps a write or a
 * read whole, pauses included. Close lets the worker finish what is queued, joins it, and only
 * then gives up the descriptor.
 */
#include "media/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Common/ConfigManger.h"
#include "media/SerialSpeed.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace {

// Guards g_tableFile, which DevicePath copies so that the INI is read outside the lock.
std::mutex g_tableLock;
QString g_tableFile;

// A write that cannot get a byte out for this long has failed (Win32 would
// wait for ever; a camera that does not take 7 bytes in 2 s is gone).
constexpr int kWriteStallMs = 2000;

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool BaudToSpeed(int baud, speed_t* speed) {
  static constexpr struct {
    int baud;
    speed_t speed;
  } kRates[] = {{50, B50},         {75, B75},         {110, B110},        {134, B134},
                {150, B150},       {200, B200},       {300, B300},        {600, B600},
                {1200, B1200},     {1800, B1800},     {2400, B2400},      {4800, B4800},
                {9600, B9600},     {19200, B19200},   {38400, B38400},    {57600, B57600},
                {115200, B115200}, {230400, B230400}, {460800, B460800},  {500000, B500000},
                {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  for (const auto& r : kRates) {
    if (r.baud == baud) {
      *speed = r.speed;
      return true;
    }
  }
  // The caller's value stays as it was, so Open keeps B9600 as a placeholder until SetSpeed sets
  // the real rate.
  return false;
}

// The Windows rate constants that have no B constant here (14400 is offered by
// the camera form).
bool IsOddRate(int baud) {
  return baud == 14400 || baud == 56000 || baud == 128000 || baud == 256000;
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
  Close();
}

void CSerialPort::SetDeviceTableFile(const QString& iniPath) {
  std::lock_guard lock(g_tableLock);
  g_tableFile = iniPath;
}

QString CSerialPort::DevicePath(unsigned short nPort) {
  if (nPort == 0) return QString();
  QString table;
  {
    std::lock_guard lock(g_tableLock);
    table = g_tableFile;
  }
  // A table file set by SetDeviceTableFile goes before the client INI.
  if (table.isEmpty() && g_ConfigManger.IsInitialised()) table = g_ConfigManger.GetClientIniPath();
  // COM numbers start at 1 and ttyS numbers at 0, so COM3 falls back to /dev/ttyS2.
  const QString fallback = QStringLiteral("/dev/ttyS%1").arg(nPort - 1);
  if (table.isEmpty()) return fallback;
  QString path =
      kz::profile::ReadString(table, QStringLiteral("SerialPorts"), QStringLiteral("COM%1").arg(nPort))
          .trimmed();
  if (path.isEmpty()) return fallback;
  // Only a plain device path: no relative parts, nothing outside /dev/.
  if (!path.startsWith(QStringLiteral("/dev/")) || QDir::cleanPath(path) != path) {
    // A path such as /dev/../tmp/x changes when cleaned and ends here. The empty result makes Open
    // fail; the ttyS fallback is not tried for a bad entry.
    LOG_WARN("serial device for COM%u ignored: not a path below /dev/", static_cast<unsigned>(nPort));
    return QString();
  }
  return path;
}

int CSerialPort::Open(unsigned short nPort, int nBaud, int nParity, int nStopBits) {
  // The old worker must be joined first: assigning to a std::thread that is still joinable ends
  // the program.
  if (m_bOpened || m_hComm >= 0) Close();
  m_bOpened = FALSE;
  std::snprintf(m_szPort, sizeof m_szPort, "com%u", static_cast<unsigned>(nPort));
  m_nBaud = nBaud;
  m_nParity = nParity;
  m_nByteSize = 8;
  m_nStopBits = nStopBits;
  m_nFailedWrites = 0;

  const QString device = DevicePath(nPort);
  const QByteArray path = device.toLocal8Bit();
  if (device.isEmpty()) {
    LOG_WARN("open comm failed:%s (no device)", m_szPort);
    return 0;
  }
  // Non-blocking so that a port waiting for carrier cannot hang the caller.
  int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    LOG_WARN("open comm failed:%s (%s: %s)", m_szPort, path.constData(), std::strerror(errno));
    return 0;
  }
  // m_hComm is set only after every check has passed, so a failure has just the local descriptor
  // to close and the port stays closed.
  auto fail = [&](const char* why) {
    LOG_WARN("open comm failed:%s (%s: %s)", m_szPort, path.constData(), why);
    ::close(fd);
    return 0;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) return fail("not a terminal device");
  // Nobody else may use the port while it is ours.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("port busy");
  // flock binds only programs that also ask for the lock; TIOCEXCL makes the kernel refuse further
  // opens by unprivileged processes.
  ioctl(fd, TIOCEXCL);
  tcflush(fd, TCIOFLUSH);

  // A rate without a B constant is set by number once the rest is in place.
  speed_t speed = B9600;
  // This chooses both how the rate is set and how it is checked: 14400 is set by number and may
  // read back up to 14400 / 50 = 288 off, while a B constant must match exactly.
  const bool byNumber = !BaudToSpeed(nBaud, &speed);
  if (byNumber && !IsOddRate(nBaud)) return fail("baud rate not supported");
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return fail("cannot read line settings");
  // Raw mode turns off echo, line editing and character translation, which would alter binary
  // command bytes.
  cfmakeraw(&tio);
  // No flow control of either kind, whatever an earlier program left set.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines and CREAD turns the receiver on.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  if (m_nParity > 0) {
    tio.c_cflag |= PARENB;
    tio.c_iflag |= INPCK;
    // Parity 1 is odd, 2 even, 3 mark and 4 space: with CMSPAR set, PARODD selects mark and its
    // absence space.
    if (m_nParity == 1 || m_nParity == 3) tio.c_cflag |= PARODD;
    if (m_nParity >= 3) tio.c_cflag |= CMSPAR;
    if (m_nParity > 4) return fail("parity not supported");
  } else {
    tio.c_iflag &= ~INPCK;
  }
  if (m_nStopBits == 2)
    tio.c_cflag |= CSTOPB;
  else if (m_nStopBits != 1)
    return fail("one and a half stop bits not supported");
  // With both at 0 the driver does not wait for bytes; ReadNow does the waiting with poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail("line settings refused");
  // This must follow tcsetattr, which would otherwise put the placeholder rate back.
  if (byNumber && !kzserial::SetSpeed(fd, nBaud)) return fail("baud rate refused");
  // Drivers drop what they cannot do without an error; read back to know.
  termios check{};
  constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  if (tcgetattr(fd, &check) != 0 || (check.c_cflag & kLineBits) != (tio.c_cflag & kLineBits) ||
      (check.c_iflag & (IXON | IXOFF | IXANY)) != 0)
    return fail("line settings refused");
  // A rate set by number may come back rounded to what the clock divides to.
  if (byNumber ? std::abs(kzserial::GetSpeed(fd) - nBaud) > nBaud / 50 : cfgetospeed(&check) != speed)
    return fail("baud rate refused");

  // The descriptor has to be in place before the thread starts, because the worker uses it through
  // WriteNow.
  m_hComm = fd;
  m_bStopWorker = false;
  m_worker = std::thread([this] { WorkerLoop(); });
  m_bOpened = TRUE;
  return 1;
}

int CSerialPort::Write(const unsigned char* pData, int nLen) {
  // Frames posted earlier go out first, so direct and queued commands keep their order.
  Flush();
  return WriteNow(pData, nLen);
}

int CSerialPort::WriteNow(const unsigned char* pData, int nLen) {
  if (m_hComm < 0 || nLen < 0 || (nLen > 0 && !pData)) return 0;
  // An empty write succeeds without touching the line or pausing.
  if (nLen == 0) return 1;
  std::lock_guard io(m_ioLock);
  // Unread input is dropped so that the next read does not take an old reply for the answer to
  // this command.
  tcflush(m_hComm, TCIFLUSH);
  SleepMs(kPauseBeforeWriteMs);
  int sent = 0;
  bool ok = true;
  while (sent < nLen) {
    ssize_t n = ::write(m_hComm, pData + sent, static_cast<size_t>(nLen - sent));
    if (n > 0) {
      // The descriptor is non-blocking, so a write may take only part: if 4 of 7 bytes go, the
      // next round sends the last 3.
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{m_hComm, POLLOUT, 0};
      if (poll(&p, 1, kWriteStallMs) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
    }
    ok = false;
    break;
  }
  // Waits until the bytes have left the port, so that the pause below counts from the end of
  // sending.
  if (ok) tcdrain(m_hComm);
  // The camera needs time to act before the next command, also after a failure.
  SleepMs(kPauseAfterWriteMs);
  return ok ? 1 : 0;
}

int CSerialPort::PostWrite(const unsigned char* pData, int nLen, int nReplyLen, int nReplyPauseMs, bool bStop) {
  if (!m_bOpened || nLen <= 0 || !pData) return 0;
  {
    std::lock_guard lock(m_queueLock);
    std::vector<unsigned char> bytes(pData, pData + nLen);
    if (m_queue.size() >= kMaxQueuedFrames) {
      if (!bStop) {
        LOG_WARN("serial %s: %zu frames waiting, movement dropped", m_szPort, m_queue.size());
        return 0;
      }
      // A stop left out would leave the camera moving: the oldest waiting
      // movement makes room for it.
      auto movement = std::find_if(m_queue.begin(), m_queue.end(), [](const Frame& f) { return !f.stop; });
      if (movement != m_queue.end()) {
        LOG_WARN("serial %s: %zu frames waiting, oldest movement dropped for a stop", m_szPort, m_queue.size());
        m_queue.erase(movement);
        // The erased frame will not reach the worker, so its count must go here or Flush would
        // wait for ever.
        --m_nBusy;
      } else if (std::any_of(m_queue.begin(), m_queue.end(), [&](const Frame& f) { return f.bytes == bytes; })) {
        return 1;  // only stops wait, this one among them: it is redundant
      }
    }
    // A stop that differs from every waiting stop is queued even beyond kMaxQueuedFrames.
    m_queue.push_back(Frame{std::move(bytes), nReplyLen, nReplyPauseMs, bStop});
    // The count covers the waiting frames and the one being written, which is no longer in the
    // queue.
    ++m_nBusy;
  }
  m_queueCv.notify_one();
  return 1;
}

int CSerialPort::Read(unsigned char* pBuf, int nLen) {
  Flush();
  return ReadNow(pBuf, nLen);
}

int CSerialPort::ReadNow(unsigned char* pBuf, int nLen) {
  if (m_hComm < 0) return 0;
  std::lock_guard io(m_ioLock);
  SleepMs(kPauseBeforeReadMs);
  if (nLen <= 0 || !pBuf) return 0;
  // One deadline covers the whole read, so bytes that trickle in do not extend it. On a timeout
  // the bytes received so far are returned, but an error gives 0 even after some have arrived.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  int got = 0;
  while (got < nLen) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{m_hComm, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::read(m_hComm, pBuf + got, static_cast<size_t>(nLen - got));
    if (n > 0) {
      got += static_cast<int>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      return 0;  // error or hang-up
    }
  }
  return got;
}

void CSerialPort::WorkerLoop() {
  std::unique_lock lock(m_queueLock);
  while (true) {
    m_queueCv.wait(lock, [this] { return m_bStopWorker || !m_queue.empty(); });
    // Since the queue is tested and not the stop flag, frames queued before Close are still
    // written.
    if (m_queue.empty()) break;  // stop asked and nothing left to write
    Frame frame = std::move(m_queue.front());
    m_queue.pop_front();
    // The I/O and its pauses run without the queue lock, so PostWrite does not wait for the line.
    lock.unlock();
    int ok = WriteNow(frame.bytes.data(), static_cast<int>(frame.bytes.size()));
    if (!ok) {
      ++m_nFailedWrites;
      LOG_WARN("serial %s: write of %zu bytes failed", m_szPort, frame.bytes.size());
    } else if (frame.replyLen >= 0) {
      // A negative replyLen skips this. With 0 the pauses still run, ReadNow's own included, but
      // nothing is read. The reply's bytes are discarded.
      SleepMs(frame.replyPauseMs);
      std::vector<unsigned char> reply(static_cast<std::size_t>(frame.replyLen));
      ReadNow(reply.data(), frame.replyLen);
    }
    lock.lock();
    // Counted down only after the reply, so Flush returns when the whole exchange is over.
    if (--m_nBusy == 0) m_idleCv.notify_all();
  }
}

void CSerialPort::Flush() {
  std::unique_lock lock(m_queueLock);
  m_idleCv.wait(lock, [this] { return m_nBusy == 0; });
}

void CSerialPort::Close() {
  // On a port that was never opened or is already closed there is no thread to join, so Close may
  // be repeated.
  if (m_worker.joinable()) {
    {
      std::lock_guard lock(m_queueLock);
      m_bStopWorker = true;
    }
    m_queueCv.notify_all();
    m_worker.join();
  }
  // The worker may use m_hComm until it is joined, so the descriptor is closed after that.
  CloseHandle();
  m_bOpened = FALSE;
}

void CSerialPort::CloseHandle() {
  if (m_hComm >= 0) {
    tcflush(m_hComm, TCIOFLUSH);
    ioctl(m_hComm, TIOCNXCL);
    ::close(m_hComm);
    m_hComm = -1;
  }
}
