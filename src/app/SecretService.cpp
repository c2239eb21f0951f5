// libsecret and GIO come first: their headers use the word "signals", which
// Qt defines as a macro.
#include <libsecret/secret.h>

#include "app/SecretService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "platform/core/Log.h"

namespace kz::app::secret {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.kzclient.RememberedPassword",
      SECRET_SCHEMA_NONE,
      {
          {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"id", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

GCancellable* Cancellable() {
  static GCancellable* cancellable = g_cancellable_new();
  return cancellable;
}

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return false;
  LOG_WARN("the desktop secret store is not asked from the GUI thread");
  return true;
}

// Attributes as libsecret takes them; the strings live as long as the table.
struct Attributes {
  explicit Attributes(const Item& item) {
    table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(table, const_cast<char*>("profile"), g_strdup(item.profile.toUtf8().constData()));
    g_hash_table_insert(table, const_cast<char*>("entry"), g_strdup(item.entry.toUtf8().constData()));
    if (!item.id.isEmpty()) g_hash_table_insert(table, const_cast<char*>("id"), g_strdup(item.id.toUtf8().constData()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* table;
};

void Warn(const char* what, GError* error) {
  if (error == nullptr) return;
  LOG_WARN("desktop secret store: %s failed: %s", what, error->message);
  g_error_free(error);
}

}  // namespace

bool ServiceRuns() {
  if (OnGuiThread()) return false;
  // A desktop session names its bus in the environment or keeps it in the
  // runtime folder; without either there is none, and GIO would otherwise try
  // to start one.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      (runtime.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")))) {
    return false;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, Cancellable(), &error);
  if (bus == nullptr) {
    Warn("reaching the session bus", error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      Cancellable(), &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    Warn("asking the session bus", error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

bool Store(const Item& item, const QString& label, const QString& secret) {
  if (OnGuiThread()) return false;
  Attributes attributes(item);
  GError* error = nullptr;
  const gboolean ok =
      secret_password_storev_sync(Schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(),
                                  secret.toUtf8().constData(), Cancellable(), &error);
  Warn("storing", error);
  return ok != FALSE;
}

std::optional<QString> Lookup(const Item& item) {
  if (OnGuiThread()) return std::nullopt;
  Attributes attributes(item);
  GError* error = nullptr;
  gchar* found = secret_password_lookupv_sync(Schema(), attributes.table, Cancellable(), &error);
  if (error != nullptr) {
    Warn("looking up", error);
    return std::nullopt;
  }
  if (found == nullptr) return QString();
  QString value = QString::fromUtf8(found);
  secret_password_free(found);
  return value;
}

bool Clear(const Item& item) {
  if (OnGuiThread()) return false;
  Attributes attributes(item);
  GError* error = nullptr;
  secret_password_clearv_sync(Schema(), attributes.table, Cancellable(), &error);
  if (error != nullptr) {
    Warn("removing", error);
    return false;
  }
  return true;
}

void CancelAll() {
  g_cancellable_cancel(Cancellable());
}

}  // namespace kz::app::secret
