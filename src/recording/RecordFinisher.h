// Ends recordings off the GUI thread: one worker stops a recording (joining
// its threads, closing its files) and runs the muxer on its pieces; it also
// muxes the pieces of recordings cut short earlier. Results come back through
// the callbacks, on the worker thread. The destructor finishes queued work.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "recording/Mp4Mux.h"
#include "recording/RecordManager.h"

namespace kz::recording {

// One thread, named for the log and tools, running queued jobs in order. The
// destructor finishes what is queued.
class CJobThread {
 public:
  explicit CJobThread(const char* name);
  ~CJobThread();
  CJobThread(const CJobThread&) = delete;
  CJobThread& operator=(const CJobThread&) = delete;

  void Post(std::function<void()> job);
  // True while a job is queued or running.
  bool Busy();

 private:
  void Run();
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_jobs;
  bool m_bQuit = false;
  bool m_bWorking = false;
  std::thread m_thread;
};

class CRecordFinisher {
 public:
  explicit CRecordFinisher(std::string muxerPath);
  CRecordFinisher(const CRecordFinisher&) = delete;
  CRecordFinisher& operator=(const CRecordFinisher&) = delete;

  // Stops the manager, runs beforeMux (may be empty), then muxes; done gets
  // the muxer's exit code.
  void Finish(std::unique_ptr<CRecordManager> manager, const MuxInputs& pieces, std::function<void()> beforeMux,
              std::function<void(int)> done);
  // Muxes every unmuxed recording of the folder that no one is writing;
  // failed gets the MP4 path of each that could not be made.
  void Recover(const std::string& folder, std::function<void(const std::string&)> failed);
  // True while work is queued or running.
  bool Busy() { return m_worker.Busy(); }

 private:
  std::string m_muxer;
  CJobThread m_worker;  // last: its jobs use m_muxer
};

// Starts recordings off the GUI thread: the screen source's connection, the
// encoders' open (the process's first also pays for fresh memory and the
// codecs' one-time tables) and the files cost tens of milliseconds the GUI
// thread must not spend. One worker, named kz-recstart; results come back
// through the callbacks, on it. The destructor finishes queued work.
class CRecordStarter {
 public:
  // The manager travels to the worker and back to its owner in this box.
  using ManagerBox = std::shared_ptr<std::unique_ptr<CRecordManager>>;

  CRecordStarter() : m_worker("kz-recstart") {}
  CRecordStarter(const CRecordStarter&) = delete;
  CRecordStarter& operator=(const CRecordStarter&) = delete;

  // Starts the boxed manager on mp4Path; done gets the box and whether the
  // recording runs. One that did not start is stopped and its pieces are
  // removed before done.
  void Start(ManagerBox manager, std::string mp4Path, RecordSettings settings, FaultHook fault,
             std::function<void(ManagerBox, bool)> done);
  // A started recording nobody wants any more (it was stopped before it ran):
  // stopped and its pieces removed.
  void Discard(ManagerBox manager);

 private:
  CJobThread m_worker;
};

}  // namespace kz::recording
