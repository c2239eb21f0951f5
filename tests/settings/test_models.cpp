// The settings and device rules without widgets: navigation bands, scroll
// requests, name colours, the device record's lists and the form that fills
// and collects it, quality levels, camera properties, the test sound's WAV
// header, the camera mask, the probe's summary and the addresses handed to
// the desktop.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <cstring>

#include "Common/Utility.h"
#include "SettingsTestSupport.h"
#include "platform/core/Profile.h"
#include "settings/SettingsModels.h"
#include "ui/SkinScrollModel.h"

using namespace kz::settings;

namespace {

// Writes a list region the way the media device manager does.
void PutList(char* area, int size, const std::vector<QByteArray>& entries) {
  // Clearing the whole region first leaves every byte past the last entry at zero. The round-trip
  // test compares complete blocks, and the readers must find the end of the list.
  std::memset(area, 0, static_cast<size_t>(size));
  int pos = 0;
  // pos carries the write offset from one entry to the next. A failed ASSERT returns from this
  // helper only, so the calling test goes on with a partly filled region.
  for (const QByteArray& e : entries) ASSERT_TRUE(AppendListString(area, size, pos, e.constData()));
}

// Builds a WAV image whose samples count 0 to 127 and start over. With withData false the data
// chunk is left out, which gives the parser a header with nothing to play.
QByteArray Wav(int format, int bits, int dataBytes, bool withData = true) {
  QByteArray ramp;
  for (int i = 0; i < dataBytes; ++i) ramp.append(static_cast<char>(i & 0x7F));
  return settingstest::WavFile(format, bits, ramp, withData);
}

}  // namespace

TEST(SettingsNavigation, SectionInViewFollowsTheBandBounds) {
  struct Case {
    int position;
    double scale;
    int index;
  } cases[] = {{0, 1.0, 0},   {65, 1.0, 0},  {66, 1.0, 1},  {229, 1.0, 1}, {230, 1.0, 2}, {319, 1.0, 2},
               {320, 1.0, 3}, {409, 1.0, 3}, {410, 1.0, 4}, {493, 1.0, 4}, {494, 1.0, 5}, {552, 1.0, 5},
               {98, 1.5, 0},  {99, 1.5, 1},  {740, 1.5, 4}, {741, 1.5, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(NavIndexForPosition(c.position, c.scale), c.index) << c.position << " at " << c.scale;
}

// VScrollTarget only turns a request into a wanted position, and ClampScroll limits it afterwards.
// That is why SB_BOTTOM gives the full maximum of 652 here, although the page can scroll no
// further than 552. A line is 5 units times the scale with the fraction dropped, so at 1.5 it
// moves 7 and 100 becomes 107.
TEST(SettingsNavigation, ScrollRequestsGiveTheirPositions) {
  struct Case {
    int code, current, thumb, track;
    double scale;
    int wanted;
  } cases[] = {
      {SB_LINEUP, 100, 0, 0, 1.0, 95},      {SB_LINEDOWN, 100, 0, 0, 1.0, 105},   {SB_LINEDOWN, 100, 0, 0, 1.5, 107},
      {SB_PAGEUP, 100, 0, 0, 1.0, 0},       {SB_PAGEDOWN, 100, 0, 0, 1.0, 200},   {SB_THUMBPOSITION, 100, 321, 7, 1.0, 321},
      {SB_THUMBTRACK, 100, 321, 7, 1.0, 7}, {SB_TOP, 300, 0, 0, 1.0, 0},          {SB_BOTTOM, 30, 0, 0, 1.0, 652},
      {SB_ENDSCROLL, 42, 9, 9, 1.0, 42},
  };
  // The fixed arguments are a page of 100 and a range of 0 to 652. SB_THUMBPOSITION takes the
  // thumb value and SB_THUMBTRACK the track value; SB_ENDSCROLL ignores both and keeps the current
  // position.
  for (const Case& c : cases)
    EXPECT_EQ(VScrollTarget(c.code, c.current, c.thumb, c.track, 100, 0, 652, c.scale), c.wanted) << c.code;
  // Clamped to [minimum, maximum - page].
  EXPECT_EQ(ClampScroll(-5, 0, 652, 100), 0);
  // The last reachable position is 652 - 100 = 552, where the bottom of the page meets the bottom
  // of the view.
  EXPECT_EQ(ClampScroll(652, 0, 652, 100), 552);
  EXPECT_EQ(ClampScroll(300, 0, 652, 100), 300);
  // One wheel step per message whatever the delta; the sign is bit 15 of the word.
  EXPECT_EQ(WheelTarget(200, 120, 1.0), 160);
  EXPECT_EQ(WheelTarget(200, 960, 1.0), 160);
  EXPECT_EQ(WheelTarget(200, -120, 1.0), 240);
  // 0xFF88 is -120 as an unsigned 16-bit word. Its bit 15 is set, so it scrolls down like the
  // plain -120 above: 200 + 40 = 240.
  EXPECT_EQ(WheelTarget(200, 0xFF88, 1.0), 240);
  // The step of 40 grows with the scale: 200 - 40 * 2 = 120.
  EXPECT_EQ(WheelTarget(200, 120, 2.0), 120);
}

// FindNameColour returns a row of kNameColours or -1 and compares with the stored colour, not the
// applied one. Grey is therefore found as 125 and drawn as 128, while a search for 128 finds
// nothing. Check for -1 before indexing with the result.
TEST(SettingsNameColours, StoredColoursMatchTheirRowsAndGreyIsStoredAs125) {
  EXPECT_EQ(kNameColours[static_cast<size_t>(FindNameColour(RGB(0, 176, 240)))].control, 1244);
  EXPECT_EQ(kNameColours[static_cast<size_t>(FindNameColour(RGB(125, 125, 125)))].applied, RGB(128, 128, 128));
  EXPECT_EQ(FindNameColour(RGB(128, 128, 128)), -1);
  EXPECT_EQ(FindNameColour(RGB(1, 2, 3)), -1);
  EXPECT_EQ(FindNameColour(RGB(0, 0, 0)), -1);
}

TEST(DeviceRecord, ImageSizesAndSelections) {
  EXPECT_EQ(ImageSizeText(8), "640 X 480");
  EXPECT_EQ(ImageSizeText(23), "1920 X 1080");
  // The text must match exactly, with a capital X between single spaces; the form without spaces
  // below gives -1.
  EXPECT_EQ(ImageSizeIndex("1280 X 720"), 21);
  EXPECT_EQ(ImageSizeIndex("1280x720"), -1);
  // 23 is the last size number; the one after it gives an empty text.
  EXPECT_EQ(ImageSizeText(24), QString());
  struct Case {
    int value, rows, sel;
  } cases[] = {{0, 3, 0}, {2, 3, 2}, {3, 3, 0}, {255, 3, -1}, {7, 0, -1}, {0, 0, -1}};
  // A value within the rows selects itself and one past the end falls back to row 0, as 3 of 3
  // does. 255 means no selection, and a list without rows gives -1 whatever the value.
  for (const Case& c : cases) EXPECT_EQ(ListSelection(c.value, c.rows), c.sel) << c.value << "/" << c.rows;
}

// An entry is a three-digit decimal id followed by the name, so "006Opus 16 kHz" is id 6 and "010"
// is id 10 with an empty name. An entry that does not start with three digits keeps its whole text
// as the name and gets id 255.
TEST(DeviceRecord, FormatEntriesAreReadWithinTheirRegionAndShortOnesTolerated) {
  ST_DEVICE_INFO block{};
  PutList(block.szAudioFormats, sizeof block.szAudioFormats, {"006Opus 16 kHz", "12", "abcdef", "010"});
  const auto formats = ReadFormatList(block.szAudioFormats, sizeof block.szAudioFormats);
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0].id, 6);
  EXPECT_EQ(formats[0].name, "Opus 16 kHz");
  EXPECT_EQ(formats[1].id, 255);
  EXPECT_EQ(formats[1].name, "12");
  EXPECT_EQ(formats[2].id, 255);
  EXPECT_EQ(formats[2].name, "abcdef");
  EXPECT_EQ(formats[3].id, 10);
  EXPECT_EQ(formats[3].name, "");
  // A region full to its last byte without a terminator ends at the region.
  char full[16];
  std::memset(full, 'x', sizeof full);
  const QStringList names = ReadRecordList(full, sizeof full);
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names[0].size(), 16);
}

// Filling the form and collecting it again without a change must give back the same block, byte
// for byte. A field that Collect writes differently from how Fill read it shows up in the final
// memcmp.
TEST(DeviceRecord, FillAndCollectRoundTripAsATable) {
  struct Case {
    const char* what;
    std::vector<QByteArray> cameras, sizes, mics;
    int camera, size, input, quality;
  } cases[] = {
      {"two cameras, 640x480, level 3", {"USB Camera", "Synthetic"}, {"320 X 240", "640 X 480", "1280 X 720"},
       {"default", "sysdefault:0"}, 1, 8, 0, 3},
      // Full regions: 8 camera names of 48 bytes fill most of the 400 bytes.
      {"lists at their limits", std::vector<QByteArray>(8, QByteArray(46, 'c')),
       {"160 X 120", "176 X 144", "320 X 176", "320 X 240", "352 X 288", "432 X 240", "544 X 288", "640 X 360",
        "640 X 480", "704 X 576", "720 X 480", "720 X 576"},
       std::vector<QByteArray>(5, QByteArray(47, 'm')), 7, 11, 1, 12},
      // Bad GBK (a lead byte without its trail) still shows and round-trips.
      {"bad GBK names", {QByteArray("Cam\x81", 4), "\xC9\xE3\xCF\xF1\xCD\xB7"}, {"640 X 480"}, {"\xFF\xFE"}, 0, 8,
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ST_DEVICE_INFO block{};
    PutList(block.szCameras, sizeof block.szCameras, c.cameras);
    PutList(block.szAudioIn, sizeof block.szAudioIn, c.mics);
    PutList(block.szAudioOut, sizeof block.szAudioOut, {"default"});
    PutList(block.szAudioFormats, sizeof block.szAudioFormats, {"002PCM", "006Opus"});
    // Sizes and inputs are kept per camera, so they go into the row of the selected camera.
    PutList(block.szFormats[c.camera], sizeof block.szFormats[c.camera], c.sizes);
    PutList(block.szInputs[c.camera], sizeof block.szInputs[c.camera], {"Camera 1", "Composite"});
    block.param.VideoCount = static_cast<BYTE>(c.cameras.size());
    block.param.VideoCapture = static_cast<BYTE>(c.camera);
    // Row and id have to agree: row 1 of the list above is "006Opus", id 6. Collecting stores the
    // id of the row shown, so a mismatch would change the block.
    block.param.Formate = 1;
    block.param.FormateID = 6;
    block.param.HighLost = 1;
    block.param.AutoVol = block.param.VAD = block.param.AEC = block.param.ANS = block.param.AGC = 1;
    ST_VIDEO_CONFIG& v = block.param.video[c.camera];
    v.Size = static_cast<BYTE>(c.size);
    v.Input = static_cast<BYTE>(c.input);
    v.LevelSelect = static_cast<BYTE>(c.quality);
    v.CameraType = 2;
    v.CommPort = 3;
    v.CommAddr = 253;
    v.CameBtl = 4800;
    const DeviceForm f = FillDeviceForm(block, 12);
    EXPECT_EQ(f.cameras.size(), static_cast<int>(c.cameras.size()));
    EXPECT_EQ(f.camera, c.camera);
    // v.Size is a number in the fixed table of sizes, while f.size is a row of this camera's own
    // list. In the first case size 8 is "640 X 480", which is row 1 of three.
    EXPECT_EQ(f.sizes[f.size], ImageSizeText(c.size));
    // LevelSelect counts from 1 and the form's row from 0.
    EXPECT_EQ(f.quality, c.quality - 1);
    EXPECT_EQ(f.format, 1);
    ST_DEVICE_INFO back;
    // Copying the raw bytes also carries over any padding, which a member-wise copy need not do
    // and memcmp would notice.
    std::memcpy(&back, &block, sizeof back);
    CollectDeviceForm(f, back);
    EXPECT_EQ(std::memcmp(&back, &block, sizeof back), 0);
  }
}

TEST(DeviceRecord, NoCameraSelectedCollectsOnlyTheAudioBytes) {
  ST_DEVICE_INFO block{};
  block.param.VideoCapture = 3;  // no camera names at all
  block.param.video[3].Size = 8;
  const DeviceForm f = FillDeviceForm(block, 5);
  EXPECT_EQ(f.camera, -1);
  EXPECT_TRUE(f.sizes.isEmpty());
  ST_DEVICE_INFO back = block;
  CollectDeviceForm(f, back);
  EXPECT_EQ(back.param.VideoCapture, 3);
  // With no audio inputs listed there is no row to select, and -1 stored in a byte reads as 255.
  // The camera choice above keeps its 3, since without a selected camera it is not written.
  EXPECT_EQ(back.param.Capture, 255);
  EXPECT_EQ(std::memcmp(&back.param.video, &block.param.video, sizeof block.param.video), 0);
}

// The order of the offered sizes matters: the first two cases hold the same two sizes in opposite
// order and give 8 and 3. With no sizes offered the result is 8, "640 X 480".
TEST(DeviceRecord, DefaultsChooseTheImageSizeByWhatTheCameraOffers) {
  struct Case {
    QStringList rows;
    int size;
  } cases[] = {{{"320 X 240", "1280 X 720"}, 8},
               {{"1280 X 720", "320 X 240"}, 3},
               {{"320 X 240", "800 X 600"}, 14},
               {{}, 8}};
  for (const Case& c : cases) {
    ST_DEVICE_INFO block{};
    // Two cameras means that records 0 and 1 receive defaults and record 2 must keep its 77.
    block.param.VideoCount = 2;
    block.param.video[2].Size = 77;  // beyond the cameras: untouched
    ApplyDeviceDefaults(block, c.rows);
    EXPECT_EQ(block.param.video[0].Size, c.size) << c.rows.join(",").toStdString();
    EXPECT_EQ(WORD{block.param.video[1].CameBtl}, 9600);  // packed: by value
    EXPECT_EQ(block.param.video[1].Input, 255);
    EXPECT_EQ(block.param.video[2].Size, 77);
    EXPECT_EQ(block.param.Formate, 2);
    EXPECT_EQ(block.param.FormateID, 6);
  }
}

// The defaults want format id 6 and look up its row in the list. In "0028 kHz", "0048 kHz", "00616
// kHz" the ids are 2, 4 and 6, so the row is 2. When id 6 is not listed the row is 2 as well, even
// if the list is shorter.
TEST(DeviceRecord, DefaultsSelectTheRowOfFormatSixWhereverTheEngineListsIt) {
  struct Case {
    std::vector<QByteArray> formats;
    int row;
  } cases[] = {{{"00616 kHz wideband", "00832 kHz super-wideband", "0028 kHz narrowband"}, 0},
               {{"0028 kHz", "0048 kHz", "00616 kHz"}, 2},
               {{"0028 kHz", "00616 kHz"}, 1},
               {{"0028 kHz", "00832 kHz"}, 2},
               {{}, 2}};
  for (const Case& c : cases) {
    ST_DEVICE_INFO block{};
    PutList(block.szAudioFormats, sizeof block.szAudioFormats, c.formats);
    block.param.Formate = 1;
    block.param.FormateID = 8;
    ApplyDeviceDefaults(block, {});
    EXPECT_EQ(block.param.Formate, c.row) << c.formats.size();
    EXPECT_EQ(block.param.FormateID, 6);
    // What apply keeps: the id of the row the dialog then shows.
    const DeviceForm f = FillDeviceForm(block, 0);
    ST_DEVICE_INFO back = block;
    CollectDeviceForm(f, back);
    // Row 2 does not exist in the two-entry list without id 6 or in the empty one, so the
    // collected id is checked only where the chosen row is real.
    if (c.row < static_cast<int>(c.formats.size())) {
      EXPECT_EQ(back.param.FormateID, 6) << c.formats.size();
    }
  }
}

// The number of levels comes from the video file and their names from the client file. Only the
// first twelve levels count, and the unnamed sixth is skipped, so no limit gives eleven rows. A
// limit drops names whose number is above it: 100 removes "128" but keeps "64K", and "Smooth" has
// no number and stays. A name equal to the limit stays too.
TEST(DeviceRecord, QualityLevelsFollowTheRoomsBitRateAndStopAtTwelve) {
  QTemporaryDir dir;
  const QString videoIni = dir.filePath("ConfigVideo.ini"), clientIni = dir.filePath("Client.ini");
  kz::profile::WriteString(videoIni, "VideoParam", "LevelNum", "14");
  const char* names[14] = {"256K", "512K", "1024K", "2048K", "Smooth", "",    "128",
                           "64K",  "9K",   "10K",   "11K",   "12K",    "13K", "14K"};
  for (int i = 0; i < 14; ++i) {
    kz::profile::WriteString(clientIni, QStringLiteral("VideoLevel-1-%1").arg(i + 1), "LevelName", names[i]);
    // Names in the wrong file are not read.
    kz::profile::WriteString(videoIni, QStringLiteral("VideoLevel-1-%1").arg(i + 1), "LevelName", "1K");
  }
  const struct {
    int limit;
    QStringList rows;
  } cases[] = {
      {1024, {"256K", "512K", "1024K", "Smooth", "128", "64K", "9K", "10K", "11K", "12K"}},
      {0, {"256K", "512K", "1024K", "2048K", "Smooth", "128", "64K", "9K", "10K", "11K", "12K"}},
      {100, {"Smooth", "64K", "9K", "10K", "11K", "12K"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadQualityLevels(videoIni, clientIni, c.limit), c.rows) << c.limit;
}

TEST(DeviceRecord, ShippedFilesOfferQualityLevelsWithEncoderValues) {
  const QString videoIni = QStringLiteral(KZ_SOURCE_DIR "/resources/ConfigVideo.ini"),
                clientIni = QStringLiteral(KZ_SOURCE_DIR "/resources/Client.ini");
  const QStringList all = LoadQualityLevels(videoIni, clientIni, 0);
  ASSERT_GE(all.size(), 5);  // the restored defaults select level 5
  // Equal lists mean that no shipped level is above 2048.
  EXPECT_EQ(LoadQualityLevels(videoIni, clientIni, 2048), all);
  int previous = 0;
  for (int n = 1; n <= all.size(); ++n) {
    const int rate = LeadingNumber(all[n - 1]);
    EXPECT_GT(rate, previous) << n;
    previous = rate;
    for (int profile = 1; profile <= 3; ++profile) {
      // Section n is compared with row n - 1. An unnamed level in the middle would be skipped by
      // LoadQualityLevels and shift the later rows, so the shipped names must have no gaps. The
      // third H264 value must equal the number in the name.
      const QString section = QStringLiteral("VideoLevel-%1-%2").arg(profile).arg(n);
      EXPECT_EQ(kz::profile::ReadString(clientIni, section, "LevelName"), all[n - 1])
          << section.toStdString();
      const QStringList values = kz::profile::ReadString(videoIni, section, "H264").split(',');
      ASSERT_EQ(values.size(), 4) << section.toStdString();
      EXPECT_EQ(values[2].toInt(), rate) << section.toStdString();
    }
  }
}

TEST(CameraProperties, RowsAndValues) {
  // Addresses up to 15 are their own row and 253 takes the row after them, so the value 16 itself
  // has no row.
  EXPECT_EQ(PtzAddressRow(253), 16);
  EXPECT_EQ(PtzAddressRow(15), 15);
  EXPECT_EQ(PtzAddressRow(16), -1);
  EXPECT_EQ(PtzBaudRow(14400), 4);
  EXPECT_EQ(PtzBaudRow(38400), -1);
  // With no row selected the rate is 9600, the same one ApplyDeviceDefaults stores.
  EXPECT_EQ(PtzBaudValue(-1), 9600);
  EXPECT_EQ(PtzBaudValue(5), 19200);
  EXPECT_EQ(PtzIndexRow(-1, 5), 0);  // a stored 255 arrives as -1
  EXPECT_EQ(PtzIndexRow(255, 5), -1);
  EXPECT_EQ(PtzIndexRow(2, 0), -1);
}

TEST(TestSound, OnlySixteenBitPcmIsTaken) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool ok;
  } cases[] = {{"16-bit PCM", Wav(1, 16, 100), true},
               {"8-bit PCM", Wav(1, 8, 100), false},
               {"float", Wav(3, 32, 100), false},
               {"no data chunk", Wav(1, 16, 0, false), false},
               {"not RIFF", QByteArray("RIFX....WAVE"), false},
               {"empty", QByteArray(), false}};
  for (const Case& c : cases) EXPECT_EQ(ParseWavHeader(c.bytes).ok, c.ok) << c.what;
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header come before the
  // samples.
  EXPECT_EQ(ParseWavHeader(Wav(1, 16, 100)).dataOffset, 44);
}

// NextBlock hands out whole blocks only. Of 1000 bytes the first 640 make a block and the other
// 360 are too few for a second, so the next call returns false and the one after it starts again
// at the beginning.
TEST(TestSound, AFileOf1000BytesPlaysOneBlockPerCycle) {
  QTemporaryDir dir;
  const QString path = dir.filePath("test.wav");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Wav(1, 16, 1000));
  // Closing writes the buffered bytes out, so it must come before Open reads the file.
  f.close();
  CTestSound sound;
  ASSERT_TRUE(sound.Open(path));
  QByteArray block;
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(sound.NextBlock(block));
    EXPECT_EQ(block.size(), kTestSoundBlock);
    EXPECT_EQ(block[0], 0);  // from the start of the data each time
    EXPECT_FALSE(sound.NextBlock(block));  // the last 360 bytes are not played
  }
  CTestSound refused;
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Wav(1, 8, 1000));
  f.close();
  EXPECT_FALSE(refused.Open(path));
  EXPECT_FALSE(refused.NextBlock(block));
}

TEST(CameraMask, BitsPerRow) {
  CCameraMask m;
  EXPECT_EQ(m.Value(), 0xFF);
  m.Set(1, false);
  EXPECT_FALSE(m.Test(1));
  EXPECT_TRUE(m.AnyOf(3));
  m.Set(0, false);
  m.Set(2, false);
  EXPECT_FALSE(m.AnyOf(3));
  // Clearing rows 0 to 2 turns 0xFF into 0xF8. AnyOf(3) looks at those three bits and finds none,
  // while AnyOf(4) also sees bit 3, which is still set.
  EXPECT_TRUE(m.AnyOf(4));  // rows that do not exist keep their bits
  EXPECT_FALSE(m.Test(8));
  EXPECT_FALSE(m.Test(-1));
  m.Set(9, false);
  m.Reset();
  EXPECT_EQ(m.Value(), 0xFF);
}

TEST(FormatProbe, SummaryOfResults) {
  struct Case {
    bool last;
    // The results stand in the order avi, mkv, mp3, mp4, wmv, and the failed ones are joined in
    // that order with semicolons. The image tells all passed, some failed and all failed apart.
    // The download is offered only when last is true and something failed.
    std::array<int, 5> results;
    int text;
    UINT image;
    bool download;
    const char* failed;
  } cases[] = {{true, {1, 1, 1, 1, 1}, 2035, 1062, false, ""},
               {true, {1, 0, 0, 1, 0}, 2041, 1064, true, "mkv;mp3;wmv"},
               {true, {0, 0, 0, 0, 0}, 2038, 1066, true, "avi;mkv;mp3;mp4;wmv"},
               {false, {1, 1, 0, 0, 0}, 2089, 1064, false, "mp3;mp4;wmv"}};
  for (const Case& c : cases) {
    const ProbeSummary s = SummarizeProbe(c.last, c.results);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.image, c.image);
    EXPECT_EQ(s.download, c.download);
    EXPECT_EQ(s.failed, c.failed);
  }
}

TEST(DesktopOpen, OnlyExistingFoldersAndWebAddressesAreHandedOn) {
  QStringList opened;
  // The hook takes the place of the desktop and records what reaches it. It holds a reference to
  // the local list, so it has to be removed before the test ends.
  SetDesktopOpenHook([&](const QString& url) {
    opened << url;
    return true;
  });
  QTemporaryDir dir;
  struct Case {
    QString text;
    bool web;
  } web[] = {{"https://example.com/codec", true}, {"http://x.org", true},  {"file:///etc/passwd", false},
             {"javascript:alert(1)", false},      {"https://", false},     {"", false},
             {"ftp://example.com", false},        {"/usr/bin/xterm", false}};
  for (const Case& c : web) EXPECT_EQ(OpenWebAddress(c.text), c.web) << c.text.toStdString();
  EXPECT_TRUE(OpenFolder(dir.path()));
  EXPECT_FALSE(OpenFolder(dir.filePath("missing")));
  EXPECT_FALSE(OpenFolder(QString()));
  // Two web addresses and one folder got through; the refused ones never reached the hook.
  EXPECT_EQ(opened.size(), 3);
  // A folder is passed on as a file URL, although OpenWebAddress refuses that scheme when it comes
  // as text.
  EXPECT_EQ(opened.last(), QUrl::fromLocalFile(dir.path()).toString());
  SetDesktopOpenHook(nullptr);
}
