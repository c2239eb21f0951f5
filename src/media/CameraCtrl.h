// Pan/tilt/zoom camera controllers: one class per camera model, each knowing
// its model's command frames and sending them over a serial port (or through
// the camera vendor's library), behind one interface.
//
// Caller's order: CreateJVPTZ, SetBaud, OpenPort, movements each followed
// sooner or later by Stop, ReleaseJVPTZ. All on the GUI thread; serial frames
// are written by the port's worker thread (see SerialPort.h), so no operation
// waits for the camera.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "media/SerialPort.h"
#include "platform/core/WinTypes.h"

class QObject;

// Model indexes: the factory's type and the position in the name list.
constexpr int PTZ_SONY_EVI = 0;
constexpr int PTZ_SU_320 = 1;
constexpr int PTZ_SU_301P = 2;
constexpr int PTZ_TAC = 3;
constexpr int PTZ_VIDEOTREC_PWT = 4;
constexpr int PTZ_PELCO_D = 5;
constexpr int PTZ_VC_C50i = 6;
constexpr int PTZ_PELCO_P = 7;
constexpr int PTZ_PELCO_P1 = 8;
constexpr int PTZ_PELCO_SD = 9;
constexpr int PTZ_TYPE_COUNT = 10;

class ICameraCtrl {
 public:
  virtual ~ICameraCtrl() = default;
  virtual void SetBaud(int nBaud) = 0;
  // 1 when the camera can be reached (port open, or no port needed), 0 when
  // the port could not be opened.
  virtual int OpenPort(int nPort) = 0;
  virtual void ClosePort() = 0;
  // 1 when the command went on its way, 0 when it was not sent (port not
  // open, same movement already under way, vendor export missing).
  virtual int TurnLeft() = 0;
  virtual int TurnRight() = 0;
  virtual int TurnUp() = 0;
  virtual int TurnDown() = 0;
  virtual int ZoomWide() = 0;
  virtual int ZoomTele() = 0;
  virtual void Stop() = 0;
};

class CCameraControler : public ICameraCtrl {
 public:
  void SetBaud(int nBaud) override { m_nBaud = nBaud; }
  // pWnd is the main window; no model needs it.
  virtual int Init(QObject* pWnd);
  virtual void SetAddress(int nAddress);

 protected:
  int m_nPort = -1;
  int m_nBaud = 9600;
};

// The serial models: a command frame per movement, one "moving" flag for pan
// and tilt and one for zoom, so that a repeated movement is not sent again and
// Stop sends only the stop frames needed.
class CSerialCameraControler : public CCameraControler {
 public:
  ~CSerialCameraControler() override;
  int OpenPort(int nPort) override;
  void ClosePort() override;
  int TurnLeft() override;
  int TurnRight() override;
  int TurnUp() override;
  int TurnDown() override;
  int ZoomWide() override;
  int ZoomTele() override;
  void Stop() override;

  enum Command { CMD_LEFT, CMD_RIGHT, CMD_UP, CMD_DOWN, CMD_WIDE, CMD_TELE, CMD_STOP_MOVE, CMD_STOP_ZOOM };
  // Maximum frame length of every model.
  static constexpr std::size_t kMaxFrame = 16;
  struct Frame {
    std::array<BYTE, kMaxFrame> bytes{};
    std::size_t length = 0;
  };
  // The exact bytes of a command, address and check byte included.
  virtual Frame BuildFrame(Command cmd) const = 0;

 protected:
  int Move(Command cmd);
  // stop: the frame ends a movement and is never dropped from a full queue.
  int Send(const Frame& frame, bool stop = false);
  // Hooks of the models that wrap movements (VC-C50i) or stop differently.
  virtual void BeforeMove() {}
  virtual void AfterStop() {}
  // PWT and TAC send their one stop frame whatever is moving.
  virtual bool AlwaysSendsStop() const { return false; }
  // VC-C50i and PWT keep the port until they are destroyed.
  virtual bool ClosesOnClosePort() const { return true; }

  CSerialPort m_SerialPort;
  BOOL m_bZoomMoving = FALSE;
  BOOL m_bMoving = FALSE;
  BOOL m_bPortOpen = FALSE;
};

// Pelco-D: FF AA 00 C D1 D2 CK, CK = (AA + 00 + C + D1 + D2) mod 256.
class CCameraControler_PELCO_D : public CSerialCameraControler {
 public:
  // The configured address counts from 0, the camera's from 1.
  void SetAddress(int nAddress) override { m_byAddress = static_cast<BYTE>(nAddress + 1); }
  Frame BuildFrame(Command cmd) const override;

 protected:
  BYTE m_byAddress = 1;
};

// Pelco-D as well, at 2400 baud, with the address as configured.
class CCameraControler_PELCO_SD : public CCameraControler_PELCO_D {
 public:
  CCameraControler_PELCO_SD() { m_nBaud = 2400; }
  void SetAddress(int nAddress) override { m_byAddress = static_cast<BYTE>(nAddress); }
};

// Pelco-P: A0 AA B1 B2 B3 B4 AF CK, CK = XOR of the seven bytes before it.
class CCameraControler_PELCO_P : public CSerialCameraControler {
 public:
  void SetAddress(int nAddress) override { m_byAddress = static_cast<BYTE>(nAddress); }
  Frame BuildFrame(Command cmd) const override;

 protected:
  // B1 B2 B3 B4 of a command.
  virtual const BYTE* Data(Command cmd) const;
  BYTE m_byAddress = 1;
};

// Pelco-P with the direction bits of another camera family.
class CCameraControler_PELCO_P1 : public CCameraControler_PELCO_P {
 protected:
  const BYTE* Data(Command cmd) const override;
};

// Sony EVI (VISCA), camera 1.
class CCameraControler_EVI_D31 : public CSerialCameraControler {
 public:
  Frame BuildFrame(Command cmd) const override;
};

// Canon VC-C50i: FF 30 30 00 C P EF; movements are wrapped in its own begin
// and end frames.
class CCameraControler_VC_C50i : public CSerialCameraControler {
 public:
  Frame BuildFrame(Command cmd) const override;
  enum Extra { BEGIN_MOVE_1 = CMD_STOP_ZOOM + 1, BEGIN_MOVE_2, END_MOVE };
  Frame BuildExtra(Extra which) const;

 protected:
  void BeforeMove() override;
  void AfterStop() override;
  bool ClosesOnClosePort() const override { return false; }
};

// Videotrec PWT: fixed 7-byte frames, last byte the sum of the six before
// modulo 128.
class CCameraControler_PWT : public CSerialCameraControler {
 public:
  Frame BuildFrame(Command cmd) const override;

 protected:
  bool AlwaysSendsStop() const override { return true; }
  bool ClosesOnClosePort() const override { return false; }
};

// TAC: 11-byte ASCII frames "*00" X3..X8 H L, H L the hex digits of the sum of
// the first nine bytes. Every operation sends (no moving flags), and each
// write is followed by a (zero-length) reply read.
class CCameraControler_TAC : public CSerialCameraControler {
 public:
  ~CCameraControler_TAC() override;
  int TurnLeft() override { return SendCommand(CMD_LEFT); }
  int TurnRight() override { return SendCommand(CMD_RIGHT); }
  int TurnUp() override { return SendCommand(CMD_UP); }
  int TurnDown() override { return SendCommand(CMD_DOWN); }
  int ZoomWide() override { return SendCommand(CMD_WIDE); }
  int ZoomTele() override { return SendCommand(CMD_TELE); }
  void Stop() override { SendCommand(CMD_STOP_MOVE); }
  Frame BuildFrame(Command cmd) const override;

  static constexpr int kReplyPauseMs = 2;

 protected:
  bool ClosesOnClosePort() const override { return false; }

 private:
  int SendCommand(Command cmd);
  BYTE m_byCommand[11] = {};
  // Replies are read and dropped by the port's worker; none is expected.
  int m_nReplyLen = 0;
};

// Models driven through a camera vendor's shared library.
class CVendorLibrary;

class CCameraControler_SU_320 : public CCameraControler {
 public:
  CCameraControler_SU_320();
  ~CCameraControler_SU_320() override;
  int OpenPort(int /*nPort*/) override { return 1; }
  void ClosePort() override {}
  void SetAddress(int nAddress) override { m_nAddress = nAddress; }
  int TurnLeft() override { return Control(2); }
  int TurnRight() override { return Control(3); }
  int TurnUp() override { return Control(0); }
  int TurnDown() override { return Control(1); }
  int ZoomWide() override { return 1; }
  int ZoomTele() override { return 1; }
  void Stop() override {}

 private:
  int Control(int nCommand);
  std::unique_ptr<CVendorLibrary> m_pLib;
  int (*m_pfnControl)(int, int) = nullptr;
  int m_nAddress = 0;
};

class CCameraControler_SU_301P : public CCameraControler {
 public:
  CCameraControler_SU_301P();
  ~CCameraControler_SU_301P() override;
  int OpenPort(int /*nPort*/) override { return 1; }
  void ClosePort() override {}
  int TurnLeft() override { return Move(m_pfnMotoLeft); }
  int TurnRight() override { return Move(m_pfnMotoRight); }
  int TurnUp() override { return Move(m_pfnMotoUp); }
  int TurnDown() override { return Move(m_pfnMotoDown); }
  int ZoomWide() override { return 1; }
  int ZoomTele() override { return 1; }
  void Stop() override {}

 private:
  int Move(void (*pfnMove)());
  std::unique_ptr<CVendorLibrary> m_pLib;
  void (*m_pfnMotoUp)() = nullptr;
  void (*m_pfnMotoDown)() = nullptr;
  void (*m_pfnMotoRight)() = nullptr;
  void (*m_pfnMotoLeft)() = nullptr;
  bool (*m_pfnOpenCam)(int) = nullptr;
  bool (*m_pfnCloseCam)() = nullptr;
  int (*m_pfnGetCamNum)() = nullptr;
  bool (*m_pfnGetCamName)(int, char*) = nullptr;
};

// Number of models (10).
int GetPTZTypeCount();
// Copies the model's name with its terminator into pszBuf and returns its
// length; 0 when nIndex is not a model or the name does not fit.
int GetPTZTypeName(int nIndex, char16_t* pszBuf, unsigned nBufLen);
// The controller of model nType with the camera address set; null when nType
// is not a model.
ICameraCtrl* CreateJVPTZ(int nType, int nAddress, QObject* pWnd);
void ReleaseJVPTZ(ICameraCtrl** ppCtrl);
