// A numbered serial (COM) port for the pan/tilt/zoom camera controllers:
// 8 data bits, the parity and stop bits asked for (none and one for every
// camera model), a baud rate (rates without a B constant, such as 14400,
// through termios2), raw mode without hardware or software flow control (no
// camera protocol uses it; a leftover CRTSCTS stalls every write on an adapter
// without CTS), frames written with a pause before and after, replies read with
// a 500 ms time-out.
//
// Port numbers map to devices through a table, never through a path handed in
// by a caller: COM<n> is /dev/ttyS<n-1> unless Client.ini says otherwise in
//   [SerialPorts]
//   COM<n>=/dev/ttyUSB0
// (only paths below /dev/ are taken).
//
// Write and Read block their caller for the protocol's pauses. PostWrite hands
// the frame to the port's worker thread instead, which writes queued frames in
// order with the same pauses, so the GUI thread never waits on the camera.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/WinTypes.h"

class CSerialPort {
 public:
  static constexpr int kPauseBeforeWriteMs = 20;
  static constexpr int kPauseAfterWriteMs = 120;
  static constexpr int kPauseBeforeReadMs = 50;
  static constexpr int kReadTimeoutMs = 500;
  // Camera commands are button presses; more than this many frames waiting
  // means the camera cannot keep up, and further movements are dropped (a
  // stop never is: the oldest waiting movement goes instead). It also bounds
  // how long Close waits for the queue (about 16 x 140 ms).
  static constexpr std::size_t kMaxQueuedFrames = 16;

  CSerialPort();
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens COM<nPort> (closing a port already open, after its queued frames).
  // nParity: 0 none, 1 odd, 2 even, 3 mark, 4 space. nStopBits: 1 or 2; the
  // one and a half stop bits of any other count cannot be set on this system
  // and fail the open. Returns 1 when opened, 0 otherwise.
  int Open(unsigned short nPort, int nBaud, int nParity = 0, int nStopBits = 1);

  // Writes after the queued frames: discard input, 20 ms, write all bytes and
  // drain, 120 ms. Returns 1 when every byte went out, 0 when the port is not
  // open or the write failed.
  int Write(const unsigned char* pData, int nLen);

  // Queues a frame for the worker and returns at once: 1 queued, 0 when the
  // port is not open or the queue is full. When nReplyLen >= 0, a successful
  // write is followed by nReplyPauseMs and a Read of nReplyLen bytes (the
  // reply is discarded). Failed queued writes are logged and counted.
  // bStop marks a frame that ends a movement: with the queue full the oldest
  // waiting movement is dropped for it (when only stops wait, the same stop
  // among them makes it redundant, which keeps the queue bounded).
  int PostWrite(const unsigned char* pData, int nLen, int nReplyLen = -1, int nReplyPauseMs = 0,
                bool bStop = false);

  // Reads after the queued frames: 50 ms, then up to nLen bytes within 500 ms.
  // Returns the bytes read; 0 when the port is not open, nLen is 0, nothing
  // arrived in time or the read failed.
  int Read(unsigned char* pBuf, int nLen);

  // Waits until every queued frame has been written.
  void Flush();

  // Writes the queued frames, then discards what is left in the driver and
  // closes the port.
  void Close();

  BOOL IsOpen() const { return m_bOpened; }
  const char* GetPortName() const { return m_szPort; }
  // Queued writes that failed since the port was opened.
  unsigned GetFailedWrites() const { return m_nFailedWrites.load(); }

  // The device of COM<nPort>, empty when there is none (port 0, or a
  // configured value that is not a plain path below /dev/).
  static QString DevicePath(unsigned short nPort);
  // INI file holding the [SerialPorts] table; empty means Client.ini of the
  // configuration manager.
  static void SetDeviceTableFile(const QString& iniPath);

 private:
  struct Frame {
    std::vector<unsigned char> bytes;
    int replyLen;
    int replyPauseMs;
    bool stop;
  };

  int WriteNow(const unsigned char* pData, int nLen);
  int ReadNow(unsigned char* pBuf, int nLen);
  void WorkerLoop();
  void CloseHandle();

  int m_hComm = -1;
  BOOL m_bOpened = FALSE;
  char m_szPort[24] = {};
  int m_nBaud = 0;
  int m_nParity = 0;
  int m_nByteSize = 0;
  int m_nStopBits = 0;

  std::mutex m_ioLock;  // one write or read on the line at a time
  std::mutex m_queueLock;
  std::condition_variable m_queueCv;
  std::condition_variable m_idleCv;
  std::deque<Frame> m_queue;
  std::size_t m_nBusy = 0;  // frames queued or being written
  bool m_bStopWorker = false;
  std::thread m_worker;
  std::atomic<unsigned> m_nFailedWrites{0};
};
