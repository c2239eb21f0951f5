// The desktop secret store (the Secret Service on the session bus, through
// libsecret). Every call here may wait on another process, so none of them
// runs on the GUI thread: called there they refuse and do nothing.
#pragma once

#include <QString>
#include <optional>

namespace kz::app::secret {

// One remembered value: which settings file it belongs to, which of its keys,
// and the random id its settings value names (empty: any id, for Clear).
struct Item {
  QString profile;
  QString entry;
  QString id;
};

// True when the name org.freedesktop.secrets has an owner on the session bus.
// Asks only the bus, so an installed but not running service is never started
// by this, and no session bus is started when there is none.
bool ServiceRuns();

// Store under the item's attributes (replacing an item with the same ones).
bool Store(const Item& item, const QString& label, const QString& secret);
// The secret; an empty string when there is none; nullopt when the store
// could not be asked.
std::optional<QString> Lookup(const Item& item);
// Removes every item matching the given attributes (an empty id matches any).
bool Clear(const Item& item);

// From now on, calls in progress and later calls give up (at program end).
void CancelAll();

}  // namespace kz::app::secret
