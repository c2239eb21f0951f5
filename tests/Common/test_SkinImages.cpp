// Skin images: numbering by skin index, the large variants, the cache, bitmaps
// and cursors; the skin colours and sizes; the scale factor and the fonts.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <thread>
#include <vector>

#include "Common/Fonts.h"
#include "Common/PremultipliedImage.h"
#include "ConfigTestSupport.h"
#include "platform/core/Profile.h"

namespace {

// A picture whose width tells which file it came from.
void WritePng(const QString& dir, int number, int width) {
  QDir().mkpath(dir);
  QImage image(width, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir + QString::number(number) + ".png", "PNG"));
}

}  // namespace

class SkinTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    const QString skin = ExeDir() + "skin/";
    WritePng(skin, 176, 10);
    WritePng(skin, 177, 16);
    WritePng(skin, 178, 12);
    WritePng(skin, 200, 20);
  }
  std::unique_ptr<CConfigManger> StartWithSkin(int skinIndex) {
    auto cfg = Start();
    kz::profile::WriteInt(cfg->GetClientIniPath(), "Skins", "Skin", skinIndex);
    cfg->LoadSkin();
    return cfg;
  }
};

TEST_F(SkinTest, ImageNumberIsShiftedBySkinIndexFromTwoOn) {
  struct Case {
    int skin;
    int width;  // of the picture LoadPNG(176) finds
  };
  for (const Case& c : {Case{0, 10}, Case{1, 10}, Case{2, 16}, Case{3, 12}}) {
    auto cfg = StartWithSkin(c.skin);
    EXPECT_EQ(cfg->GetSkinIndex(), c.skin);
    EXPECT_EQ(cfg->SkinResourceId(176), static_cast<UINT>(176 + (c.skin >= 2 ? c.skin - 1 : 0)));
    const QImage* image = cfg->LoadPNG(176);
    ASSERT_NE(image, nullptr) << c.skin;
    EXPECT_EQ(image->width(), c.width) << c.skin;
  }
}

TEST_F(SkinTest, CacheSharesOneImageUntilCleared) {
  auto cfg = StartWithSkin(3);
  const QImage* first = cfg->LoadPNG(176);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->format(), QImage::Format_ARGB32_Premultiplied);
  // The second request does not touch the skin folder.
  ASSERT_TRUE(QFile::remove(ExeDir() + "skin/178.png"));
  EXPECT_EQ(cfg->LoadPNG(176), first);
  EXPECT_EQ(cfg->ImageCacheSize(), 1);

  cfg->ClearImageCache();
  EXPECT_EQ(cfg->ImageCacheSize(), 0);
  EXPECT_EQ(cfg->LoadPNG(176), nullptr);  // decoded again: the file is gone now
  WritePng(ExeDir() + "skin/", 178, 30);
  const QImage* again = cfg->LoadPNG(176);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width(), 30);
}

TEST_F(SkinTest, ConcurrentRequestsShareOneDecodedImage) {
  auto cfg = StartWithSkin(0);
  constexpr int kThreads = 8;
  const QImage* seen[kThreads][3] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        seen[t][0] = cfg->LoadPNG(176);
        seen[t][1] = cfg->LoadPNG(178);
        seen[t][2] = cfg->LoadPNG(200);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(cfg->ImageCacheSize(), 3);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(seen[t][i], nullptr);
      EXPECT_EQ(seen[t][i], seen[0][i]);
    }
  }
}

// Pictures are made premultiplied on the calling thread; the pixels must be
// Qt's own conversion's, for opaque, translucent and palette pictures, large
// (past Qt's threaded conversion) and small, and with odd widths.
TEST(SkinPremultiply, SameAsQtsConversion) {
  struct Case {
    QImage::Format format;
    int width, height;
  } const cases[] = {
      {QImage::Format_ARGB32, 700, 500}, {QImage::Format_RGB32, 700, 500},
      {QImage::Format_ARGB32, 13, 7},    {QImage::Format_RGB32, 1, 1},
      {QImage::Format_Indexed8, 33, 9},  {QImage::Format_ARGB32_Premultiplied, 5, 5},
  };
  for (const Case& c : cases) {
    QImage picture(c.width, c.height, c.format);
    if (c.format == QImage::Format_Indexed8) {
      picture.setColorCount(4);
      for (int i = 0; i < 4; ++i) picture.setColor(i, qRgba(40 * i, 255 - 50 * i, 7 * i, 85 * i));
    }
    // Every alpha and colour byte value appears (alpha 0 and 255 included).
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int v = (x * 7 + y * 131) & 0xFF;
        if (c.format == QImage::Format_Indexed8) {
          picture.setPixel(x, y, static_cast<uint>(v & 3));
        } else {
          const int alpha = c.format == QImage::Format_RGB32 ? 255 : (v + y) & 0xFF;
          reinterpret_cast<QRgb*>(picture.scanLine(y))[x] = qRgba(v, 255 - v, (v * 3) & 0xFF, alpha);
        }
      }
    const QImage expected = c.format == QImage::Format_ARGB32_Premultiplied
                                ? picture
                                : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage converted = picture;
    ToPremultipliedArgb(&converted);
    EXPECT_EQ(converted.format(), QImage::Format_ARGB32_Premultiplied) << c.format;
    EXPECT_EQ(converted, expected) << c.format << " " << c.width << "x" << c.height;
  }
}

TEST_F(SkinTest, ZeroAndMissingImagesAreNullAndNotCached) {
  auto cfg = StartWithSkin(0);
  EXPECT_EQ(cfg->LoadPNG(0), nullptr);
  EXPECT_EQ(cfg->LoadPNG(999), nullptr);
  EXPECT_EQ(cfg->ImageCacheSize(), 0);
  WritePng(ExeDir() + "skin/", 999, 5);
  EXPECT_NE(cfg->LoadPNG(999), nullptr);  // tried again on the next request
  Write(ExeDir() + "skin/998.png", "not a picture");
  EXPECT_EQ(cfg->LoadPNG(998), nullptr);
  EXPECT_EQ(cfg->ImageCacheSize(), 1);
}

TEST_F(SkinTest, LargeVariantAboveScaleOnePointOne) {
  struct Case {
    double scale;
    int skin;
    int id;
    int width;
  };
  const Case cases[] = {
      {1.0, 0, 176, 10},                      // normal size
      {1.1, 0, 176, 10},                      // exactly 1.1 is not above it
      {1.25, 0, 176, 16},                     // 177 exists
      {1.6, 0, 178, 12},                      // 179 does not
      {2.0, 0, 200, 20},  {1.0, 2, 176, 16},  // skin 2: 176 is file 177
      {1.6, 2, 176, 12},                      // and its large variant 177 is file 178
  };
  for (const Case& c : cases) {
    auto cfg = StartWithSkin(c.skin);
    g_fExchangePW = c.scale;
    const QImage* image = cfg->LoadScaledPNG(c.id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), c.width) << c.scale << " skin " << c.skin << " " << c.id;
  }
}

// A submitted login has the skin's small pictures decoded on a thread of
// their own: the meeting window then finds them cached (by file, whatever the
// skin index), while the large backgrounds wait for their first use.
TEST_F(SkinTest, WarmUpCachesTheSmallPicturesAndLeavesTheLargeOnes) {
  QImage bmp(8, 6, QImage::Format_RGB888);
  bmp.fill(Qt::blue);
  ASSERT_TRUE(bmp.save(ExeDir() + "skin/97.bmp", "BMP"));
  QImage large(300, 300, QImage::Format_ARGB32);  // 360 KB decoded
  large.fill(Qt::green);
  ASSERT_TRUE(large.save(ExeDir() + "skin/401.png", "PNG"));
  Write(ExeDir() + "skin/402.png", "not a picture");
  Write(ExeDir() + "skin/notes.png", "no number");

  auto cfg = StartWithSkin(2);  // the caller's 176 is file 177, 96 is 97
  cfg->WarmSkinImages();
  cfg->WarmSkinImages();  // once
  QElapsedTimer waited;
  waited.start();
  while (cfg->ImageCacheSize() < 4 && waited.elapsed() < 10000) QThread::msleep(5);
  cfg->StopSkinWarmUp();
  EXPECT_EQ(cfg->ImageCacheSize(), 4) << "176, 177, 178 and 200, nothing else";

  // Served from the cache: the files are gone.
  for (const char* name : {"176.png", "177.png", "178.png", "200.png", "401.png", "97.bmp"})
    ASSERT_TRUE(QFile::remove(ExeDir() + "skin/" + name)) << name;
  const QImage* warmed = cfg->LoadPNG(176);
  ASSERT_NE(warmed, nullptr);
  EXPECT_EQ(warmed->width(), 16);
  EXPECT_EQ(warmed->format(), QImage::Format_ARGB32_Premultiplied);
  ASSERT_NE(cfg->LoadPNG(199), nullptr);  // file 200
  EXPECT_EQ(cfg->LoadBitmap(96).size(), QSize(8, 6));
  EXPECT_EQ(cfg->LoadPNG(400), nullptr) << "a large picture is decoded on its first use only";
}

TEST_F(SkinTest, BitmapsBelongToTheCallerAndCursorsKeepTheirHotSpot) {
  QImage bmp(8, 6, QImage::Format_RGB888);
  bmp.fill(Qt::blue);
  ASSERT_TRUE(bmp.save(ExeDir() + "skin/96.bmp", "BMP"));
  QImage cursor(24, 24, QImage::Format_ARGB32);
  cursor.fill(Qt::transparent);
  QImageWriter writer(ExeDir() + "skin/300.png", "PNG");
  writer.setText("HotSpot", "6,1");
  ASSERT_TRUE(writer.write(cursor));

  auto cfg = StartWithSkin(0);
  QImage a = cfg->LoadBitmap(96);
  const QImage b = cfg->LoadBitmap(96);
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.size(), QSize(8, 6));
  a.fill(Qt::red);  // the caller's own copy
  EXPECT_EQ(b.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_TRUE(cfg->LoadBitmap(0).isNull());
  EXPECT_TRUE(cfg->LoadBitmap(97).isNull());

  const QCursor* c = cfg->LoadCursor(300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hotSpot(), QPoint(6, 1));
  EXPECT_EQ(cfg->LoadCursor(300), c);
  EXPECT_EQ(cfg->LoadCursor(301), nullptr);
}

TEST_F(ConfigTest, GeneratedSkinIsBesideThePrograms) {
  // The build generates the skin into bin/skin; pictures shared by the message
  // box and the reconnection dialog must be there with their large variants.
  CConfigManger cfg;
  qputenv("XDG_DATA_HOME", QFile::encodeName(Home()));
  ASSERT_TRUE(cfg.Init(QStringLiteral(KZ_BINARY_DIR "/bin")));
  cfg.LoadSkin();
  const QImage* ok = cfg.LoadPNG(178);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->size(), QSize(60, 24));
  g_fExchangePW = 1.6;
  const QImage* large = cfg.LoadScaledPNG(178);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->size(), QSize(96, 38));
  EXPECT_TRUE(QFileInfo::exists(QStringLiteral(KZ_BINARY_DIR "/bin/skin/contact-sheet.png")));
  cfg.LoadLanguage();
  EXPECT_NE(cfg.LoadString(1), "Not found");
}

TEST_F(ConfigTest, SkinColoursAndSizesFollowSkinIniAndScale) {
  WriteExe("Skin.ini",
           "[SkinsConfig]\nIsSelfLog=1\n[ListCol_0]\nR=1\nG=2\nB=3\n[LineCol_1]\nR=256\nG=10\nB=20\n"
           "[ListCol_1]\nR=9\nG=9\nB=9\n");
  auto cfg = Start();
  g_fExchangePW = 1.5;
  cfg->LoadSkin();
  EXPECT_EQ(cfg->IsSelfLog(), 1);
  EXPECT_EQ(g_SkinStyle.dScale, 1.5);
  EXPECT_EQ(g_SkinStyle.nTitleBandHeight, 46);
  EXPECT_EQ(g_SkinStyle.clrTitleBand, RGB(51, 133, 237));
  EXPECT_EQ(g_SkinStyle.clrLightBk, RGB(221, 221, 221));
  EXPECT_EQ(g_SkinStyle.clrSeparator, RGB(221, 221, 221));
  EXPECT_EQ(g_SkinStyle.clrDarkBand, RGB(51, 51, 51));
  EXPECT_EQ(g_clrListText, RGB(1, 2, 3));
  EXPECT_EQ(g_clrLine, 0u);  // no [LineCol_0]: black lines

  kz::profile::WriteInt(cfg->GetClientIniPath(), "Skins", "Skin", 1);
  g_fExchangePW = 1.0;
  cfg->LoadSkin();
  EXPECT_EQ(g_SkinStyle.nTitleBandHeight, 31);
  EXPECT_EQ(g_clrLine, RGB(0, 10, 20));  // only the low byte of each value
  EXPECT_EQ(g_clrListText, RGB(9, 9, 9));
}

TEST(ScaleFactor, FromThePrimaryScreenSize) {
  struct Case {
    int w, h;
    double s;
  };
  const Case cases[] = {
      {1366, 768, 1.0},
      {2048, 1152, 1.0},
      {1920, 1080, 1.0},
      {1920, 1200, 1200 / 1080.0},
      {2112, 1188, 1.1},
      {2560, 1440, 1.6},
      {2304, 1440, 1.6},
      {2560, 1600, 1600 / 1080.0},
      {2880, 1800, 1800 / 1080.0},
      {3200, 1800, 1800 / 1080.0},
      {3840, 2160, 2.0},
      {4096, 2160, 4096 / 1920.0},
      {5120, 2880, 2880 / 1080.0},
      {800, 600, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ComputeExchangePW(c.w, c.h), c.s) << c.w << "x" << c.h;
  // The running screen gives one of these factors and sets it once.
  const double s = InitScaleFactor();
  EXPECT_EQ(s, g_fExchangePW);
  EXPECT_GE(s, 1.0);
  g_fExchangePW = 1.0;
}

TEST(Fonts, HeightsFollowTheScaleAndChineseHasAFace) {
  struct Case {
    double scale;
    int normal, large;
  };
  for (const Case& c : {Case{1.0, 12, 14}, Case{1.6, 19, 22}, Case{2.0, 24, 28},
                        Case{1920 * 1200 / 1920.0 / 1080.0, 13, 15}}) {
    CreateDefaultFonts(c.scale);
    EXPECT_EQ(g_fontDefault.pixelSize(), c.normal) << c.scale;
    EXPECT_EQ(g_fontLarge.pixelSize(), c.large) << c.scale;
    EXPECT_EQ(g_pGdiFontDefault, &g_fontDefault);
  }
  // "微软雅黑" and "宋体" resolve to a face that draws Chinese.
  EXPECT_TRUE(QFontMetrics(g_fontDefault).inFontUcs4(U'会'));
  QFont song(QString::fromUtf8(SONG_FONT_FACE));
  EXPECT_TRUE(QFontMetrics(song).inFontUcs4(U'议'));
  CreateDefaultFonts(1.0);
}

// Every picture the code asks for by a written number is built into the skin.
TEST(SkinNumbers, EveryPictureNamedInTheCodeIsBuilt) {
  const QRegularExpression call(QStringLiteral(R"(\b(LoadPNG|LoadScaledPNG|LoadBitmap|LoadCursor)\s*\(\s*(\d+)\s*[,)])"));
  const QDir skin(QStringLiteral(KZ_BINARY_DIR "/bin/skin"));
  QStringList missing;
  QDirIterator it(QStringLiteral(KZ_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto m = call.globalMatch(text); m.hasNext();) {
      const QString n = m.next().captured(2);
      if (!skin.exists(n + ".png") && !skin.exists(n + ".bmp"))
        missing << QStringLiteral("%1 (%2)").arg(n, QFileInfo(file).fileName());
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}
