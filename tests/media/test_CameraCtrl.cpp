/*
 * Checks the camera pan/tilt/zoom controllers end to end: what each model puts on a serial line,
 * how ports open, close and fail, and which vendor library calls the library-driven models make.
 * Serial tests pair a PtyPort with a controller made by CreateJVPTZ for the same port number,
 * issue movements and compare the bytes that reach the far end. Expected bytes sit in a table of
 * models, so a serial model's protocol is described by data and run by one parameterized test. The
 * vendor tests instead read a call log kept inside the loaded library. A controller is opened
 * before it is moved, and ReleaseJVPTZ both destroys it and nulls the caller's pointer.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "PtyPort.h"
#include "media/CameraCtrl.h"

namespace {

// Splits on whitespace and reads each piece as base 16, so "FF 01" gives the two bytes 255 and 1.
// Empty text gives an empty vector; a piece that does not start as a hex number makes stoul throw,
// and a value above FF would be cut to its low byte.
std::vector<unsigned char> ParseHex(const std::string& text) {
  std::vector<unsigned char> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<unsigned char>(std::stoul(byte, nullptr, 16)));
  return out;
}

// One model on the wire: its frames by key, and rows of operations with the
// frames they must put on the line, in order.
//   operations: L R U D (turns), W T (zoom wide, tele), S (stop)
//   frame keys: the same letters for the movement frames, s = pan/tilt stop,
//               z = zoom stop, b = begin-move frames, e = end-move frame
struct Row {
  // One letter per operation, carried out left to right with no wait in between.
  const char* ops;
  const char* frames;
};
struct ModelCase {
  const char* name;
  // Index handed to CreateJVPTZ, which selects the controller class.
  int type;
  int address;    // as configured
  speed_t speed;  // the model's default baud rate
  // One key may stand for several frames back to back, as 'b' does for VC_C50i. Frames() reports a
  // test failure for a key used in a row but absent here.
  std::map<char, std::string> frame;
  std::vector<Row> rows;
  const char* onRelease;  // frames sent when the controller is released
};

// The rows of a model run one after another on the same controller, so movement state carries
// over. Each row therefore ends with S, leaving nothing moving for the next one; the lone "S" row
// relies on this to expect no bytes.
const std::vector<Row> kFlaggedRows = {
    {"LS", "L s"},      {"RS", "R s"}, {"US", "U s"},  {"DS", "D s"},
    {"WS", "W z"},      {"TS", "T z"}, {"LLS", "L s"},  // a repeated movement is not sent again
    {"S", ""},                                          // nothing moving: nothing to stop
    {"LWS", "L W s z"},                                 // both groups moving: both stop frames
    {"WWTS", "W z"},
};

// When editing a Pelco frame, recompute its last byte. For Pelco D it is the low byte of the sum
// of everything after FF: 01+00+04+20+00 = 25, and with address byte 05 the same turn ends in 29.
// For Pelco P it is the XOR of all the bytes before it: A0^05^00^04^10^00^AF = 1E.
const std::vector<ModelCase> kModels = {
    {"PELCO_D",
     PTZ_PELCO_D,
     0,  // camera address 0 + 1
     B9600,
     {{'L', "FF 01 00 04 20 00 25"},
      {'R', "FF 01 00 02 20 00 23"},
      {'U', "FF 01 00 08 10 10 29"},
      {'D', "FF 01 00 10 10 10 31"},
      {'W', "FF 01 00 40 0A 0A 55"},
      {'T', "FF 01 00 20 0A 0A 35"},
      {'s', "FF 01 00 00 00 00 01"},
      {'z', "FF 01 00 00 00 00 01"}},
     kFlaggedRows,
     ""},
    {"PELCO_D address 4",
     PTZ_PELCO_D,
     4,
     B9600,
     {{'L', "FF 05 00 04 20 00 29"},
      {'R', "FF 05 00 02 20 00 27"},
      {'U', "FF 05 00 08 10 10 2D"},
      {'D', "FF 05 00 10 10 10 35"},
      {'W', "FF 05 00 40 0A 0A 59"},
      {'T', "FF 05 00 20 0A 0A 39"},
      {'s', "FF 05 00 00 00 00 05"},
      {'z', "FF 05 00 00 00 00 05"}},
     kFlaggedRows,
     ""},
    {"PELCO_SD",
     PTZ_PELCO_SD,
     1,  // address as configured: the same frames as PELCO_D with 0
     B2400,
     {{'L', "FF 01 00 04 20 00 25"},
      {'R', "FF 01 00 02 20 00 23"},
      {'U', "FF 01 00 08 10 10 29"},
      {'D', "FF 01 00 10 10 10 31"},
      {'W', "FF 01 00 40 0A 0A 55"},
      {'T', "FF 01 00 20 0A 0A 35"},
      {'s', "FF 01 00 00 00 00 01"},
      {'z', "FF 01 00 00 00 00 01"}},
     kFlaggedRows,
     ""},
    {"PELCO_P",
     PTZ_PELCO_P,
     5,
     B9600,
     {{'L', "A0 05 00 04 10 00 AF 1E"},
      {'R', "A0 05 00 02 10 00 AF 18"},
      {'U', "A0 05 00 08 00 30 AF 32"},
      {'D', "A0 05 00 10 00 30 AF 2A"},
      {'W', "A0 05 00 40 00 00 AF 4A"},
      {'T', "A0 05 00 20 00 00 AF 2A"},
      {'s', "A0 05 00 00 00 00 AF 0A"},
      {'z', "A0 05 00 00 00 00 AF 0A"}},
     kFlaggedRows,
     ""},
    {"PELCO_P1",
     PTZ_PELCO_P1,
     5,
     B9600,
     {{'L', "A0 05 00 08 10 00 AF 12"},
      {'R', "A0 05 00 10 10 00 AF 0A"},
      {'U', "A0 05 10 00 00 30 AF 2A"},
      {'D', "A0 05 40 00 00 30 AF 7A"},
      {'W', "A0 05 00 40 00 00 AF 4A"},
      {'T', "A0 05 00 20 00 00 AF 2A"},
      {'s', "A0 05 00 00 00 00 AF 0A"},
      {'z', "A0 05 00 00 00 00 AF 0A"}},
     kFlaggedRows,
     ""},
    {"SONY_EVI",
     PTZ_SONY_EVI,
     7,  // ignored: camera 1 always
     B9600,
     {{'L', "81 01 06 01 09 10 01 03 FF 00"},
      {'R', "81 01 06 01 09 10 02 03 FF 00"},
      {'U', "81 01 06 01 03 07 03 01 FF 00"},
      {'D', "81 01 06 01 03 07 03 02 FF 00"},
      {'W', "81 01 04 07 34 FF 00"},  // VISCA zoom wide is 3p
      {'T', "81 01 04 07 24 FF 00"},  // VISCA zoom tele is 2p
      {'s', "81 01 06 01 10 10 03 03 FF 00"},
      {'z', "81 01 04 07 00 FF 00"}},
     kFlaggedRows,
     ""},
    {"VC_C50i",
     PTZ_VC_C50i,
     0,
     B9600,
     {{'b', "FF 30 30 00 90 30 EF FF 30 30 00 A0 31 EF"},
      {'e', "FF 30 30 00 90 31 EF"},
      {'L', "FF 30 30 00 53 32 EF"},
      {'R', "FF 30 30 00 53 31 EF"},
      {'U', "FF 30 30 00 53 33 EF"},
      {'D', "FF 30 30 00 53 34 EF"},
      {'W', "FF 30 30 00 A2 31 EF"},  // zoom parameter 1: wide
      {'T', "FF 30 30 00 A2 32 EF"},  // 2: tele
      {'s', "FF 30 30 00 53 30 EF"},
      {'z', "FF 30 30 00 A2 30 EF"}},
     {{"LS", "b L s e"},
      {"RS", "b R s e"},
      {"US", "b U s e"},
      {"DS", "b D s e"},
      {"WS", "b W z e"},
      {"TS", "b T z e"},
      {"LLS", "b L s e"},
      {"S", "e"},
      {"LWS", "b L b W s z e"}},
     ""},
    {"VIDEOTREC_PWT",
     PTZ_VIDEOTREC_PWT,
     0,
     B9600,
     {{'U', "FA 01 00 00 60 00 5B"},
      {'D', "FA 02 00 00 60 00 5C"},
      {'L', "FA 03 00 00 60 00 5D"},
      {'R', "FA 04 00 00 60 00 5E"},
      {'T', "FA 0B 00 00 60 00 65"},
      {'W', "FA 0C 00 00 60 00 66"},
      {'s', "FA 01 00 00 00 00 7B"}},
     {{"LS", "L s"},
      {"RS", "R s"},
      {"US", "U s"},
      {"DS", "D s"},
      {"WS", "W s"},
      {"TS", "T s"},
      {"LLS", "L s"},
      {"S", "s"},  // one stop frame whatever is moving
      {"LWS", "L W s"}},
     ""},
    {"TAC",
     PTZ_TAC,
     0,
     B9600,
     {{'L', "2A 30 30 36 03 30 30 32 00 35 35"},
      {'R', "2A 30 30 36 04 30 30 32 00 35 36"},
      {'U', "2A 30 30 36 01 32 00 30 30 35 33"},
      {'D', "2A 30 30 36 02 32 00 30 30 35 34"},
      {'W', "2A 30 30 37 35 30 32 30 30 42 38"},
      {'T', "2A 30 30 37 35 30 34 30 30 42 41"},
      {'s', "2A 30 30 37 35 30 39 30 30 42 46"}},
     {{"LS", "L s"},
      {"RS", "R s"},
      {"US", "U s"},
      {"DS", "D s"},
      {"WS", "W s"},
      {"TS", "T s"},
      {"LLS", "L L s"},  // no moving flags: every operation sends
      {"S", "s"},
      {"LWS", "L W s"}},
     "s"},  // the camera is stopped when its controller goes
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as ModelCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const ModelCase& m, std::ostream* os) {
  *os << m.name;
}

// Joins the frames named by the keys into one byte string: "L s" for PELCO_D gives 7 + 7 = 14
// bytes, and an empty string gives none. Spaces only separate keys.
std::vector<unsigned char> Frames(const ModelCase& m, const char* keys) {
  std::vector<unsigned char> out;
  for (const char* k = keys; *k; ++k) {
    if (*k == ' ') continue;
    auto it = m.frame.find(*k);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. The
    // continue below then keeps the end iterator from being dereferenced.
    EXPECT_NE(it, m.frame.end()) << "no frame " << *k << " for " << m.name;
    if (it == m.frame.end()) continue;
    auto bytes = ParseHex(it->second);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// The result of a movement is dropped here, since the rows are judged by the bytes on the line. A
// letter that is not in the table does nothing, so a typing error in a row shows up only as
// missing frames.
void Apply(ICameraCtrl* ctrl, char op) {
  // The operation letters of the `Row` strings above.
  static const std::pair<char, int (ICameraCtrl::*)()> kMoves[] = {
      {'L', &ICameraCtrl::TurnLeft}, {'R', &ICameraCtrl::TurnRight}, {'U', &ICameraCtrl::TurnUp},
      {'D', &ICameraCtrl::TurnDown}, {'W', &ICameraCtrl::ZoomWide},  {'T', &ICameraCtrl::ZoomTele},
  };
  if (op == 'S') return ctrl->Stop();
  for (auto [key, move] : kMoves)
    if (key == op) (ctrl->*move)();
}

// Holds no state of its own; it exists to give every entry of kModels its own test.
class CameraWire : public ::testing::TestWithParam<ModelCase> {};

}  // namespace

TEST_P(CameraWire, ExactBytesForEveryMovement) {
  const ModelCase& m = GetParam();
  PtyPort pty(4);
  ASSERT_TRUE(pty.ok());
  // One controller serves all the rows below, so the moving flags of one row are still in force
  // when the next begins.
  ICameraCtrl* ctrl = CreateJVPTZ(m.type, m.address, nullptr);
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->OpenPort(4), 1);
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), m.speed);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(ctrl->OpenPort(4), 1);  // same port again: kept open

  for (const Row& row : m.rows) {
    for (const char* op = row.ops; *op; ++op) Apply(ctrl, *op);
    std::vector<unsigned char> want = Frames(m, row.frames);
    // Reads just as many bytes as are expected. A surplus frame is not lost: it shifts the
    // comparison of the next row, or is caught by the final read after the release.
    EXPECT_EQ(HexBytes(pty.ReadN(want.size())), HexBytes(want)) << m.name << " " << row.ops;
  }
  ReleaseJVPTZ(&ctrl);
  EXPECT_EQ(ctrl, nullptr);
  // Nothing more than the frames of the release itself.
  EXPECT_EQ(HexBytes(pty.ReadAvailable()), HexBytes(Frames(m, m.onRelease))) << m.name;
}

INSTANTIATE_TEST_SUITE_P(AllSerialModels, CameraWire, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique, so "PELCO_D address 4" becomes "PELCO_D_address_4". The cast
                           // is needed because isalnum is undefined for negative char values.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(CameraCtrl, SetBaudBeforeOpenIsUsed) {
  PtyPort pty(4);
  ASSERT_TRUE(pty.ok());
  // The default rates of these models are 9600, 2400 and 9600, so finding 4800 proves that the
  // setting replaced the default.
  for (int type : {PTZ_PELCO_D, PTZ_PELCO_SD, PTZ_TAC}) {
    ICameraCtrl* ctrl = CreateJVPTZ(type, 0, nullptr);
    ASSERT_NE(ctrl, nullptr);
    ctrl->SetBaud(4800);
    ASSERT_EQ(ctrl->OpenPort(4), 1);
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800)) << type;
    ReleaseJVPTZ(&ctrl);
    // Empties the line before the next model; TAC, for one, sends a stop frame when released.
    pty.ReadAvailable();
  }
}

TEST(CameraCtrl, PortThatCannotOpenIsReportedAndSendsNothing) {
  PtyPort pty(4);
  ASSERT_TRUE(pty.ok());
  // Maps port 9 to a device that does not exist, so OpenPort(9) fails at the device itself, while
  // 0 and -1 below are rejected as port numbers.
  kz::profile::WriteString(pty.ini(), QStringLiteral("SerialPorts"), QStringLiteral("COM9"),
                           QStringLiteral("/dev/no-such-serial-device"));
  for (int type : {PTZ_PELCO_D, PTZ_PELCO_P, PTZ_SONY_EVI, PTZ_VC_C50i, PTZ_VIDEOTREC_PWT, PTZ_TAC}) {
    ICameraCtrl* ctrl = CreateJVPTZ(type, 0, nullptr);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->OpenPort(9), 0) << type;
    EXPECT_EQ(ctrl->OpenPort(0), 0) << type;
    EXPECT_EQ(ctrl->OpenPort(-1), 0) << type;
    EXPECT_EQ(ctrl->TurnLeft(), 0) << type;
    EXPECT_EQ(ctrl->ZoomTele(), 0) << type;
    // Stop has no result to check. That it sent nothing, and that the release sent nothing either,
    // is covered by the empty read after the loop.
    ctrl->Stop();
    ReleaseJVPTZ(&ctrl);
  }
  EXPECT_TRUE(pty.ReadAvailable().empty());
}

TEST(CameraCtrl, MovementsReturnWhileTheLineIsStalled) {
  PtyPort pty(4);
  ASSERT_TRUE(pty.ok());
  ICameraCtrl* ctrl = CreateJVPTZ(PTZ_PELCO_D, 0, nullptr);
  ASSERT_EQ(ctrl->OpenPort(4), 1);
  // Fill the line until the driver takes no more: a write made now has to
  // wait until the far end reads. Done after the open, which clears the line.
  fcntl(pty.slave(), F_SETFL, fcntl(pty.slave(), F_GETFL) | O_NONBLOCK);
  // Counts the filler bytes, so that the frames can be found behind them later.
  std::size_t filled = 0;
  const std::vector<unsigned char> fill(1024, 'x');
  // The driver moves bytes on to the far end's buffer a moment later, making
  // room again; fill until no room comes back.
  for (pollfd p{pty.slave(), POLLOUT, 0}; filled == 0 || poll(&p, 1, 200) > 0;) {
    // Writes until the non-blocking descriptor refuses more. The outer loop then polls for 200 ms
    // and goes round again if room has come back; its filled == 0 test forces at least one pass.
    for (ssize_t n; (n = write(pty.slave(), fill.data(), fill.size())) > 0;)
      filled += static_cast<std::size_t>(n);
  }
  ASSERT_GT(filled, 0u);
  // The caller is not held up by the stalled line: the movement and the stop
  // are accepted at once and go out in order once the line moves again.
  EXPECT_EQ(ctrl->TurnLeft(), 1);
  ctrl->Stop();
  // 14 is two Pelco D frames of seven bytes, the turn and the stop.
  std::vector<unsigned char> line = pty.ReadN(filled + 14);
  // Has to be fatal: the iterator arithmetic below would run past the end of a shorter vector.
  ASSERT_EQ(line.size(), filled + 14);
  EXPECT_EQ(
      HexBytes(std::vector<unsigned char>(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end())),
      "FF 01 00 04 20 00 25 FF 01 00 00 00 00 01");
  ReleaseJVPTZ(&ctrl);
}

TEST(CameraCtrl, ClosePortStopsTheLineForPelcoAndVisca) {
  PtyPort pty(4);
  ASSERT_TRUE(pty.ok());
  ICameraCtrl* ctrl = CreateJVPTZ(PTZ_PELCO_D, 0, nullptr);
  ASSERT_EQ(ctrl->OpenPort(4), 1);
  EXPECT_EQ(ctrl->TurnLeft(), 1);
  ctrl->ClosePort();  // the queued frame still goes out first
  EXPECT_EQ(HexBytes(pty.ReadAvailable()), "FF 01 00 04 20 00 25");
  // A closed port refuses movements with 0, and the Stop that follows must add no bytes; the last
  // read of this test would show them.
  EXPECT_EQ(ctrl->TurnRight(), 0);
  ctrl->Stop();
  EXPECT_EQ(ctrl->OpenPort(4), 1);  // reopened
  EXPECT_EQ(ctrl->TurnRight(), 1);
  ReleaseJVPTZ(&ctrl);
  // Only the turn made after reopening appears. Releasing this model while it is moving adds no
  // stop frame, in line with its empty onRelease.
  EXPECT_EQ(HexBytes(pty.ReadAvailable()), "FF 01 00 02 20 00 23");
}

TEST(CameraCtrl, ModelNames) {
  EXPECT_EQ(GetPTZTypeCount(), 10);
  // The order is the type index that CreateJVPTZ takes as well, so these names and the factory
  // table below must change together.
  const char16_t* names[] = {u"SONY_EVI", u"SU_320",  u"SU_301P", u"TAC",      u"VIDEOTREC_PWT",
                             u"PELCO_D",  u"VC_C50i", u"PELCO_P", u"PELCO_P1", u"PELCO_SD"};
  for (int i = 0; i < 10; ++i) {
    char16_t buf[32];
    int len = GetPTZTypeName(i, buf, 32);
    EXPECT_EQ(std::u16string(buf), std::u16string(names[i]));
    // The returned length leaves out the terminator.
    EXPECT_EQ(len, static_cast<int>(std::u16string(names[i]).size()));
  }
  // bufLen has to leave room for the terminator: "PELCO_SD" has 8 characters, so 8 fails and 9
  // returns 8; "TAC" fails with 3 and fits in 4. Indexes 10 and -1 lie just outside the list.
  struct Case {
    int index;
    unsigned bufLen;
    int result;
  } cases[] = {{9, 8, 0}, {9, 9, 8}, {10, 32, 0}, {-1, 32, 0}, {3, 3, 0}, {3, 4, 3}, {0, 0, 0}};
  for (const auto& c : cases) {
    // The marker shows whether a refused call touched the buffer, even by writing a terminator.
    char16_t buf[32] = {u'x', u'x'};
    EXPECT_EQ(GetPTZTypeName(c.index, buf, c.bufLen), c.result) << c.index << "/" << c.bufLen;
    if (c.result == 0) {
      EXPECT_EQ(buf[0], u'x');  // nothing copied
    }
  }
  EXPECT_EQ(GetPTZTypeName(0, nullptr, 32), 0);
}

TEST(CameraCtrl, FactoryMakesTheModelOfEachIndex) {
  EXPECT_EQ(CreateJVPTZ(10, 0, nullptr), nullptr);
  EXPECT_EQ(CreateJVPTZ(-1, 0, nullptr), nullptr);
  // dynamic_cast also accepts classes derived from the one named, whereas typeid demands the exact
  // class. Indexes 5 and 7 use typeid so that a derived Pelco variant cannot pass for the plain
  // one.
  struct Case {
    int type;
    bool (*is)(ICameraCtrl*);
  } cases[] = {
      {0, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_EVI_D31*>(c) != nullptr; }},
      {1, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_SU_320*>(c) != nullptr; }},
      {2, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_SU_301P*>(c) != nullptr; }},
      {3, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_TAC*>(c) != nullptr; }},
      {4, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_PWT*>(c) != nullptr; }},
      {5, [](ICameraCtrl* c) { return typeid(*c) == typeid(CCameraControler_PELCO_D); }},
      {6, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_VC_C50i*>(c) != nullptr; }},
      {7, [](ICameraCtrl* c) { return typeid(*c) == typeid(CCameraControler_PELCO_P); }},
      {8, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_PELCO_P1*>(c) != nullptr; }},
      {9, [](ICameraCtrl* c) { return dynamic_cast<CCameraControler_PELCO_SD*>(c) != nullptr; }},
  };
  for (const auto& c : cases) {
    ICameraCtrl* ctrl = CreateJVPTZ(c.type, 0, nullptr);
    ASSERT_NE(ctrl, nullptr) << c.type;
    EXPECT_TRUE(c.is(ctrl)) << c.type;
    ReleaseJVPTZ(&ctrl);
    EXPECT_EQ(ctrl, nullptr);
  }
  // Releasing a null address, or the address of a null pointer, must do nothing.
  ReleaseJVPTZ(nullptr);
  ICameraCtrl* none = nullptr;
  ReleaseJVPTZ(&none);
}

namespace {

// The test program's stand-in vendor libraries (fake_ptz_vendor.c) keep a log
// of the calls they received.
class VendorLog {
 public:
  explicit VendorLog(const char* soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle) {
      m_log = reinterpret_cast<const char* (*)()>(dlsym(m_handle, "FakeVendorLog"));
      m_clear = reinterpret_cast<void (*)()>(dlsym(m_handle, "FakeVendorClear"));
    }
  }
  // Gives up only this object's reference; the library stays loaded while another one is held.
  ~VendorLog() {
    if (m_handle) dlclose(m_handle);
  }
  // Must be true before Take is called, which uses both pointers unchecked. A failed load leaves
  // them null.
  bool ok() const { return m_log && m_clear; }
  // Returns the calls logged since the last Take. The text is copied before clearing, because
  // m_log returns a pointer into the very buffer that m_clear empties.
  std::string Take() {
    std::string s = m_log();
    m_clear();
    return s;
  }

 private:
  void* m_handle;
  const char* (*m_log)() = nullptr;
  void (*m_clear)() = nullptr;
};

}  // namespace

TEST(CameraCtrl, Su320CallsTheVendorControl) {
  VendorLog lib("libCDll.so");
  ASSERT_TRUE(lib.ok());
  // Throws away whatever earlier calls may have left in the log.
  lib.Take();
  ICameraCtrl* ctrl = CreateJVPTZ(PTZ_SU_320, 3, nullptr);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->OpenPort(1), 1);  // no port: nothing to open
  EXPECT_EQ(ctrl->TurnLeft(), 1);
  EXPECT_EQ(ctrl->TurnRight(), 1);
  EXPECT_EQ(ctrl->TurnUp(), 1);
  EXPECT_EQ(ctrl->TurnDown(), 1);
  EXPECT_EQ(ctrl->ZoomWide(), 1);
  EXPECT_EQ(ctrl->ZoomTele(), 1);
  ctrl->Stop();
  ctrl->ClosePort();
  // Left, right, up and down arrive as commands 2, 3, 0 and 1, each with the configured address 3.
  // The zooms report success without a vendor call, and neither Stop nor ClosePort makes one.
  EXPECT_EQ(lib.Take(), "ZX_Control(2,3);ZX_Control(3,3);ZX_Control(0,3);ZX_Control(1,3);");
  ReleaseJVPTZ(&ctrl);
}

TEST(CameraCtrl, Su301pOpensTheCameraBeforeEachMove) {
  VendorLog lib("libCDLL_301P.so");
  ASSERT_TRUE(lib.ok());
  lib.Take();
  ICameraCtrl* ctrl = CreateJVPTZ(PTZ_SU_301P, 3, nullptr);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->OpenPort(1), 1);
  // Expected before every move, not just the first: the camera count, the name of camera 0 read
  // into a zeroed buffer, then opening camera 0. The configured address 3 plays no part in these
  // calls.
  const std::string open = "GetCamNum;GetCamName(0,zeroed);OpenCam(0);";
  EXPECT_EQ(ctrl->TurnLeft(), 1);
  // The log is taken after each move, so a missing or repeated opening sequence shows at the move
  // that caused it. A successful move leaves no CloseCam behind.
  EXPECT_EQ(lib.Take(), open + "MotoLeft;");
  EXPECT_EQ(ctrl->TurnRight(), 1);
  EXPECT_EQ(lib.Take(), open + "MotoRight;");
  EXPECT_EQ(ctrl->TurnUp(), 1);
  EXPECT_EQ(lib.Take(), open + "MotoUp;");
  // The stand-in has no MotoDown: the camera is closed again and the move fails.
  EXPECT_EQ(ctrl->TurnDown(), 0);
  EXPECT_EQ(lib.Take(), open + "CloseCam;");
  EXPECT_EQ(ctrl->ZoomWide(), 1);
  EXPECT_EQ(ctrl->ZoomTele(), 1);
  ctrl->Stop();
  // Both zooms returned 1 and Stop ran, yet none of them reached the library.
  EXPECT_EQ(lib.Take(), "");
  ReleaseJVPTZ(&ctrl);
}
