// Media between participants through a real meeting-service in this process:
//  - glass-to-glass video latency (capture time to the picture handed to the
//    tile's surface on the GUI thread) p50/p99 at 640x360 and 1280x720, with
//    the processor time of the sending and of the receiving side;
//  - the relay with 16 senders and 16 receivers each, replaying a
//    pre-encoded stream (relay thread's processor time and packet rates);
//  - audio mouth-to-ear latency (tone switched on at the microphone to the
//    first loud sample at the other side's speaker).
// Prints figures; asserts nothing. Run: bench_transport (offscreen unless
// QT_QPA_PLATFORM names a platform)
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/ThreadCpu.h"
#include "components/cs/CsManager.h"
#include "components/cs/CsProtocol.h"
#include "components/cs/MediaTicket.h"
#include "components/media/AudioControlImpl.h"
#include "components/media/EngineHooks.h"
#include "components/media/H264Encoder.h"
#include "components/media/H264Packetizer.h"
#include "components/media/MediaControlImpl.h"
#include "components/media/MediaEngine.h"
#include "components/media/RtpPacket.h"
#include "components/media/SyntheticDevices.h"
#include "components/media/VideoSurface.h"
#include "platform/core/MessageTarget.h"
#include "service/MeetingService.h"

using namespace kz::media;
using Clock = std::chrono::steady_clock;

namespace {

// Login, media join and ticket lookup must all name this room, the single one OneRoom()
// configures.
constexpr DWORD kRoom = 100;

CServiceConfig OneRoom() {
  CServiceConfig c;
  CServiceRoom r;
  r.id = kRoom;
  r.name = "bench";
  c.rooms.push_back(r);
  return c;
}

// Covers every thread of the process, so the service's relay and the GUI thread are in it too;
// callers subtract two readings.
double ProcessCpu() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Processor seconds of the process's threads whose name starts with prefix.
double ThreadCpu(const char* prefix) {
  double total = 0;
  // Searching backwards from position 0 can match only at the start of the name, which makes this
  // a prefix test; times of threads that share the prefix are added up.
  for (const auto& [name, seconds] : bench::CpuByThread())
    if (name.rfind(prefix, 0) == 0) total += seconds;
  return total;
}

// Takes a copy, so the caller's order survives the sort. The rank is cut to an index: with 15
// values, p 0.5 gives 7 (the eighth smallest) and p 0.99 gives 14 (the largest). The clamp keeps p
// = 1 inside the vector, and an empty vector gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Runs the event loop for ms, sleeping while no event comes.
void Pump(int ms) {
  // A nested event loop instead of a sleep: presents arrive on this thread and would otherwise
  // wait until the pause is over.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Participant {
  ICsManager* cs = JV_CreateCsManager();
  IMediaControl* media = nullptr;
  WORD id = 0;
  // The order matters: the login yields the user id, and the media connection is opened under that
  // id. The constructor does not check that the media join is done; callers poll Joined() for
  // that.
  Participant(const CMeetingService& service, const char* name, int kind) {
    cs->Login("127.0.0.1", service.Port(), kRoom, name, "", CS_LOGIN_NUMBER);
    ST_ROOM_INFO info;
    cs->GetRoomInfo(&info);
    id = info.wMyUserID;
    media = CreateMediaControl(kind);
    media->Connect(id, "127.0.0.1", service.Port(), 0, kRoom);
  }
  bool Joined() { return static_cast<MediaControlImpl*>(media)->Transport().Joined(); }
  // Media is torn down before the login whose user id it was joined under.
  ~Participant() {
    DestroyMediaControl(media);
    JV_DestroyCsManager(cs);
  }
};

// The tile: at each present, the newest decoded picture is what it shows.
struct Tile : kz::CMessageTarget, IVideoSurface {
  // Capture time as a steady_clock tick count, 0 until a picture is decoded. Atomic because the
  // decoded observer writes it while PresentVideoFrame reads it on the GUI thread.
  std::atomic<std::int64_t> newestCaptured{0};
  // Has no lock: presents append to it on the GUI thread, and VideoLatency clears and reads it on
  // that same thread between pumps.
  std::vector<double> latencyMs;
  // RecvVideo is given the same window handle, which is how received pictures find this surface;
  // the destructor takes the entry out again.
  Tile() { RegisterVideoSurface(GetSafeHwnd(), this); }
  ~Tile() override { UnregisterVideoSurface(GetSafeHwnd()); }
  void PresentVideoFrame(const QImage&, const RECT&, bool) override {
    auto captured = Clock::time_point(Clock::duration(newestCaptured.load()));
    latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - captured).count());
  }
};

// Measures in two phases: the sender alone, where the process total stands for the sending cost,
// then sender and receiver together, where only threads picked by name are counted.
void VideoLatency(CMeetingService& service, int width, int height, int kbps) {
  Participant a(service, "sender", MEDIA_KIND_VIDEO), b(service, "receiver", MEDIA_KIND_AUDIO_VIDEO);
  // Waits at most 300 x 10 ms, about 3 s, for both joins, and goes on afterwards either way.
  for (int i = 0; i < 300 && !(a.Joined() && b.Joined()); ++i) Pump(10);
  Tile tile;
  std::atomic<int> decoded{0};
  // The observer holds references to tile and decoded, so it has to be removed before this
  // function returns.
  SetDecodedObserver([&](WORD, const FramePtr& f) {
    tile.newestCaptured = f->captured.time_since_epoch().count();
    ++decoded;
  });
  // Sending alone first (nobody receives), then with the receiver.
  a.media->GetVideoLocalControl()->StartCapture(0, 1, 30, 75, kbps, 85, kbps, 0, "synthetic:bench", width, height,
                                                0);
  Pump(500);  // the encoder's start is not part of the figure
  const auto send0 = bench::CpuByThread();
  double cpu0 = ProcessCpu();
  Pump(3000);
  // The divisor must match the pump above: 0.6 s of processor time over 3 s is 0.2, printed as
  // 20.0% of a core.
  double sendCpu = (ProcessCpu() - cpu0) / 3.0;
  const auto send1 = bench::CpuByThread();
  b.media->RecvVideo(a.id, 0, nullptr, tile.GetSafeHwnd(), 0x9D00);
  Pump(1000);
  // Drops the latencies of the first second, when receiving was just starting, so that the
  // percentiles cover the steady run only.
  tile.latencyMs.clear();
  // The sender is still running in this phase, so the process total would mix both sides; the
  // relay and decoder threads are read by name instead.
  double relay1 = ThreadCpu("kz-relay"), decode1 = ThreadCpu("kz-decode");
  const auto both0 = bench::CpuByThread();
  Pump(5000);
  const auto both1 = bench::CpuByThread();
  double relayCpu = (ThreadCpu("kz-relay") - relay1) / 5.0;
  double receiveCpu = (ThreadCpu("kz-decode") - decode1) / 5.0;
  a.media->GetVideoLocalControl()->StopCapture();
  SetDecodedObserver({});
  std::printf(
      "video %4dx%-4d 30 fps %4d kbit/s: glass-to-glass ms p50 %6.1f p99 %6.1f (%zu presents, %d decoded); "
      "cpu of a core: send %5.1f%% (camera, encoder, packets)  receive %5.1f%% (decoder, conversion)  "
      "relay %4.1f%%\n",
      width, height, kbps, Percentile(tile.latencyMs, 0.5), Percentile(tile.latencyMs, 0.99), tile.latencyMs.size(),
      decoded.load(), 100 * sendCpu, 100 * receiveCpu, 100 * relayCpu);
  bench::PrintCpuByThread("sending alone (the whole process)", send0, send1, 3.0);
  bench::PrintCpuByThread("sending and receiving (the whole process)", both0, both1, 5.0);
}

// A media connection spoken by hand, for the relay load.
struct RawMedia {
  // -1 means not opened (0 would be a valid descriptor), so the destructor closes just what Join
  // got to open, also when it failed halfway.
  int tcp = -1, udp = -1;
  sockaddr_in relay{};
  WORD id = 0;
  ~RawMedia() {
    if (tcp >= 0) ::close(tcp);
    if (udp >= 0) ::close(udp);
  }
  // Joins in two steps: a TCP request carrying the ticket is answered with a UDP port and a key,
  // then a datagram with that key binds the UDP socket. The TCP connection stays open, since Want
  // sends its requests over it.
  bool Join(WORD port, WORD mediaId, const kzcs::MediaTicket& ticket) {
    id = mediaId;
    tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    auto f = kzproto::CFrameWriter(kzproto::C_MEDIA_JOIN).U16(id).U32(kRoom).Raw(ticket.data(), 16).Finish();
    ::send(tcp, f.data(), f.size(), MSG_NOSIGNAL);
    // The answer has a fixed size: 4 bytes skipped below, then 2 + 4 + 2 + 16 bytes read in turn,
    // 28 in all.
    BYTE answer[28];
    std::size_t got = 0;
    // TCP may hand the answer over in pieces, so reading goes on until it is full; a closed
    // connection or an error ends the join.
    while (got < sizeof answer) {
      ssize_t n = ::recv(tcp, answer + got, sizeof answer - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    kzproto::CFrameReader r(answer + 4, sizeof answer - 4);
    // Read only to move past it: the reader advances field by field, so the result, port and key
    // that follow depend on this order.
    r.U16();
    if (r.I32() != 0) return false;
    relay.sin_family = AF_INET;
    relay.sin_port = htons(r.U16());
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const BYTE* key = r.Take(16);
    udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Asks for 4 MiB, so that bursts from many senders can queue while the one reader thread is
    // busy with other sockets. The kernel may grant less.
    int buf = 4 << 20;
    setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    // 22 bytes: four letters, the id with its high byte first (0x0102 goes out as 01 02), then the
    // 16 key bytes.
    std::vector<BYTE> bind{'K', 'Z', 'M', 'B', static_cast<BYTE>(id >> 8), static_cast<BYTE>(id)};
    bind.insert(bind.end(), key, key + 16);
    // A datagram can be lost, so the bind is repeated, up to 50 times with a wait of at most 100
    // ms each, about 5 s. Only a 6-byte reply counts as the acknowledgement; another length leads
    // to the next try.
    for (int i = 0; i < 50; ++i) {
      Send(bind);
      pollfd p{udp, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        BYTE ack[16];
        if (::recv(udp, ack, sizeof ack, 0) == 6) return true;
      }
    }
    return false;
  }
  void Want(WORD target) {
    auto f = kzproto::CFrameWriter(kzproto::C_MEDIA_RECV).U16(target).U8(kKindVideo | kKindAudio).Finish();
    ::send(tcp, f.data(), f.size(), MSG_NOSIGNAL);
  }
  // Never blocks, which keeps the sending pace. A datagram the socket cannot take at once is lost
  // but still counted as sent by RelayLoad, so it lowers the delivered share.
  void Send(const std::vector<BYTE>& b) {
    ::sendto(udp, b.data(), b.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&relay), sizeof relay);
  }
};

// Uses RawMedia instead of full participants, so that no encoders or decoders run beside the relay
// while it is measured.
void RelayLoad(CMeetingService& service, int members, int seconds) {
  // A pre-encoded 640x360 stream at 15 fps, cut into RTP payloads once.
  H264Encoder enc;
  EncoderSettings s;
  s.width = 640;
  s.height = 360;
  s.frameRate = 15;
  s.bitRateKbps = 500;
  s.keyInterval = 30;
  enc.Open(s);
  // Indexed by encoded picture, then by RTP payload, then by byte.
  std::vector<std::vector<std::vector<std::uint8_t>>> frames;
  // 60 pictures are 4 s at 15 fps; the sending loop starts over when they run out. The pattern
  // changes with i, so successive pictures differ.
  for (int i = 0; i < 60; ++i) {
    auto f = VideoFrame::MakeI420(640, 360);
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 640; ++x) f->Y()[y * 640 + x] = static_cast<std::uint8_t>((x * 3 + y + i * 7) ^ (i * 13));
    // One fill covers both chroma planes, 2 x 57600 bytes, and relies on V lying directly behind
    // U. 128 is neutral chroma, which makes the picture grey.
    std::fill(f->U(), f->U() + 320 * 180 * 2, 128);
    for (auto& p : enc.Encode(*f)) frames.push_back(PacketizeH264(p.data.data(), p.data.size()));
  }
  // Declared before media, so on return the connections close first and the logins they were
  // joined under go after them.
  std::vector<std::unique_ptr<ICsManager, void (*)(ICsManager*)>> logins;
  std::vector<std::unique_ptr<RawMedia>> media;
  for (int m = 0; m < members; ++m) {
    logins.emplace_back(JV_CreateCsManager(), JV_DestroyCsManager);
    std::string name = "m" + std::to_string(m);
    if (logins.back()->Login("127.0.0.1", service.Port(), kRoom, name.c_str(), "", CS_LOGIN_NUMBER) != 0) return;
    ST_ROOM_INFO info;
    logins.back()->GetRoomInfo(&info);
    kzcs::MediaTicket ticket;
    // The ticket may not be there right after the login, so it is looked up every 10 ms for up to
    // about 3 s.
    for (int i = 0; i < 300 && !kzcs::FindMediaTicket(kRoom, info.wMyUserID, ticket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    media.push_back(std::make_unique<RawMedia>());
    if (!media.back()->Join(service.Port(), info.wMyUserID, ticket)) {
      std::printf("relay: member %d could not join\n", m);
      return;
    }
  }
  // Each member asks for all the others but not itself: 16 members make 16 x 15 = 240 requests.
  for (auto& m : media)
    for (auto& other : media)
      if (other != m) m->Want(other->id);
  // Gives the service time to take in the requests before counting starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> received{0};
  // One thread drains all the sockets and only counts the datagrams. It works on references to
  // locals of this function, so it must be joined before they go.
  std::thread reader([&] {
    std::vector<pollfd> fds;
    for (auto& m : media) fds.push_back({m->udp, POLLIN, 0});
    BYTE buf[2048];
    while (!stop) {
      // The 50 ms timeout lets the loop see stop even when no packets come.
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (auto& p : fds)
        if (p.revents & POLLIN)
          while (::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++received;
    }
  });
  std::uint64_t sent = 0;
  // Counters and thread time are read after the joins, so that setting up is not in the figures.
  auto before = service.MediaRelayCounters();
  double relay0 = ThreadCpu("kz-relay");
  auto start = Clock::now(), next = start;
  // One sequence per member, as each is a stream of its own; the 16-bit numbers wrap to 0 after
  // 65535.
  std::vector<std::uint16_t> seq(members, 0);
  for (int tick = 0; tick < seconds * 15; ++tick) {
    const auto& frame = frames[tick % frames.size()];
    for (int m = 0; m < members; ++m) {
      for (std::size_t k = 0; k < frame.size(); ++k) {
        // The marker is set on the last packet of a picture. The timestamp moves 6000 per tick:
        // the 90 kHz RTP video clock divided by 15 fps.
        RtpHeader h{k + 1 == frame.size(), kPayloadH264, seq[m]++, static_cast<std::uint32_t>(tick * 6000),
                    MakeSsrc(kKindVideo, media[m]->id)};
        media[m]->Send(BuildRtp(h, frame[k].data(), frame[k].size()));
        ++sent;
      }
    }
    // Steps from the previous deadline, not from now, so a late tick is caught up and the average
    // rate holds.
    next += std::chrono::microseconds(1000000 / 15);
    std::this_thread::sleep_until(next);
  }
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // Packets still under way get 300 ms to arrive and be counted; wall is taken before this, so the
  // rates are not diluted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop = true;
  reader.join();
  auto after = service.MediaRelayCounters();
  double relayCpu = ThreadCpu("kz-relay") - relay0;
  // Each packet sent should arrive members - 1 times: with 16 members, 1000 sent make 15000
  // expected. The lower bound of 1 avoids a division by zero.
  std::printf(
      "relay %dx%d (640x360 15 fps ~500 kbit/s each): in %.0f packets/s, out %.0f packets/s, "
      "delivered %.1f%%, relay thread %.1f%% of a core\n",
      members, members - 1, (after.received - before.received) / wall, (after.forwarded - before.forwarded) / wall,
      100.0 * received / std::max<double>(1, sent * (members - 1)), 100 * relayCpu / wall);
}

void AudioLatency(CMeetingService& service) {
  Participant a(service, "talker", MEDIA_KIND_AUDIO_VIDEO), b(service, "hearer", MEDIA_KIND_AUDIO_VIDEO);
  for (int i = 0; i < 300 && !(a.Joined() && b.Joined()); ++i) Pump(10);
  auto* talker = static_cast<AudioControlImpl*>(a.media->GetAudioControl());
  auto* hearer = static_cast<AudioControlImpl*>(b.media->GetAudioControl());
  const int off = 0;
  talker->SetParam(AUDIO_PARAM_ANS, &off);
  talker->SetSyntheticTone(0);
  hearer->SetSyntheticTone(0);
  // 0 means nothing loud heard since the last reset; otherwise the steady_clock ticks at which the
  // first loud sample reached the observer.
  std::atomic<std::int64_t> firstLoud{0};
  SetSyntheticSpeakerObserver([&](const std::int16_t* s, int n) {
    for (int i = 0; i < n; ++i)
      if (std::abs(s[i]) > 3000 && firstLoud == 0) firstLoud = Clock::now().time_since_epoch().count();
  });
  b.media->RecvAudio(a.id, nullptr);
  hearer->OpenPlayer(0);
  talker->OpenCapture(0);
  a.media->EnableAudioSend(true);
  Pump(1000);
  std::vector<double> ms;
  for (int round = 0; round < 15; ++round) {
    talker->SetSyntheticTone(0);
    // The silence lets the previous round's tone run out of the path. Without it, a leftover loud
    // sample after the reset below would pass for this round's answer.
    Pump(600);
    firstLoud = 0;
    // Taken before the tone is switched on, so the whole delay is counted.
    auto on = Clock::now();
    talker->SetSyntheticTone(10000);
    // Polling every 10 ms does not coarsen the result, because the observer stamps the time
    // itself. After about 1 s without sound the round is left out, which the printed number of
    // rounds shows.
    for (int i = 0; i < 100 && firstLoud == 0; ++i) Pump(10);
    if (firstLoud)
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(firstLoud.load())) - on)
                       .count());
  }
  // The observer refers to firstLoud, so it is removed before that goes out of scope.
  SetSyntheticSpeakerObserver({});
  std::printf("audio mouth-to-ear (synthetic devices, 20 ms blocks): ms p50 %.1f p99 %.1f (%zu rounds)\n",
              Percentile(ms, 0.5), Percentile(ms, 0.99), ms.size());
}

// Several people talking at once, each hearing all the others, for a while:
// per received stream, how much was concealed (no packet and no FEC in its
// slot), repaired from FEC, dropped (came too late, or the buffer ran too
// deep) and how often a stream stopped, as time per minute of stream; and
// what the microphones lost (capture held up beyond its device buffer).
void AudioUnderLoad(CMeetingService& service, int talkers, int seconds) {
  // Held by pointer because a Participant owns raw handles that its destructor frees; a copy would
  // free them twice.
  std::vector<std::unique_ptr<Participant>> people;
  for (int i = 0; i < talkers; ++i)
    people.push_back(std::make_unique<Participant>(service, ("talker" + std::to_string(i)).c_str(),
                                                   MEDIA_KIND_AUDIO_VIDEO));
  auto joined = [&] {
    for (auto& p : people)
      if (!p->Joined()) return false;
    return true;
  };
  for (int i = 0; i < 300 && !joined(); ++i) Pump(10);
  auto audio = [](Participant& p) { return static_cast<AudioControlImpl*>(p.media->GetAudioControl()); };
  const int off = 0;
  for (auto& p : people) {
    audio(*p)->SetParam(AUDIO_PARAM_ANS, &off);
    for (auto& other : people)
      if (other != p) p->media->RecvAudio(other->id, nullptr);
    audio(*p)->OpenPlayer(0);
    audio(*p)->OpenCapture(0);
    p->media->EnableAudioSend(true);
  }
  Pump(2000);  // the streams start
  // A flat list, by hearer and then by the talker heard. The loop after the run must walk the same
  // order: with 3 people, entry 3 is person 1 hearing person 2.
  std::vector<AudioJitterBuffer::Counters> before;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps0;
  for (auto& p : people) {
    gaps0.push_back(audio(*p)->CaptureGaps());
    for (auto& other : people)
      if (other != p) before.push_back(audio(*p)->ReceiveCounters(other->id));
  }
  const double mic0 = ThreadCpu("kz-microphone"), speaker0 = ThreadCpu("kz-speaker");
  std::ifstream load0("/proc/loadavg");
  double loadStart = 0;
  load0 >> loadStart;
  Pump(seconds * 1000);
  std::ifstream load1("/proc/loadavg");
  double loadEnd = 0;
  load1 >> loadEnd;
  // The prefix sums the threads of all microphones, so dividing by talkers x seconds (3 x 60 =
  // 180) gives one thread's average share of a core.
  const double micCpu = (ThreadCpu("kz-microphone") - mic0) / (talkers * seconds);
  const double speakerCpu = (ThreadCpu("kz-speaker") - speaker0) / (talkers * seconds);
  AudioJitterBuffer::Counters sum;
  std::uint64_t captureGaps = 0, captureLostMs = 0;
  std::size_t k = 0;
  for (std::size_t i = 0; i < people.size(); ++i) {
    auto& p = people[i];
    auto g = audio(*p)->CaptureGaps();
    captureGaps += g.first - gaps0[i].first;
    captureLostMs += g.second - gaps0[i].second;
    for (auto& other : people) {
      if (other == p) continue;
      auto c = audio(*p)->ReceiveCounters(other->id);
      // k advances only for real pairs, after the skip of oneself, which keeps it in step with how
      // before was filled.
      const auto& b = before[k++];
      sum.packets += c.packets - b.packets;
      sum.late += c.late - b.late;
      sum.concealed += c.concealed - b.concealed;
      sum.fec += c.fec - b.fec;
      sum.dropped += c.dropped - b.dropped;
      sum.stops += c.stops - b.stops;
    }
  }
  // Done after the counters are read, so that the end of sending does not show up in them.
  for (auto& p : people) p->media->EnableAudioSend(false);
  // Three talkers make 3 x 2 = 6 received streams; over 60 s that is 6 stream-minutes.
  const double streamMinutes = static_cast<double>(talkers * (talkers - 1)) * seconds / 60.0;
  // A step is 20 ms of sound: 300 steps over 6 stream-minutes come to 1000 ms per minute.
  auto perMinute = [&](std::uint64_t steps) { return 20.0 * static_cast<double>(steps) / streamMinutes; };
  std::printf(
      "audio %d talkers, each hearing the others, %d s (load average %.0f at the start, %.0f at the end): "
      "per "
      "minute of a received stream: concealed %.0f ms, repaired from FEC %.0f ms, dropped %.0f ms, %.1f late "
      "packets, %.1f stops; %.0f packets received per stream-minute; microphones lost %.0f ms per minute "
      "(%llu times); a microphone's thread %.1f%% of a core, a speaker's %.1f%%\n",
      talkers, seconds, loadStart, loadEnd, perMinute(sum.concealed), perMinute(sum.fec),
      perMinute(sum.dropped), static_cast<double>(sum.late) / streamMinutes,
      static_cast<double>(sum.stops) / streamMinutes, static_cast<double>(sum.packets) / streamMinutes,
      captureLostMs * 60.0 / (talkers * seconds), static_cast<unsigned long long>(captureGaps), 100 * micCpu,
      100 * speakerCpu);
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing is shown: no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt picks its platform while this is built, so the variable must be set by now; the event loops
  // in Pump need the application too.
  QGuiApplication app(argc, argv);
  // Source and camera are set up before any participant exists. VideoLatency opens this camera as
  // "synthetic:bench", so the two names must agree.
  SetDeviceSource(DeviceSource::Synthetic);
  PlugSyntheticCamera("bench", "Bench Camera");
  CMeetingService service{OneRoom()};
  // No fixed port is assumed: participants and raw connections ask service.Port().
  if (!service.Start(0)) return 1;
  std::printf("machine: %u processors\n", std::thread::hardware_concurrency());
  // "audio": the audio figures alone (run beside a load of one's choosing).
  const bool audioOnly = argc > 1 && std::strcmp(argv[1], "audio") == 0;
  if (!audioOnly) {
    VideoLatency(service, 640, 360, 800);
    VideoLatency(service, 1280, 720, 2000);
    RelayLoad(service, 16, 10);
  }
  AudioLatency(service);
  AudioUnderLoad(service, 3, 60);
  // Each measurement's participants were destroyed when its function returned, so none is left
  // when the service stops.
  service.Stop();
  return 0;
}
