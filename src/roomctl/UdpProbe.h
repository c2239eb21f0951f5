// The delay probe of the call statistics window: three 128-byte datagrams
// every 100 ms to the media server's echo port, and a receive thread that
// turns the returning ones into a running mean echo delay. The window's tick
// derives the lost probes, the loss percentage and the jitter.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/WinTypes.h"

// The probe datagram: tag 0xF1, the sender's tick at offset 4, 116 at offset 8.
constexpr int kUdpProbeBytes = 128;
constexpr BYTE kUdpProbeTag = 0xF1;
constexpr WORD kUdpProbeDefaultPort = 8000;
constexpr UINT TIMER_STATS_PROBE = 102;
constexpr UINT kProbePeriodMs = 100;

// One received datagram.
class CUdpPacket {
 public:
  explicit CUdpPacket(int length);
  virtual ~CUdpPacket();
  CUdpPacket(const CUdpPacket&) = delete;
  CUdpPacket& operator=(const CUdpPacket&) = delete;

  DWORD m_dwIP = 0;   // host byte order
  WORD m_wPort = 0;   // host byte order
  BYTE* m_pData = nullptr;
  int m_nLen = 0;
  CUdpPacket* m_pNext = nullptr;
};

// A UDP socket with a queue of received datagrams, oldest first.
class CUdpSocket {
 public:
  CUdpSocket() = default;
  virtual ~CUdpSocket();
  CUdpSocket(const CUdpSocket&) = delete;
  CUdpSocket& operator=(const CUdpSocket&) = delete;

  // Binds the first free port from startPort on (100 tries); the bound port,
  // or 0 (also when port 0 was asked for and the system chose one).
  WORD Create(WORD startPort);
  // false when the address is no dotted IPv4 address (sends then fail).
  bool SetPeer(const char* address, WORD port);
  bool Send(const void* data, int length);
  // Reads what arrives within timeoutMs per datagram, at most 21 datagrams.
  void Receive(int timeoutMs);
  CUdpPacket* PopPacket();
  static void FreePacket(CUdpPacket* packet) { delete packet; }
  void FreeAll();
  void Close();
  bool IsOpen() const { return m_hSocket >= 0; }
  // The port the socket is bound to (0 without one).
  WORD LocalPort() const;
  // The peer in host byte order.
  DWORD PeerIP() const;
  WORD PeerPort() const;

  static constexpr int kMaxPerReceive = 21;

 private:
  int m_hSocket = -1;
  BYTE m_szRecvBuf[4096] = {};
  DWORD m_dwPeerIP = 0xFFFFFFFF;  // network byte order
  WORD m_wPeerPort = 0;           // network byte order
  CUdpPacket* m_pHead = nullptr;
  CUdpPacket* m_pTail = nullptr;
};

// The probe's figures. Replies are counted on the receive thread and the tick
// runs on the GUI thread; both go through one lock.
class CProbeFigures {
 public:
  // A received datagram. It counts only when it is 128 bytes with the tag,
  // comes from the server's address and port, and was sent in the current
  // cycle and at most kMaxAgeMs ago (neither stale nor from the future).
  bool OnDatagram(const BYTE* data, int length, DWORD fromIp, WORD fromPort, DWORD now);
  // The 100 ms tick before sending: lost probes, loss, jitter, shown delay;
  // a new cycle after more than 90 probes.
  void Tick(DWORD now);
  void OnSent() { ++m_nSent; }
  // Start or stop: counters and the shown figures start again; the mean and
  // the loss stay.
  void Reset(DWORD now);
  void SetServer(DWORD ip, WORD port);

  struct Shown {
    int rtt = 0, jitter = 0, lost = 0, lossPct = 0, sent = 0, replies = 0, meanRtt = 0;
  };
  Shown Get() const;

  static constexpr DWORD kMaxAgeMs = 5000;
  static constexpr int kCycleProbes = 90;

 private:
  mutable std::mutex m_lock;
  DWORD m_serverIp = 0;
  WORD m_serverPort = 0;
  DWORD m_cycleStart = 0;
  int m_nMeanRtt = 0;
  int m_nShownRtt = 0;
  int m_nSent = 0;
  int m_nReplies = 0;
  int m_nLost = 0;
  int m_nPrevRtt = 0;
  int m_nJitter = 0;
  int m_nLossPct = 0;
};

// Socket, receive thread and the probe datagram together. Start and Stop and
// Tick run on the GUI thread.
class CUdpProbe {
 public:
  using Clock = std::function<DWORD()>;
  explicit CUdpProbe(Clock clock = nullptr);
  ~CUdpProbe();
  CUdpProbe(const CUdpProbe&) = delete;
  CUdpProbe& operator=(const CUdpProbe&) = delete;

  // false when the socket or the thread cannot be made (nothing runs then).
  bool Start(const char* serverAddress, WORD port);
  // Returns at once: the receive thread counts nothing more and ends on its
  // own within one receive call, closing its socket; nobody waits for it.
  void Stop();
  // Figures first, then three probes.
  void Tick();
  bool IsRunning() const { return m_rx != nullptr; }
  const CProbeFigures& Figures() const { return *m_figures; }
  CProbeFigures& Figures() { return *m_figures; }
  WORD LocalPort() const { return m_rx ? m_rx->socket.LocalPort() : 0; }

 private:
  // What the receive thread uses; it keeps it until it ends.
  struct Receiver {
    CUdpSocket socket;
    std::mutex gate;  // held while a reply is counted; Stop closes it
    bool run = true;
  };
  static void ReceiveLoop(std::shared_ptr<Receiver> rx, std::shared_ptr<CProbeFigures> figures, Clock clock);
  Clock m_clock;
  std::shared_ptr<CProbeFigures> m_figures = std::make_shared<CProbeFigures>();
  std::shared_ptr<Receiver> m_rx;
  BYTE m_probe[kUdpProbeBytes] = {};
};
