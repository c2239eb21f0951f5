// The network side of one media object: joins the service's media relay over
// the media connection, sends this channel's streams as RTP over UDP, receives
// the streams it asked for, answers and sends RTCP (reports, NACK, PLI) and
// keeps the statistics. docs/media.md describes the transport.
//
// Threads: Run() is the connect thread of the media object and serves the
// sockets and timers; SendVideo/SendAudio come from capture threads; the
// rest from any thread. Received video is decoded on one thread per stream.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "components/media/H264Encoder.h"
#include "components/media/ResendLimiter.h"
#include "components/media/RtpPacket.h"
#include "components/media/VideoDecoder.h"
#include "components/media/VideoReorderBuffer.h"
#include "platform/core/WinTypes.h"

namespace kz::media {

// RTP clocks of the engine, from the steady clock shared by every process of
// the machine, so a receiver can tell when a frame was captured.
std::uint32_t VideoRtpTime(std::chrono::steady_clock::time_point t);
std::chrono::steady_clock::time_point CapturedFromVideoRtp(std::uint32_t ts, std::chrono::steady_clock::time_point now);

class MediaTransport {
 public:
  struct Sinks {
    // Decoding thread of the stream.
    std::function<void(WORD mediaId, const FramePtr& picture)> picture;
    // Transport thread: one received audio packet.
    std::function<void(WORD mediaId, const RtpView& packet)> audio;
    // Transport thread: application feedback that a receiver of my video sent
    // (the relay has checked that fromMediaId is the sender's own id).
    std::function<void(WORD fromMediaId, const std::vector<std::uint8_t>& data)> feedback;
  };
  struct Totals {
    std::uint64_t sentVideo = 0, recvVideo = 0, sentAudio = 0, recvAudio = 0;
  };

  explicit MediaTransport(Sinks sinks);
  ~MediaTransport();
  MediaTransport(const MediaTransport&) = delete;
  MediaTransport& operator=(const MediaTransport&) = delete;

  // Connect thread: tcpFd is the connected media connection (not closed
  // here), relay the server's IPv4 address. Joins, then serves until
  // stopped() turns true or the connection ends.
  void Run(int tcpFd, const std::string& relayAddr, WORD mediaId, DWORD room, const std::function<bool()>& stopped);
  bool Joined() const { return m_joined; }

  // Capture threads.
  void SendVideo(const EncodedPacket& packet);
  // voice and level (0..127, -dBov): the voice detector and the level of the frame.
  void SendAudio(const std::uint8_t* data, std::size_t size, std::uint32_t timestamp, bool voice, int level);
  // Application feedback to the sender of a video stream that I receive.
  void SendAppFeedback(WORD toMediaId, const std::uint8_t* data, std::size_t size);
  // true once per granted key-frame request (at most one a second).
  bool TakeKeyFrameRequest();

  // Streams of mediaId to receive (kAudio | kVideo bits; 0 = none). Kept
  // across reconnects. Never call it from a picture callback.
  void SetWanted(WORD mediaId, BYTE kinds);
  // Any thread: Run() sleeps on its sockets until a packet or its next timer;
  // whoever turns stopped() true calls this so that Run() sees it at once.
  void Wake();

  // Quality 0..1000 of each received stream (per-mille of its packets that
  // arrived in the last second, after retransmission), and of my own video as
  // the receivers report it.
  std::map<WORD, DWORD> Samples();
  Totals TakeTotals(bool reset);
  // Video receive counters of one stream (tests, benchmarks).
  VideoReorderBuffer::Counters VideoCounters(WORD mediaId);
  // Pictures decoded and frames its decoder dropped (behind, or made useless by a key frame).
  std::pair<std::uint64_t, std::uint64_t> DecoderCounts(WORD mediaId);
  std::uint64_t Malformed() const { return m_malformed; }

 private:
  struct VideoStream;
  struct AudioStats {
    std::uint16_t highest = 0;
    bool started = false;
    std::uint64_t received = 0, expectedBase = 0, lastReceived = 0, lastExpected = 0;
    std::int64_t ext = -1;
    std::uint64_t base = 0;
  };
  struct SendHistory {
    std::array<std::vector<std::uint8_t>, 2048> packets;
  };

  bool Join(int tcpFd, WORD mediaId, DWORD room, const std::function<bool()>& stopped, std::array<BYTE, 16>& key,
            WORD& udpPort);
  void OnDatagram(const std::uint8_t* p, std::size_t n, std::chrono::steady_clock::time_point now);
  void OnRtcp(const RtcpPacket& r, std::chrono::steady_clock::time_point now);
  // Timers of the received streams and the reports; returns when the next one is due.
  std::chrono::steady_clock::time_point Tick(std::chrono::steady_clock::time_point now);
  void Report(std::chrono::steady_clock::time_point now);
  void SendRaw(const std::vector<std::uint8_t>& bytes, bool media);
  void SendWantedTo(int tcpFd, bool all);

  Sinks m_sinks;
  int m_wake = -1;  // eventfd: stops, wanted-stream changes, key-frame needs
  std::atomic<bool> m_joined{false};
  std::atomic<WORD> m_mediaId{0};

  std::mutex m_sendLock;  // socket, addresses, sequence numbers, history
  int m_udp = -1;
  sockaddr_in m_relay{};
  std::uint16_t m_videoSeq = 0, m_audioSeq = 0;
  std::uint32_t m_videoPackets = 0, m_videoOctets = 0, m_audioPackets = 0, m_audioOctets = 0;
  std::uint32_t m_lastVideoTs = 0, m_lastAudioTs = 0;
  std::unique_ptr<SendHistory> m_history;
  ResendLimiter m_resend;  // transport thread

  std::atomic<bool> m_keyWanted{false};
  std::chrono::steady_clock::time_point m_lastKey{};
  std::mutex m_keyLock;

  std::mutex m_wantLock;
  std::map<WORD, BYTE> m_wanted;
  std::map<WORD, BYTE> m_wantSent;  // what the relay was told

  std::mutex m_streamLock;  // received streams and their statistics
  std::map<WORD, std::unique_ptr<VideoStream>> m_video;
  std::map<WORD, AudioStats> m_audio;
  std::map<WORD, DWORD> m_quality;
  DWORD m_ownQuality = 1000;

  std::atomic<std::uint64_t> m_sentVideo{0}, m_recvVideo{0}, m_sentAudio{0}, m_recvAudio{0};
  std::atomic<std::uint64_t> m_malformed{0};
  std::chrono::steady_clock::time_point m_nextReport{};
};

// Tests: the share of outgoing RTP packets the engine throws away (0..1),
// from a fixed pseudo-random sequence; and how many it threw away since.
void SetOutgoingPacketLoss(double share);
std::uint64_t OutgoingPacketsLost();

}  // namespace kz::media
