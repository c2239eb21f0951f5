#include "app/SecretService.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

#include "app/SecretStoreModule.h"
#include "platform/core/LazyModule.h"
#include "platform/core/Log.h"
#include "platform/core/SessionBus.h"

namespace kz::app::secret {

namespace {

// libsecret and its GIO calls live in a module loaded on first use: a client
// that remembers no password never maps them.
constexpr const char* kModule = "kzsecret";

std::atomic<bool> g_cancelled{false};

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return false;
  LOG_WARN("the desktop secret store is not asked from the GUI thread");
  return true;
}

// Refuses on the GUI thread and after CancelAll; else the module's function.
template <class F>
F* Usable(const char* symbol) {
  if (OnGuiThread() || g_cancelled.load()) return nullptr;
  return kz::module::Function<F>(kModule, symbol);
}

void Warn(const char* what, const char* message) {
  LOG_WARN("desktop secret store: %s failed: %s", what, message);
}

// UTF-8 copies of an item's attributes for the module.
struct Utf8Item {
  explicit Utf8Item(const Item& item)
      : profile(item.profile.toUtf8()), entry(item.entry.toUtf8()), id(item.id.toUtf8()) {}
  ModuleItem Get() const { return {profile.constData(), entry.constData(), id.constData()}; }
  QByteArray profile, entry, id;
};

}  // namespace

bool ServiceRuns() {
  if (OnGuiThread() || g_cancelled.load()) return false;
  // A desktop session names its bus in the environment or keeps it in the
  // runtime folder; without either there is none, and GIO would otherwise try
  // to start one.
  if (!kz::sessionbus::MayBeReached()) return false;
  auto* runs = Usable<ModuleServiceRuns>("kzsecret_service_runs");
  return runs != nullptr && runs(&Warn) != 0;
}

bool Store(const Item& item, const QString& label, const QString& secret) {
  auto* store = Usable<ModuleStore>("kzsecret_store");
  if (store == nullptr) return false;
  const Utf8Item attributes(item);
  const ModuleItem m = attributes.Get();
  return store(&m, label.toUtf8().constData(), secret.toUtf8().constData(), &Warn) != 0;
}

std::optional<QString> Lookup(const Item& item) {
  auto* lookup = Usable<ModuleLookup>("kzsecret_lookup");
  auto* release = Usable<ModuleFree>("kzsecret_free");
  if (lookup == nullptr || release == nullptr) return std::nullopt;
  const Utf8Item attributes(item);
  const ModuleItem m = attributes.Get();
  char* found = nullptr;
  if (lookup(&m, &found, &Warn) == 0) return std::nullopt;
  if (found == nullptr) return QString();
  QString value = QString::fromUtf8(found);
  release(found);
  return value;
}

bool Clear(const Item& item) {
  auto* clear = Usable<ModuleClear>("kzsecret_clear");
  if (clear == nullptr) return false;
  const Utf8Item attributes(item);
  const ModuleItem m = attributes.Get();
  return clear(&m, &Warn) != 0;
}

void CancelAll() {
  g_cancelled.store(true);
  // Calls in progress give up too; a module never loaded has none.
  if (auto* cancel =
          reinterpret_cast<ModuleCancelAll*>(kz::module::LoadedSymbol(kModule, "kzsecret_cancel_all")))
    cancel();
}

}  // namespace kz::app::secret
