/*
 * Joins a recording's raw H.264, ADTS audio and frame stamps into one mp4 without re-encoding.
 * MuxRecording maps and locks the three pieces, cuts them into frames with the Split functions,
 * pairs video frames with unwrapped stamps and interleaves both streams by time. Either stream may
 * be absent, but not both. Output goes to a .part file that gets its final name only once
 * complete, and the pieces are removed, if asked, after that.
 */
#include "recording/Mp4Mux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "recording/AacEncode.h"
#include "components/media/FFmpegLibrary.h"

namespace kz::recording {

namespace {

// A read-only view of a whole file, locked against other writers/muxers.
struct MappedFile {
  int fd = -1;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool exists = false;
  bool busy = false;
  ~MappedFile() {
    if (data) munmap(const_cast<std::uint8_t*>(data), size);
    if (fd >= 0) ::close(fd);
  }
  // A missing file leaves exists false, a locked one sets busy. In every failure size stays or
  // becomes 0, so callers can test size alone before they read data.
  bool Open(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    exists = true;
    // The lock belongs to the open descriptor and lasts until the destructor closes it, so the
    // pieces stay locked for the whole mux. It conflicts with the lock that CAacEncode::Init takes
    // on its output.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      busy = true;
      return false;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of 0; an empty file counts as opened, with null data.
    if (size == 0) return true;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      size = 0;
      return false;
    }
    data = static_cast<const std::uint8_t*>(p);
    return true;
  }
};

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string AvError(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  kz::ffmpeg::av_strerror(err, buf, sizeof buf);
  return buf;
}

}  // namespace

// Spans leave out the start codes. For 00 00 00 01 67 42 00 00 00 01 68 the codes are found at 1
// and 7, the zero at 6 is trimmed, and the result is {4,2} and {10,1}.
std::vector<NalSpan> SplitAnnexB(const std::uint8_t* d, std::size_t n) {
  std::vector<NalSpan> out;
  std::size_t i = 0;
  auto findStart = [&](std::size_t from) -> std::size_t {
    for (std::size_t k = from; k + 3 <= n; ++k)
      if (d[k] == 0 && d[k + 1] == 0 && d[k + 2] == 1) return k;
    return n;
  };
  i = findStart(0);
  while (i < n) {
    const std::size_t begin = i + 3;
    std::size_t next = findStart(begin);
    // The last unit runs to the end of the data and keeps its trailing zeros, as no start code
    // follows that they could belong to.
    std::size_t end = next;
    // Trailing zeros belong to the next start code (four-byte form).
    while (end > begin && d[end - 1] == 0 && next < n) --end;
    // Empty units are dropped, so callers may read the type byte at offset without a check.
    if (end > begin) out.push_back({begin, end - begin});
    i = next;
  }
  return out;
}

// Groups NAL units into pictures as [begin, end) byte ranges, each ending where the next begins.
// Parameter sets, SEI (6) and delimiters (9) belong to the picture after them: SPS, PPS, IDR, P,
// SPS, PPS, IDR gives three ranges, the first and last holding three units each.
std::vector<std::pair<std::size_t, std::size_t>> SplitAccessUnits(const std::uint8_t* d, std::size_t n) {
  std::vector<std::pair<std::size_t, std::size_t>> aus;
  const auto nals = SplitAnnexB(d, n);
  std::size_t auBegin = 0;
  bool haveVcl = false;
  bool open = false;
  auto startOf = [&](const NalSpan& s) {
    // Include the start code (3 or 4 bytes) in the frame's bytes.
    std::size_t b = s.offset - 3;
    if (b > 0 && d[b - 1] == 0) --b;
    return b;
  };
  for (const NalSpan& s : nals) {
    const int type = d[s.offset] & 0x1F;
    const bool vcl = type == 1 || type == 5;
    bool newAu = false;
    if (vcl) {
      // first_mb_in_slice == 0 (exp-Golomb "1") starts a new picture.
      const bool firstSlice = s.size > 1 && (d[s.offset + 1] & 0x80) != 0;
      // Further slices of the same picture do not have that bit set and stay in the open range.
      // Without haveVcl, the first slice would be parted from the parameter sets before it.
      newAu = haveVcl && firstSlice;
    } else if (type == 6 || type == 7 || type == 8 || type == 9) {
      newAu = haveVcl;
    }
    if (!open) {
      auBegin = startOf(s);
      open = true;
    } else if (newAu) {
      const std::size_t b = startOf(s);
      aus.emplace_back(auBegin, b);
      auBegin = b;
      haveVcl = false;
    }
    if (vcl) haveVcl = true;
  }
  // Units at the end with no slice among them are no picture and must not take up a stamp.
  if (open && haveVcl) aus.emplace_back(auBegin, n);
  return aus;
}

// Each decrease counts as one wrap of the 32-bit counter: 4294967290 followed by 10 becomes
// 4294967290 and 4294967306, 16 apart. The input must therefore be in recording order.
std::vector<std::int64_t> UnwrapStamps(const std::vector<std::uint32_t>& stamps) {
  std::vector<std::int64_t> out;
  out.reserve(stamps.size());
  std::int64_t wraps = 0;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    if (i > 0 && stamps[i] < stamps[i - 1]) wraps += 1LL << 32;
    out.push_back(wraps + stamps[i]);
  }
  return out;
}

std::vector<AdtsFrame> SplitAdts(const std::uint8_t* d, std::size_t n, unsigned* sampleRate, unsigned* channels) {
  static constexpr unsigned kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
  std::vector<AdtsFrame> out;
  std::size_t i = 0;
  while (i + 7 <= n) {
    // The mask checks the 12 sync bits and the two layer bits, but ignores the MPEG version and
    // the CRC flag, so F0, F1, F8 and F9 all pass as second byte.
    if (d[i] != 0xFF || (d[i + 1] & 0xF6) != 0xF0) {
      ++i;  // lost sync: look for the next header
      continue;
    }
    // A CRC adds two bytes to the header. The length covers header and payload: bytes 3 to 5 of 40
    // 19 FF give 0 + 200 + 7 = 207.
    const std::size_t header = (d[i + 1] & 1) ? 7 : 9;
    const std::size_t len = (static_cast<std::size_t>(d[i + 3] & 3) << 11) | (static_cast<std::size_t>(d[i + 4]) << 3) |
                            (d[i + 5] >> 5);
    const unsigned freq = (d[i + 2] >> 2) & 0xF;
    // Guarantees a payload of at least one byte and an index inside kRates; a chance sync pattern
    // in other data often fails here and the search goes on one byte later.
    if (len <= header || freq >= 13) {
      ++i;
      continue;
    }
    if (i + len > n) break;  // cut short
    // Rate and channels come from the first frame and stand for the whole stream. Without a frame
    // they are left as the caller set them.
    if (out.empty()) {
      if (sampleRate) *sampleRate = kRates[freq];
      if (channels) *channels = ((d[i + 2] & 1) << 2) | (d[i + 3] >> 6);
    }
    out.push_back({i, header, len});
    i += len;
  }
  return out;
}

MuxResult MuxRecording(const MuxInputs& in, bool removeInputs) {
  MuxResult r;
  MappedFile h264, aac, stamps;
  // A piece that cannot be opened only counts as empty, so a recording of sound alone or picture
  // alone can still be muxed.
  h264.Open(in.h264);
  aac.Open(in.aac);
  stamps.Open(in.vtimestamp);
  if (h264.busy || aac.busy || stamps.busy) {
    r.busy = true;
    r.error = "the pieces are in use by another process";
    return r;
  }

  // Video: frames paired with their stamps; a frame without a whole stamp
  // (cut by a crash) is left out.
  std::vector<std::pair<std::size_t, std::size_t>> frames;
  std::vector<std::int64_t> pts;
  std::uint32_t units = 0;
  // The stamp file starts with the number of time units per second, followed by one 32-bit
  // little-endian stamp per frame.
  if (h264.size > 0 && stamps.size >= 4) {
    units = Le32(stamps.data);
    frames = SplitAccessUnits(h264.data, h264.size);
    std::vector<std::uint32_t> raw;
    for (std::size_t off = 4; off + 4 <= stamps.size; off += 4) raw.push_back(Le32(stamps.data + off));
    // Pairing is by position, so the shorter list decides: 100 frames with 98 stamps keep the
    // first 98.
    const std::size_t count = std::min(frames.size(), raw.size());
    frames.resize(count);
    raw.resize(count);
    pts = UnwrapStamps(raw);
  }
  // Units become the denominator of the video time base, which must not be 0; with no frames left,
  // video is off.
  if (units == 0) frames.clear();
  // The stream starts at its first key frame with parameter sets.
  std::vector<std::uint8_t> extradata;
  std::size_t firstFrame = 0;
  // Both sets must be in the same frame. Earlier frames are skipped, since a decoder could not
  // start on them.
  for (; firstFrame < frames.size(); ++firstFrame) {
    const auto [b, e] = frames[firstFrame];
    bool sps = false, pps = false;
    std::vector<std::uint8_t> ex;
    for (const NalSpan& s : SplitAnnexB(h264.data + b, e - b)) {
      const int type = h264.data[b + s.offset] & 0x1F;
      if (type == 7 || type == 8) {
        static const std::uint8_t sc[4] = {0, 0, 0, 1};
        ex.insert(ex.end(), sc, sc + 4);
        ex.insert(ex.end(), h264.data + b + s.offset, h264.data + b + s.offset + s.size);
        (type == 7 ? sps : pps) = true;
      }
    }
    if (sps && pps) {
      extradata = std::move(ex);
      break;
    }
  }
  int width = 0, height = 0;
  if (!extradata.empty()) {
    // The picture size from the parameter sets.
    AVCodecParserContext* parser = kz::ffmpeg::av_parser_init(AV_CODEC_ID_H264);
    const AVCodec* dec = kz::ffmpeg::avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = dec ? kz::ffmpeg::avcodec_alloc_context3(dec) : nullptr;
    if (parser && ctx) {
      const auto [b, e] = frames[firstFrame];
      std::uint8_t* outData = nullptr;
      int outSize = 0;
      kz::ffmpeg::av_parser_parse2(parser, ctx, &outData, &outSize, h264.data + b, static_cast<int>(e - b), AV_NOPTS_VALUE,
                       AV_NOPTS_VALUE, 0);
      // The parser knows that a frame has ended only when the next one starts; the empty call
      // stands for the end of the stream and makes it release the frame and fill in the size.
      kz::ffmpeg::av_parser_parse2(parser, ctx, &outData, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      width = parser->width;
      height = parser->height;
    }
    kz::ffmpeg::avcodec_free_context(&ctx);
    if (parser) kz::ffmpeg::av_parser_close(parser);
  }
  const bool video = !extradata.empty() && width > 0 && height > 0;

  unsigned rate = 0, channels = 0;
  std::vector<AdtsFrame> adts;
  if (aac.size > 0) adts = SplitAdts(aac.data, aac.size, &rate, &channels);
  // A rate of 0, when no frame was found, has no index either and turns audio off.
  const int rateIndex = AacSampleRateIndex(rate);
  const bool audio = !adts.empty() && rateIndex >= 0 && channels > 0 && channels < 8;

  if (!video && !audio) {
    r.error = "no whole video or audio frame in the pieces";
    return r;
  }

  const std::string part = in.mp4 + ".part";
  AVFormatContext* oc = nullptr;
  // The format is named because the .part ending tells FFmpeg nothing.
  int err = kz::ffmpeg::avformat_alloc_output_context2(&oc, nullptr, "mp4", part.c_str());
  if (err < 0 || !oc) {
    r.error = "mp4 output: " + AvError(err);
    return r;
  }
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  if (video) {
    vs = kz::ffmpeg::avformat_new_stream(oc, nullptr);
    vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    vs->codecpar->codec_id = AV_CODEC_ID_H264;
    vs->codecpar->width = width;
    vs->codecpar->height = height;
    // Allocated by FFmpeg's allocator because avformat_free_context frees it; the zeroed padding
    // is there for readers that run past the end. The start codes may stay, as the mp4 muxer
    // converts Annex B data itself.
    vs->codecpar->extradata = static_cast<std::uint8_t*>(kz::ffmpeg::av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(vs->codecpar->extradata, extradata.data(), extradata.size());
    vs->codecpar->extradata_size = static_cast<int>(extradata.size());
    vs->time_base = {1, static_cast<int>(units)};
  }
  if (audio) {
    as = kz::ffmpeg::avformat_new_stream(oc, nullptr);
    as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    as->codecpar->codec_id = AV_CODEC_ID_AAC;
    as->codecpar->sample_rate = static_cast<int>(rate);
    kz::ffmpeg::av_channel_layout_default(&as->codecpar->ch_layout, static_cast<int>(channels));
    as->codecpar->frame_size = 1024;
    // AudioSpecificConfig: AAC LC, the rate's index, the channel count.
    const std::uint8_t asc[2] = {static_cast<std::uint8_t>((2 << 3) | (rateIndex >> 1)),
                                 static_cast<std::uint8_t>(((rateIndex & 1) << 7) | (channels << 3))};
    // At 16000 Hz mono (index 8) the two bytes are 14 08.
    as->codecpar->extradata = static_cast<std::uint8_t*>(kz::ffmpeg::av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(as->codecpar->extradata, asc, 2);
    as->codecpar->extradata_size = 2;
    as->time_base = {1, static_cast<int>(rate)};
  }
  // Usable until the context is freed at the end. The packet is not released here, so a caller
  // that holds one frees it first.
  auto fail = [&](const std::string& what) {
    if (oc->pb) kz::ffmpeg::avio_closep(&oc->pb);
    kz::ffmpeg::avformat_free_context(oc);
    std::remove(part.c_str());
    r.error = what;
    return r;
  };
  if ((err = kz::ffmpeg::avio_open(&oc->pb, part.c_str(), AVIO_FLAG_WRITE)) < 0) return fail("cannot create " + part + ": " + AvError(err));
  if ((err = kz::ffmpeg::avformat_write_header(oc, nullptr)) < 0) return fail("mp4 header: " + AvError(err));

  AVPacket* pkt = kz::ffmpeg::av_packet_alloc();
  std::size_t vi = firstFrame, ai = 0;
  const std::int64_t v0 = video ? pts[firstFrame] : 0;
  // Frame length of the last frame: the average of the others.
  std::int64_t lastDuration = units / 10;
  // A lone frame lasts a tenth of a second. Stamps 0, 40, 80 and 120 give 120 / 3 = 40 for the
  // last one.
  if (video && frames.size() - firstFrame > 1)
    lastDuration = (pts[frames.size() - 1] - v0) / static_cast<std::int64_t>(frames.size() - firstFrame - 1);
  std::int64_t lastVideoPts = -1;
  // Kept apart from the streams' own time bases, which avformat_write_header may change; packets
  // are therefore rescaled before they are written.
  const AVRational vtb = {1, static_cast<int>(units)};
  const AVRational atb = {1, static_cast<int>(rate ? rate : 16000)};
  while ((video && vi < frames.size()) || (audio && ai < adts.size())) {
    // Interleave by time: whichever comes first.
    bool takeVideo = video && vi < frames.size();
    // On a tie video goes first. Audio frame 0 lies at -1024, before the first picture at 0; audio
    // frame 1 is also at 0 and follows that picture.
    if (takeVideo && audio && ai < adts.size()) {
      const std::int64_t at = static_cast<std::int64_t>(ai) * 1024 - 1024;
      takeVideo = kz::ffmpeg::av_compare_ts(pts[vi] - v0, vtb, at, atb) <= 0;
    }
    kz::ffmpeg::av_packet_unref(pkt);
    if (takeVideo) {
      const auto [b, e] = frames[vi];
      if (kz::ffmpeg::av_new_packet(pkt, static_cast<int>(e - b)) < 0) break;
      std::memcpy(pkt->data, h264.data + b, e - b);
      std::int64_t t = pts[vi] - v0;
      // The muxer wants rising decode times, so a repeated stamp moves one unit on: 100, 100
      // becomes 100, 101.
      if (t <= lastVideoPts) t = lastVideoPts + 1;
      lastVideoPts = t;
      const std::int64_t next = vi + 1 < frames.size() ? pts[vi + 1] - v0 : t + lastDuration;
      // Equal pts and dts hold only for a stream whose pictures are shown in the order they are
      // decoded.
      pkt->pts = pkt->dts = t;
      pkt->duration = std::max<std::int64_t>(1, next - t);
      // Only a frame with an IDR slice (type 5) is marked as a key frame, a point where players
      // can seek to.
      bool key = false;
      for (const NalSpan& s : SplitAnnexB(pkt->data, static_cast<std::size_t>(pkt->size)))
        if ((pkt->data[s.offset] & 0x1F) == 5) key = true;
      if (key) pkt->flags |= AV_PKT_FLAG_KEY;
      pkt->stream_index = vs->index;
      kz::ffmpeg::av_packet_rescale_ts(pkt, vtb, vs->time_base);
      ++vi;
      ++r.videoFrames;
    } else {
      const AdtsFrame& f = adts[ai];
      const int size = static_cast<int>(f.size - f.headerSize);
      if (kz::ffmpeg::av_new_packet(pkt, size) < 0) break;
      // The ADTS header is left out: mp4 stores bare AAC frames, and the rate and channels are in
      // the stream's extradata.
      std::memcpy(pkt->data, aac.data + f.offset + f.headerSize, static_cast<std::size_t>(size));
      // The encoder's first frame is its priming delay: it comes before 0.
      pkt->pts = pkt->dts = static_cast<std::int64_t>(ai) * 1024 - 1024;
      pkt->duration = 1024;
      pkt->flags |= AV_PKT_FLAG_KEY;
      pkt->stream_index = as->index;
      kz::ffmpeg::av_packet_rescale_ts(pkt, atb, as->time_base);
      ++ai;
      ++r.audioFrames;
    }
    // Takes over the packet's data and leaves pkt blank, so the same packet serves the next round.
    if ((err = kz::ffmpeg::av_interleaved_write_frame(oc, pkt)) < 0) {
      kz::ffmpeg::av_packet_free(&pkt);
      return fail("writing the mp4: " + AvError(err));
    }
  }
  kz::ffmpeg::av_packet_free(&pkt);
  if ((err = kz::ffmpeg::av_write_trailer(oc)) < 0) return fail("mp4 trailer: " + AvError(err));
  // Buffered bytes are written out on closing, so a full disk may show only here; checked before
  // the rename for that reason.
  if ((err = kz::ffmpeg::avio_closep(&oc->pb)) < 0) return fail("closing the mp4: " + AvError(err));
  kz::ffmpeg::avformat_free_context(oc);
  if (std::rename(part.c_str(), in.mp4.c_str()) != 0) {
    std::remove(part.c_str());
    r.error = "cannot rename " + part;
    return r;
  }
  r.ok = true;
  // Reached only once the mp4 has its final name; after any earlier return the pieces are still
  // there for another try.
  if (removeInputs) {
    for (const std::string* p : {&in.h264, &in.aac, &in.vtimestamp}) ::unlink(p->c_str());
  }
  return r;
}

}  // namespace kz::recording
