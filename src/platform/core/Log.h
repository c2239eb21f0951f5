// Log macros over log4cpp, category "KZClient". Every line reads
// "[file:line] <text>". Before Log::Configure has run, lines go to stderr.
// The first argument is a printf format that must be a literal; outside text
// is always passed as an argument ("%s"), never as the format. Control
// characters in the text are escaped, so each call writes exactly one line.
#pragma once

#include <QString>

namespace kz::log {

enum class Level { Debug, Info, Warn, Fatal };

// Configures log4cpp from a property file. Returns false (and keeps logging to
// stderr) when the file cannot be read or parsed.
bool Configure(const QString& propertiesPath);
// Releases log4cpp's appenders; later lines go to stderr again.
void Shutdown();
bool IsConfigured();

void Write(Level level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// Base name of a source path, as the lines show it.
const char* BaseName(const char* path);

}  // namespace kz::log

#define LOG_DEBUG(...) ::kz::log::Write(::kz::log::Level::Debug, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_INFO(...) ::kz::log::Write(::kz::log::Level::Info, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_WARN(...) ::kz::log::Write(::kz::log::Level::Warn, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_FATAL(...) ::kz::log::Write(::kz::log::Level::Fatal, __FILE__, __LINE__, __VA_ARGS__)
