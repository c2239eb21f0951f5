/*
 * Carries one channel's video and audio to and from a relay over UDP, while a TCP connection
 * serves for joining and for telling the relay which streams are wanted. Run joins, binds the UDP
 * socket and then loops: it sleeps in ppoll, hands datagrams to OnDatagram, passes on changed
 * subscriptions and lets Tick feed the decoders and send feedback and reports. Other threads may
 * send or change subscriptions meanwhile, and Wake cuts the loop's sleep short for them.
 * m_sendLock guards the socket, sequence numbers and packet history, m_streamLock the received
 * streams, m_wantLock the subscriptions. Media is sent only after the relay's acknowledgement has
 * set m_joined.
 */
#include "components/media/MediaTransport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "components/cs/CsProtocol.h"
#include "components/cs/MediaTicket.h"
#include "components/media/H264Packetizer.h"
#include "components/media/RealTime.h"
#include "platform/core/Log.h"

namespace kz::media {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::atomic<double> g_loss{0.0};
std::atomic<std::uint64_t> g_lossDropped{0};
std::mutex g_lossLock;
std::mt19937 g_lossRng;  // fixed seed: a test sees the same loss pattern each run
constexpr BYTE kBindMagic[4] = {'K', 'Z', 'M', 'B'};
constexpr BYTE kBindAck[4] = {'K', 'Z', 'M', 'A'};
constexpr auto kReportInterval = 1s;
constexpr auto kKeyFrameGap = 1s;  // a sender grants at most one key frame a second

bool DropForTest() {
  // With no loss set, sending costs one atomic read here and no lock.
  if (g_loss.load(std::memory_order_relaxed) <= 0) return false;
  std::lock_guard lock(g_lossLock);
  // With a share of 0.1, a draw of 0.05 drops the packet and a draw of 0.3 lets it through.
  if (std::uniform_real_distribution<double>(0, 1)(g_lossRng) >= g_loss) return false;
  ++g_lossDropped;
  return true;
}

// Reads one framed answer within five seconds; false on silence, a closed
// connection, a stop or a frame over 64 KiB.
bool ReadFrame(int fd, WORD& type, std::vector<BYTE>& body, const std::function<bool()>& stopped) {
  std::vector<BYTE> buf;
  std::size_t want = kzproto::FRAME_HEAD;
  bool haveHead = false;
  // Only polls that time out are counted, fifty of 100 ms each; stopped() is asked again before
  // every poll.
  for (int waited = 0; waited < 50;) {
    if (stopped()) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r == 0) {
      ++waited;
      continue;
    }
    BYTE tmp[4096];
    // Never asks for more than the current frame still lacks, so bytes of a following frame stay
    // in the socket for the next reader.
    std::size_t need = want - buf.size();
    ssize_t n = ::recv(fd, tmp, std::min(need, sizeof tmp), 0);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return false;
    }
    buf.insert(buf.end(), tmp, tmp + n);
    if (buf.size() < want) continue;
    if (!haveHead) {
      DWORD len = 0;
      std::memcpy(&len, buf.data(), 4);
      // The length must cover at least the two bytes of the type, which are read from offset 4
      // below; the body starts at offset 6.
      if (len < 2 || len > 65536) return false;
      haveHead = true;
      want = kzproto::FRAME_HEAD + len;
      continue;
    }
    std::memcpy(&type, buf.data() + 4, 2);
    body.assign(buf.begin() + 6, buf.end());
    return true;
  }
  return false;
}

bool SendAll(int fd, const std::vector<BYTE>& bytes) {
  std::size_t at = 0;
  // Each try either makes progress or waits up to 10 ms for room, which bounds the time spent on a
  // stalled connection. A false result can come after part of the bytes went out.
  for (int tries = 0; at < bytes.size() && tries < 100; ++tries) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it SIGPIPE
    // could end the process.
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
    } else {
      return false;
    }
  }
  return at == bytes.size();
}

std::uint64_t NtpNow() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // NTP counts seconds from 1900, the system clock from 1970; the constant is the difference. The
  // low half holds the fraction of a second in units of 1/2^32, so 500000 microseconds become
  // 0x80000000.
  std::uint64_t secs = static_cast<std::uint64_t>(us / 1000000) + 2208988800ull;
  std::uint64_t frac = (static_cast<std::uint64_t>(us % 1000000) << 32) / 1000000;
  return (secs << 32) | frac;
}

}  // namespace

void SetOutgoingPacketLoss(double share) {
  // Share, seed and counter change together under the lock, so no draw falls between them and each
  // call starts the same pattern from the beginning.
  std::lock_guard lock(g_lossLock);
  g_loss = share;
  g_lossRng.seed(15);
  g_lossDropped = 0;
}

std::uint64_t OutgoingPacketsLost() {
  return g_lossDropped;
}

std::uint32_t VideoRtpTime(Clock::time_point t) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  // The 90 kHz clock of RTP video: 1000000 microseconds give 90000 ticks. The cast keeps the low
  // 32 bits, so the value wraps after about 13 hours.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) * 9 / 100);
}

Clock::time_point CapturedFromVideoRtp(std::uint32_t ts, Clock::time_point now) {
  // Subtracting modulo 2^32 and reading the result as signed keeps the distance right across a
  // wrap. A timestamp 9000 ticks behind now gives a time 100000 microseconds earlier, and one
  // slightly ahead gives a time after now.
  auto ago = static_cast<std::int32_t>(VideoRtpTime(now) - ts);
  return now - std::chrono::microseconds(static_cast<std::int64_t>(ago) * 100 / 9);
}

// State of one subscribed video id, created and removed by SetWanted. m_streamLock guards access
// to it, except for needKey, which the decoder's callback sets without the lock and Tick takes.
struct MediaTransport::VideoStream {
  VideoReorderBuffer buffer;
  std::atomic<bool> needKey{false};
  // Totals as of the previous report; Report subtracts them to get the loss of the last interval
  // alone.
  std::uint64_t lastExpected = 0, lastLost = 0;
  // Middle 32 bits of the NTP time in the sender's last report, echoed in my receiver report so
  // that the sender can work out the round trip; 0 until one has arrived.
  std::uint32_t lastSr = 0;
  Clock::time_point srArrival{};
  std::unique_ptr<VideoDecoder> decoder;  // last: its thread ends before the rest goes
};

MediaTransport::MediaTransport(Sinks sinks)
    : m_sinks(std::move(sinks)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_history(std::make_unique<SendHistory>()) {
  std::random_device rd;
  // RTP streams start at a random sequence number, so a receiver has to take the first one it sees
  // as its base, as OnDatagram does for audio.
  m_videoSeq = static_cast<std::uint16_t>(rd());
  m_audioSeq = static_cast<std::uint16_t>(rd());
}

MediaTransport::~MediaTransport() {
  {
    // The decoder threads end here; they may still wake the loop until then.
    std::map<WORD, std::unique_ptr<VideoStream>> streams;
    // Declared after streams, so it is released first: the decoders are then destroyed without
    // m_streamLock held.
    std::lock_guard lock(m_streamLock);
    streams.swap(m_video);
  }
  // Comes after the decoders are gone, because their callbacks write to this descriptor through
  // Wake.
  if (m_wake >= 0) ::close(m_wake);
}

void MediaTransport::Wake() {
  const std::uint64_t one = 1;
  // The eventfd keeps a count, so a wake-up written before the loop reaches ppoll is not lost, and
  // several in a row are taken as one.
  if (m_wake >= 0) (void)!::write(m_wake, &one, sizeof one);
}

bool MediaTransport::Join(int tcpFd, WORD mediaId, DWORD room, const std::function<bool()>& stopped,
                          std::array<BYTE, 16>& key, WORD& udpPort) {
  // The conference login stores the ticket; a media connect may come first by a moment.
  kzcs::MediaTicket ticket{};
  // The ticket is looked up under the id with its low three bits, the channel number, cleared:
  // channels 0x0120 and 0x0123 both use 0x0120.
  if (!kzcs::WaitMediaTicket(room, static_cast<WORD>(mediaId & ~7), ticket, 3s, stopped)) {
    LOG_WARN("media channel %u: no conference login in room %u; streams stay local", mediaId, room);
    return false;
  }
  auto frame = kzproto::CFrameWriter(kzproto::C_MEDIA_JOIN).U16(mediaId).U32(room).Raw(ticket.data(), ticket.size()).Finish();
  if (!SendAll(tcpFd, frame)) return false;
  WORD type = 0;
  std::vector<BYTE> body;
  if (!ReadFrame(tcpFd, type, body, stopped) || type != kzproto::S_MEDIA_JOIN) return false;
  kzproto::CFrameReader r(body.data(), body.size());
  int result = r.I32();
  udpPort = r.U16();
  const BYTE* k = r.Take(key.size());
  // The key is copied out only after the whole answer has been checked. udpPort is already written
  // by then, so the caller must go by the return value.
  if (!r.Done() || result != 0 || udpPort == 0) {
    LOG_WARN("media channel %u: the relay refused the join (%d)", mediaId, result);
    return false;
  }
  std::memcpy(key.data(), k, key.size());
  return true;
}

void MediaTransport::Run(int tcpFd, const std::string& relayAddr, WORD mediaId, DWORD room,
                         const std::function<bool()>& stopped) {
  std::array<BYTE, 16> key{};
  WORD udpPort = 0;
  m_mediaId = mediaId;
  if (!Join(tcpFd, mediaId, room, stopped, key, udpPort)) return;
  // Received audio waits here for its jitter buffer: held up behind a busy
  // machine's other work, it arrives in bursts after its slots went by.
  RequestRealTime("media transport");
  int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (udp < 0) return;
  int buf = 2 * 1024 * 1024;
  setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  relay.sin_port = htons(udpPort);
  if (inet_pton(AF_INET, relayAddr.c_str(), &relay.sin_addr) != 1) {
    ::close(udp);
    return;
  }
  {
    // From here on SendRaw finds a socket; until then it drops whatever it is given, since m_udp
    // is negative.
    std::lock_guard lock(m_sendLock);
    m_udp = udp;
    m_relay = relay;
  }
  // The bind datagram is 22 bytes: four of magic, the media id with its high byte first, and the
  // 16-byte key from the join.
  std::vector<BYTE> bind(kBindMagic, kBindMagic + 4);
  bind.push_back(static_cast<BYTE>(mediaId >> 8));
  bind.push_back(static_cast<BYTE>(mediaId));
  bind.insert(bind.end(), key.begin(), key.end());
  {
    std::lock_guard lock(m_wantLock);
    // A new connection knows nothing of earlier subscriptions, so what was told before is
    // forgotten and the full list is sent.
    m_wantSent.clear();
  }
  SendWantedTo(tcpFd, true);

  std::vector<BYTE> in(2048);
  auto nextBind = Clock::now();
  m_nextReport = Clock::now() + kReportInterval;
  auto due = m_nextReport;
  bool tcpOpen = true;
  // Sleeps until a packet, a wake-up or the next timer: a quiet meeting costs
  // a few wake-ups a second.
  while (!stopped() && tcpOpen) {
    auto now = Clock::now();
    auto until = due;
    if (!m_joined) {
      // Either the bind or its acknowledgement can get lost on UDP, so the bind is repeated every
      // 100 ms until OnDatagram sets m_joined.
      if (now >= nextBind) {
        SendRaw(bind, false);
        nextBind = now + 100ms;
      }
      until = std::min(until, nextBind);
    }
    // A timer already past gives a wait of zero instead of a negative one, which ppoll would
    // reject.
    const auto wait =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(until - now, Clock::duration{}));
    timespec ts{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    pollfd p[3] = {{udp, POLLIN, 0}, {tcpFd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // With nothing to report and no stream due there is no near timer, so whoever makes stopped()
    // true must also call Wake() or shut down the TCP connection for the loop to notice promptly.
    int r = ppoll(p, 3, &ts, nullptr);
    if (r > 0 && (p[2].revents & POLLIN)) {
      // Reading resets the eventfd's count; left unread, it would make every following ppoll
      // return at once.
      std::uint64_t count = 0;
      (void)!::read(m_wake, &count, sizeof count);
    }
    if (r > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Nothing arriving on TCP after the join is used. It is read to empty the socket and to
      // learn of the end: 0 bytes or a real error leaves the loop.
      BYTE junk[512];
      ssize_t n = ::recv(tcpFd, junk, sizeof junk, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) tcpOpen = false;
    }
    if (r > 0 && (p[0].revents & POLLIN)) {
      // At most 64 datagrams a round, so that a steady flood cannot hold up Tick and the
      // subscriptions. What remains makes the next ppoll return at once.
      for (int k = 0; k < 64; ++k) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(udp, in.data(), in.size(), MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        // Only the relay speaks to this socket.
        if (from.sin_addr.s_addr != relay.sin_addr.s_addr || from.sin_port != relay.sin_port) continue;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer held
        // less, which is how a cut one is recognised.
        if (static_cast<std::size_t>(n) > in.size()) {
          ++m_malformed;
          continue;
        }
        OnDatagram(in.data(), static_cast<std::size_t>(n), Clock::now());
      }
    }
    SendWantedTo(tcpFd, false);
    due = Tick(Clock::now());
  }
  if (!tcpOpen) LOG_WARN("media channel %u: the media connection ended", mediaId);
  {
    // The descriptor is withdrawn under the lock before it is closed, so that no sending thread
    // can use it once the system may have given its number to something else.
    std::lock_guard lock(m_sendLock);
    m_udp = -1;
  }
  m_joined = false;
  ::close(udp);
}

void MediaTransport::SendWantedTo(int tcpFd, bool all) {
  // Changes are gathered under the lock and sent after it, so SetWanted never waits for the TCP
  // socket.
  std::vector<std::pair<WORD, BYTE>> changes;
  {
    std::lock_guard lock(m_wantLock);
    for (auto& [id, kinds] : m_wanted) {
      auto it = m_wantSent.find(id);
      if (all || it == m_wantSent.end() || it->second != kinds) changes.emplace_back(id, kinds);
    }
    // An id no longer wanted is sent with kinds 0. If video of 5 and audio of 6 were told and only
    // 5 is still wanted, the one change is 6 with 0.
    for (auto& [id, kinds] : m_wantSent)
      if (!m_wanted.count(id)) changes.emplace_back(id, 0);
    m_wantSent = m_wanted;
  }
  for (auto [id, kinds] : changes)
    SendAll(tcpFd, kzproto::CFrameWriter(kzproto::C_MEDIA_RECV).U16(id).U8(kinds).Finish());
}

void MediaTransport::SetWanted(WORD mediaId, BYTE kinds) {
  {
    std::lock_guard lock(m_wantLock);
    if (kinds)
      m_wanted[mediaId] = kinds;
    else
      m_wanted.erase(mediaId);
  }
  std::unique_ptr<VideoStream> gone;  // its decoder thread is joined outside the lock
  {
    std::lock_guard lock(m_streamLock);
    auto it = m_video.find(mediaId);
    // A stream that already exists is left alone, so asking again, or adding audio, keeps its
    // reorder buffer and decoder.
    if ((kinds & kKindVideo) && it == m_video.end()) {
      auto s = std::make_unique<VideoStream>();
      VideoStream* raw = s.get();
      auto picture = m_sinks.picture;
      s->decoder = std::make_unique<VideoDecoder>(
          [picture, mediaId](const FramePtr& f) {
            if (picture) picture(mediaId, f);
          },
          [this, raw] {
            // Only sets a flag and wakes the loop, without taking m_streamLock; Tick then asks for
            // the key frame. raw stays valid because the decoder is destroyed before the rest of
            // its VideoStream.
            raw->needKey = true;
            Wake();
          },
          "video decode of " + std::to_string(mediaId));
      m_video[mediaId] = std::move(s);
    } else if (!(kinds & kKindVideo) && it != m_video.end()) {
      gone = std::move(it->second);
      m_video.erase(it);
    }
    // An entry already there keeps its counts; one that was erased starts again with the next
    // packet as its base.
    if (kinds & kKindAudio)
      m_audio.try_emplace(mediaId);
    else
      m_audio.erase(mediaId);
    if (!kinds) m_quality.erase(mediaId);
  }
  Wake();  // the relay is told from the loop
}

void MediaTransport::SendRaw(const std::vector<std::uint8_t>& bytes, bool media) {
  // Binds, feedback and reports pass media as false, so the simulated loss hits only audio and
  // video packets.
  if (media && DropForTest()) return;
  // Takes m_sendLock itself, so callers build their packet under the lock, release it and only
  // then call this. MSG_DONTWAIT drops a packet when the socket's buffer is full instead of
  // stalling the sending thread.
  std::lock_guard lock(m_sendLock);
  if (m_udp < 0) return;
  ::sendto(m_udp, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&m_relay),
           sizeof m_relay);
}

void MediaTransport::SendAppFeedback(WORD toMediaId, const std::uint8_t* data, std::size_t size) {
  if (!m_joined || data == nullptr) return;
  SendRaw(BuildAppFeedback(MakeSsrc(kKindVideo, m_mediaId), MakeSsrc(kKindVideo, toMediaId), data, size), false);
}

void MediaTransport::SendVideo(const EncodedPacket& packet) {
  if (!m_joined) return;
  const WORD id = m_mediaId;
  // All packets of one picture carry this timestamp, and the marker bit on the last one tells the
  // receiver that the picture is complete.
  const std::uint32_t ts = VideoRtpTime(packet.captured);
  auto payloads = PacketizeH264(packet.data.data(), packet.data.size());
  bool first = false;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    std::vector<std::uint8_t> bytes;
    {
      std::lock_guard lock(m_sendLock);
      RtpHeader h;
      h.marker = i + 1 == payloads.size();
      h.payloadType = kPayloadH264;
      h.seq = m_videoSeq++;
      h.timestamp = ts;
      h.ssrc = MakeSsrc(kKindVideo, id);
      bytes = BuildRtp(h, payloads[i].data(), payloads[i].size());
      // Kept before it is sent, so that a receiver's request for it can be answered. The slot is
      // the sequence number modulo the history's size, so a newer packet replaces the one a full
      // round older.
      m_history->packets[h.seq % m_history->packets.size()] = bytes;
      first = first || m_videoPackets++ == 0;
      m_videoOctets += static_cast<std::uint32_t>(payloads[i].size());
      m_lastVideoTs = ts;
    }
    m_sentVideo += bytes.size();
    SendRaw(bytes, true);
  }
  if (first) Wake();  // the sender reports start
}

void MediaTransport::SendAudio(const std::uint8_t* data, std::size_t size, std::uint32_t timestamp, bool voice,
                               int level) {
  if (!m_joined || !data || !size) return;
  std::vector<std::uint8_t> bytes;
  bool first = false;
  {
    std::lock_guard lock(m_sendLock);
    RtpHeader h;
    h.payloadType = kPayloadOpus;
    h.seq = m_audioSeq++;
    h.timestamp = timestamp;
    h.ssrc = MakeSsrc(kKindAudio, m_mediaId);
    // The level has to fit the seven bits RTP's audio level extension gives it.
    h.audioLevel = std::clamp(level, 0, 127);
    h.voice = voice;
    bytes = BuildRtp(h, data, size);
    first = m_audioPackets++ == 0;
    m_audioOctets += static_cast<std::uint32_t>(size);
    m_lastAudioTs = timestamp;
  }
  m_sentAudio += bytes.size();
  // Audio is not kept in the history, so a lost audio packet is not sent again.
  SendRaw(bytes, true);
  if (first) Wake();  // the sender reports start
}

bool MediaTransport::TakeKeyFrameRequest() {
  if (!m_keyWanted) return false;
  std::lock_guard lock(m_keyLock);
  auto now = Clock::now();
  // A request that comes too early stays pending. After a grant at 10.0 s, one arriving at 10.3 s
  // is refused until 11.0 s, and the first call from then on returns true.
  if (now - m_lastKey < kKeyFrameGap) return false;
  m_lastKey = now;
  m_keyWanted = false;
  return true;
}

void MediaTransport::OnDatagram(const std::uint8_t* p, std::size_t n, Clock::time_point now) {
  // The relay's acknowledgement is exactly four bytes of magic and the media id, high byte first.
  // One for another id is ignored.
  if (n == 6 && std::memcmp(p, kBindAck, 4) == 0) {
    if (((p[4] << 8) | p[5]) == m_mediaId) m_joined = true;
    return;
  }
  // Control and media packets share the socket and begin with the same version bits, so RTCP has
  // to be sorted out before the rest is parsed as RTP.
  if (IsRtcp(p, n)) {
    auto r = ParseRtcp(p, n);
    if (!r) {
      ++m_malformed;
      return;
    }
    OnRtcp(*r, now);
    return;
  }
  auto v = ParseRtp(p, n);
  if (!v) {
    ++m_malformed;
    return;
  }
  const WORD from = SsrcMediaId(v->header.ssrc);
  const std::uint8_t kind = SsrcKind(v->header.ssrc);
  if (kind == kKindVideo && v->header.payloadType == kPayloadH264) {
    std::lock_guard lock(m_streamLock);
    auto it = m_video.find(from);
    // Packets can still be on their way after a stream was given up; they are dropped without
    // counting as malformed.
    if (it == m_video.end()) return;
    m_recvVideo += n;
    it->second->buffer.Insert(v->header.seq, v->header.timestamp, v->header.marker, v->payload, v->payloadSize, now);
    return;
  }
  if (kind == kKindAudio && v->header.payloadType == kPayloadOpus) {
    {
      std::lock_guard lock(m_streamLock);
      auto it = m_audio.find(from);
      if (it == m_audio.end()) return;
      AudioStats& a = it->second;
      if (!a.started) {
        a.started = true;
        a.ext = v->header.seq;
        a.base = static_cast<std::uint64_t>(a.ext);
      } else {
        // Extends the 16-bit sequence number past its wrap: with ext at 65534, number 2 gives a
        // difference of 4 and ext becomes 65538. A late or repeated packet gives zero or less; it
        // counts as received but does not move ext back.
        auto diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(v->header.seq - static_cast<std::uint16_t>(a.ext)));
        if (diff > 0) a.ext += diff;
      }
      ++a.received;
    }
    m_recvAudio += n;
    // Called after m_streamLock is released, so the sink may call back into functions that take
    // it.
    if (m_sinks.audio) m_sinks.audio(from, *v);
    return;
  }
  ++m_malformed;
}

void MediaTransport::OnRtcp(const RtcpPacket& r, Clock::time_point now) {
  const WORD own = m_mediaId;
  switch (r.type) {
    case 200: {  // a sender's report: remembered for my receiver report
      std::lock_guard lock(m_streamLock);
      auto it = m_video.find(SsrcMediaId(r.sr.ssrc));
      if (it != m_video.end() && SsrcKind(r.sr.ssrc) == kKindVideo) {
        // Drops the low and high 16 bits of the NTP time, which leaves units of 1/65536 s, the
        // form a receiver report echoes.
        it->second->lastSr = static_cast<std::uint32_t>(r.sr.ntp >> 16);
        it->second->srArrival = now;
      }
      break;
    }
    case 201:  // how a receiver gets my stream
      if (r.rb.source == MakeSsrc(kKindVideo, own)) {
        if (r.rb.lastSr != 0) {
          // Round trip: now, less my report's time it echoes, less its delay there (1/65536 s).
          const auto mid = static_cast<std::uint32_t>(NtpNow() >> 16);
          // With now at 5.0 s (0x50000), my report sent at 4.5 s (0x48000) and held there for 0.25
          // s (0x4000), 0x4000 units remain, a round trip of 250000 microseconds. A result below
          // zero wraps into the upper half and is ignored.
          const std::uint32_t units = mid - r.rb.lastSr - r.rb.delaySinceSr;
          if (units < 0x80000000u)
            m_resend.SetRtt(std::chrono::microseconds(std::uint64_t(units) * 1000000 / 65536));
        }
        std::lock_guard lock(m_streamLock);
        // Quality in thousandths from a loss in 1/256: a fraction of 64 gives 750. Each new report
        // replaces the last value.
        m_ownQuality = 1000 - (DWORD(r.rb.fractionLost) * 1000 / 256);
      }
      break;
    case 205:
    case 206:
      if (r.fb.media != MakeSsrc(kKindVideo, own)) break;
      if (r.fb.kind == Feedback::kApp) {
        if (m_sinks.feedback) m_sinks.feedback(SsrcMediaId(r.fb.sender), r.fb.app);
      } else if (r.fb.kind == Feedback::kPli) {
        m_keyWanted = true;
      } else {
        // Sequence numbers whose packets have left the history are skipped. A packet found goes
        // out with its first sequence number, so it fills the receiver's gap.
        for (std::uint16_t seq : m_resend.Take(r.fb.lost, now)) {
          std::vector<std::uint8_t> again;
          {
            // Only the copy is made under the lock, since SendRaw takes the same one.
            std::lock_guard lock(m_sendLock);
            const auto& h = m_history->packets[seq % m_history->packets.size()];
            // The slot may hold a newer packet: only the asked sequence number is sent.
            if (h.size() >= kRtpHeaderSize && ((h[2] << 8) | h[3]) == seq) again = h;
          }
          if (!again.empty()) {
            m_sentVideo += again.size();
            SendRaw(again, true);
          }
        }
      }
      break;
    default:
      break;
  }
}

Clock::time_point MediaTransport::Tick(Clock::time_point now) {
  const std::uint32_t own = MakeSsrc(kKindVideo, m_mediaId);
  std::vector<std::vector<std::uint8_t>> out;
  // Stands for no timer at all; the loop then sleeps until a descriptor wakes it.
  auto due = Clock::time_point::max();
  {
    std::lock_guard lock(m_streamLock);
    for (auto& [id, s] : m_video) {
      // Comes before TakePli, so that a decoder's request can go out in this same pass.
      if (s->needKey.exchange(false)) s->buffer.RequestKeyFrame();
      for (auto& f : s->buffer.TakeFrames(now))
        s->decoder->Push({std::move(f.annexB), f.keyFrame, CapturedFromVideoRtp(f.timestamp, now)});
      auto lost = s->buffer.TakeNacks(now);
      if (!lost.empty()) out.push_back(BuildNack(own, MakeSsrc(kKindVideo, id), lost));
      if (s->buffer.TakePli(now)) out.push_back(BuildPli(own, MakeSsrc(kKindVideo, id)));
      due = std::min(due, s->buffer.NextDue(now));
    }
  }
  // Sent after m_streamLock is released; the code here never holds it together with m_sendLock,
  // which leaves no lock order to respect.
  for (const auto& b : out) SendRaw(b, false);
  if (now >= m_nextReport) {
    // Counted from now, not from the missed time, so a long sleep is followed by one report and
    // not by a burst to catch up.
    m_nextReport = now + kReportInterval;
    Report(now);
  }
  // With nothing sent and no stream received there is nothing to report:
  // the loop then sleeps until a packet, a subscription or the first send
  // wakes it, instead of once a second.
  bool reporting = false;
  {
    std::lock_guard lock(m_sendLock);
    reporting = m_videoPackets != 0 || m_audioPackets != 0;
  }
  if (!reporting) {
    std::lock_guard lock(m_streamLock);
    reporting = !m_video.empty() || !m_audio.empty();
  }
  return reporting ? std::min(due, m_nextReport) : due;
}

void MediaTransport::Report(Clock::time_point now) {
  std::vector<std::vector<std::uint8_t>> out;
  const WORD own = m_mediaId;
  {
    std::lock_guard lock(m_sendLock);
    // A kind that has sent nothing gets no sender report.
    if (m_videoPackets) {
      SenderReport sr{MakeSsrc(kKindVideo, own), NtpNow(), m_lastVideoTs, m_videoPackets, m_videoOctets};
      out.push_back(BuildSenderReport(sr));
    }
    if (m_audioPackets) {
      SenderReport sr{MakeSsrc(kKindAudio, own), NtpNow(), m_lastAudioTs, m_audioPackets, m_audioOctets};
      out.push_back(BuildSenderReport(sr));
    }
  }
  {
    std::lock_guard lock(m_streamLock);
    for (auto& [id, s] : m_video) {
      const auto& c = s->buffer.GetCounters();
      std::uint64_t expected = static_cast<std::uint64_t>(s->buffer.Expected());
      std::uint64_t dExp = expected - s->lastExpected, dLost = c.lost - s->lastLost;
      s->lastExpected = expected;
      s->lastLost = c.lost;
      // With 100 packets expected since the last report and 5 lost, the quality is 950 and the
      // fraction lost 12 of 256. The loss is capped at the number expected, and an interval
      // without packets counts as perfect.
      DWORD q = dExp ? static_cast<DWORD>(1000 * (dExp - std::min(dLost, dExp)) / dExp) : 1000;
      m_quality[id] = q;
      ReportBlock rb;
      rb.reporter = MakeSsrc(kKindVideo, own);
      rb.source = MakeSsrc(kKindVideo, id);
      rb.fractionLost = static_cast<std::uint8_t>(dExp ? std::min<std::uint64_t>(255, dLost * 256 / dExp) : 0);
      // The report's field is a signed 24-bit number, so the total stops at its largest value
      // instead of wrapping to a negative one.
      rb.cumulativeLost = static_cast<std::int32_t>(std::min<std::uint64_t>(c.lost, 0x7FFFFF));
      rb.highestSeq = static_cast<std::uint32_t>(s->buffer.Highest());
      rb.lastSr = s->lastSr;
      // Time the sender's report has waited here, in 1/65536 s: 250 ms give 16384. The sender
      // subtracts it from its round trip.
      if (s->lastSr)
        rb.delaySinceSr = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - s->srArrival).count() * 65536 / 1000000);
      out.push_back(BuildReceiverReport(rb));
    }
    for (auto& [id, a] : m_audio) {
      // Both ends count, so a single packet, where ext equals base, makes 1 expected.
      std::uint64_t expected = a.started ? static_cast<std::uint64_t>(a.ext) - a.base + 1 : 0;
      std::uint64_t dExp = expected - a.lastExpected, dRecv = a.received - a.lastReceived;
      a.lastExpected = expected;
      a.lastReceived = a.received;
      // Repeated packets can push the received count above the expected one; the cap keeps the
      // quality at 1000 or below.
      DWORD q = dExp ? static_cast<DWORD>(1000 * std::min(dRecv, dExp) / dExp) : 1000;
      auto it = m_quality.find(id);
      // An id with video too gets the worse of both: 950 for video and 980 for audio give 950.
      // Without video the old value is from an earlier report and is replaced, since taking the
      // minimum would never let it rise again.
      m_quality[id] = it == m_quality.end() || m_video.count(id) == 0 ? q : std::min(it->second, q);
    }
  }
  for (const auto& b : out) SendRaw(b, false);
}

std::map<WORD, DWORD> MediaTransport::Samples() {
  std::lock_guard lock(m_streamLock);
  auto samples = m_quality;
  // My own entry is what a receiver last reported about my video, and it is given only while
  // joined.
  if (m_joined) samples[m_mediaId] = m_ownQuality;
  return samples;
}

MediaTransport::Totals MediaTransport::TakeTotals(bool reset) {
  Totals t;
  if (reset) {
    // exchange reads and clears in one step, so bytes counted by other threads in between go into
    // the next total. The four values are taken one after another, not at a single instant.
    t.sentVideo = m_sentVideo.exchange(0);
    t.recvVideo = m_recvVideo.exchange(0);
    t.sentAudio = m_sentAudio.exchange(0);
    t.recvAudio = m_recvAudio.exchange(0);
  } else {
    t.sentVideo = m_sentVideo;
    t.recvVideo = m_recvVideo;
    t.sentAudio = m_sentAudio;
    t.recvAudio = m_recvAudio;
  }
  return t;
}

VideoReorderBuffer::Counters MediaTransport::VideoCounters(WORD mediaId) {
  std::lock_guard lock(m_streamLock);
  auto it = m_video.find(mediaId);
  // An id without a video stream gives zero counters; one subscribed anew starts from a fresh
  // buffer.
  return it == m_video.end() ? VideoReorderBuffer::Counters{} : it->second->buffer.GetCounters();
}

std::pair<std::uint64_t, std::uint64_t> MediaTransport::DecoderCounts(WORD mediaId) {
  std::lock_guard lock(m_streamLock);
  auto it = m_video.find(mediaId);
  if (it == m_video.end()) return {0, 0};
  return {it->second->decoder->Decoded(), it->second->decoder->Dropped()};
}

}  // namespace kz::media
