// One media object of the engine: a channel that sends under one media id and
// receives other media ids. Created with CreateMediaControl (MediaEngine.h) and
// destroyed only with DestroyMediaControl.
#pragma once

#include "components/media/AudioControl.h"
#include "components/media/MediaHandler.h"
#include "components/media/VideoLocalControl.h"
#include "components/media/VideoRender.h"
#include "platform/core/WinTypes.h"

class IMediaControl {
 public:
  // slot 0
  virtual ~IMediaControl() = default;
  // slot 1: a preview of this object's own camera in window hwnd, beside any
  // renderer of the same media id (RecvVideo): its own renderer, announced as
  // there (msgBase). Null hwnd ends it. The renderer, null when ended.
  virtual IVideoRender* PreviewVideo(HWND32 hwnd, UINT msgBase) = 0;
  // slot 2 is not used by the client.
  virtual void Reserved2() {}
  // slot 3: callbacks, called on the engine's threads. Null stops them.
  virtual void SetMediaHandler(IMediaHandler* handler) = 0;
  // slot 4: audio control (channel 0's object only; null otherwise).
  virtual IAudioControl* GetAudioControl() = 0;
  // slot 5
  virtual IVideoLocalControl* GetVideoLocalControl() = 0;
  // slot 6: renderer of a media id being rendered, or null.
  virtual IVideoRender* GetVideoRender(WORD mediaId) = 0;
  // slot 7: connect to the media server (IPv4 text, port); serverValue and roomId
  // are handed to the server as they are. The outcome comes through
  // IMediaHandler::OnMediaServerConnected / OnStreamServerConnected.
  virtual int Connect(WORD mediaId, const char* server, WORD port, int serverValue, int roomId) = 0;
  // slot 8
  virtual void Disconnect() = 0;
  // slot 9: media over TCP.
  virtual void SetUseTCP(bool on) = 0;
  // slot 10 / 11: receive (hear) a participant's audio on / off; the stream
  // information is the caller's and may be null.
  virtual int RecvAudio(WORD mediaId, const void* streamInfo) = 0;
  virtual int StopRecvAudio(WORD mediaId) = 0;
  // slot 12: render media id into window hwnd. The engine posts msgBase to
  // hwnd with the first picture (wParam = media id, lParam = width in the low
  // word, height in the high word) and msgBase + 4 as a receive notice. Asked
  // again for a media id already rendered, the same renderer moves to the new
  // window and announces its next picture there.
  virtual int RecvVideo(WORD mediaId, int recvParam, IMediaHandler* handler, HWND32 hwnd, UINT msgBase) = 0;
  // slot 13: stop rendering media id; its renderer is released.
  virtual int StopRecvVideo(WORD mediaId) = 0;
  // slot 14: display state of a received video (pause = false).
  virtual void SetVideoState(WORD mediaId, bool on) = 0;
  // slot 15: audio sink for local recording on/off.
  virtual void SetRecordHandler(bool on, IRecordHandler* handler) = 0;
  // slot 16: sending of my audio on/off.
  virtual void EnableAudioSend(bool on) = 0;
  // slot 17: new media server address (IPv4 text) for the next connect.
  virtual void SetServerAddr(const char* server) = 0;
  // slot 18: statistics samples (ST_NET_SAMPLE) into buffer; never writes more
  // than capacity bytes; *bytes = bytes written.
  virtual void GetStatistics(void* buffer, int capacity, int* bytes) = 0;
  // slot 19: adds this object's byte totals (sent video, received video, sent
  // audio, received audio) to the four counters; reset clears its own totals.
  virtual void GetStatTotals(UINT64* sentVideo, UINT64* recvVideo, UINT64* sentAudio, UINT64* recvAudio,
                             bool reset) = 0;
};

#pragma pack(push, 1)
// One statistics sample: stream id and a quality value (lower is worse).
struct ST_NET_SAMPLE {
  WORD wStreamID;
  DWORD dwValue;
};
#pragma pack(pop)
static_assert(sizeof(ST_NET_SAMPLE) == 6);
