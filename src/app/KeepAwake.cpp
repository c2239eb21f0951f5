/*
 * Holds off the desktop's screen saver through D-Bus. Hold sends an asynchronous Inhibit, and the
 * cookie in the reply is what Release hands back with UnInhibit. A Release that comes before the
 * reply is remembered in m_released, and the reply handler then gives the cookie back at once.
 */
#include "app/KeepAwake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/core/Log.h"

namespace kz::app {

namespace {
const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

bool SessionBusRuns() {
  return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}
}  // namespace

KeepAwake::KeepAwake() = default;

KeepAwake::~KeepAwake() {
  Release();
}

void KeepAwake::Hold() {
  m_released = false;
  // Only one request may be open or held: a second cookie would overwrite the first, which could
  // then not be handed back.
  if (m_cookie != 0 || m_pending || !SessionBusRuns()) return;
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  msg << QStringLiteral("kzclient") << QStringLiteral("meeting in progress");
  m_pending = true;
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(msg), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<unsigned> reply = *w;
    w->deleteLater();
    m_pending = false;
    if (reply.isError()) {
      LOG_DEBUG("keep-awake not available: %s", reply.error().message().toUtf8().constData());
      return;
    }
    m_cookie = reply.value();
    // The meeting ended while the answer was on its way.
    if (m_released) Release();
  });
}

void KeepAwake::Release() {
  m_released = true;
  if (m_cookie == 0) return;
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
  msg << m_cookie;
  // Cleared before sending, so a second Release, such as the destructor's, sends nothing.
  m_cookie = 0;
  if (QDBusConnection::sessionBus().isConnected()) QDBusConnection::sessionBus().asyncCall(msg);
}

}  // namespace kz::app
