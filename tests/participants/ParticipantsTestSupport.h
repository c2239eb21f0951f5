// Helpers of the participant tests: texts, skin and fonts as the program has
// them, and small builders of participant and department records.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <cstring>
#include <functional>
#include <string>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/cs/CsRecords.h"
#include "participants/TreeRecords.h"
#include "support/Pump.h"

namespace ptest {

// The static flag makes this run once per process, so each suite that uses the fixture can call
// it. The order matters: XDG_DATA_HOME is set before the configuration manager starts, so a user
// data path resolved from it afterwards lies in the temporary folder.
inline void InitEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  // Deliberately never deleted: the destructor of QTemporaryDir would remove the folder while
  // later suites still use it.
  static QTemporaryDir* home = new QTemporaryDir();
  qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
  g_fExchangePW = 1.0;
  InstallFontFallbacks();
  CreateDefaultFonts(1.0);
  g_ConfigManger.Init(QStringLiteral(KZ_BINARY_DIR "/bin"));
  g_ConfigManger.LoadLanguage();
  g_ConfigManger.LoadSkin();
}

class ParticipantsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitEnvironment(); }
  // The scale is a global, so it is put back to 1.0 on both sides of a test; a test that changes
  // it cannot shift the sizes seen by the next one.
  void SetUp() override { g_fExchangePW = 1.0; }
  void TearDown() override { g_fExchangePW = 1.0; }
};

using kz::test::PumpUntil;
using kz::test::ProcessPosted;

inline void MouseMove(QWidget* w, QPoint pt) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pt), w->mapToGlobal(QPointF(pt)), Qt::NoButton, Qt::NoButton, {});
  // sendEvent delivers synchronously, so the widget's handler has finished when this returns, and
  // the event may live on the stack.
  QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint pt, Qt::MouseButton button = Qt::LeftButton) {
  // For a press the button is part of the held buttons; for the release below it no longer is,
  // which is how Qt reports a real click.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(pt), w->mapToGlobal(QPointF(pt)), button, button, {});
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), w->mapToGlobal(QPointF(pt)), button, Qt::NoButton, {});
  QApplication::sendEvent(w, &release);
}

// A participant record as the conference library hands it out.
inline ST_USER_ITEM_DEPT UserRecord(WORD id, const std::u16string& name, int deptId = 0, BYTE role = 1,
                                    BYTE lead = 0, BYTE speak = 0) {
  ST_USER_ITEM_DEPT r{};
  r.wUserID = id;
  // At most 32 UTF-16 units of two bytes are copied, so a longer name is cut at 64 bytes. Nothing
  // is written behind a shorter name, which relies on r{} above.
  std::memcpy(r.szName, name.data(), std::min<size_t>(name.size(), 32) * 2);
  r.nDeptID = deptId;
  r.byRole = role;
  r.byLeadState = lead;
  r.bySpeakState = speak;
  return r;
}

inline std::unique_ptr<ST_TREE_USER_ITEM> TreeUser(WORD id, const std::u16string& name, BYTE role = 1, BYTE lead = 0,
                                                   BYTE speak = 0, int deptKey = 0) {
  // The department moves from last parameter here to third in UserRecord; both are integers, so a
  // mix-up would compile silently.
  ST_USER_ITEM_DEPT r = UserRecord(id, name, deptKey, role, lead, speak);
  return MakeTreeUser(r);
}

inline std::unique_ptr<ST_TREE_DEPT_ITEM> TreeDept(int key, const QString& name, int parentKey = TREE_DEPT_KEY_TOP) {
  auto d = std::make_unique<ST_TREE_DEPT_ITEM>();
  d->nKey = key;
  d->nParentKey = parentKey;
  CopyTreeName(d->szName, name);
  return d;
}

}  // namespace ptest
