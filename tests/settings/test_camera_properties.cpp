// The capture driver's settings page: one row per control the camera reports,
// with the control's range, each change applied to the camera at once and the
// rows following what the driver makes of it; a camera that reports nothing
// gets a line that says so.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "Common/ConfigManger.h"
#include "SettingsTestSupport.h"
#include "settings/DlgCameraProperties.h"
#include "ui/TransparentStatic.h"

using kz::media::CameraControl;

namespace {

constexpr std::uint32_t kBrightness = 1, kWhiteBalanceAuto = 2, kExposureAuto = 3, kExposure = 4, kFocus = 5;

// A camera whose manual exposure only counts while automatic exposure is off
// (menu value 1), as UVC cameras behave.
class FakeControls : public kz::media::ICameraControls {
 public:
  FakeControls() {
    auto add = [this](std::uint32_t id, const char* name, CameraControl::Kind kind, int minimum, int maximum,
                      int value) {
      CameraControl c;
      c.id = id;
      c.name = QString::fromUtf8(name);
      c.kind = kind;
      c.minimum = minimum;
      c.maximum = maximum;
      c.value = value;
      list.push_back(c);
      return &list.back();
    };
    add(kBrightness, "Brightness", CameraControl::Kind::Integer, -64, 64, 12);
    add(kWhiteBalanceAuto, "White Balance, Auto", CameraControl::Kind::Boolean, 0, 1, 1);
    add(kExposureAuto, "Auto Exposure", CameraControl::Kind::Menu, 0, 3, 3)->items = {{1, "Manual"},
                                                                                      {3, "Auto"}};
    add(kExposure, "Exposure", CameraControl::Kind::Integer, 3, 2047, 156)->inactive = true;
    add(kFocus, "Focus, Auto", CameraControl::Kind::Boolean, 0, 1, 1)->readOnly = true;
  }
  std::vector<CameraControl> List() override {
    ++lists;
    return list;
  }
  bool Set(std::uint32_t id, int value) override {
    sets.emplace_back(id, value);
    for (CameraControl& c : list)
      if (c.id == id) c.value = kz::media::V4l2Controls::Fit(c, value);
    if (id == kExposureAuto)
      for (CameraControl& c : list)
        if (c.id == kExposure) c.inactive = value != 1;
    return true;
  }
  std::vector<CameraControl> list;
  std::vector<std::pair<std::uint32_t, int>> sets;
  int lists = 0;
};

class CameraPropertiesPage : public ui1test::ToolkitTest {};

}  // namespace

TEST_F(CameraPropertiesPage, RowsShowTheRangesAndChangesApplyAtOnce) {
  auto camera = std::make_shared<FakeControls>();
  CDlgCameraProperties page;
  page.Create();
  page.SetControls(camera);
  EXPECT_TRUE(page.NoneLabel()->isHidden());

  auto* brightness = qobject_cast<QSlider*>(page.Input(kBrightness));
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(brightness->minimum(), -64);
  EXPECT_EQ(brightness->maximum(), 64);
  EXPECT_EQ(brightness->value(), 12);
  auto* balance = qobject_cast<QCheckBox*>(page.Input(kWhiteBalanceAuto));
  ASSERT_NE(balance, nullptr);
  EXPECT_TRUE(balance->isChecked());
  auto* exposureAuto = qobject_cast<QComboBox*>(page.Input(kExposureAuto));
  ASSERT_NE(exposureAuto, nullptr);
  ASSERT_EQ(exposureAuto->count(), 2);
  EXPECT_EQ(exposureAuto->currentData().toInt(), 3);
  QWidget* exposure = page.Input(kExposure);
  ASSERT_NE(exposure, nullptr);
  EXPECT_FALSE(exposure->isEnabled()) << "governed by automatic exposure";
  EXPECT_FALSE(page.Input(kFocus)->isEnabled()) << "read only";
  // Showing the values applied nothing.
  EXPECT_TRUE(camera->sets.empty());

  struct Step {
    const char* what;
    std::function<void()> act;
    std::pair<std::uint32_t, int> sent;
  };
  const Step steps[] = {
      {"brightness slider", [&] { brightness->setValue(-30); }, {kBrightness, -30}},
      {"white balance box", [&] { balance->click(); }, {kWhiteBalanceAuto, 0}},
      {"manual exposure",
       [&] { exposureAuto->setCurrentIndex(exposureAuto->findData(1)); },
       {kExposureAuto, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    camera->sets.clear();
    s.act();
    ASSERT_EQ(camera->sets.size(), 1u) << "one change, one write, at once";
    EXPECT_EQ(camera->sets[0], s.sent);
  }
  // The driver made manual exposure count: its row can be used once the
  // rows are read back.
  EXPECT_TRUE(ui1test::WaitFor([&] { return exposure->isEnabled(); }));
  camera->sets.clear();
  qobject_cast<QSlider*>(exposure)->setValue(500);
  ASSERT_EQ(camera->sets.size(), 1u);
  EXPECT_EQ(camera->sets[0], std::make_pair(kExposure, 500));
}

// Reading every control back goes to the device for each one: a drag writes
// each step but reads the rows back only when the slider is let go.
TEST_F(CameraPropertiesPage, ADragReadsTheRowsBackOnceAtItsEnd) {
  auto camera = std::make_shared<FakeControls>();
  CDlgCameraProperties page;
  page.Create();
  page.SetControls(camera);
  auto* brightness = qobject_cast<QSlider*>(page.Input(kBrightness));
  ASSERT_NE(brightness, nullptr);
  camera->sets.clear();
  camera->lists = 0;
  brightness->setSliderDown(true);
  for (int v : {0, 10, 20}) brightness->setValue(v);
  EXPECT_EQ(camera->sets.size(), 3u) << "each step reaches the camera at once";
  EXPECT_EQ(camera->lists, 0);
  brightness->setSliderDown(false);
  EXPECT_EQ(camera->lists, 1);
  EXPECT_EQ(brightness->value(), 20);
}

// Steps from the keyboard or clicks beside the handle each reach the camera at
// once, but the rows are read back once, after the steps rest: a key held on
// a slider must not make the page read every control thirty times a second.
TEST_F(CameraPropertiesPage, SliderStepsReadTheRowsBackOnceTheyRest) {
  auto camera = std::make_shared<FakeControls>();
  CameraControl wide;
  wide.id = 6;
  wide.name = QStringLiteral("Wide");
  wide.minimum = INT_MIN;
  wide.maximum = INT_MAX;
  camera->list.push_back(wide);
  CDlgCameraProperties page;
  page.Create();
  page.SetControls(camera);
  EXPECT_EQ(camera->lists, 1) << "the page opens with one listing";
  auto* whole = qobject_cast<QSlider*>(page.Input(6));
  ASSERT_NE(whole, nullptr);
  // A tenth of the range, counted without overflow.
  EXPECT_EQ(whole->pageStep(), static_cast<int>((std::int64_t{INT_MAX} - INT_MIN) / 10));
  auto* brightness = qobject_cast<QSlider*>(page.Input(kBrightness));
  ASSERT_NE(brightness, nullptr);
  camera->sets.clear();
  camera->lists = 0;
  for (int i = 0; i < 5; ++i) brightness->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  whole->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(camera->sets.size(), 6u) << "each step reaches the camera at once";
  EXPECT_EQ(camera->lists, 0) << "no listing per step";
  EXPECT_TRUE(ui1test::WaitFor([&] { return camera->lists > 0; }));
  ui1test::Pump();
  EXPECT_EQ(camera->lists, 1);
  EXPECT_EQ(brightness->value(), 17);
}

// The page over the real driver layer: a driver whose menu range ends at the
// largest int and that answers every index opens a page with the menu.
TEST_F(CameraPropertiesPage, AMenuEndingAtTheLargestIntOpensThePage) {
  auto driver = [](unsigned long request, void* arg) -> int {
    if (request == VIDIOC_QUERY_EXT_CTRL) {
      auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
      if (q->id != (V4L2_CTRL_FLAG_NEXT_CTRL | 0)) {
        errno = EINVAL;
        return -1;
      }
      *q = {};
      q->id = V4L2_CID_POWER_LINE_FREQUENCY;
      q->type = V4L2_CTRL_TYPE_MENU;
      q->minimum = INT_MAX - 2;
      q->maximum = INT_MAX;
      q->default_value = INT_MAX;
      std::snprintf(q->name, sizeof q->name, "Power Line Frequency");
      return 0;
    }
    if (request == VIDIOC_QUERYMENU) {
      auto* m = static_cast<v4l2_querymenu*>(arg);
      std::snprintf(reinterpret_cast<char*>(m->name), sizeof m->name, "entry %u", m->index);
      return 0;
    }
    if (request == VIDIOC_G_CTRL) {
      static_cast<v4l2_control*>(arg)->value = INT_MAX;
      return 0;
    }
    errno = ENOTTY;
    return -1;
  };
  CDlgCameraProperties page;
  page.Create();
  page.SetControls(std::make_shared<kz::media::V4l2Controls>(driver));
  auto* list = qobject_cast<QComboBox*>(page.Input(V4L2_CID_POWER_LINE_FREQUENCY));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentData().toInt(), INT_MAX);
}

TEST_F(CameraPropertiesPage, ACameraWithoutSettingsSaysSo) {
  CDlgCameraProperties page;
  page.Create();
  page.SetControls(std::make_shared<FakeControls>());
  page.SetControls(nullptr);
  EXPECT_FALSE(page.NoneLabel()->isHidden());
  EXPECT_EQ(page.NoneLabel()->GetWindowText(), GetLangText(6301));
  EXPECT_TRUE(page.Shown().empty());
  EXPECT_EQ(page.Input(kBrightness), nullptr) << "no row of the camera before stays";
}
