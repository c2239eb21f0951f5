// Parts of the program that pull in large library chains (PDF pages, speech
// processing, the desktop secret store) are built as modules of ours and
// loaded when first used, so that a client that only shows its login window
// never maps them.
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

}  // namespace kz::module
