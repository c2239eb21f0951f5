// Parts of the program that pull in large library chains (PDF pages, speech
// processing, the desktop secret store) are built as modules of ours and
// loaded when first used, so that a client that only shows its login window
// never maps them. Small system libraries that only a meeting needs (sound,
// device hot-plug, input injection, picture scaling) are opened the same way
// by their own names.
#pragma once

namespace kz::module {

// The address of `symbol` in our module lib<name>.so, loading the module on
// the first call (from the program's folder, else ../lib/kzclient); nullptr
// when the module or the symbol is missing (logged once per module). Safe
// from any thread.
void* Symbol(const char* name, const char* symbol);

// The symbol only when the module is loaded already; never loads it.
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
// thread.
void* SystemSymbol(const char* soname, const char* symbol);

// Typed form of SystemSymbol; F is the function's type, best taken with
// decltype from the library's own header so that the two cannot differ.
template <class F>
F* SystemFunction(const char* soname, const char* symbol) {
  return reinterpret_cast<F*>(SystemSymbol(soname, symbol));
}

}  // namespace kz::module
