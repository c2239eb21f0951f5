#include "platform/core/LazyModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/core/Log.h"

namespace kz::module {

namespace {

struct Loaded {
  void* handle = nullptr;
  bool tried = false;
};

std::mutex g_lock;
std::map<std::string, Loaded> g_modules;
std::map<std::string, Loaded> g_system;

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Only our own folders are searched: a module is never taken from the
// library path or the working folder.
void* Open(const std::string& name) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return nullptr;
  const std::string file = "lib" + name + ".so";
  for (const std::string& dir : {folder, folder + "/../lib/kzclient"}) {
    const std::string path = dir + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) continue;
    if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    LOG_WARN("module %s did not load: %s", path.c_str(), ::dlerror());
    return nullptr;
  }
  LOG_WARN("module %s not found beside the program", file.c_str());
  return nullptr;
}

// One table per kind of library: each is opened at most once, on the first
// lookup that may load it; `kind` names it in the log.
void* Lookup(std::map<std::string, Loaded>& table, const char* kind, void* (*open)(const std::string&),
             const char* name, const char* symbol, bool load) {
  void* handle = nullptr;
  {
    std::lock_guard lock(g_lock);
    Loaded& m = table[name];
    if (!m.tried && load) {
      m.tried = true;
      m.handle = open(name);
    }
    handle = m.handle;
  }
  if (handle == nullptr) return nullptr;
  void* address = ::dlsym(handle, symbol);
  if (address == nullptr) LOG_WARN("%s %s has no %s", kind, name, symbol);
  return address;
}

// A name with a slash would be a path, not a library the linker finds.
void* OpenSystem(const std::string& soname) {
  if (soname.empty() || soname.find('/') != std::string::npos) return nullptr;
  if (void* h = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  LOG_WARN("library %s did not load: %s", soname.c_str(), ::dlerror());
  return nullptr;
}

}  // namespace

void* SystemSymbol(const char* soname, const char* symbol) {
  return Lookup(g_system, "library", &OpenSystem, soname, symbol, true);
}

void* Symbol(const char* name, const char* symbol) {
  return Lookup(g_modules, "module", &Open, name, symbol, true);
}

void* LoadedSymbol(const char* name, const char* symbol) {
  return Lookup(g_modules, "module", &Open, name, symbol, false);
}

}  // namespace kz::module
