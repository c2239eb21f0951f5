// The camera settings as a V4L2 driver reports them: what the page gets from
// a driver's control table, and what reaches the driver when a value is set.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "components/media/CameraControls.h"

using kz::media::CameraControl;
using kz::media::V4l2Controls;

namespace {

// A driver answering the control queries from a table, in id order.
struct FakeDriver {
  // One row of the driver's table. The range fields are 64 bits wide because the extended query
  // reports them that way; the old query narrows them.
  struct Ctrl {
    std::uint32_t id;
    std::uint32_t type;
    const char* name;
    std::int64_t minimum, maximum;
    std::uint64_t step;
    std::int64_t def;
    std::uint32_t flags;
    int value;
    // Pairs of menu index and text. The index is stored rather than taken from the position, so a
    // menu can have gaps, such as 1 and 3 without 2. For an integer menu the text holds the number
    // in decimal.
    std::vector<std::pair<std::uint32_t, const char*>> menu;
  };
  // Keep the rows in ascending id order: Find returns the first id above the one asked, so a row
  // out of order would be skipped during enumeration.
  std::vector<Ctrl> ctrls;
  bool extended = true;  // answers VIDIOC_QUERY_EXT_CTRL
  bool refuseSets = false;
  // Id and value of the accepted sets, in order of arrival. A refused set leaves no entry here.
  std::vector<std::pair<std::uint32_t, int>> sets;

  // Returns a pointer into ctrls, or null when nothing matches, which the query branches turn into
  // EINVAL.
  const Ctrl* Find(std::uint32_t id) {
    // With the next flag the id means "the first control after this one". The flag alone gives 0
    // as the starting point and so yields the first row; the flag with the brightness id yields
    // contrast. Past the last row the result is null, which ends the enumeration.
    if (id & V4L2_CTRL_FLAG_NEXT_CTRL) {
      const std::uint32_t after = id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
      for (const Ctrl& c : ctrls)
        if (c.id > after) return &c;
      return nullptr;
    }
    for (const Ctrl& c : ctrls)
      if (c.id == id) return &c;
    return nullptr;
  }
  // Follows the ioctl convention: the reason goes into errno and the call returns -1.
  int Fail(int e) {
    errno = e;
    return -1;
  }
  // Stands in for ioctl on an open camera: arg is the structure that belongs to the request,
  // filled in place, and the result is 0 or -1 with errno set.
  int operator()(unsigned long request, void* arg) {
    if (request == VIDIOC_QUERY_EXT_CTRL) {
      // ENOTTY is what a driver gives for a request it doesn't know, so the caller must fall back
      // to VIDIOC_QUERYCTRL to get a list.
      if (!extended) return Fail(ENOTTY);
      auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
      const Ctrl* c = Find(q->id);
      if (!c) return Fail(EINVAL);
      // The caller's id may carry the next flag. Writing the plain id back tells it which control
      // was found and where to continue from.
      q->id = c->id;
      q->type = c->type;
      std::snprintf(q->name, sizeof q->name, "%s", c->name);
      q->minimum = c->minimum;
      q->maximum = c->maximum;
      q->step = c->step;
      q->default_value = c->def;
      q->flags = c->flags;
      return 0;
    }
    if (request == VIDIOC_QUERYCTRL) {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      const Ctrl* c = Find(q->id);
      if (!c) return Fail(EINVAL);
      q->id = c->id;
      q->type = c->type;
      std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "%s", c->name);
      // The old structure has 32-bit fields. The rows of UsualCamera fit into them, so both
      // queries report the same numbers.
      q->minimum = static_cast<std::int32_t>(c->minimum);
      q->maximum = static_cast<std::int32_t>(c->maximum);
      q->step = static_cast<std::int32_t>(c->step);
      q->default_value = static_cast<std::int32_t>(c->def);
      q->flags = c->flags;
      return 0;
    }
    if (request == VIDIOC_QUERYMENU) {
      auto* m = static_cast<v4l2_querymenu*>(arg);
      const Ctrl* c = Find(m->id);
      if (!c) return Fail(EINVAL);
      // An index without an entry falls through to EINVAL even when it lies between minimum and
      // maximum. That is how a reader learns of gaps in a menu.
      for (const auto& [index, text] : c->menu)
        if (index == m->index) {
          // In v4l2_querymenu the name and the value share a union, so just one of them may be
          // written, chosen by the control's type.
          if (c->type == V4L2_CTRL_TYPE_INTEGER_MENU)
            m->value = std::strtoll(text, nullptr, 10);
          else
            std::snprintf(reinterpret_cast<char*>(m->name), sizeof m->name, "%s", text);
          return 0;
        }
      return Fail(EINVAL);
    }
    if (request == VIDIOC_G_CTRL) {
      auto* v = static_cast<v4l2_control*>(arg);
      const Ctrl* c = Find(v->id);
      if (!c || (c->flags & V4L2_CTRL_FLAG_WRITE_ONLY)) return Fail(EACCES);
      v->value = c->value;
      return 0;
    }
    if (request == VIDIOC_S_CTRL) {
      auto* v = static_cast<v4l2_control*>(arg);
      // Checked before anything is recorded or stored, so a refused set changes neither sets nor
      // the control's value.
      if (refuseSets) return Fail(EBUSY);
      // Neither range, step, flags nor the id is checked here. A value that arrives corrected, or
      // doesn't arrive, is therefore the work of V4l2Controls and not of this fake.
      sets.emplace_back(v->id, v->value);
      // Stored so that a later VIDIOC_G_CTRL returns it. Find gives a const row, hence the
      // separate loop.
      for (Ctrl& c : ctrls)
        if (c.id == v->id) c.value = v->value;
      return 0;
    }
    return Fail(ENOTTY);
  }
};

// A camera of the usual kind, with the entries a driver adds that a page
// cannot offer.
FakeDriver UsualCamera() {
  FakeDriver d;
  // Eleven rows, of which seven can be listed: the two class headings, the disabled saturation and
  // the 64-bit pan drop out. Inactive and read-only controls stay in the list with their flag set.
  d.ctrls = {
      {V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, 0, 0, {}},
      {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0, 0, 12, {}},
      {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 4, 32, 0, 40, {}},
      {V4L2_CID_SATURATION,
       V4L2_CTRL_TYPE_INTEGER,
       "Saturation",
       0,
       100,
       1,
       50,
       V4L2_CTRL_FLAG_DISABLED,
       50,
       {}},
      {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Auto", 0, 1, 1, 1, 0, 1, {}},
      {V4L2_CID_POWER_LINE_FREQUENCY,
       V4L2_CTRL_TYPE_MENU,
       "Power Line Frequency",
       0,
       3,
       1,
       1,
       0,
       2,
       {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}},
      {V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0, 0, 0, {}},
      {V4L2_CID_EXPOSURE_AUTO,
       V4L2_CTRL_TYPE_MENU,
       "Auto Exposure",
       0,
       3,
       1,
       3,
       0,
       3,
       {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}}},
      {V4L2_CID_EXPOSURE_ABSOLUTE,
       V4L2_CTRL_TYPE_INTEGER,
       "Exposure Time, Absolute",
       3,
       2047,
       1,
       250,
       V4L2_CTRL_FLAG_INACTIVE,
       156,
       {}},
      {V4L2_CID_PAN_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER64, "Pan, Absolute", -36000, 36000, 3600, 0, 0, 0, {}},
      {V4L2_CID_FOCUS_AUTO,
       V4L2_CTRL_TYPE_BOOLEAN,
       "Focus, Auto",
       0,
       1,
       1,
       1,
       V4L2_CTRL_FLAG_READ_ONLY,
       1,
       {}},
  };
  return d;
}

}  // namespace

TEST(CameraControls, TheDriversTableAsThePageGetsIt) {
  // New drivers answer the extended query, old ones only the first: the same list.
  for (bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "extended query" : "old query");
    FakeDriver driver = UsualCamera();
    driver.extended = extended;
    // The lambda holds the driver by reference, so the calls act on this object and not on a copy.
    V4l2Controls controls([&](unsigned long r, void* a) { return driver(r, a); });
    const std::vector<CameraControl> list = controls.List();
    struct Want {
      std::uint32_t id;
      const char* name;
      CameraControl::Kind kind;
      int minimum, maximum, step, value;
      bool inactive, readOnly;
      std::vector<int> items;
    };
    using K = CameraControl::Kind;
    // Compared by position, so the rows stand in the driver's id order.
    const Want want[] = {
        {V4L2_CID_BRIGHTNESS, "Brightness", K::Integer, -64, 64, 1, 12, false, false, {}},
        {V4L2_CID_CONTRAST, "Contrast", K::Integer, 0, 255, 4, 40, false, false, {}},
        {V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Auto", K::Boolean, 0, 1, 1, 1, false, false, {}},
        // Index 3 is no entry of the driver's menu.
        {V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", K::Menu, 0, 3, 1, 2, false, false, {0, 1, 2}},
        {V4L2_CID_EXPOSURE_AUTO, "Auto Exposure", K::Menu, 0, 3, 1, 3, false, false, {1, 3}},
        {V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure Time, Absolute", K::Integer, 3, 2047, 1, 156, true, false, {}},
        {V4L2_CID_FOCUS_AUTO, "Focus, Auto", K::Boolean, 0, 1, 1, 1, false, true, {}},
    };
    // An assertion that stops the test, because the loop below indexes want by the position in
    // list.
    ASSERT_EQ(list.size(), std::size(want));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CameraControl& c = list[i];
      const Want& w = want[i];
      SCOPED_TRACE(w.name);
      EXPECT_EQ(c.id, w.id);
      EXPECT_EQ(c.name.toStdString(), w.name);
      EXPECT_EQ(c.kind, w.kind);
      EXPECT_EQ(c.minimum, w.minimum);
      EXPECT_EQ(c.maximum, w.maximum);
      EXPECT_EQ(c.step, w.step);
      EXPECT_EQ(c.value, w.value);
      EXPECT_EQ(c.inactive, w.inactive);
      EXPECT_EQ(c.readOnly, w.readOnly);
      std::vector<int> items;
      // Just the indexes are compared here; one text is checked after the loop.
      for (const auto& item : c.items) items.push_back(item.first);
      EXPECT_EQ(items, w.items);
    }
    EXPECT_EQ(list[3].items[1].second.toStdString(), "50 Hz");
  }
}

TEST(CameraControls, ValuesReachTheDriverInRangeAndOnStep) {
  FakeDriver driver = UsualCamera();
  V4l2Controls controls([&](unsigned long r, void* a) { return driver(r, a); });
  struct Case {
    std::uint32_t id;
    int asked;
    bool applied;
    // Has a meaning just where applied is true.
    int sent;
  };
  // Contrast runs from 0 to 255 in steps of 4. Asked for 129, the nearest step is 32 * 4 = 128.
  // Asked for 999, the value is first limited to 255, whose nearest step, 256, lies outside the
  // range, so 63 * 4 = 252 is sent.
  const Case cases[] = {
      {V4L2_CID_BRIGHTNESS, -20, true, -20},
      {V4L2_CID_BRIGHTNESS, -500, true, -64},  // below the range
      {V4L2_CID_CONTRAST, 129, true, 128},     // nearest step from the minimum
      {V4L2_CID_CONTRAST, 999, true, 252},     // the last step inside the range
      {V4L2_CID_AUTO_WHITE_BALANCE, 7, true, 1},
      {V4L2_CID_FOCUS_AUTO, 0, false, 0},      // read only
      {V4L2_CID_SATURATION, 10, false, 0},     // disabled by the driver
      {V4L2_CID_PAN_ABSOLUTE, 100, false, 0},  // 64-bit: not through this call
      {V4L2_CID_HUE, 5, false, 0},             // not reported at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.asked));
    // Without this the count below would include the sets of earlier cases.
    driver.sets.clear();
    EXPECT_EQ(controls.Set(c.id, c.asked), c.applied);
    if (c.applied) {
      ASSERT_EQ(driver.sets.size(), 1u);
      EXPECT_EQ(driver.sets[0].second, c.sent);
    } else {
      EXPECT_TRUE(driver.sets.empty());
    }
  }
  // The value read back afterwards is the driver's.
  for (const CameraControl& c : controls.List()) {
    // The row began at 40 and the last contrast case sent 252, so the list must ask the driver
    // again instead of repeating an old value.
    if (c.id == V4L2_CID_CONTRAST) {
      EXPECT_EQ(c.value, 252);
    }
  }
  // A driver that refuses says so.
  driver.refuseSets = true;
  // 1 is a valid brightness, so the false result can come just from the driver's EBUSY.
  EXPECT_FALSE(controls.Set(V4L2_CID_BRIGHTNESS, 1));
}

TEST(CameraControls, SyntheticAndMissingCamerasReportNone) {
  // The result is a null pointer, not an object with an empty list, so callers must test it before
  // use.
  EXPECT_EQ(kz::media::OpenCameraControls(QStringLiteral("synthetic:cam0")), nullptr);
  EXPECT_EQ(kz::media::OpenCameraControls(QString()), nullptr);
  EXPECT_EQ(kz::media::OpenCameraControls(QStringLiteral("/nonexistent/video9")), nullptr);
}

// A driver's answers bound what a listing asks and stay inside the ranges a
// page can hold: a menu whose range ends at the largest int, a menu that
// answers every index, controls without end, a range over the whole int.
TEST(CameraControls, AHostileDriverCannotKeepTheListGoing) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::int64_t minimum, maximum;
    bool endless;  // each control is followed by another
    int listed;    // -1: some
    // The exact number of entries for a single menu, an upper limit for the endless ones.
    std::size_t items;
  };
  // The first menu has 101 indexes, of which 64 are kept; its end at INT_MAX would overflow an int
  // counter that runs past the last index. For the endless menus, 256 controls of 64 entries would
  // take over 16000 queries, so the limit on queries cuts the list short and its length is left
  // open.
  const Case cases[] = {
      {"menu ending at the largest int", V4L2_CTRL_TYPE_MENU, INT_MAX - 100, INT_MAX, false, 1, 64},
      {"menu of every index", V4L2_CTRL_TYPE_MENU, 0, INT_MAX, false, 1, 64},
      // No index of it could be set.
      {"menu beyond int", V4L2_CTRL_TYPE_MENU, std::int64_t{INT_MAX} + 1, std::int64_t{INT_MAX} + 300, false,
       0, 0},
      {"controls without end", V4L2_CTRL_TYPE_INTEGER, 0, 10, true, 256, 0},
      {"menus without end", V4L2_CTRL_TYPE_MENU, 0, 1000, true, -1, 64},
      {"the whole int range", V4L2_CTRL_TYPE_INTEGER, INT_MIN, INT_MAX, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int queries = 0;
    std::vector<int> sent;
    // The counters are captured by reference, so they stay shared even if V4l2Controls keeps a
    // copy of this lambda.
    auto driver = [&](unsigned long request, void* arg) -> int {
      ++queries;
      if (request == VIDIOC_QUERY_EXT_CTRL) {
        auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
        const std::uint32_t after = q->id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
        std::uint32_t id = after;
        // An endless driver answers 0 with 1, 1 with 2 and so on. Otherwise the first answer is
        // V4L2_CID_BASE, and asking for the one after it gives 0, which ends the enumeration
        // below. Without the flag the id asked for is kept, as Set may query a single control.
        if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL)
          id = c.endless ? after + 1 : (after < V4L2_CID_BASE ? V4L2_CID_BASE : 0);
        if (id == 0 || (!c.endless && id != V4L2_CID_BASE)) {
          errno = EINVAL;
          return -1;
        }
        *q = {};
        // The reset above clears the flags, so no control counts as disabled or read-only. The id
        // had to be read before it.
        q->id = id;
        q->type = c.type;
        q->minimum = c.minimum;
        q->maximum = c.maximum;
        q->step = 1;
        std::snprintf(q->name, sizeof q->name, "control %u", id);
        return 0;
      }
      // The index isn't looked at: any one gets an entry, so the driver never ends a menu and the
      // reader has to.
      if (request == VIDIOC_QUERYMENU) {
        std::snprintf(reinterpret_cast<char*>(static_cast<v4l2_querymenu*>(arg)->name), 32, "entry");
        return 0;
      }
      if (request == VIDIOC_G_CTRL) {
        static_cast<v4l2_control*>(arg)->value = 0;
        return 0;
      }
      if (request == VIDIOC_S_CTRL) {
        sent.push_back(static_cast<v4l2_control*>(arg)->value);
        return 0;
      }
      // This includes the old VIDIOC_QUERYCTRL, so the list has to come from the extended query.
      errno = ENOTTY;
      return -1;
    };
    V4l2Controls controls(driver);
    const std::vector<CameraControl> list = controls.List();
    // Counts the menu and value requests too, not just the control queries.
    EXPECT_LE(queries, 2048) << "a listing asks a bounded number of queries";
    if (c.listed >= 0) {
      EXPECT_EQ(list.size(), static_cast<std::size_t>(c.listed));
    } else {
      EXPECT_FALSE(list.empty());
    }
    for (const CameraControl& control : list) {
      // Guards the checks below: with the ends reversed, no value could lie inside the range.
      ASSERT_LE(control.minimum, control.maximum);
      EXPECT_LE(control.items.size(), c.items);
      for (const auto& item : control.items) {
        EXPECT_GE(item.first, control.minimum);
        EXPECT_LE(item.first, control.maximum);
      }
    }
    if (!c.endless && c.type == V4L2_CTRL_TYPE_MENU && !list.empty()) {
      EXPECT_EQ(list[0].items.size(), c.items);
    }
    // Values set at either end reach the driver inside the range.
    if (!list.empty() && c.type == V4L2_CTRL_TYPE_INTEGER) {
      // With the range 0 to 10 these must arrive as values inside it. With the whole int range,
      // maximum minus minimum is 4294967295, which doesn't fit an int, so the rounding to a step
      // needs wider arithmetic.
      for (int asked : {INT_MIN, INT_MAX}) {
        sent.clear();
        EXPECT_TRUE(controls.Set(list[0].id, asked));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_GE(sent[0], list[0].minimum);
        EXPECT_LE(sent[0], list[0].maximum);
      }
    }
  }
}
