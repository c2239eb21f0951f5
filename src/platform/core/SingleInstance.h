// One client per data folder: a lock file held with flock (the system drops it
// when the process ends, however it ends) and a local socket on which a later
// start asks the running client to come forward.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kz {

class CSingleInstance {
 public:
  // folder: where the lock file and (when the path is short enough) the
  // socket live; name: base name of both.
  CSingleInstance(const QString& folder, const QString& name);
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // Takes the lock and starts listening; false when another process (or
  // another CSingleInstance) holds it. When no lock file can be made at all
  // (folder not writable) it logs and returns true without holding a lock
  // (IsLocked false). Call on the thread whose event loop should serve the
  // requests (the GUI thread).
  bool TryLock();
  bool IsLocked() const { return m_lockFd >= 0; }
  // Stops listening and gives the lock up (the destructor does the same): a
  // client that will show nothing more lets a later start take its place
  // while it finishes.
  void Release();

  // Called on the owner's thread when a later start asks to come forward.
  void SetActivateHandler(std::function<void()> handler);

  // From a later start: asks the running client to come forward. True when it
  // answered within timeout_ms.
  bool AskRunningToComeForward(int timeout_ms = 3000) const;

  QString LockPath() const;
  QString SocketPath() const;

 private:
  QString m_folder;
  QString m_name;
  int m_lockFd = -1;
  // A plain Unix socket watched by the event loop: the client needs no
  // network library at start-up for it.
  int m_listenFd = -1;
  QString m_listenPath;
  std::unique_ptr<QSocketNotifier> m_listener;
  std::shared_ptr<std::function<void()>> m_handler;
};

}  // namespace kz
