/*
 * Moves the slow steps of a recording off the calling thread: starting, stopping, muxing and
 * discarding are posted as jobs to a worker. CJobThread runs its jobs one at a time in posting
 * order, so each finds the earlier ones finished. The done and failed callbacks run inside the
 * job, not on the thread that posted it.
 */
#include "recording/RecordFinisher.h"

#include <pthread.h>

#include <cstdio>

#include "platform/core/Log.h"
#include "recording/MuxerLaunch.h"

namespace kz::recording {

CJobThread::CJobThread(const char* name) {
  // name is kept as a bare pointer and read on the new thread, so it must outlive this
  // constructor; a string literal does.
  m_thread = std::thread([this, name] {
    ::pthread_setname_np(::pthread_self(), name);
    Run();
  });
}

CJobThread::~CJobThread() {
  {
    std::lock_guard lock(m_lock);
    m_bQuit = true;
  }
  m_cv.notify_all();
  m_thread.join();
}

void CJobThread::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_lock);
      m_cv.wait(lock, [this] { return m_bQuit || !m_jobs.empty(); });
      // Quitting alone does not end the loop: jobs still queued run first, and the destructor's
      // join waits for them.
      if (m_jobs.empty()) return;  // quitting with nothing left
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      // Set under the same lock as the pop, so Busy() cannot miss a job between the queue and its
      // run.
      m_bWorking = true;
    }
    job();
    std::lock_guard lock(m_lock);
    m_bWorking = false;
  }
}

void CJobThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_lock);
    m_jobs.push_back(std::move(job));
  }
  m_cv.notify_all();
}

bool CJobThread::Busy() {
  std::lock_guard lock(m_lock);
  return m_bWorking || !m_jobs.empty();
}

CRecordFinisher::CRecordFinisher(std::string muxerPath) : m_muxer(std::move(muxerPath)), m_worker("kz-recfinish") {}

void CRecordFinisher::Finish(std::unique_ptr<CRecordManager> manager, const MuxInputs& pieces,
                             std::function<void()> beforeMux, std::function<void(int)> done) {
  // std::function needs a copyable callable, which a captured unique_ptr would prevent.
  auto shared = std::shared_ptr<CRecordManager>(std::move(manager));
  m_worker.Post([this, shared, pieces, beforeMux = std::move(beforeMux), done = std::move(done)] {
    // Stopping comes before the muxer runs, since it refuses pieces still being written
    // (kMuxBusy).
    if (shared) shared->Stop();
    LOG_INFO("StopRecodrd 停止录制结束");
    if (beforeMux) beforeMux();
    const int code = RunMuxer(m_muxer, pieces);
    if (code != kMuxOk) LOG_WARN("recording: the muxer failed (%d) for %s; the pieces stay", code, pieces.mp4.c_str());
    if (done) done(code);
  });
}

void CRecordFinisher::Recover(const std::string& folder, std::function<void(const std::string&)> failed) {
  m_worker.Post([this, folder, failed = std::move(failed)] {
    for (const MuxInputs& in : FindUnmuxedRecordings(folder)) {
      const int code = RunMuxer(m_muxer, in);
      if (code == kMuxOk) {
        LOG_INFO("recording: muxed the pieces left by an earlier run into %s", in.mp4.c_str());
      } else if (code != kMuxBusy) {
        // kMuxBusy gets no report: another process still holds those pieces.
        LOG_WARN("recording: cannot mux the pieces of %s (%d)", in.mp4.c_str(), code);
        if (failed) failed(in.mp4);
      }
    }
  });
}

namespace {

void RemovePieces(const std::string& mp4) {
  const RecordPaths p = PathsForMp4(mp4);
  for (const std::string* f : {&p.h264, &p.aac, &p.vtimestamp}) std::remove(f->c_str());
}

}  // namespace

void CRecordStarter::Start(ManagerBox manager, std::string mp4Path, RecordSettings settings, FaultHook fault,
                           std::function<void(ManagerBox, bool)> done) {
  m_worker.Post([manager, mp4Path = std::move(mp4Path), settings = std::move(settings), fault = std::move(fault),
        done = std::move(done)]() mutable {
    CRecordManager* m = manager && *manager ? manager->get() : nullptr;
    bool ok = m != nullptr && m->Start(mp4Path, settings, std::move(fault));
    if (m != nullptr && !ok) {
      LOG_WARN("local recording could not start: %s", mp4Path.c_str());
      m->Stop();
      // Pieces left by a failed start would otherwise be found by a later Recover on that folder.
      RemovePieces(mp4Path);
    }
    if (done) done(manager, ok);
  });
}

void CRecordStarter::Discard(ManagerBox manager) {
  m_worker.Post([manager] {
    if (!manager || !*manager) return;
    // Copied before the reset below, after which the box has no manager to ask.
    const std::string mp4 = (*manager)->FileName();
    (*manager)->Stop();
    manager->reset();
    RemovePieces(mp4);
    LOG_INFO("local recording stopped before it ran; its pieces removed: %s", mp4.c_str());
  });
}

}  // namespace kz::recording
