// Crash report: handlers for the fatal signals write a text report (signal,
// fault address, the interrupted code's registers and frames, memory map) to
// Client.dmp in the data folder, print
// a fatal line to standard error and let the process die with the signal. Only
// async-signal-safe calls run inside the handler.
#pragma once

#include <QString>

// Installs the handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) on an
// alternate signal stack. The path is fixed now, while allocating is allowed;
// a path too long for the fixed buffer disables the report file (the fatal line
// is still written). Returns false when the path was too long.
bool InstallCrashHandler(const QString& dumpPath);

// The report path in use (empty when none).
QString CrashDumpPath();
