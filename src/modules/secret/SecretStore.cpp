// The desktop secret store through libsecret, loaded when a remembered
// password is first stored or read. The caller (app/SecretService) keeps
// these calls off the GUI thread.
#include <libsecret/secret.h>

#include "app/SecretStoreModule.h"

namespace {

// SECRET_SCHEMA_NONE makes the schema name part of each match, so an item stored under another
// name is not found. The entry with the null name ends the attribute list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.kzclient.RememberedPassword",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// One object for every call in this module, made on first use and kept for the life of the
// process. Nothing resets it, so once it is cancelled later calls fail as cancelled too.
GCancellable* Cancellable() {
  static GCancellable* cancellable = g_cancellable_new();
  return cancellable;
}

// Attributes as libsecret takes them; the strings live as long as the table.
struct Attributes {
  explicit Attributes(const kz::app::secret::ModuleItem& item) {
    // Keys are string literals and need no free function; values are copies that g_free releases
    // with the table.
    table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(table, const_cast<char*>("profile"), g_strdup(item.profile));
    g_hash_table_insert(table, const_cast<char*>("entry"), g_strdup(item.entry));
    // Without an id the attribute is left out, so a lookup or a removal matches on profile and
    // entry alone, whatever id a stored item has. The id pointer itself must not be null.
    if (item.id[0] != '\0') g_hash_table_insert(table, const_cast<char*>("id"), g_strdup(item.id));
  }
  ~Attributes() { g_hash_table_unref(table); }
  // A copy would release the same table twice.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* table;
};

// Takes over the error and frees it, so the text is valid only during the callback; without an
// error it does nothing.
void Warn(kz::app::secret::ModuleWarn* warn, const char* what, GError* error) {
  if (error == nullptr) return;
  warn(what, error->message);
  g_error_free(error);
}

}  // namespace

#define KZ_EXPORT extern "C" __attribute__((visibility("default")))

// The bus daemon answers NameHasOwner itself, so asking does not start the service. 0 means no
// owner or no answer within 5000 ms; only a failed call warns.
KZ_EXPORT int kzsecret_service_runs(kz::app::secret::ModuleWarn* warn) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, Cancellable(), &error);
  if (bus == nullptr) {
    Warn(warn, "reaching the session bus", error);
    return 0;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      Cancellable(), &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    Warn(warn, "asking the session bus", error);
    return 0;
  }
  // The "b" format writes a gboolean, which is int-sized; a C++ bool would be overrun.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE ? 1 : 0;
}

KZ_EXPORT int kzsecret_store(const kz::app::secret::ModuleItem* item, const char* label, const char* secret,
                             kz::app::secret::ModuleWarn* warn) {
  Attributes attributes(*item);
  GError* error = nullptr;
  // An item with the same attributes is updated, not duplicated.
  const gboolean ok = secret_password_storev_sync(Schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                  label, secret, Cancellable(), &error);
  Warn(warn, "storing", error);
  return ok != FALSE ? 1 : 0;
}

// 1 and *found (freed with kzsecret_free) or nullptr when there is none; 0
// when the store could not be asked.
KZ_EXPORT int kzsecret_lookup(const kz::app::secret::ModuleItem* item, char** found,
                              kz::app::secret::ModuleWarn* warn) {
  Attributes attributes(*item);
  GError* error = nullptr;
  *found = secret_password_lookupv_sync(Schema(), attributes.table, Cancellable(), &error);
  // A null result also means nothing matched, so only the error tells a failure.
  if (error != nullptr) {
    Warn(warn, "looking up", error);
    *found = nullptr;
    return 0;
  }
  return 1;
}

KZ_EXPORT void kzsecret_free(char* value) {
  if (value != nullptr) secret_password_free(value);
}

KZ_EXPORT int kzsecret_clear(const kz::app::secret::ModuleItem* item, kz::app::secret::ModuleWarn* warn) {
  Attributes attributes(*item);
  GError* error = nullptr;
  // The result is ignored because it is also FALSE when nothing matched; removing an absent item
  // thus returns 1.
  secret_password_clearv_sync(Schema(), attributes.table, Cancellable(), &error);
  if (error != nullptr) {
    Warn(warn, "removing", error);
    return 0;
  }
  return 1;
}

// Meant for another thread than the blocked one: a waiting call returns with a cancelled error,
// warns and gives 0.
KZ_EXPORT void kzsecret_cancel_all() {
  g_cancellable_cancel(Cancellable());
}
