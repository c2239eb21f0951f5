// Renders the settings window at each of its sections, the device settings
// and the camera properties in zh-CN and en into one picture,
// contact_sheet_settings.png in the build folder, for review.
#include <cstring>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "SettingsTestSupport.h"
#include "settings/DlgDevice.h"
#include "settings/DlgPTZ.h"
#include "settings/DlgSysSet.h"
#include "settings/DlgSysSetChild.h"
#include "support/ContactSheet.h"
#include "ui/KzPngButton.h"

using namespace settingstest;

namespace {

using Shot = kztest::SheetShot;

QImage Grab(QWidget* w) {
  return ui1test::Render(w, QColor(0xF4, 0xF6, 0xF9));
}

// One pos, starting at 0 for each list, runs through the loop, so every entry goes in behind the
// one before it.
void PutList(char* area, int size, const std::vector<QByteArray>& entries) {
  int pos = 0;
  for (const QByteArray& e : entries) AppendListString(area, size, pos, e.constData());
}

// A participant's record as the chairman receives it.
QByteArray PeerRecord() {
  // Zeroed first, so the lists and parameters not filled below stay empty. Only camera 0 gets
  // inputs, formats and a video configuration, though two cameras are listed.
  ST_DEVICE_INFO block{};
  PutList(block.szCameras, sizeof block.szCameras, {"HD Pro Webcam C920", "Synthetic camera"});
  PutList(block.szInputs[0], sizeof block.szInputs[0], {"Camera 1"});
  PutList(block.szFormats[0], sizeof block.szFormats[0], {"320 X 240", "640 X 480", "1280 X 720"});
  PutList(block.szAudioIn, sizeof block.szAudioIn, {"default", "sysdefault:CARD=PCH"});
  PutList(block.szAudioOut, sizeof block.szAudioOut, {"default"});
  PutList(block.szAudioFormats, sizeof block.szAudioFormats, {"006Opus 16 kHz mono", "002PCM 16 kHz"});
  block.param.VideoCount = 2;
  block.param.HighLost = 1;
  block.param.video[0] = ST_VIDEO_CONFIG{0, 8, 0, 1, 15, 15, 3, 0, 60, 0, 81, 0, 1, 1, 1, 253, 9600, 0, 0};
  // The explicit size keeps the zero bytes inside the record, and the array copies them, since
  // block ends with this function.
  return QByteArray(reinterpret_cast<const char*>(&block), sizeof block);
}

// Gives eight pictures per language: sections 0 to 5, the device settings, then the camera
// properties. The language is set before any window is created, so each builds its texts in it.
std::vector<Shot> Shots(int language, HostRecorder& rec) {
  g_ConfigManger.SetLanguage(language);
  std::vector<Shot> out;
  CDlgSysSet w(nullptr, &rec.host);
  w.Create();
  w.ShowDlg();
  for (int i = 0; i < 6; ++i) {
    w.NavButton(i)->click();
    out.push_back({Grab(&w), QStringLiteral("settings, section %1").arg(i)});
  }
  w.hide();

  CDlgDevice device(nullptr, &rec.host);
  device.Create();
  // 800 is the user's own id, so 1600 below counts as another participant.
  device.SetMyUserID(800);
  device.ShowForMedia(1600);
  const QByteArray record = PeerRecord();
  // The answer must follow ShowForMedia, which asks for it; the dialog drops an answer nobody
  // asked for.
  device.OnHandleRespParamFrom(1600, record.constData(), static_cast<WORD>(record.size()));
  out.push_back({Grab(&device), "device settings (a participant's, answered)"});
  device.Ptz()->ShowWindow(SW_SHOW);
  out.push_back({Grab(device.Ptz()), "camera properties"});
  device.HideDlg();
  return out;
}

}  // namespace

class SettingsContactSheet : public ui1test::ToolkitTest {};

TEST_F(SettingsContactSheet, WindowsInBothLanguages) {
  g_ConfigManger.m_nOSVersion = OS_VERSION_WIN8;
  g_AppInfo.strHotLine = QStringLiteral("400-800-1234");
  // Declared out here because the windows built in Shots keep a pointer to its host.
  HostRecorder rec;
  const std::vector<Shot> shots = kztest::InBothLanguages([&](int lang) { return Shots(lang, rec); });
  // The shared settings are put back before the assertions, as a failing ASSERT leaves the test at
  // once.
  g_ConfigManger.SetLanguage(0);
  g_AppInfo.strHotLine.clear();
  for (const auto& s : shots) ASSERT_FALSE(s.image.isNull()) << s.label.toStdString();
  ASSERT_TRUE(kztest::ContactSheet(shots, 1440).save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_settings.png")));
}
