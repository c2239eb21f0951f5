// Parts of the program that pull in large library chains (PDF pages, speech
// processing, the desktop secret store) are built as modules of ours and
// loaded when first used, so that a client that only shows its login window
// never maps them. Small system libraries that only a meeting needs (sound,
// device hot-plug, input injection, picture scaling) are opened the same way
// by their own names.
//
// Each library has a lock of its own, held only through its own open: a
// thread that asks for one library never waits for another library's load,
// and the state of any library can be asked without waiting at all. Every
// open is logged with the thread that made it and its time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kz::module {

// The address of `symbol` in our module lib<name>.so, loading the module on
// the first call (from the program's folder, else ../lib/kzclient); nullptr
// when the module or the symbol is missing (logged once per module). Safe
// from any thread; a caller may wait for this module's load under way on
// another thread, never for another library's.
void* Symbol(const char* name, const char* symbol);

// The symbol only when the module is loaded already; never loads it and never
// waits.
void* LoadedSymbol(const char* name, const char* symbol);

// Typed form of Symbol.
template <class F>
F* Function(const char* name, const char* symbol) {
  return reinterpret_cast<F*>(Symbol(name, symbol));
}

// The address of `symbol` in the system library `soname` (e.g.
// "libasound.so.2", looked up where the dynamic linker looks for the
// program's own libraries), opening it on the first call; nullptr when the
// library or the symbol is missing (logged once per library). Safe from any
// thread, as Symbol.
void* SystemSymbol(const char* soname, const char* symbol);

// Typed form of SystemSymbol; F is the function's type, best taken with
// decltype from the library's own header so that the two cannot differ.
template <class F>
F* SystemFunction(const char* soname, const char* symbol) {
  return reinterpret_cast<F*>(SystemSymbol(soname, symbol));
}

// Where a library stands; asking never loads and never waits.
enum class State { kNotTried, kLoading, kLoaded, kMissing };
State ModuleState(const char* name);
State SystemState(const char* soname);
// Loaded or known missing: a call now answers at once.
inline bool Settled(State s) {
  return s == State::kLoaded || s == State::kMissing;
}

// One library to open ahead of its first use.
struct Wanted {
  bool system = true;  // a system library by its soname, else a module of ours
  std::string name;
  // Looked up right after the open, so that their first callers find them
  // without asking the C library's loader (which waits for any open).
  std::vector<const char*> symbols;
};

// Opens the libraries one after the other on a thread of its own
// ("kz-libload"), each as its first use would (a missing one is logged and
// answers nullptr from then on). The destructor waits for the library being
// opened, not for the rest of the list.
class BackgroundLoad {
 public:
  explicit BackgroundLoad(std::vector<Wanted> libraries);
  ~BackgroundLoad();
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kz::module
