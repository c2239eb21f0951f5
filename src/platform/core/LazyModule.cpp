#include "platform/core/LazyModule.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/Log.h"

namespace kz::module {

namespace {

struct Entry {
  std::mutex open;  // held through this library's own open, nothing else
  std::atomic<State> state{State::kNotTried};
  void* handle = nullptr;  // written before the state says kLoaded
  // Addresses already looked up: the C library's dlsym takes the loader's
  // own lock, which any other thread's dlopen holds for its whole load, so a
  // symbol found once (or ahead, by a background load) is never asked again.
  std::mutex symbolsLock;
  std::map<std::string, void*, std::less<>> symbols;
};

using Table = std::map<std::string, std::unique_ptr<Entry>>;

std::mutex g_tables;  // held only to find or add an entry, never through an open
Table g_modules;
Table g_system;

// The entry of `name`, made when `add`; entries are never removed, so the
// address stays good without the table's lock.
Entry* Find(Table& table, const char* name, bool add) {
  std::lock_guard lock(g_tables);
  auto it = table.find(name);
  if (it != table.end()) return it->second.get();
  if (!add) return nullptr;
  return table.emplace(name, std::make_unique<Entry>()).first->second.get();
}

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

// A name with a slash would be a path, not a library the linker finds.
void* OpenSystem(const std::string& soname) {
  if (soname.empty() || soname.find('/') != std::string::npos) return nullptr;
  if (void* h = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  LOG_WARN("library %s did not load: %s", soname.c_str(), ::dlerror());
  return nullptr;
}

// The handle of `name`, opening it on the first call that may load; a later
// caller waits only while this same library is being opened.
void* Handle(Table& table, const char* kind, void* (*open)(const std::string&), const char* name, bool load) {
  Entry* e = Find(table, name, load);
  if (e == nullptr) return nullptr;
  State s = e->state.load(std::memory_order_acquire);
  if (s == State::kLoaded) return e->handle;
  if (s == State::kMissing || !load) return nullptr;
  std::lock_guard lock(e->open);
  if (e->state.load(std::memory_order_acquire) == State::kNotTried) {
    e->state.store(State::kLoading, std::memory_order_release);
    const auto began = std::chrono::steady_clock::now();
    void* handle = open(name);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    e->handle = handle;
    e->state.store(handle ? State::kLoaded : State::kMissing, std::memory_order_release);
    // Which thread paid for the open: the GUI thread (the process's first)
    // must never be the one.
    char thread[16] = "?";
    ::pthread_getname_np(::pthread_self(), thread, sizeof thread);
    LOG_INFO("%s %s %s on thread %ld (%s) in %lld ms", kind, name, handle ? "opened" : "missing",
             static_cast<long>(::syscall(SYS_gettid)), thread, static_cast<long long>(ms));
  }
  return e->handle;
}

void* Resolve(Entry& e, const char* kind, const char* name, const char* symbol) {
  {
    std::lock_guard lock(e.symbolsLock);
    auto it = e.symbols.find(std::string_view(symbol));
    if (it != e.symbols.end()) return it->second;
  }
  void* address = ::dlsym(e.handle, symbol);
  if (address == nullptr) LOG_WARN("%s %s has no %s", kind, name, symbol);
  std::lock_guard lock(e.symbolsLock);
  e.symbols.emplace(symbol, address);
  return address;
}

void* Lookup(Table& table, const char* kind, void* (*open)(const std::string&), const char* name,
             const char* symbol, bool load) {
  if (Handle(table, kind, open, name, load) == nullptr) return nullptr;
  return Resolve(*Find(table, name, false), kind, name, symbol);
}

State StateOf(Table& table, const char* name) {
  Entry* e = Find(table, name, false);
  return e ? e->state.load(std::memory_order_acquire) : State::kNotTried;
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

State ModuleState(const char* name) {
  return StateOf(g_modules, name);
}

State SystemState(const char* soname) {
  return StateOf(g_system, soname);
}

struct BackgroundLoad::Impl {
  std::vector<Wanted> libraries;
  std::atomic<bool> stop{false};
  std::thread thread;
};

BackgroundLoad::BackgroundLoad(std::vector<Wanted> libraries) : m(std::make_unique<Impl>()) {
  m->libraries = std::move(libraries);
  m->thread = std::thread([impl = m.get()] {
    ::pthread_setname_np(::pthread_self(), "kz-libload");
    for (const Wanted& w : impl->libraries) {
      if (impl->stop.load()) break;
      Table& table = w.system ? g_system : g_modules;
      const char* kind = w.system ? "library" : "module";
      if (Handle(table, kind, w.system ? &OpenSystem : &Open, w.name.c_str(), true) == nullptr) continue;
      Entry& e = *Find(table, w.name.c_str(), false);
      for (const char* symbol : w.symbols) Resolve(e, kind, w.name.c_str(), symbol);
    }
  });
}

BackgroundLoad::~BackgroundLoad() {
  m->stop.store(true);
  if (m->thread.joinable()) m->thread.join();
}

}  // namespace kz::module
