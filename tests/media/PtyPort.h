// A pseudo-terminal pair standing for COM port n: the port's device table
// (a temporary INI) points COM<n> at the slave, and the test reads what was
// written from the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <vector>

#include "media/SerialPort.h"
#include "platform/core/Profile.h"

class PtyPort {
 public:
  explicit PtyPort(unsigned short port = 3) : m_port(port) {
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) return;
    m_slaveName = name;
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_ini = m_dir.filePath(QStringLiteral("Client.ini"));
    kz::profile::WriteString(m_ini, QStringLiteral("SerialPorts"), QStringLiteral("COM%1").arg(port),
                             QString::fromStdString(m_slaveName));
    CSerialPort::SetDeviceTableFile(m_ini);
  }
  ~PtyPort() {
    CSerialPort::SetDeviceTableFile(QString());
    if (m_master >= 0) close(m_master);
    if (m_slave >= 0) close(m_slave);
  }
  bool ok() const { return m_master >= 0 && m_dir.isValid(); }
  unsigned short port() const { return m_port; }
  int master() const { return m_master; }
  int slave() const { return m_slave; }
  const std::string& slaveName() const { return m_slaveName; }
  const QString& ini() const { return m_ini; }

  // Reads exactly n bytes from the master, waiting for them at most
  // limitMs (a safety net against a hang, not a speed check).
  std::vector<unsigned char> ReadN(std::size_t n, int limitMs = 10000) {
    std::vector<unsigned char> out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (out.size() < n) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      unsigned char buf[256];
      ssize_t r = read(m_master, buf, std::min(sizeof buf, n - out.size()));
      if (r > 0) out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  // Everything already written and not yet read.
  std::vector<unsigned char> ReadAvailable() {
    std::vector<unsigned char> out;
    unsigned char buf[256];
    ssize_t r;
    while ((r = read(m_master, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + r);
    return out;
  }
  void WriteToPort(const std::vector<unsigned char>& bytes) {
    ssize_t r = write(m_master, bytes.data(), bytes.size());
    (void)r;
  }
  termios Settings() const {
    termios t{};
    tcgetattr(m_slave, &t);
    return t;
  }
  void CloseMaster() {
    close(m_master);
    m_master = -1;
  }

 private:
  unsigned short m_port;
  int m_master = -1;
  int m_slave = -1;
  std::string m_slaveName;
  QTemporaryDir m_dir;
  QString m_ini;
};

inline std::string HexBytes(const std::vector<unsigned char>& v) {
  std::string s;
  char b[4];
  for (unsigned char c : v) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}
