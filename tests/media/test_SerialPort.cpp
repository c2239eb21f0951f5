#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "PtyPort.h"
#include "media/SerialPort.h"
#include "media/SerialSpeed.h"

TEST(SerialPort, DeviceTableDefaultsAndConfiguredPaths) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = dir.filePath(QStringLiteral("Client.ini"));
  const QString section = QStringLiteral("SerialPorts");
  kz::profile::WriteString(ini, section, QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB0"));
  kz::profile::WriteString(ini, section, QStringLiteral("COM3"), QStringLiteral("/tmp/not-a-device"));
  kz::profile::WriteString(ini, section, QStringLiteral("COM4"), QStringLiteral("/dev/../etc/passwd"));
  kz::profile::WriteString(ini, section, QStringLiteral("COM5"), QStringLiteral("ttyS0"));
  CSerialPort::SetDeviceTableFile(ini);
  struct Case {
    unsigned short port;
    const char* device;
  } cases[] = {
      {1, "/dev/ttyS0"}, {12, "/dev/ttyS11"}, {2, "/dev/ttyUSB0"}, {3, ""}, {4, ""}, {5, ""}, {0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSerialPort::DevicePath(c.port), QString::fromLatin1(c.device)) << c.port;
  CSerialPort::SetDeviceTableFile(QString());
  EXPECT_EQ(CSerialPort::DevicePath(12), QStringLiteral("/dev/ttyS11"));
}

TEST(SerialPort, LineSettingsReadBack) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    int baud;
    speed_t speed;
    int parity;
    int stopBits;
  } cases[] = {
      {9600, B9600, 0, 1},     {2400, B2400, 0, 1},
      {115200, B115200, 0, 1}, {4800, B4800, 0, 2},  // two stop bits without parity, which every driver keeps
      {4800, B4800, 2, 2},     {19200, B19200, 1, 1},
  };
  for (const auto& c : cases) {
    CSerialPort port;
    int opened = port.Open(pty.port(), c.baud, c.parity, c.stopBits);
    if (!opened) {
      // A driver may refuse parity (the pseudo-terminal does); the open then
      // fails instead of running with other settings than asked for.
      EXPECT_GT(c.parity, 0) << c.baud;
      EXPECT_FALSE(port.IsOpen());
      continue;
    }
    EXPECT_TRUE(port.IsOpen());
    EXPECT_STREQ(port.GetPortName(), "com3");
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity > 0);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == 1);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits == 2);
    // Raw line: no echo, no line editing, no output translation (0A stays 0A).
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  }
}

TEST(SerialPort, OpenReportsFailure) {
  PtyPort pty(3);
  ASSERT_TRUE(pty.ok());
  kz::profile::WriteString(pty.ini(), QStringLiteral("SerialPorts"), QStringLiteral("COM7"),
                           QStringLiteral("/dev/no-such-serial-device"));
  kz::profile::WriteString(pty.ini(), QStringLiteral("SerialPorts"), QStringLiteral("COM8"),
                           QStringLiteral("/dev/null"));  // exists, but is not a terminal
  CSerialPort port;
  EXPECT_EQ(port.Open(7, 9600), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open(8, 9600), 0);
  EXPECT_EQ(port.Open(0, 9600), 0);
  EXPECT_EQ(port.Open(3, 12345), 0);       // no such baud rate
  EXPECT_EQ(port.Open(3, 9600, 0, 3), 0);  // one and a half stop bits
  EXPECT_FALSE(port.IsOpen());
  const unsigned char frame[] = {1, 2, 3};
  EXPECT_EQ(port.Write(frame, 3), 0);
  EXPECT_EQ(port.PostWrite(frame, 3), 0);
  unsigned char buf[4];
  EXPECT_EQ(port.Read(buf, 4), 0);

  // A port already in use is busy for a second owner.
  CSerialPort first;
  ASSERT_EQ(first.Open(3, 9600), 1);
  CSerialPort second;
  EXPECT_EQ(second.Open(3, 9600), 0);
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Open(3, 9600), 1);
}

TEST(SerialPort, ReopenClosesTheOldPortFirst) {
  PtyPort pty(3);
  ASSERT_TRUE(pty.ok());
  CSerialPort port;
  ASSERT_EQ(port.Open(3, 9600), 1);
  ASSERT_EQ(port.Open(3, 2400), 1);  // same number: the old one is closed, not kept busy
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
}

TEST(SerialPort, WritesExactBytesAndQueuedFramesInOrder) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.port(), 9600), 1);
  const std::vector<unsigned char> a = {0xFF, 0x0A, 0x0D, 0x00, 0x11, 0x13, 0x7F};
  EXPECT_EQ(port.Write(a.data(), static_cast<int>(a.size())), 1);
  EXPECT_EQ(pty.ReadN(a.size()), a);

  std::vector<unsigned char> expected;
  for (unsigned char i = 0; i < 5; ++i) {
    const unsigned char frame[] = {0xA0, i, static_cast<unsigned char>(0x10 + i)};
    EXPECT_EQ(port.PostWrite(frame, 3), 1);
    expected.insert(expected.end(), frame, frame + 3);
  }
  port.Flush();
  EXPECT_EQ(HexBytes(pty.ReadAvailable()), HexBytes(expected));
  EXPECT_EQ(port.GetFailedWrites(), 0u);
}

TEST(SerialPort, QueueIsBoundedAndCloseWritesWhatWasQueued) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  std::vector<unsigned char> expected;
  {
    CSerialPort port;
    ASSERT_EQ(port.Open(pty.port(), 9600), 1);
    int accepted = 0;
    const int posted = static_cast<int>(CSerialPort::kMaxQueuedFrames) + 8;
    for (int i = 0; i < posted; ++i) {
      const unsigned char frame[] = {static_cast<unsigned char>(i)};
      if (port.PostWrite(frame, 1)) {
        ++accepted;
        expected.push_back(frame[0]);
      }
    }
    // The worker may already have taken one or two, never all of them.
    EXPECT_GE(accepted, static_cast<int>(CSerialPort::kMaxQueuedFrames));
    EXPECT_LT(accepted, posted);
  }  // destruction writes the accepted frames, then closes
  EXPECT_EQ(HexBytes(pty.ReadAvailable()), HexBytes(expected));
}

TEST(SerialPort, WriteFailureIsReported) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.port(), 9600), 1);
  pty.CloseMaster();  // the line is gone: writes fail with an I/O error
  const unsigned char frame[] = {1, 2, 3};
  EXPECT_EQ(port.Write(frame, 3), 0);
  EXPECT_EQ(port.PostWrite(frame, 3), 1);  // queued...
  port.Flush();
  EXPECT_EQ(port.GetFailedWrites(), 1u);  // ...and its failure counted
}

TEST(SerialPort, ReadTimesOutWithWhatArrived) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.port(), 9600), 1);
  unsigned char buf[8] = {};
  EXPECT_EQ(port.Read(buf, 0), 0);
  EXPECT_EQ(port.Read(buf, 4), 0);  // nothing comes: the time-out ends the read
  pty.WriteToPort({0x90, 0x41, 0xFF});
  EXPECT_EQ(port.Read(buf, 8), 3);  // fewer than asked: what arrived before the time-out
  EXPECT_EQ(buf[0], 0x90);
  EXPECT_EQ(buf[2], 0xFF);
  pty.WriteToPort({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(port.Read(buf, 4), 4);
  EXPECT_EQ(port.Read(buf, 4), 2);
  EXPECT_EQ(buf[1], 6);
}

TEST(SerialPort, WriteDiscardsUnreadInput) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.port(), 9600), 1);
  pty.WriteToPort({7, 7, 7});
  pollfd p{pty.slave(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);  // the stale bytes have reached the port
  const unsigned char frame[] = {1};
  ASSERT_EQ(port.Write(frame, 1), 1);
  unsigned char buf[4];
  EXPECT_EQ(port.Read(buf, 4), 0);  // stale bytes are gone
}

TEST(SerialPort, FlowControlLeftByAnEarlierProgramIsClearedAndAnyFormRateIsSet) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  struct {
    int baud;
  } const cases[] = {{9600}, {14400}, {115200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    // What an earlier program may leave on the line.
    termios left = pty.Settings();
    left.c_cflag |= CRTSCTS;
    left.c_iflag |= IXON | IXOFF | IXANY;
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &left), 0);
    termios before = pty.Settings();
    ASSERT_NE(before.c_cflag & CRTSCTS, 0u);
    ASSERT_NE(before.c_iflag & IXOFF, 0u);

    CSerialPort port;
    ASSERT_EQ(port.Open(pty.port(), c.baud), 1);
    termios t = pty.Settings();
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(kzserial::GetSpeed(pty.slave()), c.baud);
    // 0x11 and 0x13 are data, not flow control.
    const std::vector<unsigned char> frame = {0x11, 0x13, 0x11};
    EXPECT_EQ(port.Write(frame.data(), 3), 1);
    EXPECT_EQ(pty.ReadN(3), frame);
  }
}

TEST(SerialPort, AStopIsNeverDroppedFromAFullQueue) {
  PtyPort pty;
  ASSERT_TRUE(pty.ok());
  std::vector<unsigned char> written;
  {
    CSerialPort port;
    ASSERT_EQ(port.Open(pty.port(), 9600), 1);
    // The writer is held in a long pause after a first frame, so that the
    // queue fills however slowly this thread runs (a writer that took frames
    // off meanwhile would leave room for the late movement).
    const unsigned char holder[] = {0x00};
    ASSERT_EQ(port.PostWrite(holder, 1, 0, 5000), 1);
    ASSERT_EQ(pty.ReadN(1), std::vector<unsigned char>({0x00}));
    const int movements = static_cast<int>(CSerialPort::kMaxQueuedFrames) + 4;
    for (int i = 1; i <= movements; ++i) {
      const unsigned char frame[] = {static_cast<unsigned char>(i)};
      port.PostWrite(frame, 1);
    }
    const unsigned char stop[] = {0xEE}, stopZoom[] = {0xEF};
    EXPECT_EQ(port.PostWrite(stop, 1, -1, 0, true), 1);
    EXPECT_EQ(port.PostWrite(stopZoom, 1, -1, 0, true), 1);
    // A movement still finds the queue full.
    const unsigned char late[] = {0x80};
    EXPECT_EQ(port.PostWrite(late, 1), 0);
  }  // closing writes what waits
  written = pty.ReadAvailable();
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(0xEE, written[written.size() - 2]);
  EXPECT_EQ(0xEF, written.back());
  // Waiting movements made room for the stops; what was written kept its order.
  EXPECT_LE(written.size(), CSerialPort::kMaxQueuedFrames + 2);
  for (std::size_t i = 1; i + 2 < written.size(); ++i) EXPECT_LT(written[i - 1], written[i]);
}
