// Shared set-up of the configuration tests: a program folder and a per-user
// data home of their own, and a clean g_AppInfo.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"

class ConfigTest : public ::testing::Test {
 public:
  static void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(m_exe.isValid());
    ASSERT_TRUE(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    g_AppInfo = ST_APP_INFO();
    g_fExchangePW = 1.0;
  }
  void TearDown() override { g_fExchangePW = 1.0; }

  QString ExeDir() const { return m_exe.path() + u'/'; }
  QString Home() const { return m_home.path(); }
  QString DataDir() const { return m_home.path() + QStringLiteral("/OrlentaData/"); }

  void WriteExe(const QString& name, const QByteArray& content) { Write(ExeDir() + name, content); }

  // A configuration manager set up over this test's folders.
  std::unique_ptr<CConfigManger> Start(bool expectOk = true) {
    auto cfg = std::make_unique<CConfigManger>();
    EXPECT_EQ(cfg->Init(ExeDir()), expectOk);
    return cfg;
  }

  QTemporaryDir m_exe;
  QTemporaryDir m_home;
};
