// The serial camera models: their command frames and the moving flags.
#include <cstring>
#include <initializer_list>

#include "media/CameraCtrl.h"
#include "platform/core/Log.h"

namespace {

using Frame = CSerialCameraControler::Frame;
using Command = CSerialCameraControler::Command;

// There is no bounds check, so a list may hold at most kMaxFrame (16) bytes; the longest here is
// TAC's, with 11.
Frame MakeFrame(std::initializer_list<BYTE> bytes) {
  Frame f;
  for (BYTE b : bytes) f.bytes[f.length++] = b;
  return f;
}

}  // namespace

// --- shared behaviour of the serial models -----------------------------------

CSerialCameraControler::~CSerialCameraControler() {
  // Runs after the destructors of the derived models, so the stop that TAC posts from its own
  // destructor still finds the port open.
  m_SerialPort.Close();
}

// Opening the port that is already open succeeds without touching it. The baud rate is read only
// at a real open, so SetBaud has to come first.
int CSerialCameraControler::OpenPort(int nPort) {
  if (m_bPortOpen && nPort == m_nPort) return 1;
  m_nPort = nPort;
  m_bPortOpen = FALSE;
  // Checked before the cast below, which would otherwise turn 65537 into port 1.
  if (nPort <= 0 || nPort > 0xFFFF) {
    LOG_WARN("camera port %d is not a COM port number", nPort);
    m_SerialPort.Close();
    return 0;
  }
  m_bPortOpen = m_SerialPort.Open(static_cast<unsigned short>(nPort), m_nBaud) ? TRUE : FALSE;
  return m_bPortOpen ? 1 : 0;
}

void CSerialCameraControler::ClosePort() {
  // For models that keep their port, m_bPortOpen stays set as well, and a later OpenPort with the
  // same number returns at once.
  if (!ClosesOnClosePort()) return;
  m_SerialPort.Close();
  m_bPortOpen = FALSE;
}

int CSerialCameraControler::TurnLeft() {
  return Move(CMD_LEFT);
}
int CSerialCameraControler::TurnRight() {
  return Move(CMD_RIGHT);
}
int CSerialCameraControler::TurnUp() {
  return Move(CMD_UP);
}
int CSerialCameraControler::TurnDown() {
  return Move(CMD_DOWN);
}
int CSerialCameraControler::ZoomWide() {
  return Move(CMD_WIDE);
}
int CSerialCameraControler::ZoomTele() {
  return Move(CMD_TELE);
}

// Pan and tilt share one flag and zoom has the other. While the camera turns left, TurnUp returns
// 0 until Stop has run, but ZoomWide still goes out.
int CSerialCameraControler::Move(Command cmd) {
  BOOL& moving = (cmd == CMD_WIDE || cmd == CMD_TELE) ? m_bZoomMoving : m_bMoving;
  // The same kind of movement is already under way: the camera keeps going.
  if (moving) return 0;
  moving = TRUE;
  if (!m_bPortOpen) return 0;
  // Queued ahead of the movement frame; only the result of the movement frame itself is returned.
  BeforeMove();
  return Send(BuildFrame(cmd));
}

// The flags choose which stop frames go out, so they are cleared only at the end. With neither
// flag set, most models send nothing, but AfterStop runs in either case.
void CSerialCameraControler::Stop() {
  if (AlwaysSendsStop()) {
    Send(BuildFrame(CMD_STOP_MOVE), true);
  } else {
    if (m_bMoving) Send(BuildFrame(CMD_STOP_MOVE), true);
    if (m_bZoomMoving) Send(BuildFrame(CMD_STOP_ZOOM), true);
  }
  // Must follow the stop frames, so that the end frame of VC-C50i closes the sequence.
  AfterStop();
  m_bMoving = FALSE;
  m_bZoomMoving = FALSE;
}

int CSerialCameraControler::Send(const Frame& frame, bool stop) {
  if (!m_bPortOpen) return 0;
  return m_SerialPort.PostWrite(frame.bytes.data(), static_cast<int>(frame.length), -1, 0, stop);
}

// --- Pelco-D -----------------------------------------------------------------

Frame CCameraControler_PELCO_D::BuildFrame(Command cmd) const {
  // Rows are in the order of the Command enum, which is the index; the same holds for the tables
  // of the other models. Both stop commands need a row even where the bytes are equal.
  static constexpr BYTE kData[][3] = {
      {0x04, 0x20, 0x00},  // left
      {0x02, 0x20, 0x00},  // right
      {0x08, 0x10, 0x10},  // up
      {0x10, 0x10, 0x10},  // down
      {0x40, 0x0A, 0x0A},  // wide
      {0x20, 0x0A, 0x0A},  // tele
      {0x00, 0x00, 0x00},  // stop pan/tilt
      {0x00, 0x00, 0x00},  // stop zoom
  };
  const BYTE* d = kData[cmd];
  // The leading FF is not summed, and the cast keeps the low byte. Left at address 1: 01 + 00 + 04
  // + 20 + 00 = 25 hex, so the frame is FF 01 00 04 20 00 25.
  BYTE check = static_cast<BYTE>(m_byAddress + 0x00 + d[0] + d[1] + d[2]);
  return MakeFrame({0xFF, m_byAddress, 0x00, d[0], d[1], d[2], check});
}

// --- Pelco-P -----------------------------------------------------------------

const BYTE* CCameraControler_PELCO_P::Data(Command cmd) const {
  static constexpr BYTE kData[][4] = {
      {0x00, 0x04, 0x10, 0x00}, {0x00, 0x02, 0x10, 0x00}, {0x00, 0x08, 0x00, 0x30}, {0x00, 0x10, 0x00, 0x30},
      {0x00, 0x40, 0x00, 0x00}, {0x00, 0x20, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00},
  };
  return kData[cmd];
}

// The inherited BuildFrame reaches this table through the virtual call, so address, framing and
// check byte stay those of Pelco-P. Left, for example, is 08 in B2 here instead of 04, and up and
// down move to B1.
const BYTE* CCameraControler_PELCO_P1::Data(Command cmd) const {
  static constexpr BYTE kData[][4] = {
      {0x00, 0x08, 0x10, 0x00}, {0x00, 0x10, 0x10, 0x00}, {0x10, 0x00, 0x00, 0x30}, {0x40, 0x00, 0x00, 0x30},
      {0x00, 0x40, 0x00, 0x00}, {0x00, 0x20, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00},
  };
  return kData[cmd];
}

Frame CCameraControler_PELCO_P::BuildFrame(Command cmd) const {
  const BYTE* d = Data(cmd);
  Frame f = MakeFrame({0xA0, m_byAddress, d[0], d[1], d[2], d[3], 0xAF});
  BYTE check = 0;
  // Left at address 1: A0 ^ 01 ^ 00 ^ 04 ^ 10 ^ 00 ^ AF = 1A hex, appended as the eighth byte.
  for (std::size_t i = 0; i < 7; ++i) check ^= f.bytes[i];
  f.bytes[f.length++] = check;
  return f;
}

// --- Sony EVI (VISCA) ----------------------------------------------------------

Frame CCameraControler_EVI_D31::BuildFrame(Command cmd) const {
  // In VISCA, 81 addresses camera 1 and FF ends the message; each frame here carries one more 00
  // after it. In the pan/tilt frames the two bytes before FF give the pan and tilt directions, 03
  // meaning that the axis stands still, and the two before those are the speeds. Stop is therefore
  // 03 03.
  switch (cmd) {
    case CMD_LEFT:
      return MakeFrame({0x81, 0x01, 0x06, 0x01, 0x09, 0x10, 0x01, 0x03, 0xFF, 0x00});
    case CMD_RIGHT:
      return MakeFrame({0x81, 0x01, 0x06, 0x01, 0x09, 0x10, 0x02, 0x03, 0xFF, 0x00});
    case CMD_UP:
      return MakeFrame({0x81, 0x01, 0x06, 0x01, 0x03, 0x07, 0x03, 0x01, 0xFF, 0x00});
    case CMD_DOWN:
      return MakeFrame({0x81, 0x01, 0x06, 0x01, 0x03, 0x07, 0x03, 0x02, 0xFF, 0x00});
    case CMD_WIDE:  // VISCA zoom wide (variable): 3p
      return MakeFrame({0x81, 0x01, 0x04, 0x07, 0x34, 0xFF, 0x00});
    case CMD_TELE:  // VISCA zoom tele (variable): 2p
      return MakeFrame({0x81, 0x01, 0x04, 0x07, 0x24, 0xFF, 0x00});
    case CMD_STOP_MOVE:
      return MakeFrame({0x81, 0x01, 0x06, 0x01, 0x10, 0x10, 0x03, 0x03, 0xFF, 0x00});
    case CMD_STOP_ZOOM:
      return MakeFrame({0x81, 0x01, 0x04, 0x07, 0x00, 0xFF, 0x00});
  }
  return Frame{};
}

// --- Canon VC-C50i ---------------------------------------------------------------

namespace {

Frame CanonFrame(BYTE c, BYTE p) {
  return MakeFrame({0xFF, 0x30, 0x30, 0x00, c, p, 0xEF});
}

}  // namespace

Frame CCameraControler_VC_C50i::BuildFrame(Command cmd) const {
  // Zoom (A2): parameter 1 is wide, 2 tele, as the camera's programmer's
  // manual gives them; the other way round the camera zooms against the button.
  static constexpr BYTE kData[][2] = {
      {0x53, 0x32}, {0x53, 0x31}, {0x53, 0x33}, {0x53, 0x34},
      {0xA2, 0x31}, {0xA2, 0x32}, {0x53, 0x30}, {0xA2, 0x30},
  };
  return CanonFrame(kData[cmd][0], kData[cmd][1]);
}

// The Extra values start after the last Command, so the two enums never overlap. These frames have
// no rows in the BuildFrame table and must not be used as an index into it.
Frame CCameraControler_VC_C50i::BuildExtra(Extra which) const {
  switch (which) {
    case BEGIN_MOVE_1:
      return CanonFrame(0x90, 0x30);
    case BEGIN_MOVE_2:
      return CanonFrame(0xA0, 0x31);
    case END_MOVE:
      return CanonFrame(0x90, 0x31);
  }
  return Frame{};
}

// Move calls this only for a movement it accepted on an open port, zoom included. The frames are
// posted as ordinary ones, without the stop mark.
void CCameraControler_VC_C50i::BeforeMove() {
  Send(BuildExtra(BEGIN_MOVE_1));
  Send(BuildExtra(BEGIN_MOVE_2));
}

void CCameraControler_VC_C50i::AfterStop() {
  // Marked as a stop so that a full queue does not drop it. It goes out on every Stop with the
  // port open, even when nothing was moving.
  Send(BuildExtra(END_MOVE), true);
}

// --- Videotrec PWT ------------------------------------------------------------------

Frame CCameraControler_PWT::BuildFrame(Command cmd) const {
  static constexpr BYTE kData[][6] = {
      {0xFA, 0x03, 0x00, 0x00, 0x60, 0x00},  // left
      {0xFA, 0x04, 0x00, 0x00, 0x60, 0x00},  // right
      {0xFA, 0x01, 0x00, 0x00, 0x60, 0x00},  // up
      {0xFA, 0x02, 0x00, 0x00, 0x60, 0x00},  // down
      {0xFA, 0x0C, 0x00, 0x00, 0x60, 0x00},  // wide
      {0xFA, 0x0B, 0x00, 0x00, 0x60, 0x00},  // tele
      {0xFA, 0x01, 0x00, 0x00, 0x00, 0x00},  // stop (one frame for both)
      {0xFA, 0x01, 0x00, 0x00, 0x00, 0x00},
  };
  const BYTE* d = kData[cmd];
  unsigned sum = 0;
  for (int i = 0; i < 6; ++i) sum += d[i];
  // Left: FA + 03 + 60 hex is 250 + 3 + 96 = 349, and 349 % 128 = 93, so the last byte is 5D.
  return MakeFrame({d[0], d[1], d[2], d[3], d[4], d[5], static_cast<BYTE>(sum % 128)});
}

// --- TAC ------------------------------------------------------------------------------

CCameraControler_TAC::~CCameraControler_TAC() {
  // The camera must not be left moving when its controller goes.
  if (m_bPortOpen) Stop();
}

Frame CCameraControler_TAC::BuildFrame(Command cmd) const {
  static constexpr BYTE kData[][6] = {
      {0x36, 0x03, 0x30, 0x30, 0x32, 0x00},  // left
      {0x36, 0x04, 0x30, 0x30, 0x32, 0x00},  // right
      {0x36, 0x01, 0x32, 0x00, 0x30, 0x30},  // up
      {0x36, 0x02, 0x32, 0x00, 0x30, 0x30},  // down
      {0x37, 0x35, 0x30, 0x32, 0x30, 0x30},  // wide
      {0x37, 0x35, 0x30, 0x34, 0x30, 0x30},  // tele
      {0x37, 0x35, 0x30, 0x39, 0x30, 0x30},  // stop
      {0x37, 0x35, 0x30, 0x39, 0x30, 0x30},
  };
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The zeros from index 3 on are placeholders: the command data fills bytes 3 to 8, the checksum
  // digits bytes 9 and 10.
  Frame f = MakeFrame({'*', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'});
  std::memcpy(&f.bytes[3], kData[cmd], 6);
  unsigned sum = 0;
  for (int i = 0; i < 9; ++i) sum += f.bytes[i];
  // Only the low byte is sent, as two upper-case hex characters, high digit first. Up sums to 153
  // hex, which leaves 53 and gives '5' and '3'.
  sum &= 0xFF;
  f.bytes[9] = static_cast<BYTE>(kHex[sum >> 4]);
  f.bytes[10] = static_cast<BYTE>(kHex[sum & 0x0F]);
  return f;
}

// Goes straight to the port instead of through Move and Send, so the moving flags are neither
// tested nor set and a repeated command is sent again. The frame has to be exactly 11 bytes, the
// size of m_byCommand.
int CCameraControler_TAC::SendCommand(Command cmd) {
  Frame f = BuildFrame(cmd);
  std::memcpy(m_byCommand, f.bytes.data(), sizeof m_byCommand);
  m_nReplyLen = 0;
  if (!m_bPortOpen) return 0;
  // Reply length 0 and a pause replace the -1 and 0 that Send passes for the other models. The
  // last argument marks stop commands, which a full queue must not drop.
  return m_SerialPort.PostWrite(m_byCommand, sizeof m_byCommand, m_nReplyLen, kReplyPauseMs,
                                cmd == CMD_STOP_MOVE || cmd == CMD_STOP_ZOOM);
}
