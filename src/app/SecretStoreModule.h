// What app/SecretService and the secret-store module (libkzsecret.so) pass
// each other: plain C types, the module is loaded on first use.
#pragma once

namespace kz::app::secret {

// UTF-8 attribute values; an empty id matches any.
struct ModuleItem {
  const char* profile;
  const char* entry;
  const char* id;
};

// Receives a failed step and the store's message.
using ModuleWarn = void(const char* what, const char* message);

using ModuleServiceRuns = int(ModuleWarn* warn);
using ModuleStore = int(const ModuleItem* item, const char* label, const char* secret, ModuleWarn* warn);
using ModuleLookup = int(const ModuleItem* item, char** found, ModuleWarn* warn);
using ModuleFree = void(char* value);
using ModuleClear = int(const ModuleItem* item, ModuleWarn* warn);
using ModuleCancelAll = void();

}  // namespace kz::app::secret
