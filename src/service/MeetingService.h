// The loopback meeting service: data server and conference server on one TCP
// port of 127.0.0.1, speaking the framed protocol of docs/protocol.md. All
// room state lives on the service's own thread. Runs inside the
// meeting-service program and inside test processes.
#pragma once

#include <memory>

#include "service/MediaRelay.h"
#include "service/ServiceConfig.h"

namespace kzdoc {
struct ConvertOptions;
}

class CMeetingService {
 public:
  explicit CMeetingService(CServiceConfig config);
  ~CMeetingService();
  CMeetingService(const CMeetingService&) = delete;
  CMeetingService& operator=(const CMeetingService&) = delete;

  // Listens on 127.0.0.1:port (0 = a free port) and starts the service thread.
  bool Start(WORD port);
  // The port listened on; 0 before Start.
  WORD Port() const;
  // Closes every connection and the listener; joins the thread.
  void Stop();

  // Figures for benchmarks: frames handed to connections, the gathered writes
  // that carried them, the bytes those wrote, the join windows announced, and
  // processor time of the service thread so far.
  // What the service holds for rooms and readers right now: the frames in
  // all send queues (each once), the strokes the rooms keep, and what waits
  // in the document connections' backlogs, and the records of lost
  // connections the rooms keep. How many records of lost connections the
  // service has looked at or changed so far, and how many wrong passwords the
  // guess throttle has counted.
  struct Figures {
    unsigned long long frames = 0, writes = 0, bytes = 0, joinWindows = 0, keptVisits = 0;
    unsigned long long wrongPasswords = 0;
    double cpuMs = 0;
    std::size_t queuedBytes = 0, strokeBytes = 0, docBacklogBytes = 0, keptRecords = 0;
  };
  Figures GetFigures() const;

  // The password text a bound room hands out for its conference login (valid
  // while this service runs; never the account's own password).
  std::string BoundToken(DWORD roomId) const;

  // UDP port of the delay-probe echo; 0 when it could not be bound.
  WORD ProbePort() const;
  // What the media relay has seen and done so far (tests, benchmarks).
  CMediaRelay::Counters MediaRelayCounters() const;
  // How uploads are converted (office program, time limit); before Start.
  void SetDocOptions(const kzdoc::ConvertOptions& options);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};
