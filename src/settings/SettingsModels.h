// The rules of the settings window and the device windows without their
// widgets: navigation and scrolling of the settings page, the name colours,
// the device record's lists and selections, the camera properties' values,
// the test sound, the camera enable mask and the format probe's summary.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "Common/WavFile.h"
#include "media/MediaRecords.h"
#include "platform/core/WinTypes.h"

namespace kz::settings {

// --- settings window and page ------------------------------------------------------

// Sent by the page to the window: wParam is the navigation index in view.
constexpr UINT WM_SYSSET_NAVSYNC = WM_USER + 1110;

struct NavSection {
  int control;   // navigation button
  int text;      // caption
  int position;  // scroll position of the section, page units
};
extern const std::array<NavSection, 6> kNavSections;

// Page content and scroll geometry, page units.
constexpr int kPageHeight = 652;
constexpr int kPagePage = 100;
constexpr int kLineStep = 5;
constexpr int kWheelStep = 40;

inline int Scaled(double units, double scale) {
  return static_cast<int>(units * scale);
}

// The section whose band holds a scroll position (the navigation sync).
int NavIndexForPosition(int position, double scale);

// A scroll request of the page's bar (SB_* code) to the position it asks for,
// before clamping. track is the bar's track position for SB_THUMBTRACK,
// thumb the message's position for SB_THUMBPOSITION.
int VScrollTarget(int code, int current, int thumb, int track, int page, int minimum, int maximum, double scale);
int WheelTarget(int current, int delta, double scale);
int ClampScroll(int position, int minimum, int maximum, int page);

// Name colours of the video tiles: what is stored in Client.ini and what is
// applied at once (the stored grey differs).
struct NameColour {
  int control;
  BYTE red, green, blue;
  COLORREF applied;
};
extern const std::array<NameColour, 8> kNameColours;
// The row whose stored colour equals r | g << 8 | b << 16, else -1.
int FindNameColour(COLORREF stored);

// --- device record -----------------------------------------------------------------

constexpr int kDeviceInfoSize = static_cast<int>(sizeof(ST_DEVICE_INFO));
constexpr int kMediaParamSize = static_cast<int>(sizeof(ST_MEDIA_PARAM));
constexpr int kImageSizeCount = 24;
constexpr int kMaxQualityLevels = 12;

// "%d X %d" of table entry i (empty outside the table).
QString ImageSizeText(int index);
// Table index of such a text, -1 when it is not in the table.
int ImageSizeIndex(const QString& text);

// The texts of a list region of the record, read only within the region; bad
// GBK bytes turn into replacement characters.
QStringList ReadRecordList(const char* area, int areaSize);

struct AudioFormatEntry {
  int id = 255;  // the leading three digits, 255 when the entry has none
  QString name;
};
// Capture format entries: three decimal digits and the name; an entry shorter
// than that or without digits keeps its whole text as the name.
std::vector<AudioFormatEntry> ReadFormatList(const char* area, int areaSize);

// Selection of a list for a stored value: within the list the value itself;
// beyond it nothing when the value is 255 or the list is empty, else row 0.
int ListSelection(int value, int rows);

// Quality level names for a room's maximum bit rate (0: not known yet): their
// count from ConfigVideo.ini, the names from Client.ini, where the media
// manager reads its level table, so that row n is always level n + 1.
QStringList LoadQualityLevels(const QString& videoIni, const QString& clientIni, int maxVideoBitRate);

// Restore defaults: the block's audio bytes and the cameras' records.
// sizeRows are the image size list's rows as shown. The format row is the one
// of the default format id in the block's format list (row 2 when the list
// does not have it).
void ApplyDeviceDefaults(ST_DEVICE_INFO& block, const QStringList& sizeRows);

// What the device dialog shows of a block (fill) and what it puts back
// (collect); the widgets only mirror these values.
struct DeviceForm {
  QStringList captures, players, cameras, inputs, sizes;
  std::vector<AudioFormatEntry> formats;
  int capture = -1, player = -1, format = -1;
  int highLoss = 0, useTcp = 0;
  int camera = -1, input = -1, size = -1, quality = -1;
  int ptzType = 0, ptzAddress = 0, ptzPort = 0, ptzBaud = 9600;
};
// Fills the form from a block; qualityRows is the number of quality levels listed.
DeviceForm FillDeviceForm(const ST_DEVICE_INFO& block, int qualityRows);
// The camera part again, for the camera now selected.
void FillCameraPart(DeviceForm& form, const ST_DEVICE_INFO& block, int camera, int qualityRows);
// Writes the form into a block (only bytes 0..14 and the selected camera's record).
void CollectDeviceForm(const DeviceForm& form, ST_DEVICE_INFO& block);

// --- camera properties --------------------------------------------------------------

constexpr int kPtzAddressRows = 17;  // 0..15 and 253
constexpr int kPtzBauds[6] = {1200, 2400, 4800, 9600, 14400, 19200};
int PtzAddressRow(int address);
int PtzBaudRow(int baud);
// The baud of a row (9600 for row 3 and for none).
int PtzBaudValue(int row);
// The row of a type or port value (signed byte: 255 arrives as -1).
int PtzIndexRow(int value, int rows);

// --- audio test ------------------------------------------------------------------------

constexpr int kTestSoundBlock = 640;
// The meter level of an engine level (meter of 15 cells).
inline int MeterLevel(int value) {
  return value * 18 / 50;
}

// The test sound: 640-byte blocks of the data chunk, looping; a short last
// block is dropped.
class CTestSound {
 public:
  bool Open(const QString& path);
  bool IsOpen() const { return m_file.isOpen(); }
  const WavFormat& Format() const { return m_format; }
  // The next block; false (and back to the start) at the end.
  bool NextBlock(QByteArray& block);
  void Rewind();

 private:
  QFile m_file;
  WavFormat m_format;
};

// --- camera enable mask -------------------------------------------------------------

class CCameraMask {
 public:
  bool Test(int row) const { return row >= 0 && row < 8 && (m_mask >> row) & 1; }
  void Set(int row, bool on);
  void Reset() { m_mask = 0xFF; }
  void SetAll(BYTE mask) { m_mask = mask; }
  BYTE Value() const { return m_mask; }
  bool AnyOf(int rows) const;

 private:
  BYTE m_mask = 0xFF;
};

// --- format probe ------------------------------------------------------------------------

constexpr int kProbeFormatCount = 5;
extern const std::array<const char*, kProbeFormatCount> kProbeFormats;
struct ProbeSummary {
  int text = 0;
  UINT image = 0;
  bool download = false;
  QString failed;  // failed extensions joined by ";"
};
ProbeSummary SummarizeProbe(bool lastReached, const std::array<int, kProbeFormatCount>& results);

// --- folders and addresses from the INI files ---------------------------------------

// An http(s) address with a host; nothing else is handed to the desktop.
bool IsWebAddress(const QString& text);
// Hands an existing folder or an http(s) address to the desktop's handler;
// false for anything else. Tests replace the handler.
bool OpenFolder(const QString& path);
bool OpenWebAddress(const QString& address);
void SetDesktopOpenHook(std::function<bool(const QString& url)> hook);

}  // namespace kz::settings
