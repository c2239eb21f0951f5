// Remembered passwords and the desktop secret store, for real: a private
// session bus, with or without a secret service (gnome-keyring, unlocked with
// a test password) on it. The checks run in a child process of this test
// program, whose session bus is the private one from its first use on.
// Skipped where the bus daemon or the keyring daemon is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <optional>

#include "EntryFakes.h"
#include "app/DlgLoginInput.h"
#include "app/DlgNetSet.h"
#include "app/LoginLogic.h"
#include "app/LoginStore.h"
#include "app/SecretService.h"
#include "platform/core/Profile.h"
#include "ui/EditXP.h"

using namespace kz::app;
using fakes::WaitFor;

namespace {

const char* kModeVariable = "KZ_SECRET_BUS_MODE";

// Runs fn on the login store's worker and gives its result.
template <class Fn>
auto OnWorker(Fn fn) {
  std::optional<decltype(fn())> result;
  std::atomic<bool> done{false};
  CLoginStore::Post([&] {
    result = fn();
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }, 30000));
  QApplication::processEvents();
  return *result;
}

QByteArray IniText(const QString& ini) {
  QFile f(ini);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The parent: the private bus and, in one case, the secret service on it.
class DesktopSecretStore : public ::testing::TestWithParam<bool> {};

TEST_P(DesktopSecretStore, OnAPrivateSessionBus) {
  const bool withService = GetParam();
  if (qEnvironmentVariableIsSet(kModeVariable)) GTEST_SKIP() << "inside the child";
  const QString busDaemon = QStandardPaths::findExecutable("dbus-daemon");
  const QString keyring = QStandardPaths::findExecutable("gnome-keyring-daemon");
  if (busDaemon.isEmpty() || (withService && keyring.isEmpty())) GTEST_SKIP() << "no bus or keyring daemon";

  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("home/.local/share") && QDir(dir.path()).mkpath("run"));
  QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Everything started here (and anything the bus might start) keeps to the
  // temporary folder.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", dir.filePath("home"));
  env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
  env.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
  env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
  env.remove("DBUS_SESSION_BUS_ADDRESS");

  QProcess bus;
  bus.setProcessEnvironment(env);
  bus.start(busDaemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return bus.canReadLine(); }, 10000)) << bus.readAllStandardError().constData();
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  ASSERT_FALSE(address.isEmpty());
  env.insert("DBUS_SESSION_BUS_ADDRESS", address);

  QProcess service;
  if (withService) {
    service.setProcessEnvironment(env);
    service.start(keyring, {"--foreground", "--unlock", "--components=secrets"});
    ASSERT_TRUE(service.waitForStarted(10000));
    service.write("kz-test-keyring");
    service.closeWriteChannel();
  }

  QProcess child;
  env.insert(kModeVariable, withService ? "service" : "none");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DesktopSecretChild.*"});
  ASSERT_TRUE(child.waitForStarted(10000));
  const bool finished = WaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000);
  if (!finished) child.kill();
  child.waitForFinished(5000);
  const QByteArray output = child.readAll();
  EXPECT_TRUE(finished);
  EXPECT_EQ(child.exitCode(), 0) << output.constData();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
  EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.constData();

  if (withService) {
    service.kill();
    service.waitForFinished(5000);
  }
  bus.kill();
  bus.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutService, DesktopSecretStore, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SecretServiceRuns") : std::string("NoSecretService");
                         });

// The child: the client's store on the private bus.
TEST(DesktopSecretChild, RememberedPasswords) {
  const QString mode = qEnvironmentVariable(kModeVariable);
  if (mode.isEmpty()) GTEST_SKIP() << "runs only as the child of DesktopSecretStore";
  QTemporaryDir dir;
  const QString ini = dir.filePath("Client.ini");
  const QString key = dir.filePath("login.key");
  const CLoginStore client(ini, key, CLoginStore::Secrets::DesktopFirst);
  const CLoginStore keyFileOnly(ini, key);

  if (mode == "none") {
    // The keyring is installed and could be started by the bus, but nothing
    // here starts it: the key file keeps the password.
    OnWorker([&] { client.SaveLogin("alice", "s3cret-Pass", true); return 0; });
    EXPECT_TRUE(kz::profile::ReadString(ini, "login", "Password").startsWith("kf1:"));
    EXPECT_TRUE(QFile::exists(key));
    EXPECT_EQ(OnWorker([&] { return client.Load().password; }), "s3cret-Pass");
    EXPECT_FALSE(OnWorker([] { return secret::ServiceRuns(); }));
    return;
  }

  // The keyring takes its name once it has read its password.
  ASSERT_TRUE(WaitFor([] { return OnWorker([] { return secret::ServiceRuns(); }); }, 20000));
  // From the GUI thread the store is never asked.
  EXPECT_FALSE(secret::ServiceRuns());

  OnWorker([&] {
    client.SaveLogin("alice", "s3cret-Pass", true);
    client.SaveJoin("Bob", "room-pw", "7", true);
    return 0;
  });
  const QString stored = kz::profile::ReadString(ini, "login", "Password");
  EXPECT_TRUE(stored.startsWith("ss1:")) << stored.toStdString();
  EXPECT_TRUE(kz::profile::ReadString(ini, "login", "confpwd").startsWith("ss1:"));
  EXPECT_FALSE(IniText(ini).contains("s3cret")) << IniText(ini).constData();
  EXPECT_FALSE(QFile::exists(key)) << "nothing was sealed with the key file";

  // A new login page gets both passwords once the worker has them; the GUI
  // thread's own read has none of them.
  EXPECT_EQ(client.Load().password, QString());
  {
    CDlgLoginInput page(nullptr, client);
    EXPECT_TRUE(WaitFor([&] { return page.Edit(IDC_INPUT_PASSWORD)->text() == "s3cret-Pass"; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return page.Edit(IDC_INPUT_MEETING_PASSWORD)->text() == "room-pw"; }, 20000));
  }

  // Only the client's store reaches into the desktop store, and only for the
  // item the settings name.
  EXPECT_EQ(OnWorker([&] { return keyFileOnly.Load().password; }), QString());
  kz::profile::WriteString(ini, "login", "Password", "ss1:" + QString(32, '0'));
  EXPECT_EQ(OnWorker([&] { return client.Load().password; }), QString());
  kz::profile::WriteString(ini, "login", "Password", stored);
  EXPECT_EQ(OnWorker([&] { return client.Load().password; }), "s3cret-Pass");

  // A key-file value of an earlier run still opens while the service runs.
  kz::profile::WriteString(ini, "login", "confpwd", keyFileOnly.Seal("old-pw"));
  EXPECT_EQ(OnWorker([&] { return client.Load().meetingPassword; }), "old-pw");

  // A new password replaces the old item; not remembering removes it.
  const secret::Item anyLogin{QFileInfo(ini).absoluteFilePath(), "Password", {}};
  OnWorker([&] { client.SaveLogin("alice", "n3w-Pass", true); return 0; });
  EXPECT_NE(kz::profile::ReadString(ini, "login", "Password"), stored);
  EXPECT_EQ(OnWorker([&] { return client.Load().password; }), "n3w-Pass");
  EXPECT_EQ(OnWorker([&] { return secret::Lookup(anyLogin).value_or("?"); }), "n3w-Pass");
  const secret::Item oldItem{anyLogin.profile, anyLogin.entry, stored.mid(4)};
  EXPECT_EQ(OnWorker([&] { return secret::Lookup(oldItem).value_or("?"); }), QString());
  OnWorker([&] { client.SaveLogin("alice", "n3w-Pass", false); return 0; });
  EXPECT_EQ(kz::profile::ReadString(ini, "login", "Password"), QString());
  EXPECT_EQ(OnWorker([&] { return secret::Lookup(anyLogin).value_or("?"); }), QString());
}
