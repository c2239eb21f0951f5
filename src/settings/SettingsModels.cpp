/*
 * Holds the rules behind the settings windows, apart from their widgets: scroll positions, name
 * colours, the device form, the test sound, the camera mask and the verdict of the format probe.
 * For the device form, FillDeviceForm turns a device record into lists and selected rows, with
 * FillCameraPart doing the camera's share, and CollectDeviceForm writes the rows back. In the form
 * -1 means no row; stored in a byte it becomes 255, which reading turns back into -1.
 */
#include "settings/SettingsModels.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>
#include <cstring>

#include "Common/LangText.h"
#include "Common/StringConvert.h"
#include "Common/Utility.h"
#include "media/MediaManager.h"
#include "platform/core/Profile.h"
#include "ui/SkinScrollModel.h"

namespace kz::settings {

const std::array<NavSection, 6> kNavSections = {{
    {1169, LANG_ID(3004), 0},
    {1167, LANG_ID(2974), 93},
    {1170, LANG_ID(2431), 260},
    {1171, LANG_ID(1018), 398},
    {1173, LANG_ID(2977), 455},
    {1172, LANG_ID(1033), 552},
}};

// Returns the first section whose scaled bound lies above position, so a bound itself already
// belongs to the next section: with bounds of 66 and 230, position 65 gives 0 and 66 gives 1. From
// the last bound on the answer is 5.
int NavIndexForPosition(int position, double scale) {
  static constexpr int kBounds[5] = {66, 230, 320, 410, 494};
  for (int i = 0; i < 5; ++i)
    if (Scaled(kBounds[i], scale) > position) return i;
  return 5;
}

// The target is not limited here and may lie outside the range, for example after a line up at the
// top; ClampScroll brings such a value back.
int VScrollTarget(int code, int current, int thumb, int track, int page, int minimum, int maximum, double scale) {
  switch (code) {
    case SB_LINEUP:
      return current - Scaled(kLineStep, scale);
    case SB_LINEDOWN:
      return current + Scaled(kLineStep, scale);
    case SB_PAGEUP:
      return current - page;
    case SB_PAGEDOWN:
      return current + page;
    case SB_THUMBPOSITION:
      return thumb;
    case SB_THUMBTRACK:
      return track;
    case SB_TOP:
      return minimum;
    case SB_BOTTOM:
      return maximum;
    default:
      return current;
  }
}

int WheelTarget(int current, int delta, double scale) {
  // The low word carries a signed delta, so it must be narrowed before its sign is tested: 65416
  // (0xFF88) becomes -120 and scrolls down. Just the sign counts, so a larger delta still moves
  // one step.
  const auto d = static_cast<int16_t>(delta & 0xFFFF);
  if (d > 0) return current - Scaled(kWheelStep, scale);
  if (d < 0) return current + Scaled(kWheelStep, scale);
  return current;
}

// The lower limit is applied last so that it wins when the content is shorter than a page: with
// minimum 0, maximum 100 and page 300 the first test gives -200 and the second returns 0.
int ClampScroll(int position, int minimum, int maximum, int page) {
  if (position > maximum - page) position = maximum - page;
  if (position < minimum) position = minimum;
  return position;
}

const std::array<NameColour, 8> kNameColours = {{
    {1384, 255, 255, 255, RGB(255, 255, 255)},
    {1238, 125, 125, 125, RGB(128, 128, 128)},
    {1239, 255, 0, 0, RGB(255, 0, 0)},
    {1240, 255, 255, 0, RGB(255, 255, 0)},
    {1241, 142, 208, 71, RGB(142, 208, 71)},
    {1242, 0, 0, 255, RGB(0, 0, 255)},
    {1243, 128, 0, 128, RGB(128, 0, 128)},
    {1244, 0, 176, 240, RGB(0, 176, 240)},
}};

// Compares with the red, green and blue fields, not with the separate colour field. The two differ
// in the second row, so a stored RGB(125, 125, 125) gives row 1. A colour that matches no row
// gives -1.
int FindNameColour(COLORREF stored) {
  for (size_t i = 0; i < kNameColours.size(); ++i) {
    const NameColour& c = kNameColours[i];
    if (RGB(c.red, c.green, c.blue) == stored) return static_cast<int>(i);
  }
  return -1;
}

QString ImageSizeText(int index) {
  if (index < 0 || index >= kImageSizeCount) return {};
  int w = 0, h = 0;
  XMediaManager::GetResolution(index, &w, &h);
  return QStringLiteral("%1 X %2").arg(w).arg(h);
}

// The text must match ImageSizeText exactly, spaces and capital X included; anything else gives
// -1.
int ImageSizeIndex(const QString& text) {
  for (int i = 0; i < kImageSizeCount; ++i)
    if (ImageSizeText(i) == text) return i;
  return -1;
}

QStringList ReadRecordList(const char* area, int areaSize) {
  QStringList out;
  CStringConvert conv;
  for (const QByteArray& entry : ReadListStrings(area, areaSize))
    out << conv.GBKToCString(entry.constData(), static_cast<size_t>(entry.size()));
  return out;
}

std::vector<AudioFormatEntry> ReadFormatList(const char* area, int areaSize) {
  std::vector<AudioFormatEntry> out;
  CStringConvert conv;
  for (const QByteArray& entry : ReadListStrings(area, areaSize)) {
    AudioFormatEntry e;
    // A leading group of exactly three digits is the format id: "006abc" gives id 6 and the name
    // "abc". An entry without it keeps its whole text as the name and the id an AudioFormatEntry
    // starts with.
    bool digits = entry.size() >= 3;
    for (int i = 0; digits && i < 3; ++i) digits = entry[i] >= '0' && entry[i] <= '9';
    const QByteArray name = digits ? entry.mid(3) : entry;
    if (digits) e.id = entry.left(3).toInt();
    e.name = conv.GBKToCString(name.constData(), static_cast<size_t>(name.size()));
    out.push_back(e);
  }
  return out;
}

// A value inside the list is taken first, then 255 or an empty list means no selection, and any
// other stray value falls back to the first row: with 3 rows, 2 stays 2, 255 gives -1 and 7 gives
// 0.
int ListSelection(int value, int rows) {
  if (value >= 0 && value < rows) return value;
  if (value == 255 || rows <= 0) return -1;
  return 0;
}

// Levels without a name or above the limit are left out and the following ones move up, so a row
// in the result need not equal n - 1.
QStringList LoadQualityLevels(const QString& videoIni, const QString& clientIni, int maxVideoBitRate) {
  QStringList out;
  const int count = std::min(kz::profile::ReadInt(videoIni, "VideoParam", "LevelNum", 1), kMaxQualityLevels);
  for (int n = 1; n <= count; ++n) {
    const QString name =
        kz::profile::ReadString(clientIni, QStringLiteral("VideoLevel-1-%1").arg(n), "LevelName").left(39);
    // Before a room has told its limit (0) every level is offered.
    if (!name.isEmpty() && (maxVideoBitRate == 0 || LeadingNumber(name) <= maxVideoBitRate)) out << name;
  }
  return out;
}

void ApplyDeviceDefaults(ST_DEVICE_INFO& block, const QStringList& sizeRows) {
  static constexpr BYTE kAudio[11] = {0, 0, 2, 6, 1, 1, 0, 1, 1, 1, 0};
  // The bytes are laid over the start of the parameter block, so their order must follow the order
  // of its first eleven one-byte fields.
  std::memcpy(&block.param, kAudio, sizeof kAudio);
  // The default is format 6 (16 kHz); where the engine lists it decides the
  // row, since apply takes the id from the row.
  const std::vector<AudioFormatEntry> formats =
      ReadFormatList(block.szAudioFormats, sizeof block.szAudioFormats);
  for (std::size_t row = 0; row < formats.size(); ++row) {
    if (formats[row].id == block.param.FormateID) {
      block.param.Formate = static_cast<BYTE>(row);
      break;
    }
  }
  // Size 8 stays when sizeRows is empty or lists 1280 X 720 after its first row. Otherwise the
  // last row decides, with 255 when its text is no known image size.
  BYTE size = 8;
  const int hd = sizeRows.indexOf(QStringLiteral("1280 X 720"));
  if (hd <= 0 && !sizeRows.isEmpty()) {
    const int last = ImageSizeIndex(sizeRows.last());
    size = last < 0 ? 255 : static_cast<BYTE>(last);
  }
  for (int c = 0; c < block.param.VideoCount && c < 8; ++c) {
    ST_VIDEO_CONFIG& v = block.param.video[c];
    v.Input = 255;
    v.Size = size;
    v.Codec = 0;
    v.EncodeMode = 1;
    v.FrameRate = 15;
    v.KeyInterval = 15;
    v.LevelSelect = 5;
    v.bitRateNormal = 0;
    v.byNormalValue = 60;
    v.bitRateBig = 0;
    v.byBigValue = 81;
    v.MaxBitrate = 0;
    v.CommPort = 0;
    v.CameraType = 0;
    v.NetStatus = 1;
    v.CommAddr = 0;
    v.CameBtl = 9600;
  }
}

DeviceForm FillDeviceForm(const ST_DEVICE_INFO& block, int qualityRows) {
  DeviceForm f;
  f.captures = ReadRecordList(block.szAudioIn, sizeof block.szAudioIn);
  f.players = ReadRecordList(block.szAudioOut, sizeof block.szAudioOut);
  f.formats = ReadFormatList(block.szAudioFormats, sizeof block.szAudioFormats);
  f.capture = ListSelection(block.param.Capture, f.captures.size());
  f.player = ListSelection(block.param.Player, f.players.size());
  f.format = ListSelection(block.param.Formate, static_cast<int>(f.formats.size()));
  f.highLoss = block.param.HighLost ? 1 : 0;
  f.useTcp = block.param.UseTCP ? 1 : 0;
  f.cameras = ReadRecordList(block.szCameras, sizeof block.szCameras);
  // The camera list must be filled before this call, which checks the camera number against it.
  FillCameraPart(f, block, block.param.VideoCapture, qualityRows);
  return f;
}

// Inputs depend just on the camera number being 0 to 7, while sizes, quality and the ptz fields
// also need the camera to be listed. For an unlisted camera the lists and rows are cleared, but
// the ptz fields keep what the form held before.
void FillCameraPart(DeviceForm& f, const ST_DEVICE_INFO& block, int camera, int qualityRows) {
  f.camera = camera >= 0 && camera < f.cameras.size() ? camera : -1;
  f.inputs.clear();
  f.sizes.clear();
  f.input = f.size = f.quality = -1;
  // The mask keeps the array index within 0 to 7 even for a camera of 255 or -1.
  const int c = camera & 7;
  if (camera >= 0 && camera < 8) {
    f.inputs = ReadRecordList(block.szInputs[c], sizeof block.szInputs[c]);
    const int input = block.param.video[c].Input;
    f.input = input < f.inputs.size() ? input : -1;
  }
  if (f.camera < 0) return;
  const ST_VIDEO_CONFIG& v = block.param.video[c];
  f.sizes = ReadRecordList(block.szFormats[c], sizeof block.szFormats[c]);
  int index = v.Size;
  // Size holds an image size index, not a row. An index past the known sizes becomes 0, or none
  // for 255 or an empty list; its text is then looked up in this camera's sizes, and one the
  // camera does not list selects the first row.
  if (index >= kImageSizeCount) index = (index == 255 || f.sizes.isEmpty()) ? -1 : 0;
  if (index >= 0) {
    const int row = f.sizes.indexOf(ImageSizeText(index));
    f.size = row < 0 ? (f.sizes.isEmpty() ? -1 : 0) : row;
  }
  // LevelSelect counts from 1 and 0 means none: 3 selects row 2, and 5 with only three rows falls
  // back to row 0. CollectDeviceForm adds the 1 again, so no row is stored as 0.
  f.quality = v.LevelSelect == 0 ? -1 : ListSelection(v.LevelSelect - 1, qualityRows);
  f.ptzType = v.CameraType;
  f.ptzAddress = v.CommAddr;
  f.ptzPort = v.CommPort;
  f.ptzBaud = v.CameBtl;
}

// Writes the general settings and the chosen camera's block; the blocks of the other cameras keep
// their values. The form must still hold the lists its rows were chosen from, since the format id
// and the image size are found through them.
void CollectDeviceForm(const DeviceForm& f, ST_DEVICE_INFO& block) {
  ST_MEDIA_PARAM& p = block.param;
  p.Capture = static_cast<BYTE>(f.capture);
  p.Player = static_cast<BYTE>(f.player);
  p.Formate = static_cast<BYTE>(f.format);
  p.FormateID = f.format >= 0 && f.format < static_cast<int>(f.formats.size())
                    ? static_cast<BYTE>(f.formats[static_cast<size_t>(f.format)].id)
                    : 255;
  p.AutoVol = p.VAD = p.AEC = p.ANS = p.AGC = 1;
  p.HighLost = f.highLoss ? 1 : 0;
  p.LocalPlay = 0;
  p.FirstSel = 0;
  // Without a camera row the record's own camera stays: a peer refuses 255,
  // and an audio-only change must still apply.
  if (f.camera >= 0) p.VideoCapture = static_cast<BYTE>(f.camera);
  p.UseTCP = f.useTcp ? 1 : 0;
  if (f.camera < 0 || f.camera >= 8) return;
  ST_VIDEO_CONFIG& v = p.video[f.camera];
  v.Input = static_cast<BYTE>(f.input);
  const int size = f.size >= 0 && f.size < f.sizes.size() ? ImageSizeIndex(f.sizes[f.size]) : -1;
  v.Size = size < 0 ? 255 : static_cast<BYTE>(size);
  v.LevelSelect = static_cast<BYTE>(f.quality + 1);
  v.CameraType = static_cast<signed char>(f.ptzType);
  v.CommAddr = static_cast<WORD>(f.ptzAddress);
  v.CommPort = static_cast<signed char>(f.ptzPort);
  v.CameBtl = static_cast<WORD>(f.ptzBaud);
}

// Addresses 0 to 15 are their own rows and 253 has the extra row 16; others, such as 20, have no
// row.
int PtzAddressRow(int address) {
  if (address == 253) return 16;
  return address >= 0 && address < 16 ? address : -1;
}

int PtzBaudRow(int baud) {
  for (int i = 0; i < 6; ++i)
    if (kPtzBauds[i] == baud) return i;
  return -1;
}

int PtzBaudValue(int row) {
  return row >= 0 && row < 6 ? kPtzBauds[row] : 9600;
}

int PtzIndexRow(int value, int rows) {
  if (value >= 0 && value < rows) return value;
  if (value == 255 || rows <= 0) return -1;
  return 0;
}

bool CTestSound::Open(const QString& path) {
  m_file.close();
  // Cleared before anything can fail, so a failed Open leaves no format of the earlier file
  // behind.
  m_format = WavFormat{};
  m_file.setFileName(path);
  if (path.isEmpty() || !m_file.open(QIODevice::ReadOnly)) return false;
  // The header up to the start of the samples has to be recognised within these first 4096 bytes.
  m_format = ParseWavHeader(m_file.read(4096));
  if (!m_format.ok) {
    m_file.close();
    return false;
  }
  Rewind();
  return true;
}

// Returns true only for a full block. At the end the sound is rewound and false is returned, with
// the shorter rest in block, so the next call starts over: two and a half blocks of data give
// true, true, then false with half a block, and exactly two give false with an empty one. Without
// an open file block is left untouched.
bool CTestSound::NextBlock(QByteArray& block) {
  if (!m_file.isOpen()) return false;
  const qint64 end = m_format.dataOffset + m_format.dataSize;
  const qint64 left = std::min<qint64>(kTestSoundBlock, end - m_file.pos());
  block = left > 0 ? m_file.read(left) : QByteArray();
  if (block.size() == kTestSoundBlock) return true;
  Rewind();
  return false;
}

void CTestSound::Rewind() {
  if (m_file.isOpen()) m_file.seek(m_format.dataOffset);
}

// Each row owns one bit: switching row 2 on in a mask of 1 gives 5. Rows outside 0 to 7 are
// ignored, as a byte has no bit for them.
void CCameraMask::Set(int row, bool on) {
  if (row < 0 || row >= 8) return;
  if (on)
    m_mask = static_cast<BYTE>(m_mask | (1u << row));
  else
    m_mask = static_cast<BYTE>(m_mask & ~(1u << row));
}

bool CCameraMask::AnyOf(int rows) const {
  // Bits of rows beyond the given count are ignored, so a camera no longer listed does not count
  // as on.
  for (int i = 0; i < rows && i < 8; ++i)
    if (Test(i)) return true;
  return false;
}

const std::array<const char*, kProbeFormatCount> kProbeFormats = {"avi", "mkv", "mp3", "mp4", "wmv"};

// A result other than 1 counts as failed, including a format that was not reached. If avi and mp4
// fail, failed reads "avi;mp4", three are good, and the partial text comes with the download
// offer. When lastReached is false that verdict goes before the count, and no download is offered.
ProbeSummary SummarizeProbe(bool lastReached, const std::array<int, kProbeFormatCount>& results) {
  ProbeSummary s;
  QStringList failed;
  int ok = 0;
  for (int i = 0; i < kProbeFormatCount; ++i) {
    if (results[static_cast<size_t>(i)] == 1)
      ++ok;
    else
      failed << QString::fromLatin1(kProbeFormats[static_cast<size_t>(i)]);
  }
  s.failed = failed.join(';');
  if (!lastReached) {
    s.text = LANG_ID(2089);
    s.image = 1064;
  } else if (ok == kProbeFormatCount) {
    s.text = LANG_ID(2035);
    s.image = 1062;
  } else if (ok > 0) {
    s.text = LANG_ID(2041);
    s.image = 1064;
    s.download = true;
  } else {
    s.text = LANG_ID(2038);
    s.image = 1066;
    s.download = true;
  }
  return s;
}

namespace {
std::function<bool(const QString&)>& OpenHook() {
  static std::function<bool(const QString&)> hook;
  return hook;
}
bool Open(const QUrl& url) {
  if (OpenHook()) return OpenHook()(url.toString());
  return QDesktopServices::openUrl(url);
}
}  // namespace

bool IsWebAddress(const QString& text) {
  // The scheme and host tests keep file paths, other schemes and plain words from being passed to
  // the desktop. OpenWebAddress parses the same trimmed text in the same strict mode, so what is
  // opened is what was tested.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

bool OpenFolder(const QString& path) {
  const QFileInfo info(path);
  // A path to a plain file is refused here, since the desktop would open it with its own program
  // instead of showing a folder.
  if (path.isEmpty() || !info.isDir()) return false;
  return Open(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool OpenWebAddress(const QString& address) {
  if (!IsWebAddress(address)) return false;
  return Open(QUrl(address.trimmed(), QUrl::StrictMode));
}

void SetDesktopOpenHook(std::function<bool(const QString&)> hook) {
  OpenHook() = std::move(hook);
}

}  // namespace kz::settings
